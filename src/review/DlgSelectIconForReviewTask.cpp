/*
 * Adds or modifies one task type or status in the review task catalogue through a name field, an
 * icon preview and an Icon button for picking a picture. On OK it validates the name and writes
 * the chosen picture, scaled, as a 24-bit bitmap under a fresh GUID name in the catalogue's icon
 * folder. It then removes a replaced icon and records the entry in the catalogue. For modify,
 * SetSrcTaskName or SetSrcStatusName must be called before exec so the first show can load the
 * current name and icon. Callers then read GetNewIconPath, GetInputName and IsWritten.
 */
#include "DlgSelectIconForReviewTask.h"

#include "Bitmap24.h"
#include "ControlId.h"
#include "FileDialog.h"
#include "Kv128Guid.h"
#include "MessageBox.h"
#include "Pathname.h"
#include "ReviewIcons.h"
#include "ReviewTaskProperty.h"
#include "WinTypes.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

namespace {

int CharacterCount(const QString& s)
{
    // Counts Unicode code points rather than UTF-16 units, so a character outside the basic plane
    // counts once: 49 letters plus one emoji count as 50, not 51.
    return static_cast<int>(s.toUcs4().size());
}

} // namespace

CDlgSelectIconForReviewTask::CDlgSelectIconForReviewTask(bool isAdd, bool isTask, QWidget* parent)
    : QDialog(parent), m_isAdd(isAdd), m_isTask(isTask), m_catalogue(CReviewTaskProperty::Instance())
{
    setWindowTitle(QString(isAdd ? "Add " : "Modify ") + (isTask ? "History Task" : "Task Status"));
    // Starts from the catalogue's default icon, so an entry added without picking a picture still
    // has an icon to write.
    m_iconPath = m_catalogue->GetDefaultIconPath();

    m_label = new QLabel(isTask ? "Task Name:" : "Status Name:", this);
    ui::SetId(m_label, kIdNameLabel);
    m_label->setGeometry(12, 16, 84, 20);
    m_edit = new QLineEdit(this);
    ui::SetId(m_edit, kIdName);
    m_edit->setGeometry(100, 14, 220, 24);

    auto* iconLabel = new QLabel("Icon:", this);
    iconLabel->setGeometry(12, 54, 84, 20);
    m_preview = new QLabel(this);
    ui::SetId(m_preview, kIdPreview);
    m_preview->setGeometry(100, 54, 20, 20);
    m_preview->setAlignment(Qt::AlignCenter);
    auto* icon = new QPushButton("Icon", this);
    ui::SetId(icon, kIdIcon);
    icon->setAutoDefault(false);
    icon->setGeometry(130, 50, 80, 28);
    connect(icon, &QPushButton::clicked, this, [this] { OnBnClickedButtonIcon(); });

    auto* ok = new QPushButton("OK", this);
    ui::SetId(ok, IDOK);
    ok->setDefault(true);
    ok->setGeometry(150, 96, 80, 28);
    connect(ok, &QPushButton::clicked, this, &CDlgSelectIconForReviewTask::accept);
    auto* cancel = new QPushButton("Cancel", this);
    ui::SetId(cancel, IDCANCEL);
    cancel->setAutoDefault(false);
    cancel->setGeometry(240, 96, 80, 28);
    connect(cancel, &QPushButton::clicked, this, &CDlgSelectIconForReviewTask::reject);
    setFixedSize(334, 136);
}

void CDlgSelectIconForReviewTask::SetSrcTaskName(const QString& task)
{
    m_srcTaskName = task;
    m_openedName = task;
}

void CDlgSelectIconForReviewTask::SetSrcStatusName(const QString& task, const QString& status)
{
    m_srcTaskName = task;
    m_srcStatusName = status;
    m_openedName = status;
}

bool CDlgSelectIconForReviewTask::IsNameModified() const
{
    // In add mode both source names are empty, so any non-empty name counts as modified; Validate
    // handles adds through its own branches instead.
    return m_name != (m_isTask ? m_srcTaskName : m_srcStatusName);
}

void CDlgSelectIconForReviewTask::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgSelectIconForReviewTask::OnInitDialog()
{
    m_initialised = true;
    if (!m_isAdd) {
        // For modify, the entry's current icon becomes both the opened and the chosen path, so a
        // rename alone writes a copy of the current picture.
        m_edit->setText(m_isTask ? m_srcTaskName : m_srcStatusName);
        m_openedIconPath = m_isTask ? m_catalogue->GetTaskIconFullPath(m_srcTaskName)
                                    : m_catalogue->GetStatusIconFullPath(m_srcTaskName, m_srcStatusName);
        m_iconPath = m_openedIconPath;
    }
    LoadPreview();
}

void CDlgSelectIconForReviewTask::LoadPreview()
{
    m_previewImage = review::LoadTransparentIcon16(m_iconPath);
    m_preview->setPixmap(m_previewImage.isNull() ? QPixmap() : QPixmap::fromImage(m_previewImage));
}

void CDlgSelectIconForReviewTask::OnBnClickedButtonIcon()
{
    CFileDialogEx dlg(true, QString(), QString(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                      kPictureFilter, this);
    // Cancelling the file dialog keeps the picture chosen before, so OK still writes it.
    if (dlg.DoModal() != IDOK || dlg.GetPathName().isEmpty())
        return;
    // m_previousIconPath keeps the picture that was chosen before this one.
    m_previousIconPath = m_iconPath;
    m_iconPath = dlg.GetPathName();
    m_picModified = true;
    LoadPreview();
}

// Checks run in order and stop at the first failure, each with its own message: empty name, then
// too long. For adds they then check a duplicate name and a missing icon, with task adds testing
// the name first and status adds the icon first. For modifies a duplicate counts only when the
// name changed, so keeping the entry's own name passes.
bool CDlgSelectIconForReviewTask::Validate()
{
    const QString duplicateTask = "The task name should not be duplicate.";
    const QString duplicateStatus = "The status name should not be duplicate.";
    const QString noIcon = "You should select a icon for the task.";
    if (m_name.isEmpty()) {
        ui::MessageBox(this, "The name should not be empty.");
        return false;
    }
    if (CharacterCount(m_name) > kMaxNameLength) {
        ui::MessageBox(this, "The name should be less than 50 characters.");
        return false;
    }
    if (m_isAdd && m_isTask) {
        if (m_catalogue->IsTaskIn(m_name)) {
            ui::MessageBox(this, duplicateTask);
            return false;
        }
        if (m_iconPath.isEmpty()) {
            ui::MessageBox(this, noIcon);
            return false;
        }
    } else if (m_isAdd) {
        if (m_iconPath.isEmpty()) {
            ui::MessageBox(this, noIcon);
            return false;
        }
        if (m_catalogue->IsStatusIn(m_srcTaskName, m_name)) {
            ui::MessageBox(this, duplicateStatus);
            return false;
        }
    } else if (IsNameModified()) {
        const bool taken = m_isTask ? m_catalogue->IsTaskIn(m_name) : m_catalogue->IsStatusIn(m_srcTaskName, m_name);
        if (taken) {
            ui::MessageBox(this, m_isTask ? duplicateTask : duplicateStatus);
            return false;
        }
    }
    return true;
}

bool CDlgSelectIconForReviewTask::WriteIcon(QString& fileName)
{
    // The file name is a new GUID plus the source picture's extension, so each write gets its own
    // file and existing icons are not overwritten.
    fileName = Kv128Guid::GenerateGuid().ToString() + Pathname::fileExt(m_iconPath);
    const QString folder = m_catalogue->GetIconFolderPath();
    m_newIconPath = folder + fileName;
    const QImage picture = ui::LoadPicture(m_iconPath);
    // An unreadable picture gives a null image, which is passed to WriteBmp24 as it is.
    const QImage icon = picture.isNull() ? QImage() : ui::ScaleHalftone(picture, review::kIconSize, review::kIconSize);
    // Fails when the catalogue reports no icon folder or the bitmap cannot be written.
    if (folder.isEmpty() || !ui::WriteBmp24(m_newIconPath, icon)) {
        // Nothing is recorded without its file: the entry keeps the icon it had.
        ui::MessageBox(this, "error!", "Error");
        m_newIconPath.clear();
        return false;
    }
    return true;
}

void CDlgSelectIconForReviewTask::accept()
{
    m_name = m_edit->text();
    if (!Validate())
        return;
    // A modify with nothing changed closes as accepted but leaves m_written false, so the caller
    // keeps its current image.
    if (!m_isAdd && !IsNameModified() && !m_picModified) {
        QDialog::accept();
        return;
    }
    QString fileName;
    // A failed write keeps the dialog open and leaves the catalogue untouched.
    if (!WriteIcon(fileName))
        return;
    // The former icon goes only when a new picture replaced it; a rename keeps it on disk.
    if (!m_isAdd && m_picModified && !m_openedIconPath.isEmpty() &&
        m_openedIconPath != m_catalogue->GetDefaultIconPath() && m_openedIconPath != m_catalogue->GetRootIconFullPath())
        QFile::remove(m_openedIconPath);
    // The catalogue call depends on the mode: add a task, add a status under m_srcTaskName, rename
    // or re-icon a task, or rename or re-icon a status.
    if (m_isAdd && m_isTask)
        m_catalogue->UpdateTaskIconName(m_name, fileName);
    else if (m_isAdd)
        m_catalogue->UpdateTaskStatus(m_srcTaskName, m_name, fileName);
    else if (m_isTask)
        m_catalogue->ModifyTask(m_srcTaskName, m_name, fileName);
    else
        m_catalogue->ModifyStatus(m_srcTaskName, m_srcStatusName, m_name, fileName);
    // m_written tells the caller that GetNewIconPath names a file that was just written.
    m_written = true;
    QDialog::accept();
}
