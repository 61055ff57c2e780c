/*
 * Shows a step page of the change-management window: a tree with one row per benchmark device and,
 * under it, its retrieval, command-procedure and CLI entries. While the live plan is shown, every
 * edit is applied to both the tree and the CZChange. ShowData switches between that live plan and
 * a stored benchmark record read back from the task. A run goes from OnBnClickedRun through the
 * CSeedRouterAssistant singleton to the Show*Result, AppendDeviceLog and OnAllFinished reports,
 * which may come from other threads. OnUi queues those reports in a locked inbox that the m_pump
 * timer drains on the UI thread, ending in OnFinished and StoreResults. m_logMutex guards the
 * temporary log folders that the reports and the UI share, and m_running, m_stopping and m_history
 * decide which controls and commands are live.
 */
#include "DlgBenchmarkBefore.h"
#include "BenchmarkPlan.h"

#include "Baseline.h"
#include "CMCommonUtil.h"
#include "ControlId.h"
#include "KvEnvironment.h"
#include "MessageBox.h"
#include "Pathname.h"
#include "ZChange.h"
#include "datafolder/KvDataFolderManager.h"
#include "definition/DefinitionUi.h"
#include "liveaccess/GuiLiveAccessCenter.h"
#include "netdata/NetworkData.h"
#include "retrieval/DataFolderLayout.h"
#include "retrieval/DiscoverSetting.h"
#include "retrieval/SeedRouterAssistant.h"
#include "datafolder/ComboBoxDataFolder.h"
#include "showcmd/ShowCmdCatalog.h"
#include "showcmd/ShowCmdDialogs.h"
#include "tasks/DlgChangeManagement.h"
#include "timeline/PicElementFactory.h"
#include "timeline/PicElements.h"
#include "timeline/TimelineCtrl.h"
#include "timeline/TimelineIds.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <thread>

namespace {

using namespace benchpage;

// Run button captions; UpdateControls picks one of the three from m_running and m_stopping, so the
// button doubles as Stop during a run.
const char* const kRunText = "Run CLI Commands";
const char* const kStopText = "Stop";
const char* const kStoppingText = "Stopping";
// Item data role, read from column 0, that holds an entry row's benchmark kind; device rows store
// -1 there, which KindOf also returns for a null row.
const int kKindRole = Qt::UserRole + 1;
// How often the UI thread takes the reports of a running benchmark.
const int kPumpIntervalMs = 25;

// Registers the page factory for the benchmark step while statics are initialised; the constructor
// touches g_registered so the variable counts as used.
const bool g_registered = RegisterStepPage(
    steppage::kBenchmark, [](CZChange* change, CDlgChangeManagement* window, QWidget* parent) -> QWidget* {
        return new CDlgBenchmarkBefore(change, window, parent);
    });

// Builds the two popup menus that ShowContextMenu loads: kMenuDevice for a single device row and
// kMenuCommand for entry rows. OnInitMenuPopup later drops one of the two device-settings items.
void RegisterMenus()
{
    using ui::Cmd;
    using ui::Popup;
    using ui::Sep;
    ui::RegisterMenu(kMenuDevice, {Popup("Device", {Cmd(kCmdAddCommands, "Add CLI Commands..."),
                                                    Cmd(kCmdAddViaTemplate, "Add via Template..."), Sep(),
                                                    Cmd(kCmdSharedDeviceSettings, "Shared Device Settings..."),
                                                    Cmd(kCmdDeviceSettings, "Device Settings...")})});
    ui::RegisterMenu(kMenuCommand, {Popup("Command", {Cmd(kCmdClearResults, "Clear All Execution Results"),
                                                      Cmd(kCmdRemoveCommands, "Remove")})});
}

StringList ToList(const QStringList& l)
{
    // Copies the Qt list element by element into the StringList that the plan helpers take.
    return StringList(l.begin(), l.end());
}

QString LocalNowText()
{
    // Formats the time that UTCToSystemTime returns as zero-padded year-month-day
    // hour:minute:second; ShowData uses it as the default destination name for a new live run.
    const SYSTEMTIME t = CCMCommonUtil::UTCToSystemTime(CCMCommonUtil::GetCurrentUTCTime());
    return QString::asprintf("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

QString StatusText(int status)
{
    // Statuses other than succeeded and failed (not run, for example) map to an empty string, so
    // their result cell stays blank.
    switch (status) {
    case COMMAND_RESULT_SUCCEEDED: return QString::fromLatin1(kSucceeded);
    case COMMAND_RESULT_FAILED: return QString::fromLatin1(kFailed);
    default: return QString();
    }
}

} // namespace

// The pump timer is only set up here; OnBnClickedRun starts it and OnFinished stops it. The page
// opens on the live plan via ShowData(false, ...).
CDlgBenchmarkBefore::CDlgBenchmarkBefore(CZChange* change, CDlgChangeManagement* window, QWidget* parent)
    : QWidget(parent), m_change(change), m_window(window), m_uiThread(std::this_thread::get_id())
{
    m_pump.setInterval(kPumpIntervalMs);
    connect(&m_pump, &QTimer::timeout, this, [this]() { DrainInbox(); });
    (void)g_registered;
    RegisterMenus();
    ui::SetId(this, kTemplate);
    BuildControls();
    ShowData(false, SYSTEMTIME{});
}

CDlgBenchmarkBefore::~CDlgBenchmarkBefore()
{
    // Stops a running benchmark asynchronously, then waits up to 60 seconds for it to end before
    // the widgets and the log folder go away.
    if (m_running) {
        // The assistant holds a pointer to this page: the run must be over before it goes.
        CSeedRouterAssistant::instance()->AsynStopTask();
        CSeedRouterAssistant::instance()->WaitForFinished(60000);
    }
    // The results window is deleted only if it still exists; it is created lazily by OpenResults.
    if (m_resultsDlg)
        delete m_resultsDlg.data();
    // The temporary log folder of the live plan belongs to this page and is removed with it.
    if (!m_logFolder.isEmpty())
        CCMCommonUtil::DeleteByPath(m_logFolder);
}

// Runs f at once on the UI thread; from any other thread it is only queued, and it runs on the
// next pump tick. Order is kept because the queue is first in, first out.
void CDlgBenchmarkBefore::OnUi(std::function<void()> f)
{
    if (std::this_thread::get_id() == m_uiThread) {
        f();
        return;
    }
    // Reports wait in our own locked inbox; the pump empties it on the UI thread.
    std::lock_guard lock(m_inboxMutex);
    m_inbox.push_back(std::move(f));
}

void CDlgBenchmarkBefore::DrainInbox()
{
    // Swaps the inbox out under the lock and runs the reports after releasing it. Reporting
    // threads are therefore not blocked while the tree updates, and a report that calls OnUi
    // itself cannot deadlock on the mutex.
    std::deque<std::function<void()>> reports;
    {
        std::lock_guard lock(m_inboxMutex);
        reports.swap(m_inbox);
    }
    for (auto& report : reports)
        report();
}

// ---- building ---------------------------------------------------------------------------------

void CDlgBenchmarkBefore::BuildControls()
{
    // Lays the page out top to bottom: the history label, the command group (stretch 3), the
    // destination and run row, and the log group (stretch 2).
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 6);

    m_historyLabel = new QLabel(this);
    ui::SetId(m_historyLabel, kIdHistoryLabel);
    QFont bold = m_historyLabel->font();
    bold.setBold(true);
    m_historyLabel->setFont(bold);
    top->addWidget(m_historyLabel);

    m_defineGroup = new QGroupBox(QStringLiteral("Define CLI Commands"), this);
    ui::SetId(m_defineGroup, kIdDefineGroup);
    auto* group = new QVBoxLayout(m_defineGroup);
    auto* buttons = new QHBoxLayout;
    m_add = new QPushButton(QStringLiteral("Add..."), m_defineGroup);
    m_addTemplate = new QPushButton(QStringLiteral("Add via Template..."), m_defineGroup);
    m_remove = new QPushButton(QStringLiteral("Remove..."), m_defineGroup);
    ui::SetId(m_add, kIdAdd);
    ui::SetId(m_addTemplate, kIdAddTemplate);
    ui::SetId(m_remove, kIdRemove);
    buttons->addWidget(m_add);
    buttons->addWidget(m_addTemplate);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    group->addLayout(buttons);

    m_report = new QTreeWidget(m_defineGroup);
    ui::SetId(m_report, kIdReport);
    // Three columns; only the command column stretches, while the device and result columns keep
    // the widths set below and can be resized by the user.
    m_report->setColumnCount(3);
    m_report->setHeaderLabels({QStringLiteral("Device"), QStringLiteral("CLI Command"), QStringLiteral("Execution Result")});
    // Extended selection feeds the popup menu and OnRemoveSelected; a single selected device row
    // also picks the log shown below.
    m_report->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_report->setContextMenuPolicy(Qt::CustomContextMenu);
    m_report->setRootIsDecorated(true);
    m_report->setUniformRowHeights(true);
    m_report->header()->setStretchLastSection(false);
    m_report->header()->setSectionResizeMode(kColDevice, QHeaderView::Interactive);
    m_report->header()->setSectionResizeMode(kColCommand, QHeaderView::Stretch);
    m_report->header()->setSectionResizeMode(kColResult, QHeaderView::Interactive);
    m_report->setColumnWidth(kColDevice, 180);
    m_report->setColumnWidth(kColResult, 130);
    group->addWidget(m_report, 1);
    top->addWidget(m_defineGroup, 3);

    auto* runRow = new QHBoxLayout;
    m_destLabel = new QLabel(QStringLiteral("Destination DataFolder :"), this);
    ui::SetId(m_destLabel, kIdDestLabel);
    m_destBox = new CComboBoxDataFolder(this);
    ui::SetId(m_destBox, kIdDestBox);
    m_destBox->setMinimumWidth(220);
    // The read-only field stands in for the folder combo box when a stored benchmark is shown;
    // UpdateControls shows exactly one of the two.
    m_destReadOnly = new QLineEdit(this);
    ui::SetId(m_destReadOnly, kIdDestReadOnly);
    m_destReadOnly->setReadOnly(true);
    m_destReadOnly->setMinimumWidth(220);
    m_run = new QPushButton(QString::fromLatin1(kRunText), this);
    ui::SetId(m_run, kIdRun);
    m_viewResults = new QPushButton(QStringLiteral("View Results..."), this);
    ui::SetId(m_viewResults, kIdViewResults);
    m_autoUpdate = new QCheckBox(QStringLiteral("Auto Update Baseline Configuration"), this);
    ui::SetId(m_autoUpdate, kIdAutoUpdate);
    runRow->addWidget(m_destLabel);
    runRow->addWidget(m_destBox, 1);
    runRow->addWidget(m_destReadOnly, 1);
    runRow->addWidget(m_run);
    runRow->addWidget(m_viewResults);
    runRow->addWidget(m_autoUpdate);
    top->addLayout(runRow);

    auto* logGroup = new QGroupBox(QStringLiteral("Log"), this);
    ui::SetId(logGroup, kIdLogGroup);
    auto* logLayout = new QVBoxLayout(logGroup);
    m_log = new QPlainTextEdit(logGroup);
    ui::SetId(m_log, kIdLog);
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Monospace with a typewriter style hint, plus no wrapping, keeps device output columns
    // aligned.
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m_log->setFont(mono);
    logLayout->addWidget(m_log);
    top->addWidget(logGroup, 2);

    connect(m_add, &QPushButton::clicked, this, [this]() { OnBnClickedAdd(); });
    connect(m_addTemplate, &QPushButton::clicked, this, [this]() { OnBnClickedAddTemplate(); });
    connect(m_remove, &QPushButton::clicked, this, [this]() { OnBnClickedRemove(); });
    connect(m_run, &QPushButton::clicked, this, [this]() { OnBnClickedRun(); });
    connect(m_viewResults, &QPushButton::clicked, this, [this]() { OnBnClickedViewResults(); });
    connect(m_report, &QTreeWidget::itemSelectionChanged, this, [this]() { OnSelectionChanged(); });
    connect(m_report, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) { OnReportDoubleClicked(row); });
    connect(m_report, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowContextMenu(m_report->viewport()->mapToGlobal(pos)); });
}

// ---- showing the plan or a stored benchmark ---------------------------------------------------

void CDlgBenchmarkBefore::RefillDestination(const QString& selectedPath)
{
    // Does nothing without a task. Otherwise it fills the combo box with the task's data folders,
    // using the zip file's base name and preselecting selectedPath.
    if (!m_change)
        return;
    m_destBox->InitChangeManagementDataFolder(selectedPath, m_change->GetChangeDataFolderPath(),
                                              QFileInfo(m_change->GetZipFilePath()).completeBaseName(), true);
}

void CDlgBenchmarkBefore::NewLogFolder()
{
    // Deletes the previous temporary folder and makes a new one. Clearing m_runLogFolder stops
    // AppendDeviceLog from writing until a run names its folder again.
    std::lock_guard lock(m_logMutex);
    if (!m_logFolder.isEmpty())
        CCMCommonUtil::DeleteByPath(m_logFolder);
    m_logFolder = CCMCommonUtil::GetTempDirectory();
    m_runLogFolder.clear();
}

void CDlgBenchmarkBefore::ShowData(bool history, const SYSTEMTIME& time)
{
    // Switching views during a run would rebuild the rows the reports find by index and text, so
    // the request is ignored until OnFinished.
    if (m_running)
        return; // the run's report and log folder stay as they are until it ends
    m_history = history;
    // History view: the record is loaded by its start time, and the combo box is preselected with
    // the folder named in it. A missing task or an empty name leaves no folder preselected.
    if (history) {
        m_historyTime = time;
        m_historyRecord.Clear();
        if (m_change)
            m_change->GetBenchmarkInfo(time, m_historyRecord);
        const QString name = m_historyRecord.GetDataFolderName();
        RefillDestination(m_change && !name.isEmpty() ? m_change->GetSpecificDataFolderPathByName(name) : QString());
        m_destReadOnly->setText(name);
        // Stored times are UTC; the label shows the value UTCToSystemTime returns for it.
        const SYSTEMTIME local = CCMCommonUtil::UTCToSystemTime(time);
        m_historyLabel->setText(QString::asprintf("History Data: %.4d-%.2d-%.2d %.2d:%.2d:%.2d", local.wYear,
                                                  local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond));
    } else {
        // Live view: no record, a default folder name from the current time, and a fresh log
        // folder, so logs of an earlier run are dropped.
        m_historyTime = SYSTEMTIME{};
        m_historyRecord.Clear();
        RefillDestination(QString());
        m_destBox->SetText(LocalNowText());
        NewLogFolder();
    }
    FillReport();
    UpdateControls();
    m_log->clear();
    // A stored benchmark belongs to no step; the live plan keeps the step the user clicked.
    if (m_window && history)
        m_window->UnfocusAllButton();
}

void CDlgBenchmarkBefore::FillReport()
{
    // Rebuilds the whole tree from the task; result texts come only from a stored record, so the
    // live view starts with every result cell blank.
    m_report->clear();
    if (!m_change)
        return;
    for (const QString& device : m_change->GetBenchmarkDeviceList()) {
        auto* row = new QTreeWidgetItem(m_report);
        row->setText(kColDevice, device);
        // Device rows carry kind -1 so that KindOf and the kind-ordered insert in AddChildRow
        // never treat them as entries.
        row->setData(0, kKindRole, -1);
        const CBenchmarkCommand plan = m_change->GetBenchmarkCommand(device);
        CommandResultList stored;
        // A stored result list is used only in the history view and only when the record has
        // results for this device.
        const bool haveStored = m_history && m_historyRecord.GetResult(device, stored);
        // Walks the plan's three kinds, each through AddChildRow, so the children end up in kind
        // order whatever order the plan returns.
        for (int kind : {BENCHMARK_KIND_RETRIEVAL, BENCHMARK_KIND_PROCEDURE, BENCHMARK_KIND_CLI})
            for (const QString& entry : plan.GetCommandList(kind)) {
                QTreeWidgetItem* child = AddChildRow(row, kind, entry);
                if (haveStored) {
                    // Stored results match plan entries by exact text; a plan entry with no
                    // matching stored result keeps an empty result cell.
                    for (const tagCommandResult& r : stored)
                        if (r.command == entry)
                            child->setText(kColResult, StatusText(r.status));
                }
            }
        // A stored benchmark also shows what it ran that the plan no longer holds.
        if (haveStored) {
            // Stored entries that FindChild cannot find, even case-insensitively, are added with
            // their status. An entry with a nonzero retrieval bit becomes a retrieval row and
            // every other entry a CLI row.
            for (const tagCommandResult& r : stored) {
                if (FindChild(row, r.command))
                    continue;
                const int kind = benchplan::RetrievalBit(r.command) ? BENCHMARK_KIND_RETRIEVAL : BENCHMARK_KIND_CLI;
                AddChildRow(row, kind, r.command)->setText(kColResult, StatusText(r.status));
            }
        }
    }
    // Expands every device so all entries are visible without clicking.
    m_report->expandAll();
}

QTreeWidgetItem* CDlgBenchmarkBefore::AddChildRow(QTreeWidgetItem* device, int kind, const QString& text)
{
    // Kind 2 rows first, then 1, then 0; a new row goes after the last of its kind.
    int at = device->childCount();
    // Inserts before the first child whose kind is lower than the new one. With children of kinds
    // 2, 2, 1, 0, a new kind-1 row lands at index 3, after the existing 1 and before the 0.
    for (int i = 0; i < device->childCount(); ++i)
        if (KindOf(device->child(i)) < kind) {
            at = i;
            break;
        }
    auto* child = new QTreeWidgetItem;
    child->setText(kColCommand, text);
    child->setData(0, kKindRole, kind);
    // The retrieve-config-file entry (matched case-insensitively) is greyed in all three columns;
    // RemoveEntries, OnRemoveSelected and the popup menu all refuse to remove it.
    if (kind == BENCHMARK_KIND_RETRIEVAL && text.compare(kRetrieveConfigFileText, Qt::CaseInsensitive) == 0)
        for (int c = 0; c < 3; ++c)
            child->setForeground(c, QBrush(QColor(0x50, 0x50, 0x50)));
    device->insertChild(at, child);
    return child;
}

int CDlgBenchmarkBefore::KindOf(const QTreeWidgetItem* row)
{
    // Device rows return -1 because column 0 stores -1 for them.
    return row ? row->data(0, kKindRole).toInt() : -1;
}

QTreeWidgetItem* CDlgBenchmarkBefore::DeviceRow(const QString& device) const
{
    // An exact name match is searched for first; only if none exists does the first
    // case-insensitive match count.
    for (int i = 0; i < m_report->topLevelItemCount(); ++i)
        if (m_report->topLevelItem(i)->text(kColDevice) == device)
            return m_report->topLevelItem(i);
    for (int i = 0; i < m_report->topLevelItemCount(); ++i)
        if (m_report->topLevelItem(i)->text(kColDevice).compare(device, Qt::CaseInsensitive) == 0)
            return m_report->topLevelItem(i);
    return nullptr;
}

QTreeWidgetItem* CDlgBenchmarkBefore::FindChild(QTreeWidgetItem* device, const QString& text, int kind) const
{
    if (!device)
        return nullptr;
    // An exact text match returns at once; otherwise the first case-insensitive match is kept and
    // returned. A negative kind accepts rows of every kind.
    QTreeWidgetItem* loose = nullptr;
    for (int i = 0; i < device->childCount(); ++i) {
        QTreeWidgetItem* c = device->child(i);
        if (kind >= 0 && KindOf(c) != kind)
            continue;
        if (c->text(kColCommand) == text)
            return c;
        if (!loose && c->text(kColCommand).compare(text, Qt::CaseInsensitive) == 0)
            loose = c;
    }
    return loose;
}

void CDlgBenchmarkBefore::UpdateControls()
{
    // History view: nothing can be edited or run, and only the read-only folder name is shown.
    // Live view while running: only the Run/Stop button stays enabled.
    const bool live = !m_history;
    const bool idle = !m_running;
    m_add->setEnabled(live && idle);
    m_addTemplate->setEnabled(live && idle);
    m_remove->setEnabled(live && idle);
    m_run->setEnabled(live);
    m_autoUpdate->setEnabled(live && idle);
    m_destBox->setEnabled(idle);
    m_destBox->setVisible(live);
    m_destReadOnly->setVisible(m_history);
    m_historyLabel->setVisible(m_history);
    // The caption reads Run when idle, Stop while running, and Stopping once StopRun was asked and
    // the run has not yet ended.
    m_run->setText(QString::fromLatin1(!m_running ? kRunText : m_stopping ? kStoppingText : kStopText));
}

StringList CDlgBenchmarkBefore::GetDeviceRows() const
{
    // Device names come from the tree, in its top-level order, so they match the indices the run
    // passes to the assistant.
    StringList devices;
    for (int i = 0; i < m_report->topLevelItemCount(); ++i)
        devices.push_back(m_report->topLevelItem(i)->text(kColDevice));
    return devices;
}

std::vector<std::pair<QString, std::vector<CDlgBenchmarkBefore::RowResult>>> CDlgBenchmarkBefore::GetResults() const
{
    // Each device is paired with its child rows as (kind, command, result text), read from the
    // tree rather than the task.
    std::vector<std::pair<QString, std::vector<RowResult>>> out;
    for (int i = 0; i < m_report->topLevelItemCount(); ++i) {
        QTreeWidgetItem* d = m_report->topLevelItem(i);
        std::vector<RowResult> rows;
        for (int j = 0; j < d->childCount(); ++j)
            rows.push_back({KindOf(d->child(j)), d->child(j)->text(kColCommand), d->child(j)->text(kColResult)});
        out.emplace_back(d->text(kColDevice), std::move(rows));
    }
    return out;
}

QString CDlgBenchmarkBefore::GetResult(const QString& device, const QString& entry) const
{
    // Resolves the device leniently with DeviceRow, then the entry with FindChild's
    // exact-then-case-insensitive rule; an unknown pair yields an empty string.
    QTreeWidgetItem* row = FindChild(DeviceRow(device), entry);
    return row ? row->text(kColResult) : QString();
}

QString CDlgBenchmarkBefore::GetLogText() const
{
    return m_log->toPlainText();
}

bool CDlgBenchmarkBefore::IsAutoUpdateBaseline() const
{
    return m_autoUpdate->isChecked();
}

void CDlgBenchmarkBefore::SetAutoUpdateBaseline(bool on)
{
    m_autoUpdate->setChecked(on);
}

void CDlgBenchmarkBefore::SetDataFolderName(const QString& name)
{
    m_destBox->SetText(name);
}

QString CDlgBenchmarkBefore::GetDataFolderName() const
{
    // In the history view the name comes from the stored record, not the combo box.
    return m_history ? m_destReadOnly->text() : m_destBox->GetText();
}

// ---- selection and the log box ------------------------------------------------------------

void CDlgBenchmarkBefore::SelectRows(const QString& device, const QStringList& entries)
{
    // The old selection is always cleared, so an unknown device leaves nothing selected.
    m_report->clearSelection();
    QTreeWidgetItem* row = DeviceRow(device);
    if (!row)
        return;
    // With no entries the device row itself is selected. NoUpdate makes it current without
    // changing the selection just made.
    if (entries.isEmpty()) {
        row->setSelected(true);
        m_report->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        return;
    }
    // Entries that are not found are skipped; the others are added to the selection one by one.
    for (const QString& e : entries)
        if (QTreeWidgetItem* c = FindChild(row, e))
            c->setSelected(true);
}

QString CDlgBenchmarkBefore::DeviceLogPath(const QString& device) const
{
    // History logs live in the task, keyed by the record's start time turned into a string and by
    // the device's log name.
    if (m_history) {
        if (!m_change)
            return {};
        return m_change->GetBenchmarkInfoLogFilePath(CCMCommonUtil::TransformSystimeToString(m_historyTime),
                                                     benchplan::LogName(device));
    }
    // The lock is needed because AppendDeviceLog may change or read these folders from another
    // thread. During a run the run's folder is used, otherwise the page's own.
    std::lock_guard lock(m_logMutex);
    const QString folder = m_running ? m_runLogFolder : m_logFolder;
    return folder.isEmpty() ? QString() : benchplan::DeviceLogFile(folder, device);
}

void CDlgBenchmarkBefore::ReloadLogBox(const QString& device)
{
    QFile f(DeviceLogPath(device));
    // The path may be empty or point to a file not yet written; both cases fail to open and return
    // here.
    if (!f.open(QIODevice::ReadOnly))
        return; // no log yet: the box stays as it is
    QByteArray data;
    {
        // Reading under m_logMutex keeps the read from interleaving with an append made by
        // AppendDeviceLog.
        std::lock_guard lock(m_logMutex);
        data = f.readAll();
    }
    m_log->setPlainText(QString::fromUtf8(data));
    // Scrolls to the end so the newest output is visible.
    m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
}

void CDlgBenchmarkBefore::OnSelectionChanged()
{
    const QList<QTreeWidgetItem*> rows = m_report->selectedItems();
    // Exactly one device row selected: its log replaces the box.
    if (rows.size() == 1 && !rows.first()->parent()) {
        m_log->clear();
        ReloadLogBox(rows.first()->text(kColDevice));
        return;
    }
    if (rows.size() == 1)
        return; // one entry row: the box keeps its device's log
    // No selection, or several rows: the box is emptied.
    m_log->clear();
}

// ---- plan editing -------------------------------------------------------------------------

void CDlgBenchmarkBefore::AddRetrievals(unsigned optValue, const StringList& devices)
{
    // The option bits are turned into retrieval entry texts; with no text there is nothing to add.
    const StringList texts = benchplan::RetrievalTextsOfOption(optValue);
    if (texts.empty())
        return;
    AddEntries(texts, BENCHMARK_KIND_RETRIEVAL, devices);
}

void CDlgBenchmarkBefore::ForEachDeviceRow(const StringList& devices, const QString& progressTitle,
                                           const std::function<void(const QString&, QTreeWidgetItem*)>& work)
{
    std::unique_ptr<defui::CProgressWindow> progress;
    // The progress window appears only for more than one device. With 3 devices the position goes
    // 33, 66, 100.
    if (devices.size() > 1)
        progress = std::make_unique<defui::CProgressWindow>(this, progressTitle);
    int done = 0;
    for (const QString& device : devices) {
        // Names with no row in the tree are skipped but still count towards the progress.
        if (QTreeWidgetItem* row = DeviceRow(device))
            work(device, row);
        if (progress)
            progress->SetPos(static_cast<int>(++done * 100 / devices.size()));
    }
}

void CDlgBenchmarkBefore::AddEntries(const StringList& entries, int kind, const StringList& devices)
{
    if (!m_change || entries.empty() || devices.empty())
        return;
    // The current network data is passed to ExpandCommand for every device and may be null.
    const auto gni = GetCurrentGNI(false);
    ForEachDeviceRow(devices, QStringLiteral("Add CLI Command..."), [&](const QString& device, QTreeWidgetItem* row) {
        StringList candidates;
        for (const QString& e : entries) {
            // A CLI entry can expand to several device-specific commands; any other entry is only
            // trimmed.
            if (kind == BENCHMARK_KIND_CLI) {
                for (const QString& x : benchplan::ExpandCommand(e, device, m_change, gni.get()))
                    candidates.push_back(x);
            } else {
                candidates.push_back(e.trimmed());
            }
        }
        // Against the report's rows: the task's plan and the report are kept the same.
        CBenchmarkCommand shown(device);
        // Builds a plan from the rows the device shows now. Retrieval rows keep their kind and
        // every other row goes in under kind 0, so MissingEntries compares the candidates against
        // all existing rows.
        for (int i = 0; i < row->childCount(); ++i)
            shown.AddCommand(KindOf(row->child(i)) == BENCHMARK_KIND_RETRIEVAL ? BENCHMARK_KIND_RETRIEVAL : 0,
                             row->child(i)->text(kColCommand));
        // Only what MissingEntries returns is added, to the tree and to the task alike, so the two
        // stay in step.
        const StringList fresh = benchplan::MissingEntries(shown, candidates);
        for (const QString& e : fresh)
            AddChildRow(row, kind, e);
        if (!fresh.empty())
            m_change->AddBenchmarkCommand(fresh, device, kind);
        // Expands the device so the added rows can be seen.
        row->setExpanded(true);
    });
}

void CDlgBenchmarkBefore::RemoveEntries(const StringList& entries, int kind, const StringList& devices)
{
    // An empty device list needs no check here: ForEachDeviceRow then loops over nothing.
    if (!m_change || entries.empty())
        return;
    const auto gni = GetCurrentGNI(false);
    ForEachDeviceRow(devices, QStringLiteral("Remove CLI Command..."), [&](const QString& device, QTreeWidgetItem* row) {
        QStringList texts;
        // Both the trimmed text and, for CLI entries, its device-specific expansions are removed,
        // so a command added in expanded form is found again.
        for (const QString& e : entries) {
            texts << e.trimmed();
            if (kind == BENCHMARK_KIND_CLI)
                texts << benchplan::ExpandCommand(e, device, m_change, gni.get());
        }
        StringList removed;
        for (const QString& t : texts) {
            // The retrieve-config-file entry is never removed.
            if (kind == BENCHMARK_KIND_RETRIEVAL && t.compare(kRetrieveConfigFileText, Qt::CaseInsensitive) == 0)
                continue;
            // Loops until no row of this kind matches, so exact and case-insensitive duplicates
            // all go. Deleting a tree item also takes it out of its parent.
            while (QTreeWidgetItem* c = FindChild(row, t, kind)) {
                removed.push_back(c->text(kColCommand));
                delete c;
            }
        }
        // The task is told the exact texts of the deleted rows, as they appeared in the tree.
        if (!removed.empty())
            m_change->DelBenchmarkCommand(removed, device, kind);
    });
}

void CDlgBenchmarkBefore::AddForDevices(const StringList& devices, bool perDevice)
{
    CShowCmdBriefNewDlg dlg(this);
    // The per-device title names the first device in the list, or an empty name if the list is
    // empty.
    dlg.SetTitle(perDevice ? QStringLiteral("Add CLI Commands for \"%1\"").arg(devices.empty() ? QString() : devices.front())
                           : QStringLiteral("Add CLI Commands for All Target Devices"));
    if (showcmd::RunDialog(dlg) != QDialog::Accepted)
        return;
    // Applied in order: retrievals from the option bits, then command procedures, then show
    // commands as CLI entries.
    const unsigned opt = dlg.GetOptValue();
    if (opt > 0)
        AddRetrievals(opt, devices);
    const QStringList procedures = dlg.GetSelectCommandProcedures();
    if (!procedures.isEmpty())
        AddEntries(ToList(procedures), BENCHMARK_KIND_PROCEDURE, devices);
    StringList commands;
    for (const CShowCommand& c : dlg.GetShowCommandList())
        commands.push_back(c.GetCommand());
    if (!commands.empty())
        AddEntries(commands, BENCHMARK_KIND_CLI, devices);
}

void CDlgBenchmarkBefore::AddTemplateForDevices(const StringList& devices, const QString& title)
{
    CShowcmdTemplateSelectDlg dlg(this);
    dlg.SetTitle(title);
    if (showcmd::RunDialog(dlg) != QDialog::Accepted)
        return;
    StringList commands;
    for (const CShowCommand& c : dlg.GetShowCommandList())
        commands.push_back(c.GetCommand());
    // AddEntries returns at once when the template dialog gives no commands.
    AddEntries(commands, BENCHMARK_KIND_CLI, devices);
}

void CDlgBenchmarkBefore::OnBnClickedAdd()
{
    // Repeats UpdateControls' rule in case a click still arrives while the buttons are disabled.
    if (m_history || m_running)
        return;
    AddForDevices(GetDeviceRows(), false);
}

void CDlgBenchmarkBefore::OnBnClickedAddTemplate()
{
    if (m_history || m_running)
        return;
    AddTemplateForDevices(GetDeviceRows(), QStringLiteral("Add CLI Commands for All Target Devices via Template"));
}

void CDlgBenchmarkBefore::OnBnClickedRemove()
{
    if (m_history || m_running)
        return;
    CShowCmdBriefNewDlg dlg(this);
    dlg.SetTitle(QStringLiteral("Remove CLI Commands from All Target Devices"));
    // ShowStaticCtrl is called on this dialog only; the add dialogs do not call it.
    dlg.ShowStaticCtrl();
    if (showcmd::RunDialog(dlg) != QDialog::Accepted)
        return;
    // Removal applies to every device in the tree: CLI commands first, then procedures, then
    // retrievals from the option bits.
    const StringList devices = GetDeviceRows();
    StringList commands;
    for (const CShowCommand& c : dlg.GetShowCommandList())
        commands.push_back(c.GetCommand());
    if (!commands.empty())
        RemoveEntries(commands, BENCHMARK_KIND_CLI, devices);
    const QStringList procedures = dlg.GetSelectCommandProcedures();
    if (!procedures.isEmpty())
        RemoveEntries(ToList(procedures), BENCHMARK_KIND_PROCEDURE, devices);
    const StringList retrievals = benchplan::RetrievalTextsOfOption(dlg.GetOptValue());
    if (!retrievals.empty())
        RemoveEntries(retrievals, BENCHMARK_KIND_RETRIEVAL, devices);
}

// ---- popup menu ---------------------------------------------------------------------------

void CDlgBenchmarkBefore::ShowContextMenu(const QPoint& globalPos)
{
    if (m_history)
        return;
    const QList<QTreeWidgetItem*> rows = m_report->selectedItems();
    if (rows.isEmpty())
        return;
    UINT menuId = 0;
    // One device row gets the device menu. Otherwise the menu is shown only when every selected
    // row is an entry and not all of them are the retrieve-config-file entry; mixing device and
    // entry rows shows no menu.
    if (rows.size() == 1 && !rows.first()->parent()) {
        menuId = kMenuDevice;
    } else {
        bool onlyChildren = true;
        bool allConfig = true;
        for (QTreeWidgetItem* r : rows) {
            onlyChildren = onlyChildren && r->parent();
            allConfig = allConfig && r->parent() && KindOf(r) == BENCHMARK_KIND_RETRIEVAL &&
                        r->text(kColCommand).compare(kRetrieveConfigFileText, Qt::CaseInsensitive) == 0;
        }
        // Selecting only the config-file row shows nothing. Selecting it with another entry shows
        // the command menu, and OnRemoveSelected then skips it.
        if (!onlyChildren || allConfig)
            return;
        menuId = kMenuCommand;
    }
    ui::CMenu menu;
    // Gives up quietly if the menu or its first popup cannot be loaded.
    if (!menu.LoadMenu(menuId) || !menu.GetSubMenu(0))
        return;
    menu.GetSubMenu(0)->TrackPopupMenu(TPM_RIGHTBUTTON, globalPos, this, this);
}

void CDlgBenchmarkBefore::OnInitMenuPopup(ui::CMenu& menu, UINT)
{
    if (menu.HasCommand(kCmdDeviceSettings)) {
        // One of the two device-settings items, after the workspace's kind.
        menu.RemoveMenu(KvEnvironment::Instance()->IsShareWorkspace() ? kCmdDeviceSettings : kCmdSharedDeviceSettings);
    }
    // While a run is on, every item is greyed.
    if (m_running)
        for (UINT id : menu.GetCommandIds())
            menu.EnableMenuItem(id, MF_GRAYED);
}

void CDlgBenchmarkBefore::OnCommand(UINT id)
{
    if (m_history)
        return;
    const QList<QTreeWidgetItem*> rows = m_report->selectedItems();
    // The device commands need exactly one selected row, and it must be a device row.
    const bool oneDevice = rows.size() == 1 && !rows.first()->parent();
    switch (id) {
    case kCmdAddCommands:
        if (oneDevice && !m_running)
            AddForDevices({rows.first()->text(kColDevice)}, true);
        return;
    case kCmdAddViaTemplate:
        if (oneDevice && !m_running)
            AddTemplateForDevices({rows.first()->text(kColDevice)},
                                  QStringLiteral("Add CLI Commands for \"%1\" via Template").arg(rows.first()->text(kColDevice)));
        return;
    // Device settings is not checked against m_running here; during a run the popup greys it
    // instead.
    case kCmdSharedDeviceSettings:
    case kCmdDeviceSettings:
        if (oneDevice)
            OnDeviceSettings();
        return;
    case kCmdClearResults:
        if (!m_running)
            OnClearResults();
        return;
    case kCmdRemoveCommands:
        if (!m_running)
            OnRemoveSelected();
        return;
    default: return;
    }
}

void CDlgBenchmarkBefore::OnDeviceSettings()
{
    const QList<QTreeWidgetItem*> rows = m_report->selectedItems();
    if (rows.size() != 1 || rows.first()->parent())
        return;
    const QString name = rows.first()->text(kColDevice);
    const auto gni = GetCurrentGNI(false);
    // The device is looked up by name in the current network data. No data, an unknown device or a
    // subtype without settings all end in the message below.
    const TopoDevice device = gni ? gni->GetDevice(name) : TopoDevice();
    GuiLiveAccessCenter* live = GuiLiveAccessCenter::Instance();
    if (device.isValid() && live->HasDeviceSettings(device.getSubType())) {
        live->ShowDeviceSettingDlg(device.getName(), device.getSubType(), this);
        return;
    }
    ui::MessageBox(this, QStringLiteral("The device's setting is not available in current workspace."), ui::AppTitle(),
                   MB_OK);
}

void CDlgBenchmarkBefore::OnClearResults()
{
    // Clears only the result cells in the tree; stored benchmark records in the task are
    // untouched.
    for (int i = 0; i < m_report->topLevelItemCount(); ++i) {
        QTreeWidgetItem* d = m_report->topLevelItem(i);
        for (int j = 0; j < d->childCount(); ++j)
            d->child(j)->setText(kColResult, QString());
    }
}

void CDlgBenchmarkBefore::OnRemoveSelected()
{
    // Works on a copy of the selected item pointers, so deleting rows in the loop does not disturb
    // the iteration.
    QList<QTreeWidgetItem*> rows = m_report->selectedItems();
    if (rows.isEmpty())
        return;
    if (ui::MessageBox(this, QStringLiteral("Are you sure you want to remove the selected CLI commands?"), ui::AppTitle(),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    for (QTreeWidgetItem* r : rows) {
        QTreeWidgetItem* device = r->parent();
        // Selected device rows are skipped; only entry rows are removed.
        if (!device)
            continue;
        const int kind = KindOf(r);
        const QString text = r->text(kColCommand);
        if (kind == BENCHMARK_KIND_RETRIEVAL && text.compare(kRetrieveConfigFileText, Qt::CaseInsensitive) == 0)
            continue; // never removed, even when selected with others
        // The task is updated row by row, before the row is deleted, while its text and kind can
        // still be read.
        if (m_change)
            m_change->DelBenchmarkCommand(text, device->text(kColDevice), kind);
        delete r;
    }
}

// ---- the run ----------------------------------------------------------------------------------

bool CDlgBenchmarkBefore::OnBnClickedRun()
{
    // A second click while running asks for a stop instead of starting another run.
    if (m_running) {
        StopRun();
        return true;
    }
    if (m_history || !m_change)
        return false;
    CSeedRouterAssistant* assistant = CSeedRouterAssistant::instance();
    QString message;
    // The checks run in order: the assistant busy elsewhere, an empty report, no network data, an
    // unusable destination folder. Each shows a message and returns false without changing the
    // page.
    if (assistant->IsRunning(message)) {
        ui::MessageBox(this, message, ui::AppTitle(), MB_OK);
        return false;
    }
    // An empty plan is refused before a folder is made for it.
    if (m_report->topLevelItemCount() == 0) {
        ui::MessageBox(this, QStringLiteral("Please select an item."), ui::AppTitle(), MB_OK);
        return false;
    }
    const auto gni = GetCurrentGNI(false);
    if (!gni) {
        ui::MessageBox(this,
                       QStringLiteral("There is no network data: open a workspace whose inventory lists the devices."),
                       ui::AppTitle(), MB_OK);
        return false;
    }
    KvDataFolder* folder = nullptr;
    // ResolveDataFolder turns the typed name or the selected folder into a folder, and on failure
    // fills the message shown to the user.
    if (!benchplan::ResolveDataFolder(m_destBox->GetText(), m_destBox->GetSelectedDataFolder(),
                                      m_change->GetChangeDataFolderPath(), m_change->GetChangeName(), folder, message)) {
        ui::MessageBox(this, message, ui::AppTitle(), MB_OK);
        return false;
    }
    // Refills the combo box so the resolved folder appears selected; its path becomes the data set
    // the assistant writes into.
    RefillDestination(folder->GetDataFolderPath());
    m_runFolderPath = folder->GetDataFolderPath();
    // The record names the folder as it is on disk, so that the task finds it again.
    m_runFolderName = folder->GetName();

    // Registers this page as the receiver of the task's reports; a refusal means another retrieval
    // holds the assistant.
    if (!assistant->StartSeedRouterTask(this, true)) {
        ui::MessageBox(this, QStringLiteral("A retrieval is running already. Please wait until it finishes."),
                       ui::AppTitle(), MB_OK);
        return false;
    }
    {
        std::lock_guard lock(m_logMutex);
        // Recreates the temporary folder if ShowData never made it or it has vanished.
        // m_runLogFolder then fixes the folder for the whole run.
        if (m_logFolder.isEmpty() || !QFileInfo(m_logFolder).isDir())
            m_logFolder = CCMCommonUtil::GetTempDirectory();
        m_runLogFolder = m_logFolder;
    }
    unsigned allFlags = 0;
    int commandRows = 0;
    const CObjectGroupManager* groups = CObjectGroupManager::Instance();
    for (int i = 0; i < m_report->topLevelItemCount(); ++i) {
        QTreeWidgetItem* d = m_report->topLevelItem(i);
        const QString device = d->text(kColDevice);
        // Each device is given only its own retrievals: a bit another device asked for would
        // be fetched here and reported on no row.
        unsigned flags = 0;
        QStringList commands;
        std::vector<CNCTEntry> tables;
        // commandRows counts every entry row, including those skipped below, and feeds the summary
        // in RecordStart.
        commandRows += d->childCount();
        for (int j = 0; j < d->childCount(); ++j) {
            QTreeWidgetItem* c = d->child(j);
            // Rows that already succeeded are not run again, so a second run repeats only rows
            // that failed or never ran. Every other result is cleared first.
            if (c->text(kColResult) == QLatin1String(kSucceeded))
                continue;
            c->setText(kColResult, QString());
            const QString text = c->text(kColCommand);
            switch (KindOf(c)) {
            case BENCHMARK_KIND_RETRIEVAL: flags |= benchplan::RetrievalBit(text); break;
            case BENCHMARK_KIND_CLI: commands << text; break;
            case BENCHMARK_KIND_PROCEDURE: {
                CNCTEntry entry;
                // A procedure is resolved by its alias for this device; one the workspace lacks is
                // marked failed at once and noted in the device's log.
                if (groups->GetNCTEntryByAlias(text, gni->GetDevice(device), entry)) {
                    tables.push_back(entry);
                } else {
                    c->setText(kColResult, QString::fromLatin1(kFailed));
                    AppendDeviceLog(device, QStringLiteral("[The command procedure \"%1\" is not in this workspace.]\n").arg(text));
                }
                break;
            }
            default: break;
            }
        }
        // The baseline-update bit follows the checkbox for each device, whatever the retrieval
        // rows asked for.
        if (m_autoUpdate->isChecked())
            flags |= RetrieveFlag::UpdateBaseline;
        else
            flags &= ~RetrieveFlag::UpdateBaseline;
        // The union of all devices' bits becomes the global retrieve option set below.
        allFlags |= flags;
        // A device with nothing left to do is not logged into again.
        if (flags == 0 && commands.isEmpty() && tables.empty())
            continue;
        // The device is passed by its top-level index i, which ShowRetrievalResult uses to find
        // its row again; the report cannot be reordered during the run because editing is
        // disabled.
        assistant->AddRetriveTask(i, flags, device, QString(), commands, tables, QString());
    }
    assistant->SetCurrentDataSet(m_runFolderPath);
    LiveOption::SetRetrieveOpt(allFlags);
    // Never more threads than devices, and at least one. A setting of 8 with 3 devices gives 3; a
    // setting of 0 gives 1.
    const int threads = std::clamp(CDiscoverSetting::Instance()->GetThreadCount(), 1,
                                   std::max(1, m_report->topLevelItemCount()));
    // m_running is set and the pump started before Run, so reports that arrive at once are
    // drained, and OnFinished's guard passes on the failure path below.
    m_running = true;
    m_stopping = false;
    m_pump.start();
    RecordStart(commandRows);
    UpdateControls();
    if (m_window)
        m_window->UpdateUIForBenchmark(true, m_mode == 0);
    // If Run refuses, OnFinished restores the controls and still stores a record of this attempt.
    if (!assistant->Run(threads, false, false)) {
        // Nothing started: no finish report will come, so end here.
        OnFinished();
        return false;
    }
    return true;
}

void CDlgBenchmarkBefore::StopRun()
{
    // Idempotent: only the first request while running is sent. The run keeps m_running until its
    // finish report reaches OnFinished.
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    UpdateControls();
    CSeedRouterAssistant::instance()->AsynStopTask();
}

void CDlgBenchmarkBefore::RecordStart(int commandRows)
{
    m_startTime = CCMCommonUtil::GetCurrentUTCTime();
    const QString executor = CCMCommonUtil::GetCurrentLoginUser();
    // Example summary: "3 Devices : 12 CLI commands" then a line "DataFolder : <name>". The count
    // is all entry rows, not just CLI ones.
    const QString summary = QString::asprintf("%d Devices : %d CLI commands\r\nDataFolder : %s",
                                              m_report->topLevelItemCount(), commandRows,
                                              m_runFolderName.toUtf8().constData());
    // The timeline node is added only when the window has a timeline and the factory returns a
    // benchmark element.
    if (m_window && m_window->GetTimelineCtrl()) {
        auto* node = dynamic_cast<CBenchmarkPicElement*>(
            GetPicElementFactory()->CreateElement(TM_TYPE_BENCHMARK, nullptr, m_change));
        if (node) {
            node->SetTime(m_startTime);
            node->SetExecutor(executor);
            node->SetBenchmarkNote(summary);
            node->SetBenchmarkType(m_mode);
            m_window->GetTimelineCtrl()->AddElement(node);
        }
    }
    // Starts a fresh record that StoreResults completes with the results when the run ends.
    m_record.Clear();
    m_record.SetSummary(summary);
    m_record.SetExecutor(executor);
    m_record.SetStartTime(m_startTime);
    // Marks the task modified, since a benchmark node and a record are under way.
    if (m_change)
        m_change->SetModified(true);
}

void CDlgBenchmarkBefore::OnFinished()
{
    // Guards against a second finish report, or a finish after the failed Run path has already
    // ended the run.
    if (!m_running)
        return;
    // The current baseline, if any, rebuilds its topology from the newly retrieved data.
    if (CBaseline* baseline = GetCurrentBaseline())
        baseline->RebuildTopo();
    m_running = false;
    m_stopping = false;
    m_pump.stop();
    UpdateControls();
    // Results are stored after the controls are reset and before the message box, so the record is
    // saved even if the user leaves the box open.
    StoreResults();
    if (m_window)
        m_window->UpdateUIForBenchmark(false, m_mode == 0);
    ui::MessageBox(this, QStringLiteral("The system finished retrieving data."), ui::AppTitle(),
                   MB_OK | MB_ICONINFORMATION);
    if (!m_window)
        return;
    // With m_mode 0 the task's to-do moves to execute and focus returns to the benchmark-before
    // step; any other mode focuses the benchmark-after step.
    if (m_mode == 0) {
        if (m_change)
            m_change->SetToDoLocation(TODO_EXECUTE);
        m_window->UpdateTodoTag();
        m_window->FocusBenchmarkBefore();
    } else {
        m_window->FocusBenchmarkAfter();
    }
}

void CDlgBenchmarkBefore::StoreResults()
{
    if (!m_change)
        return;
    // The record names the folder as resolved at run start, not whatever the combo box shows now.
    m_record.SetDataFolderName(m_runFolderName);
    for (int i = 0; i < m_report->topLevelItemCount(); ++i) {
        QTreeWidgetItem* d = m_report->topLevelItem(i);
        CommandResultList list;
        for (int j = 0; j < d->childCount(); ++j) {
            const QString r = d->child(j)->text(kColResult);
            // Maps result text back to a status. Succeeded and Failed keep their meaning; an empty
            // cell or the not-applicable text is stored as not run.
            const int status = r == QLatin1String(kSucceeded) ? COMMAND_RESULT_SUCCEEDED
                               : r == QLatin1String(kFailed) ? COMMAND_RESULT_FAILED
                                                             : COMMAND_RESULT_NOT_RUN;
            list.emplace_back(d->child(j)->text(kColCommand), status);
        }
        m_record.AddNewResult(d->text(kColDevice), list);
    }
    QString logFolder;
    {
        std::lock_guard lock(m_logMutex);
        // The run's folder is read under the lock; AddBenchmarkInfo gets it together with the
        // record and start time.
        logFolder = m_runLogFolder;
    }
    if (!m_change->AddBenchmarkInfo(m_record, m_startTime, logFolder))
        ui::MessageBox(this, QStringLiteral("The benchmark record could not be stored in the task."), ui::AppTitle(),
                       MB_OK | MB_ICONERROR);
}

void CDlgBenchmarkBefore::SetRowResult(QTreeWidgetItem* row, const QString& result)
{
    if (row)
        row->setText(kColResult, result);
}

void CDlgBenchmarkBefore::ShowCliCommandResult(const QString& device, const QString& command, bool success)
{
    // May be called from a reporting thread, so the tree update goes through OnUi. Only CLI rows
    // of the device are matched.
    OnUi([this, device, command, success]() {
        SetRowResult(FindChild(DeviceRow(device), command, BENCHMARK_KIND_CLI),
                     QString::fromLatin1(success ? kSucceeded : kFailed));
    });
}

void CDlgBenchmarkBefore::ShowSavedFileResult(const QString& device, const QString& filePath, int status)
{
    OnUi([this, device, filePath, status]() {
        QTreeWidgetItem* d = DeviceRow(device);
        if (!d)
            return;
        // Files carry the entry's name, encoded where it held characters a file name cannot.
        const QString base = Pathname::fileBase(filePath);
        QTreeWidgetItem* row = FindChild(d, base);
        for (int j = 0; !row && j < d->childCount(); ++j)
            if (DataFolderLayout::SafeName(d->child(j)->text(kColCommand)) == base)
                row = d->child(j);
        // A status of 1 means succeeded, -1 not applicable, and any other value failed. An
        // unmatched file changes nothing.
        SetRowResult(row, QString::fromLatin1(status == 1 ? kSucceeded : status == -1 ? kNotApplicable : kFailed));
    });
}

void CDlgBenchmarkBefore::ShowRetrievalResult(int deviceIndex, unsigned flag, bool success)
{
    OnUi([this, deviceIndex, flag, success]() {
        // The index is the one AddRetriveTask got in OnBnClickedRun; an index out of range gives a
        // null item and is ignored.
        QTreeWidgetItem* d = m_report->topLevelItem(deviceIndex);
        if (!d)
            return;
        for (int j = 0; j < d->childCount(); ++j) {
            QTreeWidgetItem* c = d->child(j);
            // Only the first retrieval row whose bit overlaps the reported flag is marked.
            if (KindOf(c) == BENCHMARK_KIND_RETRIEVAL && (benchplan::RetrievalBit(c->text(kColCommand)) & flag)) {
                SetRowResult(c, QString::fromLatin1(success ? kSucceeded : kFailed));
                return;
            }
        }
    });
}

void CDlgBenchmarkBefore::AppendDeviceLog(const QString& device, const QString& text)
{
    {
        std::lock_guard lock(m_logMutex);
        // Writing and appending happen under the lock; an empty run folder (no run since
        // NewLogFolder) drops the text.
        const QString folder = m_runLogFolder; // the run's folder, even if the page moved on since
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QFile f(benchplan::DeviceLogFile(folder, device));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        f.write(text.toUtf8());
    }
    // The box is refreshed only when this device's row is the single selection. From the UI
    // thread, as in OnBnClickedRun, this runs at once.
    OnUi([this, device]() {
        const QList<QTreeWidgetItem*> rows = m_report->selectedItems();
        if (rows.size() == 1 && !rows.first()->parent() && rows.first()->text(kColDevice) == device)
            ReloadLogBox(device);
    });
}

void CDlgBenchmarkBefore::OnAllFinished()
{
    // The finish report may come from another thread; OnFinished must run on the UI thread, after
    // the reports queued before it.
    OnUi([this]() { OnFinished(); });
}

// ---- results window -----------------------------------------------------------------------

CShowCommandResultsDlg* CDlgBenchmarkBefore::GetResultsDialog() const
{
    return m_resultsDlg.data();
}

void CDlgBenchmarkBefore::OnBnClickedViewResults()
{
    OpenResults(QString(), QString());
}

void CDlgBenchmarkBefore::OnReportDoubleClicked(QTreeWidgetItem* row)
{
    // Device rows are ignored; only entry rows open the results window on their entry.
    if (!row || !row->parent())
        return;
    QString entry = row->text(kColCommand);
    // The results window names a retrieval by its table ("Route Table").
    if (KindOf(row) == BENCHMARK_KIND_RETRIEVAL && entry.startsWith(QLatin1String("Retrieve "), Qt::CaseInsensitive))
        entry = entry.mid(9);
    OpenResults(row->parent()->text(kColDevice), entry);
}

void CDlgBenchmarkBefore::OpenResults(const QString& device, const QString& entry)
{
    QString folder;
    if (m_change) {
        // History view: the folder of the shown record. Live view: the folder of the latest stored
        // benchmark, or none if the task has no benchmarks.
        if (m_history) {
            folder = m_change->GetSpecificDataFolderPathByTm(m_historyTime);
        } else {
            const std::vector<SYSTEMTIME> times = m_change->GetBenchmarkTime();
            if (!times.empty())
                folder = m_change->GetSpecificDataFolderPathByTm(times.back());
        }
    }
    // The window is created once and kept when closed, so later calls reuse it.
    if (!m_resultsDlg) {
        m_resultsDlg = new CShowCommandResultsDlg(this);
        m_resultsDlg->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    m_resultsDlg->SetSourceByFolder(folder, QString(), QString(), QString());
    m_resultsDlg->SetStartTime(QStringLiteral("-1"));
    // With no device the window opens with no entry selected, as the View Results button does.
    if (!device.isEmpty())
        m_resultsDlg->SelectEntry(device, entry);
    // Restored from minimised, then shown, raised and activated so it comes to the front.
    if (m_resultsDlg->isMinimized())
        m_resultsDlg->showNormal();
    m_resultsDlg->show();
    m_resultsDlg->raise();
    m_resultsDlg->activateWindow();
}
