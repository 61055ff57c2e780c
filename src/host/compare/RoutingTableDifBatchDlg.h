#pragma once
// The route table comparison view: per device, the routes of the first data folder against those
// of the second, keyed by VRF and prefix and compared by protocol, distance, metric and the set
// of next hops, never by line position or route age. Lists added, removed and changed routes;
// a table that cannot be read is compared as text and says so.
#include "CompareViewBase.h"

class CRoutingTableDifBatchDlg : public CCompareBatchBase {
public:
    // Bits of `ignoreMask`: compared route fields left out.
    static constexpr int kIgnoreMetric = 0x1;
    static constexpr int kIgnoreDistance = 0x2;

    explicit CRoutingTableDifBatchDlg(QWidget* parent = nullptr);

    // Compares the route tables of `devices` (empty: every device found); the second folder is
    // given first. `ignoreMask` leaves fields out of the comparison (kIgnoreMetric,
    // kIgnoreDistance; 0 compares everything); `listUnchanged` non-zero lists devices whose
    // routes did not change too (0 lists only devices with differences or a table on one side).
    // False when neither folder exists.
    bool CompareRouteTables(const QString& secondFolder, const QString& firstFolder, const QStringList& devices,
                            int ignoreMask, int listUnchanged);
    // Empties the view and says why nothing was compared.
    void ShowNotCompared(const QString& reason);
    const std::vector<foldercompare::CTableFileCompare>& GetResults() const { return m_results; }
    int GetDifferenceCount() const override;
    QString GetReportText() const override;

protected:
    void ShowItem(int index) override;

private:
    std::vector<foldercompare::CTableFileCompare> m_results;
};
