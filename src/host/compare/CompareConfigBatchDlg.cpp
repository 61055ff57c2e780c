/*
 * Compares device configurations between two data folders. It keeps the inputs (both folders and
 * the device list) so that the ignore-volatile check box can rerun the whole comparison through
 * Recompare without the caller. Recompare fills the list and the status counts. Selecting a row
 * calls ShowItem, which rereads both files, diffs them with the same rule as the list, and then
 * explains the entry in the note. The check box state is the one switch that both paths read.
 */
#include "CompareConfigBatchDlg.h"

#include "ControlId.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QStackedWidget>
#include <QHBoxLayout>

using namespace compareview;

CCompareConfigBatchDlg::CCompareConfigBatchDlg(QWidget* parent) : CCompareBatchBase(parent)
{
    setWindowTitle("Compare Configuration Files");
    m_ignore = new QCheckBox("Ignore lines that change on every read (time stamps, NVRAM banners)", this);
    ui::SetId(m_ignore, kIdIgnoreVolatile);
    // Checked before the toggle handler is connected, so construction does not run a comparison.
    m_ignore->setChecked(true);
    OptionRow()->insertWidget(0, m_ignore);
    connect(m_ignore, &QCheckBox::toggled, this, [this] { Recompare(); });
    m_list->setHeaderLabels({"Device", "Status", "Added", "Removed"});
    m_list->header()->resizeSection(0, 140);
    m_sideBySide = new CSideBySideView(m_detail);
    m_detail->addWidget(m_sideBySide);
}

bool CCompareConfigBatchDlg::ShowBatchConfigResult(const QString& secondFolder, const QString& firstFolder,
                                                   const QStringList& devices)
{
    // Stored before the existence check, so Recompare and any later toggle work from the latest
    // call's inputs.
    m_firstFolder = firstFolder;
    m_secondFolder = secondFolder;
    m_devices = devices;
    m_sideBySide->SetTitles(FolderTitle(firstFolder), FolderTitle(secondFolder));
    if (!QFileInfo(firstFolder).isDir() && !QFileInfo(secondFolder).isDir()) {
        m_results.clear();
        m_list->clear();
        m_sideBySide->Clear();
        SetStatusText("Neither data folder exists.");
        return false;
    }
    Recompare();
    NotifyOwner();
    return true;
}

void CCompareConfigBatchDlg::SetIgnoreVolatileLines(bool ignore)
{
    // QCheckBox emits toggled only when its state changes, so passing the value it already has
    // recompares nothing.
    m_ignore->setChecked(ignore); // recompares through the toggle
}

bool CCompareConfigBatchDlg::GetIgnoreVolatileLines() const
{
    return m_ignore->isChecked();
}

int CCompareConfigBatchDlg::GetDifferenceCount() const
{
    int n = 0;
    for (const auto& r : m_results)
        n += r.status == foldercompare::EntryStatus::Changed || r.status == foldercompare::EntryStatus::OnlyOld ||
             r.status == foldercompare::EntryStatus::OnlyNew;
    return n;
}

void CCompareConfigBatchDlg::Recompare()
{
    // Nothing has been shown yet, so a toggle before the first ShowBatchConfigResult does no work.
    if (m_firstFolder.isEmpty() && m_secondFolder.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    textdiff::CDiffOptions options;
    // The rule is applied while comparing, so the counts in the list follow the check box, not
    // only the detail view.
    options.rules = m_ignore->isChecked() ? textdiff::VolatileRules::Configuration : textdiff::VolatileRules::None;
    m_results = foldercompare::CompareConfigFolders(m_firstFolder, m_secondFolder, m_devices, options);
    foldercompare::SortForDisplay(m_results);
    m_list->clear();
    int changed = 0, unchanged = 0, oneSide = 0, missing = 0;
    for (int i = 0; i < int(m_results.size()); ++i) {
        const foldercompare::CFileCompare& r = m_results[std::size_t(i)];
        // Unchanged and missing devices get blank counts; an error text replaces the status text.
        const bool counts = r.status != foldercompare::EntryStatus::Unchanged && r.status != foldercompare::EntryStatus::Missing;
        QString status = foldercompare::StatusText(r.status);
        if (!r.error.isEmpty())
            status = r.error;
        AddRow({r.device, status, counts ? QString::number(r.diff.added) : QString(),
                counts ? QString::number(r.diff.removed) : QString()},
               i, r.status);
        // The default branch gathers OnlyOld and OnlyNew, shown as "on one side only". For
        // example, 3 Changed, 10 Unchanged, 1 OnlyNew and 2 Missing give "3 changed, 10 unchanged,
        // 1 on one side only, 2 not retrieved".
        switch (r.status) {
        case foldercompare::EntryStatus::Changed: ++changed; break;
        case foldercompare::EntryStatus::Unchanged: ++unchanged; break;
        case foldercompare::EntryStatus::Missing: ++missing; break;
        default: ++oneSide; break;
        }
    }
    SetStatusText(QStringLiteral("%1 changed, %2 unchanged, %3 on one side only, %4 not retrieved")
                      .arg(changed)
                      .arg(unchanged)
                      .arg(oneSide)
                      .arg(missing));
    QApplication::restoreOverrideCursor();
    SelectFirstRow();
}

void CCompareConfigBatchDlg::ShowItem(int index)
{
    if (index < 0 || index >= int(m_results.size())) {
        m_sideBySide->Clear();
        ShowNote({});
        return;
    }
    const foldercompare::CFileCompare& r = m_results[std::size_t(index)];
    // A missing device has nothing to diff, so the view is cleared and only the error or the
    // default sentence is shown.
    if (r.status == foldercompare::EntryStatus::Missing) {
        m_sideBySide->Clear();
        ShowNote(r.error.isEmpty() ? QStringLiteral("%1 has no configuration in either data folder.").arg(r.device) : r.error);
        return;
    }
    // The whole file, computed when shown: the list itself only needs the counts.
    QByteArray a, b;
    if (!r.oldPath.isEmpty())
        foldercompare::ReadFile(r.oldPath, a);
    if (!r.newPath.isEmpty())
        foldercompare::ReadFile(r.newPath, b);
    textdiff::CDiffOptions options;
    // This is the same rule Recompare used, so the side-by-side colours agree with the counts in
    // the list.
    options.rules = m_ignore->isChecked() ? textdiff::VolatileRules::Configuration : textdiff::VolatileRules::None;
    options.context = -1;
    m_sideBySide->ShowDiff(textdiff::DiffTexts(std::string_view(a.constData(), std::size_t(a.size())),
                                               std::string_view(b.constData(), std::size_t(b.size())), options));
    // Changed entries fall to the default branch; for example, 1 added and 4 removed lines on
    // device R1 read "R1: 1 line added, 4 removed."
    switch (r.status) {
    case foldercompare::EntryStatus::OnlyOld:
        ShowNote(QStringLiteral("%1 has a configuration only in the first data folder.").arg(r.device));
        break;
    case foldercompare::EntryStatus::OnlyNew:
        ShowNote(QStringLiteral("%1 has a configuration only in the second data folder.").arg(r.device));
        break;
    case foldercompare::EntryStatus::Unchanged:
        ShowNote(QStringLiteral("The configuration of %1 is unchanged.").arg(r.device));
        break;
    default:
        ShowNote(QStringLiteral("%1: %2 added, %3 removed.")
                     .arg(r.device)
                     .arg(r.diff.added == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(r.diff.added))
                     .arg(r.diff.removed));
        break;
    }
}

QString CCompareConfigBatchDlg::GetReportText() const
{
    return FileReport(GetStatusText(), m_results);
}
