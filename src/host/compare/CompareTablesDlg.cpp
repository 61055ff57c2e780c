/*
 * Compares ARP, MAC, CDP and spanning tree tables between two data folders. ShowBatchTableResult
 * compares all four kinds up front into a map keyed by kind, and the kind combo box only chooses
 * which list Fill shows. Fill rebuilds the rows, the status summary and the combo box marks.
 * ShowItem and the report read the same map through GetResults, which returns an empty list for a
 * kind not yet compared.
 */
#include "CompareTablesDlg.h"

#include "ControlId.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QBoxLayout>
#include <QToolBar>

namespace {
// This order sets both the combo box items and the report sections.
const devtables::TableKind kKinds[] = {devtables::TableKind::Arp, devtables::TableKind::Mac, devtables::TableKind::Cdp,
                                       devtables::TableKind::Stp};
}

CCompareTablesDlg::CCompareTablesDlg(QWidget* parent) : CCompareBatchBase(parent)
{
    setWindowTitle("Compare Tables");
    m_kindBox = new QComboBox(this);
    ui::SetId(m_kindBox, compareview::kIdTableKind);
    for (devtables::TableKind k : kKinds)
        m_kindBox->addItem(QString::fromLatin1(devtables::TableTitle(k)), int(k));
    // Index 1 is the MAC table, matching m_kind's default; it is set before the handler is
    // connected, so no Fill runs here.
    m_kindBox->setCurrentIndex(1);
    OptionRow()->insertWidget(0, new QLabel("Table:", this));
    OptionRow()->insertWidget(1, m_kindBox);
    connect(m_kindBox, &QComboBox::currentIndexChanged, this, [this](int) {
        m_kind = devtables::TableKind(m_kindBox->currentData().toInt());
        Fill();
    });
    m_list->setHeaderLabels({"Device", "Status", "Added", "Removed", "Changed"});
    m_list->header()->resizeSection(0, 140);
    AddTableDetail();
}

bool CCompareTablesDlg::ShowBatchTableResult(const QString& secondFolder, const QString& firstFolder,
                                             const QStringList& devices)
{
    // Cleared first, so when neither folder exists Fill shows an empty list for every kind.
    m_results.clear();
    if (!QFileInfo(firstFolder).isDir() && !QFileInfo(secondFolder).isDir()) {
        Fill();
        SetStatusText("Neither data folder exists.");
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (devtables::TableKind k : kKinds) {
        auto list = foldercompare::CompareTableFolders(k, firstFolder, secondFolder, devices);
        // Devices that have no such table at all are left out of its list.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const auto& c) { return c.status == foldercompare::EntryStatus::Missing; }),
                   list.end());
        foldercompare::SortForDisplay(list);
        m_results[k] = std::move(list);
    }
    QApplication::restoreOverrideCursor();
    Fill();
    NotifyOwner();
    return true;
}

void CCompareTablesDlg::SetTableKind(devtables::TableKind kind)
{
    const int i = m_kindBox->findData(int(kind));
    if (i >= 0)
        m_kindBox->setCurrentIndex(i); // fills through the change handler
}

const std::vector<foldercompare::CTableFileCompare>& CCompareTablesDlg::GetResults(devtables::TableKind kind) const
{
    // A function-local empty vector lets callers hold a reference even for a kind that has no
    // entry.
    static const std::vector<foldercompare::CTableFileCompare> none;
    const auto it = m_results.find(kind);
    return it == m_results.end() ? none : it->second;
}

int CCompareTablesDlg::GetDifferenceCount() const
{
    int n = 0;
    for (const auto& [kind, list] : m_results)
        for (const auto& c : list)
            n += c.status != foldercompare::EntryStatus::Unchanged && c.status != foldercompare::EntryStatus::Missing;
    return n;
}

void CCompareTablesDlg::Fill()
{
    m_list->clear();
    const auto& list = GetResults(m_kind);
    for (int i = 0; i < int(list.size()); ++i)
        AddTableRow(list[std::size_t(i)], i);
    SetStatusText(TableSummary(list));
    SelectFirstRow();
    // Say which table kinds differ, so the user need not flip through them.
    QStringList differing;
    // Missing entries were removed when comparing, so any entry that is not unchanged marks its
    // kind as differing.
    for (devtables::TableKind k : kKinds)
        for (const auto& c : GetResults(k))
            if (c.status != foldercompare::EntryStatus::Unchanged) {
                differing << QString::fromLatin1(devtables::TableTitle(k));
                break;
            }
    for (int i = 0; i < m_kindBox->count(); ++i) {
        const auto k = devtables::TableKind(m_kindBox->itemData(i).toInt());
        const bool differs = differing.contains(QString::fromLatin1(devtables::TableTitle(k)));
        // Every label is rewritten, so a kind that no longer differs loses its " *". setItemText
        // does not change the current index, so the change handler does not fire again.
        m_kindBox->setItemText(i, QString::fromLatin1(devtables::TableTitle(k)) + (differs ? " *" : ""));
    }
}

void CCompareTablesDlg::ShowItem(int index)
{
    const auto& list = GetResults(m_kind);
    // An index out of range passes null, which clears the detail.
    ShowTableCompare(index >= 0 && index < int(list.size()) ? &list[std::size_t(index)] : nullptr);
}

QString CCompareTablesDlg::GetReportText() const
{
    QString out;
    // Each kind gets its own section, headed by its title and summary, whatever kind is currently
    // shown.
    for (devtables::TableKind k : kKinds)
        out += TableReport(QString::fromLatin1(devtables::TableTitle(k)) + ": " + TableSummary(GetResults(k)), GetResults(k)) + "\n";
    return out;
}
