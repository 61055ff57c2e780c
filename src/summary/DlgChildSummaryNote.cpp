/*
 * Shows and stores the note of one target of a change task in a rich-text editor. SetNoteTarget
 * saves the current note, reads the new target's file and loads it while m_loading is set. Later
 * edits reach RichEditChange through the editor's callback, which writes the note at once and may
 * mark the change modified. m_unreadable and m_edited keep an existing but unreadable file from
 * being overwritten by an empty note.
 */
#include "DlgChildSummaryNote.h"

#include "CMCommonUtil.h"
#include "ControlId.h"
#include "DlgCommonRichEdit.h"
#include "ZChange.h"

#include <QFileInfo>
#include <QGroupBox>

CDlgChildSummaryNote::CDlgChildSummaryNote(CZChange* change, QWidget* parent) : QWidget(parent), m_change(change)
{
    m_group = new QGroupBox(tr("Summary Note"), this);
    ui::SetId(m_group, kIdGroupBox);
    m_editor = std::make_shared<CDlgCommonRichEdit>(this);
    m_editor->RegisterCallback(&CDlgChildSummaryNote::OnRichEditChange, this);
    m_editor->raise();
    resize(400, 300);
    Layout();
}

CDlgChildSummaryNote::~CDlgChildSummaryNote()
{
    m_editor->RegisterCallback(nullptr, nullptr);
    // Detached so that QWidget's deletion of its children does not destroy an editor that other
    // holders of the shared pointer may still use.
    m_editor->setParent(nullptr);
}

CRect CDlgChildSummaryNote::EditorRect(const QSize& client)
{
    // For a 400 x 300 client this gives (3, 15)-(397, 297); the max calls keep the far corner from
    // passing the near one on tiny sizes.
    return CRect(3, 15, std::max(3, client.width() - 3), std::max(15, client.height() - 3));
}

void CDlgChildSummaryNote::Layout()
{
    m_group->setGeometry(QRect(QPoint(0, 0), size()));
    m_editor->setGeometry(EditorRect(size()).ToQRect());
}

void CDlgChildSummaryNote::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Layout();
}

void CDlgChildSummaryNote::SetNoteTarget(int type, const QString& name)
{
    SaveNote();
    m_noteType = type;
    m_noteName = name;
    QString text;
    m_unreadable = false;
    m_edited = false;
    if (m_change && type != 0) {
        QString path = m_change->GetNotePathByTypeAndChangeName(type, name);
        if (path.isEmpty() || !CCMCommonUtil::GetContentByPath(text, path)) {
            text.clear();
            // Only a path whose file exists but failed to read is marked; an absent file simply
            // counts as an empty note.
            m_unreadable = !path.isEmpty() && QFileInfo::exists(path);
        }
    }
    std::string rtf = text.toStdString();
    // Showing a note is not an edit: it is neither written back (an unreadable file would be
    // replaced by an empty note) nor a change of the task.
    m_loading = true;
    m_editor->LoadRtfString(rtf);
    m_loading = false;
}

bool CDlgChildSummaryNote::SaveNote()
{
    if (m_noteType == 0 || !m_change)
        return true;
    // A note file that exists but could not be read is only replaced by what the user wrote.
    if (m_unreadable && !m_edited)
        return false;
    QString path = m_change->GetNotePathByTypeAndChangeName(m_noteType, m_noteName);
    if (path.isEmpty())
        return false;
    std::string rtf;
    m_editor->GetRtfString(rtf);
    return CCMCommonUtil::CopyContentTo(QString::fromStdString(rtf), path);
}

void CDlgChildSummaryNote::OnRichEditChange(void* context)
{
    static_cast<CDlgChildSummaryNote*>(context)->RichEditChange();
}

void CDlgChildSummaryNote::RichEditChange()
{
    if (m_loading)
        return;
    m_edited = true;
    SaveNote();
    // Cleared by the page while it switches targets, so those loads do not mark the task modified.
    if (m_markModified && m_change)
        m_change->SetModified(true);
}
