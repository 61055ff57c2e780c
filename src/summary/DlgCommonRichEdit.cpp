/*
 * Implements the rich-text note editor used by the note panels. A QTextEdit subclass accepts plain
 * or formatted text, with embedded objects removed. CSerialEditWrapper drives the toolbar, and the
 * RTF codec handles load and save. After each load or user change the editor rebuilds its links
 * from document anchors and from addresses in the plain text, then shows them as extra selections
 * and calls the registered callback. A Ctrl+left-click release opens openable links; right-clicks,
 * context menus and Escape in the edit are swallowed.
 */
#include "DlgCommonRichEdit.h"

#include "ControlId.h"
#include "RTFCodec.h"
#include "SerialEditWrapper.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <algorithm>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace {

const QString kDefaultFamily = QStringLiteral("Arial");
const QString kDefaultSize = QStringLiteral("8");

// Web and mail addresses as people type them. Trailing punctuation is not part of an address.
const QRegularExpression& AddressPattern()
{
    static const QRegularExpression re(QStringLiteral(R"((?:(?:https?|ftp)://|mailto:|www\.)[^\s<>"]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString TrimTrailingPunctuation(const QString& s)
{
    QString out = s;
    while (!out.isEmpty() && QStringLiteral(".,;:!?)]}'").contains(out.back()))
        out.chop(1);
    return out;
}

} // namespace

// ---- the rich-edit control -------------------------------------------------------------------

CNoteTextEdit::CNoteTextEdit(QWidget* parent) : QTextEdit(parent) {}

bool CNoteTextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    // URLs and images are refused even when text is offered alongside them, so dropped files and
    // pasted pictures never enter a note.
    if (source->hasUrls() || source->hasImage())
        return false;
    return source->hasText() || source->hasHtml();
}

void CNoteTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!canInsertFromMimeData(source))
        return;
    if (source->hasHtml()) {
        // Formatted text is welcome; pictures and other embedded objects are not kept in notes.
        QTextDocument scratch;
        scratch.setHtml(source->html());
        QTextCursor find(&scratch);
        // Each search starts from the previous hit; find returns a null cursor once no hit is
        // left.
        while (!(find = scratch.find(QString(QChar::ObjectReplacementCharacter), find)).isNull())
            find.removeSelectedText();
        textCursor().insertFragment(QTextDocumentFragment(&scratch));
        ensureCursorVisible();
        return;
    }
    textCursor().insertText(source->text());
    ensureCursorVisible();
}

// ---- the editor ---------------------------------------------------------------------------------

CDlgCommonRichEdit::CDlgCommonRichEdit(QWidget* parent) : QWidget(parent)
{
    m_edit = new CNoteTextEdit(this);
    ui::SetId(m_edit, kIdRichEdit);
    // No wrapping and no scroll bars by default; AutoNewLine switches to wrapping at the widget
    // width.
    m_edit->setAcceptRichText(true);
    m_edit->setLineWrapMode(QTextEdit::NoWrap);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setContextMenuPolicy(Qt::NoContextMenu);
    m_edit->setTabChangesFocus(false);
    // Both are filtered because mouse events arrive at the viewport and key events at the edit
    // itself.
    m_edit->viewport()->installEventFilter(this);
    m_edit->installEventFilter(this);

    m_wrapper = std::make_unique<CSerialEditWrapper>(m_edit, this);
    m_wrapper->Init(0, kDefaultFamily);
    m_wrapper->InitFontFormat(kDefaultFamily, kDefaultSize);
    for (QWidget* w : m_wrapper->ToolBar()->findChildren<QWidget*>()) {
        w->setContextMenuPolicy(Qt::NoContextMenu);
        w->installEventFilter(this);
    }
    m_wrapper->ToolBar()->installEventFilter(this);
    setContextMenuPolicy(Qt::NoContextMenu);

    // contentsChanged drives the link refresh and the owner's callback; during LoadRtfString the
    // m_loading flag suppresses it.
    connect(m_edit->document(), &QTextDocument::contentsChanged, this, &CDlgCommonRichEdit::OnContentsChanged);
    m_opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    resize(320, 200);
    Layout();
}

CDlgCommonRichEdit::~CDlgCommonRichEdit()
{
    // The wrapper refers to the edit: it goes first.
    m_wrapper.reset();
}

QRect CDlgCommonRichEdit::ToolBarRect(const QSize& client)
{
    // Example: a 320 x 200 client gives a 305 x 25 toolbar starting 15 pixels from the left.
    return QRect(15, 0, std::max(0, client.width() - 15), 25);
}

QRect CDlgCommonRichEdit::EditRect(const QSize& client)
{
    // The same client gives an edit at (2, 25) of 316 x 173, directly below the toolbar.
    return QRect(2, 25, std::max(0, client.width() - 4), std::max(0, client.height() - 27));
}

void CDlgCommonRichEdit::Layout()
{
    m_wrapper->ToolBar()->setGeometry(ToolBarRect(size()));
    m_wrapper->RefreshButtons();
    m_edit->setGeometry(EditRect(size()));
}

void CDlgCommonRichEdit::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Layout();
}

void CDlgCommonRichEdit::LoadRtfString(std::string& rtf)
{
    QTextDocument* doc = m_edit->document();
    m_loading = true;
    // Loading is not an edit the user could undo.
    doc->setUndoRedoEnabled(false);
    CRichEditRTFSerializeBuffer(rtf, CRichEditRTFSerializeBuffer::kLoad).Serialize(*doc);
    doc->setUndoRedoEnabled(true);
    // The load leaves the document unmodified, with the cursor at its start.
    doc->setModified(false);
    QTextCursor c(doc);
    c.movePosition(QTextCursor::Start);
    m_edit->setTextCursor(c);
    // An empty note is reset to the default family and size, so typing into it starts in that
    // font.
    if (doc->isEmpty())
        m_wrapper->InitFontFormat(kDefaultFamily, kDefaultSize);
    m_loading = false;
    m_wrapper->RefreshButtons();
    // Links and the callback are refreshed once here because contentsChanged was ignored during
    // the load; owners must tell this call apart from an edit themselves.
    UpdateLinks();
    FireCallback();
}

void CDlgCommonRichEdit::GetRtfString(std::string& rtf)
{
    CRichEditRTFSerializeBuffer(rtf, CRichEditRTFSerializeBuffer::kSave).Serialize(*m_edit->document());
}

void CDlgCommonRichEdit::RegisterCallback(void (*callback)(void*), void* context)
{
    m_callback = callback;
    m_context = context;
}

void CDlgCommonRichEdit::AutoNewLine()
{
    m_edit->setLineWrapMode(QTextEdit::WidgetWidth);
}

void CDlgCommonRichEdit::OnCommand(UINT id)
{
    if (m_wrapper->OnCommand(id))
        return;
    // The editor itself has no commands of its own.
}

void CDlgCommonRichEdit::FireCallback()
{
    if (m_callback)
        m_callback(m_context);
}

void CDlgCommonRichEdit::OnContentsChanged()
{
    if (m_loading)
        return;
    UpdateLinks();
    FireCallback();
}

std::vector<CDlgCommonRichEdit::Link> CDlgCommonRichEdit::Links() const
{
    return m_links;
}

QUrl CDlgCommonRichEdit::LinkAt(int position) const
{
    for (const Link& l : m_links) {
        // Half-open: a link covers its start up to, but not including, start + length; a position
        // outside every link gives an empty URL.
        if (position >= l.position && position < l.position + l.length)
            return l.url;
    }
    return QUrl();
}

void CDlgCommonRichEdit::SetLinkOpener(std::function<void(const QUrl&)> opener)
{
    m_opener = std::move(opener);
}

bool CDlgCommonRichEdit::IsOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // Only these four schemes open; anchors with other schemes stay underlined, but Ctrl+click
    // does nothing.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String("ftp") || scheme == QLatin1String("mailto"));
}

void CDlgCommonRichEdit::UpdateLinks()
{
    std::vector<Link> links;
    QTextDocument* doc = m_edit->document();
    // Links the note carries (read from its RTF).
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextFragment f = it.fragment();
            QTextCharFormat cf = f.charFormat();
            if (!cf.isAnchor() || cf.anchorHref().isEmpty())
                continue;
            QUrl url(cf.anchorHref());
            // Adjacent fragments with the same href, such as a link split by a format change, are
            // merged into one link.
            if (!links.empty() && links.back().url == url && links.back().position + links.back().length == f.position())
                links.back().length += f.length();
            else
                links.push_back(Link{f.position(), f.length(), url});
        }
    }
    // Addresses in the text. The detection is a way of showing them: it does not change the note.
    const QString text = doc->toPlainText();
    auto it = AddressPattern().globalMatch(text);
    while (it.hasNext()) {
        QRegularExpressionMatch m = it.next();
        QString address = TrimTrailingPunctuation(m.captured(0));
        int pos = static_cast<int>(m.capturedStart(0));
        if (address.size() <= 4)
            continue;
        bool covered = false;
        for (const Link& l : links)
            covered = covered || (pos < l.position + l.length && l.position < pos + address.size());
        if (covered)
            continue;
        QUrl url = address.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
                       ? QUrl(QStringLiteral("http://") + address)
                       : QUrl(address);
        links.push_back(Link{pos, static_cast<int>(address.size()), url});
    }
    std::sort(links.begin(), links.end(), [](const Link& a, const Link& b) { return a.position < b.position; });
    m_links = std::move(links);

    // Links are drawn as extra selections, so the underline and link colour never change the
    // document or its saved RTF.
    QList<QTextEdit::ExtraSelection> shown;
    for (const Link& l : m_links) {
        QTextEdit::ExtraSelection sel;
        sel.cursor = QTextCursor(doc);
        sel.cursor.setPosition(l.position);
        sel.cursor.setPosition(l.position + l.length, QTextCursor::KeepAnchor);
        sel.format.setFontUnderline(true);
        sel.format.setForeground(m_edit->palette().link());
        sel.format.setToolTip(tr("%1\nCtrl+click to open").arg(l.url.toString()));
        shown << sel;
    }
    m_edit->setExtraSelections(shown);
}

void CDlgCommonRichEdit::contextMenuEvent(QContextMenuEvent* e)
{
    e->accept(); // the editor has no context menu
}

bool CDlgCommonRichEdit::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::RightButton)
            return true; // right-button presses are consumed anywhere in the editor
        // Opening waits for a left release with Ctrl held and nothing selected, so a Ctrl+drag
        // selection does not open a link; the text position under the mouse picks the link.
        if (watched == m_edit->viewport() && e->type() == QEvent::MouseButtonRelease &&
            me->button() == Qt::LeftButton && (me->modifiers() & Qt::ControlModifier) &&
            !m_edit->textCursor().hasSelection()) {
            QUrl url = LinkAt(m_edit->cursorForPosition(me->position().toPoint()).position());
            if (IsOpenableLink(url) && m_opener) {
                m_opener(url);
                // The release is consumed only when a link was opened; otherwise it goes on to the
                // edit.
                return true;
            }
        }
        break;
    }
    case QEvent::ContextMenu:
        return true;
    case QEvent::KeyPress:
        // Escape in the editor does not close the window around it.
        if (watched == m_edit && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}
