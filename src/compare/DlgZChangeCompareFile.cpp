/*
 * A step page that compares two data folders of a task across four tabs: configuration files,
 * route tables, CLI commands and tables. Choosing an execution time looks up that execution's
 * benchmark before and after it. These are loaded into the first and second folder boxes, and each
 * box change is reported to the change-management window's timeline. Compare passes both paths and
 * the task's device list to every view. The views then notify the page through OnMessage, and the
 * page writes each tab's difference count into its title.
 */
#include "DlgZChangeCompareFile.h"

#include "ComboBoxExecutionTime.h"
#include "DataFolderChoice.h"

#include "Baseline.h"
#include "CMCommonUtil.h"
#include "ControlId.h"
#include "MessageBox.h"
#include "ZChange.h"
#include "datafolder/ComboBoxDataFolder.h"
#include "compare/CompareCmdBatchDlg.h"
#include "compare/CompareConfigBatchDlg.h"
#include "compare/CompareTablesDlg.h"
#include "compare/RoutingTableDifBatchDlg.h"
#include "datafolder/KvDataFolderManager.h"
#include "tasks/DlgChangeManagement.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The factory is registered during static initialisation and builds no page without a task.
const bool kRegistered = RegisterStepPage(steppage::kCompare,
                                          [](CZChange* change, CDlgChangeManagement* window, QWidget* parent) -> QWidget* {
                                              return change ? new CDlgZChangeCompareFile(change, window, parent) : nullptr;
                                          });

bool SamePath(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    // canonicalFilePath is empty for a path that does not exist, so the cleaned-path comparison
    // still catches "a/b/../c" against "a/c"; an empty path never matches.
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    return (!ca.isEmpty() && ca == cb) || QDir::cleanPath(a) == QDir::cleanPath(b);
}

// Tab titles, in tab order.
const char* const kTabTitles[] = {"Configuration Files", "Route Tables", "CLI Commands", "Tables"};

} // namespace

CDlgZChangeCompareFile::CDlgZChangeCompareFile(CZChange* change, CDlgChangeManagement* window, QWidget* parent)
    : QWidget(parent), m_change(change), m_window(window)
{
    BuildControls();
    // Opening: executions (nothing kept), every data folder but map configurations, the tabs,
    // then the benchmarks of the newest execution.
    InitExecuteTime(false);
    const QStringList roots = DataFolderRoots();
    m_first->InitDataFolder(roots, KvDataFolder::GetAllTypeExcludeMapConfig());
    m_second->InitDataFolder(roots, KvDataFolder::GetAllTypeExcludeMapConfig());
    BuildTabs();
    ProcessDataFolderByExecutionTime();
}

CDlgZChangeCompareFile::~CDlgZChangeCompareFile()
{
    // CloseMessages runs before the views are released.
    CloseMessages();
    // The views live in the tab; they go first, while the tab that holds them still exists.
    m_configView.reset();
    m_routeView.reset();
    m_cmdView.reset();
    m_tablesView.reset();
}

void CDlgZChangeCompareFile::BuildControls()
{
    ui::SetId(this, kTemplateId);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_group = new QGroupBox("Select DataFolders to Compare", this);
    ui::SetId(m_group, kIdGroup);
    m_group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* grid = new QGridLayout(m_group);
    auto label = [&](const char* text, int id) {
        auto* l = new QLabel(text, m_group);
        ui::SetId(l, id);
        return l;
    };
    m_executionTime = new CComboBoxExecutionTime(m_group);
    ui::SetId(m_executionTime, kIdExecutionTime);
    m_first = new CComboBoxDataFolder(m_group);
    ui::SetId(m_first, kIdFirstDataFolder);
    m_second = new CComboBoxDataFolder(m_group);
    ui::SetId(m_second, kIdSecondDataFolder);
    m_compare = new QPushButton("Compare", m_group);
    ui::SetId(m_compare, kIdCompare);
    grid->addWidget(label("Execution Time:", kIdExecutionTimeLabel), 0, 0);
    grid->addWidget(m_executionTime, 0, 1);
    grid->addWidget(label("First DataFolder:", kIdFirstLabel), 0, 2);
    grid->addWidget(m_first, 0, 3);
    grid->addWidget(label("Second DataFolder:", kIdSecondLabel), 0, 4);
    grid->addWidget(m_second, 0, 5);
    grid->addWidget(m_compare, 0, 6);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 2);
    grid->setColumnStretch(5, 2);
    layout->addWidget(m_group);
    m_tab = new QTabWidget(this);
    ui::SetId(m_tab, kIdTab);
    layout->addWidget(m_tab, 1);

    connect(m_compare, &QPushButton::clicked, this, [this] { OnBnClickedCompare(); });
    connect(m_executionTime, &QComboBox::activated, this, [this](int) { OnCbnSelchangeExecutionTime(); });
    connect(m_first, &QComboBox::activated, this, [this](int) { OnCbnSelchangeDataFolder1(); });
    connect(m_second, &QComboBox::activated, this, [this](int) { OnCbnSelchangeDataFolder2(); });
}

void CDlgZChangeCompareFile::BuildTabs()
{
    // Each view is created against this page and then handed to the tab in BuildTabs' order, which
    // must match kTabTitles because OnViewCompared titles tabs by index.
    m_configView = std::make_shared<CCompareConfigBatchDlg>();
    m_configView->CreateDlg(this);
    m_configView->HideToolBarAndStatusBar();
    m_routeView = std::make_shared<CRoutingTableDifBatchDlg>();
    m_routeView->CreateDlg(this);
    m_routeView->HideToolBarAndStatusBar();
    m_cmdView = std::make_shared<CCompareCmdBatchDlg>();
    m_cmdView->CreateDlg(this);
    m_cmdView->HideToolBarAndStatusBar();
    m_tablesView = std::make_shared<CCompareTablesDlg>();
    m_tablesView->CreateDlg(this);
    m_tablesView->HideToolBarAndStatusBar();
    // Every view tells the page when it has compared, so each tab can show its count.
    QWidget* views[] = {m_configView.get(), m_routeView.get(), m_cmdView.get(), m_tablesView.get()};
    m_configView->SetNotifyPaneWhenCompare(true);
    m_routeView->SetNotifyPaneWhenCompare(true);
    m_cmdView->SetNotifyPaneWhenCompare(true);
    m_tablesView->SetNotifyPaneWhenCompare(true);
    for (int i = 0; i < 4; ++i) {
        views[i]->show();
        m_tab->addTab(views[i], kTabTitles[i]);
    }
    m_tab->setCurrentIndex(0);
}

QStringList CDlgZChangeCompareFile::DataFolderRoots() const
{
    // The task's benchmarks first, then the workspace's own data folders.
    QStringList roots;
    if (m_change)
        roots << m_change->GetChangeDataFolderPath();
    // The empty root comes after the task's path; without a task it is the only root.
    roots << QString();
    return roots;
}

void CDlgZChangeCompareFile::InitExecuteTime(bool keepSelection)
{
    m_executionTime->InitExecuteTime(m_change, keepSelection);
}

std::pair<bool, bool> CDlgZChangeCompareFile::CalcDataFolderDiff(const SYSTEMTIME& executionTime,
                                                                 CComboBoxDataFolder& first,
                                                                 CComboBoxDataFolder& second, CZChange* change)
{
    const CBenchmarkFolders folders = FindBenchmarkFolders(executionTime, change);
    first.InitDataFolder(folders.before);
    second.InitDataFolder(folders.after);
    // Both flags are always true, so ProcessDataFolderByExecutionTime always runs both box-change
    // handlers and the window's timeline follows the new benchmarks.
    return {true, true};
}

void CDlgZChangeCompareFile::ProcessDataFolderByExecutionTime()
{
    SYSTEMTIME time;
    // With no executions or an unparsable selection, the folder boxes keep what they show.
    if (m_executionTime->count() == 0 || !m_executionTime->GetSelectedTime(time))
        return;
    const auto [first, second] = CalcDataFolderDiff(time, *m_first, *m_second, m_change);
    if (first)
        OnCbnSelchangeDataFolder1();
    if (second)
        OnCbnSelchangeDataFolder2();
}

KvDataFolder* CDlgZChangeCompareFile::GetBenchmarkDataFolderByTime(const SYSTEMTIME& time) const
{
    if (!m_change)
        return nullptr;
    const QString path = m_change->GetSpecificDataFolderPathByTm(time);
    return path.isEmpty() ? nullptr : KvDataFolderManager::Instance()->GetDataFolderByPath(path);
}

void CDlgZChangeCompareFile::Refresh(const SYSTEMTIME& first, const SYSTEMTIME& second)
{
    InitExecuteTime(true);
    m_first->RefreshListBox();
    m_second->RefreshListBox();
    const bool firstValid = !CCMCommonUtil::IsInvalidSysTime(first);
    const bool secondValid = !CCMCommonUtil::IsInvalidSysTime(second);
    // With neither time valid, the boxes fall back to the selected execution's benchmarks.
    // Otherwise only the valid sides are set, from the task's folder for that time (null when
    // none). Unlike that fallback, this path does not report to the window.
    if (!firstValid && !secondValid) {
        ProcessDataFolderByExecutionTime();
        return;
    }
    if (firstValid)
        m_first->InitDataFolder(GetBenchmarkDataFolderByTime(first));
    if (secondValid)
        m_second->InitDataFolder(GetBenchmarkDataFolderByTime(second));
}

void CDlgZChangeCompareFile::SetExecutionTime(const SYSTEMTIME& time)
{
    // This only moves the selection; the folder boxes are not reloaded to match.
    if (m_executionTime->count() > 0)
        m_executionTime->SelectTime(time);
}

void CDlgZChangeCompareFile::SetDataFolder(bool first, const QString& dataFolderPath)
{
    // An empty path clears the box's folder.
    KvDataFolder* folder =
        dataFolderPath.isEmpty() ? nullptr : KvDataFolderManager::Instance()->GetDataFolderByPath(dataFolderPath);
    (first ? m_first : m_second)->InitDataFolder(folder);
}

void CDlgZChangeCompareFile::SetDataFolder1(const SYSTEMTIME& time)
{
    m_first->InitDataFolder(GetBenchmarkDataFolderByTime(time));
}

void CDlgZChangeCompareFile::SetDataFolder2(const SYSTEMTIME& time)
{
    m_second->InitDataFolder(GetBenchmarkDataFolderByTime(time));
}

void CDlgZChangeCompareFile::OnCbnSelchangeExecutionTime()
{
    ProcessDataFolderByExecutionTime();
}

void CDlgZChangeCompareFile::OnCbnSelchangeDataFolder1()
{
    OnDataFolderChanged(true);
}

void CDlgZChangeCompareFile::OnCbnSelchangeDataFolder2()
{
    OnDataFolderChanged(false);
}

void CDlgZChangeCompareFile::OnDataFolderChanged(bool first)
{
    // Only a benchmark folder whose time the task knows sets that side of the timeline. No folder,
    // another folder type or an unknown time clears that side.
    if (!m_window || !m_change)
        return;
    KvDataFolder* folder = (first ? m_first : m_second)->GetCurrentFolder();
    SYSTEMTIME time;
    if (folder && folder->GetType() == KvDataFolder::TypeBenchmark &&
        m_change->GetBnchmrkTmByDtFldrNm(folder->GetDataFolderPath(), time))
        m_window->SetTimeLineDatafolder(time, first);
    else
        m_window->ClearCompareDatafolder(first);
}

void CDlgZChangeCompareFile::OnBnClickedCompare()
{
    KvDataFolder* first = m_first->GetCurrentFolder(true);
    if (!first)
        return;
    KvDataFolder* second = m_second->GetCurrentFolder(true);
    if (!second)
        return;
    // Identity or the same path on disk counts as the same folder, so two entries for one
    // directory are refused.
    if (first == second || SamePath(first->GetDataFolderPath(), second->GetDataFolderPath())) {
        ui::MessageBox(this, "You should select two different DataFolders to compare.");
        return;
    }
    const QString firstPath = first->GetDataFolderPath();
    const QString secondPath = second->GetDataFolderPath();
    QStringList devices;
    if (m_change)
        for (const QString& d : m_change->GetDeviceList())
            devices << d;
    // Every view receives the second folder's path before the first's, with the task's devices
    // (none without a task).
    m_configView->ShowBatchConfigResult(secondPath, firstPath, devices);
    // The workspace's configuration folder holds configurations only: no route tables to compare.
    const QString configRoot = KvRoot::Instance()->GetConfigRootFolder();
    if (!SamePath(firstPath, configRoot) && !SamePath(secondPath, configRoot)) {
        m_routeView->CompareRouteTables(secondPath, firstPath, devices, 0, 0);
    } else {
        m_routeView->ShowNotCompared(
            "Route tables are not compared with the workspace's configuration folder: it holds configurations only.");
        // The route tab's title is refreshed in this branch as well.
        OnViewCompared(m_routeView.get());
    }
    m_cmdView->ShowBatchCmdResult(secondPath, firstPath, devices);
    m_tablesView->ShowBatchTableResult(secondPath, firstPath, devices);
}

LRESULT CDlgZChangeCompareFile::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kMsgViewNotify) {
        // The view arrives as lParam; any kMsgViewNotify returns 1 even when wParam is not 1, and
        // every other message returns 0.
        if (wParam == 1)
            OnViewCompared(reinterpret_cast<QWidget*>(lParam));
        return 1;
    }
    return 0;
}

void CDlgZChangeCompareFile::OnViewCompared(QWidget* view)
{
    const int index = m_tab->indexOf(view);
    if (index < 0)
        return;
    auto* base = dynamic_cast<CCompareBatchBase*>(view);
    // A view that is not a CCompareBatchBase counts 0. For example, 3 differences on the second
    // tab give "Route Tables (3)", and 0 restores the plain title.
    const int count = base ? base->GetDifferenceCount() : 0;
    m_tab->setTabText(index, count > 0 ? QStringLiteral("%1 (%2)").arg(kTabTitles[index]).arg(count)
                                       : QString::fromLatin1(kTabTitles[index]));
}
