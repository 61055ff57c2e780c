#pragma once
// The CLI command comparison view: per device and command (and command procedure), the output
// stored in the first data folder against that of the second, side by side. Uptimes, counters
// and clock lines are left out of the comparison.
#include "CompareViewBase.h"

class CCompareCmdBatchDlg : public CCompareBatchBase {
public:
    explicit CCompareCmdBatchDlg(QWidget* parent = nullptr);

    // Compares the command outputs of `devices` (empty: every device found); the second folder
    // is given first. False when neither folder exists.
    bool ShowBatchCmdResult(const QString& secondFolder, const QString& firstFolder, const QStringList& devices);
    const std::vector<foldercompare::CFileCompare>& GetResults() const { return m_results; }
    int GetDifferenceCount() const override;
    QString GetReportText() const override;

protected:
    void ShowItem(int index) override;

private:
    CSideBySideView* m_sideBySide = nullptr;
    std::vector<foldercompare::CFileCompare> m_results;
};
