/*
 * Builds the editor's formatting tool bar and routes each control to an operation on the
 * QTextEdit's character format. Combo boxes call ApplyFontFamily and ApplyFontSize, and the
 * buttons go through OnCommand. Each operation merges a partial format into the selection, or into
 * the format for the next typed text, then calls RefreshButtons. RefreshButtons copies the format
 * at the cursor back onto the controls; it also runs on every cursor or format change in the
 * editor. While it runs, the m_refreshing flag makes the combo handlers ignore activations. Init
 * must run for the font list to be filled, and InitFontFormat sets the format used for unformatted
 * text.
 */
#include "SerialEditWrapper.h"

#include "ControlId.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextEdit>
#include <QToolButton>

namespace {

// Point sizes offered in the size box; the box is editable, and any typed size passes through
// ApplyFontSize.
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// A 14x14 square with a grey outline. An invalid colour (automatic) is drawn as black.
QIcon Swatch(const QColor& c)
{
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.setBrush(c.isValid() ? c : QColor(Qt::black));
    p.drawRect(0, 0, 13, 13);
    return QIcon(pm);
}

// NoFocus keeps keyboard focus in the editor when a button is clicked.
QToolButton* MakeButton(QWidget* parent, int id, const QString& text, const QString& tip, bool checkable)
{
    auto* b = new QToolButton(parent);
    ui::SetId(b, id);
    b->setText(text);
    b->setToolTip(tip);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// Built once. Index i is menu id ID_RICH_COLOR_FIRST + i, so Black is 38011 and Grey 38020;
// reordering the entries changes which id means which colour.
const std::vector<CSerialEditWrapper::NamedColour>& CSerialEditWrapper::StandardColours()
{
    static const std::vector<NamedColour> colours = {
        {"Black", QColor(0, 0, 0)},       {"Dark Red", QColor(128, 0, 0)},  {"Red", QColor(255, 0, 0)},
        {"Orange", QColor(255, 128, 0)},  {"Dark Green", QColor(0, 128, 0)}, {"Green", QColor(0, 176, 80)},
        {"Blue", QColor(0, 0, 255)},      {"Dark Blue", QColor(0, 0, 128)},  {"Purple", QColor(112, 48, 160)},
        {"Grey", QColor(128, 128, 128)},
    };
    return colours;
}

CSerialEditWrapper::CSerialEditWrapper(QTextEdit* edit, QWidget* dialog) : m_edit(edit)
{
    m_toolBar = new QWidget(dialog);
    ui::SetId(m_toolBar, ID_RICH_TOOLBAR);
    auto* lay = new QHBoxLayout(m_toolBar);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);

    m_font = new QComboBox(m_toolBar);
    m_font->setEditable(true);
    // Typed text is looked up but never added to the list.
    m_font->setInsertPolicy(QComboBox::NoInsert);
    m_font->setMinimumContentsLength(12);
    m_font->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_font->setToolTip(tr("Font"));
    ui::SetId(m_font, ID_RICH_FONT_NAME);
    m_size = new QComboBox(m_toolBar);
    m_size->setEditable(true);
    m_size->setInsertPolicy(QComboBox::NoInsert);
    m_size->setMinimumContentsLength(3);
    m_size->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_size->setToolTip(tr("Font size"));
    ui::SetId(m_size, ID_RICH_FONT_SIZE);
    for (int s : kSizes)
        m_size->addItem(QString::number(s));

    m_bold = MakeButton(m_toolBar, ID_RICH_BOLD, QStringLiteral("B"), tr("Bold"), true);
    QFont bf = m_bold->font();
    bf.setBold(true);
    m_bold->setFont(bf);
    m_italic = MakeButton(m_toolBar, ID_RICH_ITALIC, QStringLiteral("I"), tr("Italic"), true);
    QFont itf = m_italic->font();
    itf.setItalic(true);
    m_italic->setFont(itf);
    m_underline = MakeButton(m_toolBar, ID_RICH_UNDERLINE, QStringLiteral("U"), tr("Underline"), true);
    QFont uf = m_underline->font();
    uf.setUnderline(true);
    m_underline->setFont(uf);
    m_colour = MakeButton(m_toolBar, ID_RICH_COLOR, QString(), tr("Text colour"), false);
    m_colour->setIcon(Swatch(QColor()));

    lay->addWidget(m_font);
    lay->addWidget(m_size);
    lay->addWidget(m_bold);
    lay->addWidget(m_italic);
    lay->addWidget(m_underline);
    lay->addWidget(m_colour);
    lay->addStretch(1);

    connect(m_font, &QComboBox::textActivated, this, [this](const QString& f) {
        if (!m_refreshing)
            ApplyFontFamily(f);
    });
    connect(m_size, &QComboBox::textActivated, this, [this](const QString& s) {
        // A rejected size puts the cursor's own size back into the box.
        if (!m_refreshing && !ApplyFontSize(s))
            RefreshButtons();
    });
    connect(m_bold, &QToolButton::clicked, this, [this] { OnCommand(ID_RICH_BOLD); });
    connect(m_italic, &QToolButton::clicked, this, [this] { OnCommand(ID_RICH_ITALIC); });
    connect(m_underline, &QToolButton::clicked, this, [this] { OnCommand(ID_RICH_UNDERLINE); });
    connect(m_colour, &QToolButton::clicked, this, [this] { OnCommand(ID_RICH_COLOR); });
    // Both signals keep the tool bar showing the format at the cursor.
    connect(m_edit, &QTextEdit::currentCharFormatChanged, this, [this] { RefreshButtons(); });
    connect(m_edit, &QTextEdit::cursorPositionChanged, this, [this] { RefreshButtons(); });
}

// The flags are not used. If the default family is not installed, it is put first so the box can
// still show it.
void CSerialEditWrapper::Init(int /*flags*/, const QString& defaultFont)
{
    if (!defaultFont.isEmpty())
        m_defaultFamily = defaultFont;
    m_refreshing = true;
    m_font->clear();
    QStringList families = QFontDatabase::families();
    if (!families.contains(m_defaultFamily))
        families.prepend(m_defaultFamily);
    m_font->addItems(families);
    m_refreshing = false;
    RefreshButtons();
}

void CSerialEditWrapper::InitFontFormat(const QString& family, const QString& size)
{
    bool ok = false;
    // Text that is not a positive number gives 8 points: "abc" gives 8 and "10.5" gives 10.5.
    double pt = size.toDouble(&ok);
    if (!ok || pt <= 0)
        pt = 8;
    QFont f(family.isEmpty() ? m_defaultFamily : family);
    f.setPointSizeF(pt);
    m_edit->document()->setDefaultFont(f);
    QTextCharFormat cf;
    cf.setFontFamilies({f.family()});
    cf.setFontPointSize(pt);
    // This replaces the cursor's format rather than merging, so only family and size remain for
    // typed text.
    m_edit->setCurrentCharFormat(cf);
    RefreshButtons();
}

void CSerialEditWrapper::RefreshButtons()
{
    m_refreshing = true;
    QTextCharFormat f = m_edit->currentCharFormat();
    QStringList fams = f.fontFamilies().toStringList();
    // A format without its own family or size shows the document's default font. A non-positive
    // size leaves the box empty.
    QString family = fams.isEmpty() ? m_edit->document()->defaultFont().family() : fams.front();
    m_font->setCurrentText(family);
    double pt = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : m_edit->document()->defaultFont().pointSizeF();
    m_size->setCurrentText(pt > 0 ? QString::number(pt) : QString());
    // Any weight above Medium counts as bold, so DemiBold also checks the button.
    m_bold->setChecked(f.fontWeight() > QFont::Medium);
    m_italic->setChecked(f.fontItalic());
    m_underline->setChecked(f.fontUnderline());
    // The swatch shows a colour only when the format sets a real brush; otherwise it is invalid
    // and drawn as automatic black.
    QColor c = f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush ? f.foreground().color()
                                                                                                   : QColor();
    m_colour->setIcon(Swatch(c));
    m_refreshing = false;
}

void CSerialEditWrapper::Merge(const QTextCharFormat& f)
{
    // The merge applies to the selection or, with none, to the format for the next typed text.
    // Focus goes back to the editor from the combo box.
    m_edit->mergeCurrentCharFormat(f);
    m_edit->setFocus();
    RefreshButtons();
}

void CSerialEditWrapper::ApplyFontFamily(const QString& family)
{
    QString fam = family.trimmed();
    // A blank family changes nothing, and the refresh restores the box's text.
    if (fam.isEmpty()) {
        RefreshButtons();
        return;
    }
    QTextCharFormat f;
    f.setFontFamilies({fam});
    Merge(f);
}

bool CSerialEditWrapper::ApplyFontSize(const QString& size)
{
    bool ok = false;
    double pt = size.trimmed().toDouble(&ok);
    // Sizes are kept in half points.
    if (!ok || pt < 1 || pt > 1638)
        return false;
    QTextCharFormat f;
    // The range is checked before rounding, so 0.9 is rejected. 10.3 rounds to 21/2 = 10.5, and
    // 10.2 rounds to 20/2 = 10.
    f.setFontPointSize(std::round(pt * 2) / 2);
    Merge(f);
    return true;
}

void CSerialEditWrapper::ToggleBold()
{
    QTextCharFormat f;
    // Decided by the format at the cursor alone; the whole selection gets the opposite. For
    // example, Bold (above Medium) at the cursor sets Normal everywhere.
    f.setFontWeight(m_edit->currentCharFormat().fontWeight() > QFont::Medium ? QFont::Normal : QFont::Bold);
    Merge(f);
}

void CSerialEditWrapper::ToggleItalic()
{
    QTextCharFormat f;
    f.setFontItalic(!m_edit->currentCharFormat().fontItalic());
    Merge(f);
}

void CSerialEditWrapper::ToggleUnderline()
{
    QTextCharFormat f;
    f.setFontUnderline(!m_edit->currentCharFormat().fontUnderline());
    Merge(f);
}

void CSerialEditWrapper::ApplyColour(const QColor& colour)
{
    if (colour.isValid()) {
        QTextCharFormat f;
        f.setForeground(colour);
        Merge(f);
        return;
    }
    // Merging cannot remove a property: take it off each fragment of the selection instead.
    QTextCursor sel = m_edit->textCursor();
    if (!sel.hasSelection()) {
        QTextCharFormat f = m_edit->currentCharFormat();
        f.clearForeground();
        m_edit->setCurrentCharFormat(f);
        RefreshButtons();
        return;
    }
    // Each fragment is clipped to the selection: for a selection of 5 to 12 and a fragment of 3 to
    // 8, positions 5 to 8 are rewritten. Each fragment's own format is kept except for its colour.
    int from = sel.selectionStart(), to = sel.selectionEnd();
    QTextDocument* doc = m_edit->document();
    QTextCursor edit(doc);
    // One edit block, so a single undo restores every colour removed.
    edit.beginEditBlock();
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextFragment frag = it.fragment();
            int s = std::max(from, frag.position());
            int e = std::min(to, frag.position() + frag.length());
            if (s >= e)
                continue;
            QTextCharFormat f = frag.charFormat();
            if (!f.hasProperty(QTextFormat::ForegroundBrush))
                continue;
            f.clearForeground();
            edit.setPosition(s);
            edit.setPosition(e, QTextCursor::KeepAnchor);
            edit.setCharFormat(f);
        }
    }
    edit.endEditBlock();
    RefreshButtons();
}

bool CSerialEditWrapper::OnCommand(UINT id)
{
    switch (id) {
    case ID_RICH_BOLD:
        ToggleBold();
        return true;
    case ID_RICH_ITALIC:
        ToggleItalic();
        return true;
    case ID_RICH_UNDERLINE:
        ToggleUnderline();
        return true;
    case ID_RICH_COLOR: {
        ui::CMenu menu;
        menu.AppendMenu(MF_STRING, ID_RICH_COLOR_AUTO, tr("Automatic"));
        menu.AppendMenu(MF_SEPARATOR);
        const auto& colours = StandardColours();
        for (size_t i = 0; i < colours.size(); ++i)
            menu.AppendMenu(MF_STRING, ID_RICH_COLOR_FIRST + static_cast<UINT>(i), tr(colours[i].name));
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING, ID_RICH_COLOR_MORE, tr("More Colours..."));
        // The menu opens at the bottom-left corner of the colour button.
        QPoint at = m_colour->mapToGlobal(QPoint(0, m_colour->height()));
        UINT chosen = menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, at, m_toolBar, nullptr);
        // A non-zero result is the chosen item's id, and it is run through OnCommand again
        // (automatic, more, or a standard colour).
        if (chosen != 0)
            OnCommand(chosen);
        return true;
    }
    case ID_RICH_COLOR_AUTO:
        ApplyColour(QColor());
        return true;
    case ID_RICH_COLOR_MORE: {
        QColor c = QColorDialog::getColor(m_edit->currentCharFormat().foreground().color(), m_toolBar, tr("Text Colour"));
        // A cancelled dialog gives an invalid colour; it is not passed on, because ApplyColour
        // would read it as automatic.
        if (c.isValid())
            ApplyColour(c);
        return true;
    }
    default:
        break;
    }
    // For example, id 38013 is index 2, Red; ids past the last colour fall through.
    if (id >= ID_RICH_COLOR_FIRST && id < ID_RICH_COLOR_FIRST + StandardColours().size()) {
        ApplyColour(StandardColours()[id - ID_RICH_COLOR_FIRST].colour);
        return true;
    }
    // The caller can then handle the id itself.
    return false;
}
