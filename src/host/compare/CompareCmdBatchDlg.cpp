/*
 * Shows per-device command output comparisons. ShowBatchCmdResult compares the two data folders
 * once, sorts the results and lists one row per device and command. Selecting a row makes ShowItem
 * read both stored files again and diff them side by side with the command-output volatile rules.
 * The result vector is the shared state: list rows keep their index into it, and
 * GetDifferenceCount and the report read it.
 */
#include "CompareCmdBatchDlg.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QStackedWidget>

CCompareCmdBatchDlg::CCompareCmdBatchDlg(QWidget* parent) : CCompareBatchBase(parent)
{
    setWindowTitle("Compare CLI Command Results");
    m_list->setHeaderLabels({"Device", "Command", "Status", "Added", "Removed"});
    m_list->header()->resizeSection(0, 120);
    m_list->header()->resizeSection(1, 180);
    m_sideBySide = new CSideBySideView(m_detail);
    m_detail->addWidget(m_sideBySide);
}

bool CCompareCmdBatchDlg::ShowBatchCmdResult(const QString& secondFolder, const QString& firstFolder,
                                             const QStringList& devices)
{
    // Both are reset before the existence check, so a failed call leaves an empty list rather than
    // the previous comparison.
    m_list->clear();
    m_results.clear();
    m_sideBySide->SetTitles(FolderTitle(firstFolder), FolderTitle(secondFolder));
    if (!QFileInfo(firstFolder).isDir() && !QFileInfo(secondFolder).isDir()) {
        m_sideBySide->Clear();
        SetStatusText("Neither data folder exists.");
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_results = foldercompare::CompareCommandFolders(firstFolder, secondFolder, devices);
    foldercompare::SortForDisplay(m_results);
    for (int i = 0; i < int(m_results.size()); ++i) {
        const foldercompare::CFileCompare& r = m_results[std::size_t(i)];
        // Added and removed counts stay blank for unchanged and missing entries; an error text,
        // when present, takes the place of the status.
        const bool counts = r.status != foldercompare::EntryStatus::Unchanged && r.status != foldercompare::EntryStatus::Missing;
        AddRow({r.device, r.item, r.error.isEmpty() ? foldercompare::StatusText(r.status) : r.error,
                counts ? QString::number(r.diff.added) : QString(), counts ? QString::number(r.diff.removed) : QString()},
               i, r.status);
    }
    // An empty result gets its own message, so it is told apart from a comparison with no
    // differences; otherwise the text reads, for example, "2 of 7 command outputs differ".
    SetStatusText(m_results.empty() ? QStringLiteral("No CLI command output in either data folder.")
                                    : QStringLiteral("%1 of %2 command outputs differ")
                                          .arg(GetDifferenceCount())
                                          .arg(m_results.size()));
    QApplication::restoreOverrideCursor();
    SelectFirstRow();
    // NotifyOwner runs only after the list, the status and the first selection are set, so the
    // owner sees the finished result.
    NotifyOwner();
    return true;
}

int CCompareCmdBatchDlg::GetDifferenceCount() const
{
    int n = 0;
    // Each bool adds 0 or 1: Changed, OnlyOld and OnlyNew count, while Unchanged and Missing do
    // not.
    for (const auto& r : m_results)
        n += r.status == foldercompare::EntryStatus::Changed || r.status == foldercompare::EntryStatus::OnlyOld ||
             r.status == foldercompare::EntryStatus::OnlyNew;
    return n;
}

void CCompareCmdBatchDlg::ShowItem(int index)
{
    if (index < 0 || index >= int(m_results.size())) {
        m_sideBySide->Clear();
        ShowNote({});
        return;
    }
    const foldercompare::CFileCompare& r = m_results[std::size_t(index)];
    QByteArray a, b;
    // A side without a path stays an empty byte array, so every line of the other file shows as
    // added or removed.
    if (!r.oldPath.isEmpty())
        foldercompare::ReadFile(r.oldPath, a);
    if (!r.newPath.isEmpty())
        foldercompare::ReadFile(r.newPath, b);
    textdiff::CDiffOptions options;
    options.rules = textdiff::VolatileRules::CommandOutput;
    options.context = -1;
    m_sideBySide->ShowDiff(textdiff::DiffTexts(std::string_view(a.constData(), std::size_t(a.size())),
                                               std::string_view(b.constData(), std::size_t(b.size())), options));
    ShowNote(QStringLiteral("%1, \"%2\": %3").arg(r.device, r.item, foldercompare::StatusText(r.status)));
}

QString CCompareCmdBatchDlg::GetReportText() const
{
    return FileReport(GetStatusText(), m_results);
}
