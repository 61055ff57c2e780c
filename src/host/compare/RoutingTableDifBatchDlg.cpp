/*
 * Fills the route-table comparison view from foldercompare::CompareTableFolders. It turns the
 * ignore mask into compared fields to leave out, sorts the results and optionally drops unchanged
 * ones, then adds one list row per kept result. Each row's index equals its position in m_results,
 * which ShowItem and the report rely on.
 */
#include "RoutingTableDifBatchDlg.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>

CRoutingTableDifBatchDlg::CRoutingTableDifBatchDlg(QWidget* parent) : CCompareBatchBase(parent)
{
    setWindowTitle("Compare Route Tables");
    m_list->setHeaderLabels({"Device", "Status", "Added", "Removed", "Changed"});
    m_list->header()->resizeSection(0, 140);
    AddTableDetail();
}

bool CRoutingTableDifBatchDlg::CompareRouteTables(const QString& secondFolder, const QString& firstFolder,
                                                  const QStringList& devices, int ignoreMask, int listUnchanged)
{
    m_list->clear();
    m_results.clear();
    // Stops only when neither folder is a directory; with a single existing folder, each device
    // with a table there comes out on one side only.
    if (!QFileInfo(firstFolder).isDir() && !QFileInfo(secondFolder).isDir()) {
        ShowTableCompare(nullptr);
        SetStatusText("Neither data folder exists.");
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    devtables::CTableCompareOptions options;
    if (ignoreMask & kIgnoreMetric)
        options.ignoreFields.insert("metric");
    if (ignoreMask & kIgnoreDistance)
        options.ignoreFields.insert("distance");
    // The second folder arrives first in this method's arguments; the first folder is passed here
    // as the old side.
    m_results = foldercompare::CompareTableFolders(devtables::TableKind::Route, firstFolder, secondFolder, devices, options);
    foldercompare::SortForDisplay(m_results);
    // The summary is built from the full list, before unchanged and missing entries are dropped
    // below.
    const QString summary = TableSummary(m_results);
    if (!listUnchanged)
        m_results.erase(std::remove_if(m_results.begin(), m_results.end(),
                                       [](const foldercompare::CTableFileCompare& c) {
                                           // Missing covers both devices with no table in either
                                           // folder and tables that could not be read, so with
                                           // listUnchanged 0 read errors are dropped too.
                                           return c.status == foldercompare::EntryStatus::Unchanged ||
                                                  c.status == foldercompare::EntryStatus::Missing;
                                       }),
                        m_results.end());
    for (int i = 0; i < int(m_results.size()); ++i)
        AddTableRow(m_results[std::size_t(i)], i);
    SetStatusText(summary);
    QApplication::restoreOverrideCursor();
    SelectFirstRow();
    if (m_results.empty())
        ShowNote(QStringLiteral("No route differs between the two data folders."));
    NotifyOwner();
    return true;
}

void CRoutingTableDifBatchDlg::ShowNotCompared(const QString& reason)
{
    m_list->clear();
    m_results.clear();
    ShowTableCompare(nullptr);
    ShowNote(reason);
    SetStatusText(reason);
}

int CRoutingTableDifBatchDlg::GetDifferenceCount() const
{
    // Counts devices, not routes: each Changed, OnlyOld or OnlyNew result adds its bool as 1.
    int n = 0;
    for (const auto& c : m_results)
        n += c.status == foldercompare::EntryStatus::Changed || c.status == foldercompare::EntryStatus::OnlyOld ||
             c.status == foldercompare::EntryStatus::OnlyNew;
    return n;
}

void CRoutingTableDifBatchDlg::ShowItem(int index)
{
    // An index outside the results, such as -1 with no selection, passes null and clears the
    // detail view.
    ShowTableCompare(index >= 0 && index < int(m_results.size()) ? &m_results[std::size_t(index)] : nullptr);
}

QString CRoutingTableDifBatchDlg::GetReportText() const
{
    return TableReport(GetStatusText(), m_results);
}
