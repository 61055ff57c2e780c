#pragma once
// The configuration comparison view: per device, the configuration of the first data folder
// against that of the second, side by side. Devices whose configuration changed come first with
// their added and removed line counts; unchanged devices and devices found on one side only say
// so. Lines that change on every read (configuration time stamps, NVRAM banners, byte counts)
// are ignored while the tool bar's switch is on, which it is by default.
#include "CompareViewBase.h"

class QCheckBox;

class CCompareConfigBatchDlg : public CCompareBatchBase {
public:
    explicit CCompareConfigBatchDlg(QWidget* parent = nullptr);

    // Compares the configurations of `devices` (empty: every device found) in the two data
    // folders; the second folder is given first. False when neither folder exists.
    bool ShowBatchConfigResult(const QString& secondFolder, const QString& firstFolder, const QStringList& devices);
    const std::vector<foldercompare::CFileCompare>& GetResults() const { return m_results; }
    int GetDifferenceCount() const override;
    QString GetReportText() const override;
    void SetIgnoreVolatileLines(bool ignore);
    bool GetIgnoreVolatileLines() const;

protected:
    void ShowItem(int index) override;

private:
    void Recompare();

    QCheckBox* m_ignore = nullptr;
    CSideBySideView* m_sideBySide = nullptr;
    QString m_firstFolder, m_secondFolder;
    QStringList m_devices;
    std::vector<foldercompare::CFileCompare> m_results;
};
