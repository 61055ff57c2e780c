#pragma once
// The Compare page (template 583): chooses two data folders, normally the benchmark before an
// execution and the one after it, keeps the choice in step with the timeline's data-folder
// marks, and shows the comparison in four tabs: "Configuration Files", "Route Tables",
// "CLI Commands" and "Tables" (ARP, MAC, CDP, spanning tree).
#include "Message.h"
#include "SysTime.h"
#include "tasks/StepPages.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <utility>

class QGroupBox;
class QPushButton;
class QTabWidget;
class CZChange;
class CDlgChangeManagement;
class CComboBoxExecutionTime;
class CComboBoxDataFolder;
class CCompareConfigBatchDlg;
class CRoutingTableDifBatchDlg;
class CCompareCmdBatchDlg;
class CCompareTablesDlg;
class KvDataFolder;

class CDlgZChangeCompareFile : public QWidget, public IComparePage, public ui::IMessageTarget {
public:
    static constexpr int kTemplateId = 583;
    static constexpr int kIdCompare = 1;
    static constexpr int kIdGroup = 7173;
    static constexpr int kIdExecutionTimeLabel = 7171;
    static constexpr int kIdExecutionTime = 2626;
    static constexpr int kIdFirstLabel = 7169;
    static constexpr int kIdFirstDataFolder = 2627;
    static constexpr int kIdSecondLabel = 7170;
    static constexpr int kIdSecondDataFolder = 2628;
    static constexpr int kIdTab = 1460;
    static constexpr unsigned kMsgViewNotify = 0x274D;

    CDlgZChangeCompareFile(CZChange* change, CDlgChangeManagement* window, QWidget* parent = nullptr);
    ~CDlgZChangeCompareFile() override;

    // IComparePage
    void Refresh(const SYSTEMTIME& first, const SYSTEMTIME& second) override;
    void SetExecutionTime(const SYSTEMTIME& time) override;
    void SetDataFolder(bool first, const QString& dataFolderPath) override;

    void SetDataFolder1(const SYSTEMTIME& time);
    void SetDataFolder2(const SYSTEMTIME& time);
    // The benchmark data folder with that time; null when none.
    KvDataFolder* GetBenchmarkDataFolderByTime(const SYSTEMTIME& time) const;

    // Loads the boxes with the benchmarks before and after `executionTime`; each flag says that
    // its box was reloaded and its selection-change handling must run.
    static std::pair<bool, bool> CalcDataFolderDiff(const SYSTEMTIME& executionTime, CComboBoxDataFolder& first,
                                                    CComboBoxDataFolder& second, CZChange* change);

    // Handlers.
    void OnBnClickedCompare();
    void OnCbnSelchangeExecutionTime();
    void OnCbnSelchangeDataFolder1();
    void OnCbnSelchangeDataFolder2();
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    CComboBoxExecutionTime* GetExecutionTimeBox() const { return m_executionTime; }
    CComboBoxDataFolder* GetFirstBox() const { return m_first; }
    CComboBoxDataFolder* GetSecondBox() const { return m_second; }
    CCompareConfigBatchDlg* GetConfigView() const { return m_configView.get(); }
    CRoutingTableDifBatchDlg* GetRouteView() const { return m_routeView.get(); }
    CCompareCmdBatchDlg* GetCmdView() const { return m_cmdView.get(); }
    CCompareTablesDlg* GetTablesView() const { return m_tablesView.get(); }
    QTabWidget* GetTab() const { return m_tab; }

private:
    void BuildControls();
    void BuildTabs();
    void InitExecuteTime(bool keepSelection);
    void ProcessDataFolderByExecutionTime();
    void OnDataFolderChanged(bool first);
    // A view said its comparison is done: its tab shows how many items differ.
    void OnViewCompared(QWidget* view);
    QStringList DataFolderRoots() const;

    CZChange* m_change = nullptr;
    QPointer<CDlgChangeManagement> m_window;
    QGroupBox* m_group = nullptr;
    QPushButton* m_compare = nullptr;
    CComboBoxExecutionTime* m_executionTime = nullptr;
    CComboBoxDataFolder* m_first = nullptr;
    CComboBoxDataFolder* m_second = nullptr;
    QTabWidget* m_tab = nullptr;
    std::shared_ptr<CCompareConfigBatchDlg> m_configView;
    std::shared_ptr<CRoutingTableDifBatchDlg> m_routeView;
    std::shared_ptr<CCompareCmdBatchDlg> m_cmdView;
    std::shared_ptr<CCompareTablesDlg> m_tablesView;
};
