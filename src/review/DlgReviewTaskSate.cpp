/*
 * Shows one status of a review task and reports to its owner through IReviewTaskSateCallback. A
 * new status keeps its note as a draft until Apply copies it into the stored state and reports
 * DidApplyState. An applied status reports each note edit as DidModifyState and asks for
 * confirmation before reporting DidDeleteState. GetState hands back the stored status with the
 * edited note, if there is one.
 */
#include "DlgReviewTaskSate.h"

#include "CMCommonUtil.h"
#include "ControlId.h"
#include "MessageBox.h"
#include "ReviewLink.h"
#include "WinTypes.h"
#include "summary/DlgCommonRichEdit.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

QString CDlgReviewTaskSate::LabelText(const CReviewTaskState& state)
{
    // The stored time is UTC; it is converted to local system time before it is formatted for
    // display.
    return "Time: " + CCMCommonUtil::TransoformSystimeForUI(CCMCommonUtil::UTCToSystemTime(state.GetTime())) +
           "    Status: " + state.GetStatusName() + "    Author: " + state.GetAuthor();
}

CDlgReviewTaskSate::CDlgReviewTaskSate(const QString& taskName, const CReviewTaskState& state, bool isNew,
                                       IReviewTaskSateCallback* owner, QWidget* parent)
    : QFrame(parent), m_isNew(isNew), m_taskName(taskName), m_state(state), m_owner(owner)
{
    setFrameShape(QFrame::StyledPanel);
    m_icon = new QLabel(this);
    m_label = new QLabel(LabelText(state), this);
    ui::SetId(m_label, kIdLabel);
    m_label->setTextFormat(Qt::PlainText); // names and authors come from files: never markup
    QFont bold = font();
    bold.setBold(true);
    m_label->setFont(bold);

    m_editor = new CDlgCommonRichEdit(this);
    std::string rtf = state.GetNote().toStdString();
    m_editor->LoadRtfString(rtf);
    m_editor->RegisterCallback(&CDlgReviewTaskSate::OnNoteChanged, this); // loading is no edit

    m_apply = new QPushButton("Apply", this);
    ui::SetId(m_apply, kIdApply);
    m_apply->setAutoDefault(false);
    connect(m_apply, &QPushButton::clicked, this, [this] { OnBnClickedApply(); });
    m_delete = review::MakeLink("Delete", kIdDelete, this);
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDeleteLink(); });
    // Until it is applied a new status can only be applied (or left by closing the dialog).
    m_apply->setVisible(m_isNew);
    m_delete->setVisible(!m_isNew);
    resize(400, kHeight);
    Layout();
}

CDlgReviewTaskSate::~CDlgReviewTaskSate()
{
    // Unregisters so the editor can no longer call into this panel once it is being destroyed.
    m_editor->RegisterCallback(nullptr, nullptr);
}

CReviewTaskState CDlgReviewTaskSate::GetState() const
{
    CReviewTaskState state = m_state;
    // An untouched note keeps its stored text, so merely showing a status changes nothing.
    if (m_noteEdited) {
        std::string rtf;
        m_editor->GetRtfString(rtf);
        state.SetNote(QString::fromStdString(rtf));
    }
    return state;
}

// Static so it can be registered as a plain function pointer; context is the panel passed at
// registration.
void CDlgReviewTaskSate::OnNoteChanged(void* context)
{
    auto* self = static_cast<CDlgReviewTaskSate*>(context);
    self->m_noteEdited = true;
    // A new status reaches the history only when applied; until then its note is a draft.
    if (!self->m_isNew && self->m_owner)
        self->m_owner->DidModifyState(self);
}

void CDlgReviewTaskSate::OnBnClickedApply()
{
    if (!m_isNew)
        return;
    // Apply works once: clearing m_isNew makes later calls return early. The note now lives in
    // m_state, so m_noteEdited is reset until the next edit.
    m_isNew = false;
    std::string rtf;
    m_editor->GetRtfString(rtf);
    m_state.SetNote(QString::fromStdString(rtf));
    m_noteEdited = false;
    m_apply->hide();
    m_delete->show();
    Layout();
    update();
    if (m_owner)
        m_owner->DidApplyState(this);
}

void CDlgReviewTaskSate::OnDeleteLink()
{
    // Declining changes nothing. On Yes the owner does the removal, and nothing here touches the
    // panel after the callback.
    if (ui::MessageBox(this, "Are you sure you want to delete the selected item?", QString(),
                       MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    if (m_owner)
        m_owner->DidDeleteState(this);
}

void CDlgReviewTaskSate::SetStatusIcon(const QImage& icon)
{
    m_icon->setPixmap(icon.isNull() ? QPixmap() : QPixmap::fromImage(icon));
}

void CDlgReviewTaskSate::Layout()
{
    const int w = width(), h = height();
    m_icon->setGeometry(6, 6, 16, 16);
    // Widths and heights are clamped at zero so a narrow panel never gets negative geometry.
    m_label->setGeometry(26, 4, std::max(0, w - 102), 20);
    // Apply and Delete share the top-right corner, and only one is visible at a time. At the
    // default height of 124 the note editor gets 92 pixels (124 - 32).
    m_apply->setGeometry(w - 72, 2, 66, 24);
    m_delete->setGeometry(w - 72, 4, 66, 20);
    m_editor->setGeometry(4, 28, std::max(0, w - 8), std::max(0, h - 32));
}

void CDlgReviewTaskSate::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    Layout();
}
