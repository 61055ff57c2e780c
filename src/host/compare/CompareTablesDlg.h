#pragma once
// The "Tables" view: ARP (address -> MAC, interface), MAC (VLAN, MAC -> port), CDP (local port ->
// neighbour, remote port) and spanning tree (VLAN, port -> role, state) of the first data folder
// against the second, compared by key with ages, hold times and counters left out, so that a
// moved MAC address, a lost neighbour or a newly blocked port stands out.
#include "CompareViewBase.h"

#include <map>

class QComboBox;

class CCompareTablesDlg : public CCompareBatchBase {
public:
    explicit CCompareTablesDlg(QWidget* parent = nullptr);

    // Compares the four tables of `devices` (empty: every device found); the second folder is
    // given first. False when neither folder exists.
    bool ShowBatchTableResult(const QString& secondFolder, const QString& firstFolder, const QStringList& devices);
    // The table shown (ARP, MAC, CDP or STP).
    void SetTableKind(devtables::TableKind kind);
    devtables::TableKind GetTableKind() const { return m_kind; }
    const std::vector<foldercompare::CTableFileCompare>& GetResults(devtables::TableKind kind) const;
    // Devices with a difference, over the four tables.
    int GetDifferenceCount() const override;
    QString GetReportText() const override;

protected:
    void ShowItem(int index) override;

private:
    void Fill();

    QComboBox* m_kindBox = nullptr;
    devtables::TableKind m_kind = devtables::TableKind::Mac;
    std::map<devtables::TableKind, std::vector<foldercompare::CTableFileCompare>> m_results;
};
