/*
 * Builds the "Add Device Note" dialog: author and time labels, a hidden placeholder, Add and
 * Cancel buttons, and the shared note editor with line wrapping. Layout places every control from
 * the current client size, and it runs again on each resize. Pressing Add copies the editor's RTF
 * into m_rtf before the dialog closes. The destructor detaches the editor from the dialog, so the
 * shared pointer alone decides when the editor is deleted.
 */
#include "DlgEditDeviceNote.h"

#include "ControlId.h"
#include "DlgCommonRichEdit.h"
#include "WinTypes.h"

#include <QLabel>
#include <QPushButton>

namespace {
// Client size of the dialog at opening; the editor takes what the labels and buttons leave.
constexpr int kWidth = 460;
constexpr int kHeight = 320;
constexpr int kMargin = 10;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kLabelHeight = 20;
} // namespace

CDlgEditDeviceNote::CDlgEditDeviceNote(const std::string& author, const std::string& time, QWidget* parent)
    : QDialog(parent), m_author(author), m_time(time)
{
    setWindowTitle(tr("Add Device Note"));
    m_authorLabel = new QLabel(this);
    ui::SetId(m_authorLabel, kIdAuthor);
    m_timeLabel = new QLabel(this);
    ui::SetId(m_timeLabel, kIdTime);
    m_placeholder = new QWidget(this);
    ui::SetId(m_placeholder, kIdPlaceholder);
    m_placeholder->hide();
    m_add = new QPushButton(tr("Add"), this);
    ui::SetId(m_add, IDOK);
    // With auto-default off, neither button becomes the dialog's default just because it has
    // focus.
    m_add->setAutoDefault(false);
    m_cancel = new QPushButton(tr("Cancel"), this);
    ui::SetId(m_cancel, IDCANCEL);
    m_cancel->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, &CDlgEditDeviceNote::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CDlgEditDeviceNote::reject);
    resize(kWidth, kHeight);

    // Opening: the editor over the placeholder, then the labels.
    m_editor = std::make_shared<CDlgCommonRichEdit>(this);
    m_editor->AutoNewLine();
    m_authorLabel->setText(QStringLiteral("Author: ") + QString::fromStdString(m_author));
    m_timeLabel->setText(QStringLiteral("Time: ") + QString::fromStdString(m_time));
    Layout();
}

CDlgEditDeviceNote::~CDlgEditDeviceNote()
{
    // The editor is a child window: it must not outlive its parent through the shared pointer.
    if (m_editor)
        m_editor->setParent(nullptr);
}

void CDlgEditDeviceNote::Layout()
{
    const int w = width(), h = height();
    // Two equal label columns: at width 460 each is (460-30)/2 = 215 wide, with the author at x 10
    // and the time at 10+450/2 = 235, so 10 pixels separate them.
    m_authorLabel->setGeometry(kMargin, kMargin, (w - 3 * kMargin) / 2, kLabelHeight);
    m_timeLabel->setGeometry(kMargin + (w - kMargin) / 2, kMargin, (w - 3 * kMargin) / 2, kLabelHeight);
    // At 460x320 the buttons start at y 284, Cancel at x 370 and Add at x 280, with a 10 pixel gap
    // between them.
    int buttonsTop = h - kMargin - kButtonHeight;
    m_cancel->setGeometry(w - kMargin - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
    m_add->setGeometry(w - 2 * kMargin - 2 * kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
    // The editor area runs from below the labels (y 36) to a margin above the buttons: 440x238 at
    // the opening size. std::max keeps both sides from going negative in a tiny window.
    QRect area(kMargin, kMargin + kLabelHeight + 6, std::max(0, w - 2 * kMargin),
               std::max(0, buttonsTop - kMargin - (kMargin + kLabelHeight + 6)));
    m_placeholder->setGeometry(area);
    if (m_editor)
        m_editor->setGeometry(area);
}

void CDlgEditDeviceNote::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    Layout();
}

void CDlgEditDeviceNote::accept()
{
    // The RTF is read before QDialog::accept hides the dialog, so GetRtfContent holds it once exec
    // returns.
    m_editor->GetRtfString(m_rtf);
    QDialog::accept();
}
