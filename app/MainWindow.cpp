/*
 * The desktop main window: a File menu to create, open and reopen change tasks and to switch
 * workspace, a status bar that names the open workspace, and a message handler through which task
 * windows ask for device settings, a baseline backup or help. Task windows come from the change
 * manager singleton and are brought forward through ShowTaskWindow. Opening a task adds it to the
 * recent list, and that menu is rebuilt each time it is about to show. Switching workspace and
 * closing the window both fire the close-all event first, and go on only when it returns non-zero.
 */
#include "MainWindow.h"
#include "DeviceSettingsDialog.h"

#include "Baseline.h"
#include "EventDispatcher.h"
#include "FileDialog.h"
#include "KvFileSystem.h"
#include "MessageBox.h"
#include "gui/GuiCenter.h"
#include "netdata/NetworkData.h"
#include "tasks/ChangeManagementSubscriber.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/RecentTasks.h"
#include "tasks/TaskHost.h"
#include "tasks/ZChangeManager.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>

// The recent menu is filled once here and then rebuilt on every aboutToShow, so tasks opened later
// appear without an explicit refresh.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&New Change Management Task"), QKeySequence::New, this, [this] { NewChangeTask(); });
    file->addAction(tr("&Open..."), QKeySequence::Open, this, &MainWindow::OnOpenTask);
    m_recentMenu = file->addMenu(tr("Recent &Tasks"));
    file->addSeparator();
    file->addAction(tr("Open &Workspace..."), this, &MainWindow::OnOpenWorkspace);
    file->addSeparator();
    file->addAction(tr("E&xit"), QKeySequence::Quit, this, &QWidget::close);
    connect(m_recentMenu, &QMenu::aboutToShow, this, &MainWindow::RebuildRecentMenu);
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&About ZChange"), this, &MainWindow::ShowAbout);

    m_workspaceLabel = new QLabel(this);
    statusBar()->addWidget(m_workspaceLabel);
    auto* central = new QLabel(tr("Open or create a change management task from the File menu."), this);
    central->setAlignment(Qt::AlignCenter);
    setCentralWidget(central);
    resize(1000, 700);
    GuiCenter::Instance()->SetMainWindow(this);
    RefreshWorkspace();
    RebuildRecentMenu();
}

MainWindow::~MainWindow()
{
    CloseMessages();
}

// With no current baseline, the title is plain "ZChange" and the label says no workspace is open.
// Call this again after the workspace changes, as OnOpenWorkspace does.
void MainWindow::RefreshWorkspace()
{
    const CBaseline* ws = GetCurrentBaseline();
    setWindowTitle(ws ? QStringLiteral("ZChange - %1").arg(ws->GetName()) : QStringLiteral("ZChange"));
    m_workspaceLabel->setText(ws ? tr("Workspace: %1").arg(ws->GetRootFolder()) : tr("No workspace is open."));
}

// The result of Fire is read as yes or no: zero counts as a refusal, and the caller then keeps the
// current workspace or leaves the window open.
bool MainWindow::CloseAllTasks()
{
    // Every part that must agree before the workspace goes away is asked; the task manager
    // closes the task windows and refuses while one stays open.
    return EventDispatcher::Instance()->Fire(CChangeManagementSubscriber::kEvent,
                                             CChangeManagementSubscriber::kSubCodeCloseAll) != 0;
}

// Create runs only for a window that has none yet, so an existing task window is reused.
// showNormal restores a minimized window before raise and activateWindow bring it to the front.
void MainWindow::ShowTaskWindow(CDlgChangeManagement* window)
{
    if (!window->HasWindow())
        window->Create();
    window->showNormal();
    window->raise();
    window->activateWindow();
}

// Returns null after a message box when no workspace is open, when the manager singleton is
// missing, or when it makes no task; callers must check for null.
CDlgChangeManagement* MainWindow::NewChangeTask()
{
    if (!GetCurrentBaseline()) {
        ui::MessageBox(this, tr("Open a workspace first."));
        return nullptr;
    }
    IZChangeManager* manager = IZChangeManager::Instance();
    CDlgChangeManagement* window = manager ? manager->NewTask() : nullptr;
    if (!window) {
        ui::MessageBox(this, "New ZChange File Failed!");
        return nullptr;
    }
    ShowTaskWindow(window);
    return window;
}

// The task goes into the recent list only after it opened, and always as an absolute path, so a
// relative path given here can still be reopened from the menu later.
CDlgChangeManagement* MainWindow::OpenChangeTask(const QString& path)
{
    if (!GetCurrentBaseline()) {
        ui::MessageBox(this, tr("Open a workspace first."));
        return nullptr;
    }
    IZChangeManager* manager = IZChangeManager::Instance();
    CDlgChangeManagement* window = manager ? manager->OpenTask(path.toStdString()) : nullptr;
    if (!window) {
        ui::MessageBox(this, tr("The change task %1 could not be opened.").arg(QFileInfo(path).fileName()));
        return nullptr;
    }
    AddRecentTask(QFileInfo(path).absoluteFilePath());
    ShowTaskWindow(window);
    return window;
}

void MainWindow::OnOpenTask()
{
    // The dialog accepts only existing files, and Cancel does nothing.
    CFileDialogEx dlg(true, ".zchange", QString(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                      "ZChange Files (*.zchange)|*.zchange||", this);
    if (dlg.DoModal() == IDOK)
        OpenChangeTask(dlg.GetPathName());
}

QStringList MainWindow::RecentTasks()
{
    return recenttasks::List();
}

void MainWindow::AddRecentTask(const QString& path)
{
    recenttasks::Add(path);
}

// Entries are numbered from 1 with an ampersand mnemonic: the first entry reads "&1 <path>" and is
// picked with the 1 key. An empty list shows a single disabled "(none)" entry.
void MainWindow::RebuildRecentMenu()
{
    m_recentMenu->clear();
    const QStringList recent = RecentTasks();
    if (recent.isEmpty()) {
        m_recentMenu->addAction(tr("(none)"))->setEnabled(false);
        return;
    }
    int n = 1;
    for (const QString& path : recent) {
        QAction* a = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(n++).arg(path));
        // The lambda captures its own copy of the path, so the action does not depend on the list
        // built in this call.
        connect(a, &QAction::triggered, this, [this, path] { OpenChangeTask(path); });
    }
}

void MainWindow::ShowAbout()
{
    ui::MessageBox(this,
                   tr("ZChange %1\n\nCarries one planned network change through its workflow: define the change, "
                      "benchmark the devices before, execute the configlets, benchmark after, compare and "
                      "document.\n\nBuilt with Qt %2.")
                       .arg(QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral("(development build)")
                                                                             : QCoreApplication::applicationVersion(),
                            QString::fromLatin1(qVersion())),
                   tr("About ZChange"), MB_OK | MB_ICONINFORMATION);
}

// The steps run in order: pick a folder, close every task, open the folder. A refusal at any step
// leaves the current workspace as it is. The second argument to OpenWorkspace is true exactly when
// the folder is not yet a workspace. The last-workspace folder is stored only after the open
// succeeded.
void MainWindow::OnOpenWorkspace()
{
    QString dir;
    if (!ui::BrowseForFolder(this, tr("Open Workspace"), QString(), &dir) || dir.isEmpty())
        return;
    // The tasks of the old workspace must be closed before its files go away.
    if (!CloseAllTasks())
        return;
    QString error;
    if (!CBaseline::OpenWorkspace(dir, !CBaseline::IsWorkspace(dir), &error)) {
        ui::MessageBox(this, error);
        return;
    }
    SetLastWorkspaceFolder(GetCurrentBaseline()->GetRootFolder());
    RefreshWorkspace();
}

// If any part refuses to close its tasks, the close event is ignored and the window stays.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!CloseAllTasks()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// Returns 1 for a handled message and 0 otherwise. For kMsgTuneDeviceSettings, lParam carries a
// pointer to a QString device list (null is read as empty), and a non-zero wParam selects the
// shared settings. A failed baseline backup shows its reason in the status bar and returns 0.
LRESULT MainWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case zchost::kMsgTuneDeviceSettings: {
        const QString* list = reinterpret_cast<const QString*>(lParam);
        OnTuneDeviceSettings(wParam != 0, list ? *list : QString());
        return 1;
    }
    case zchost::kMsgCommand:
        if (wParam == zchost::kCmdBackupBaseline) {
            QString folder, error;
            if (!BackupBaseline(&folder, &error)) {
                statusBar()->showMessage(tr("The baseline was not backed up: %1").arg(error));
                return 0;
            }
            statusBar()->showMessage(tr("Baseline configurations backed up to %1").arg(folder));
            return 1;
        }
        return 0;
    case zchost::kMsgCommandHelp:
        GuiCenter::Instance()->ShowHelp(static_cast<DWORD>(lParam), QApplication::activeWindow());
        return 1;
    default:
        return 0;
    }
}

// Stops with a message when the list parses to no devices or the workspace has no inventory. The
// text from GetCurrentGNIError is added on a new line only when it is not empty.
void MainWindow::OnTuneDeviceSettings(bool shared, const QString& deviceList)
{
    const QStringList devices = CDeviceSettingsDialog::ParseDeviceList(deviceList);
    if (devices.isEmpty()) {
        ui::MessageBox(this, tr("The change task has no devices yet."));
        return;
    }
    if (!GetCurrentGNI()) {
        const QString why = GetCurrentGNIError();
        ui::MessageBox(this, tr("The device settings cannot be opened: the workspace has no readable inventory.") +
                                 (why.isEmpty() ? QString() : "\n" + why));
        return;
    }
    CDeviceSettingsDialog dlg(devices, shared, QApplication::activeWindow());
    dlg.exec();
}

// Copies the configuration folder into backups/baseline-<stamp> under the workspace root. The
// stamp is the UTC time down to milliseconds, so two backups taken in the same second still get
// separate folders.
bool MainWindow::BackupBaseline(QString* folder, QString* error)
{
    const CBaseline* ws = GetCurrentBaseline();
    if (!ws) {
        *error = tr("No workspace is open.");
        return false;
    }
    const QDir source(ws->GetFileSystem()->GetConfigRootFolder());
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString target = QDir(ws->GetRootFolder()).filePath(QStringLiteral("backups/baseline-") + stamp);
    if (!QDir().mkpath(target)) {
        *error = tr("Cannot make %1.").arg(target);
        return false;
    }
    // Only the regular files of the folder: configurations are one file per device.
    for (const QFileInfo& f : source.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
        // Stops at the first file that cannot be copied. Files already copied stay in the target
        // folder, and folder is then left unset.
        if (!QFile::copy(f.absoluteFilePath(), QDir(target).filePath(f.fileName()))) {
            *error = tr("Cannot copy %1 to %2.").arg(f.absoluteFilePath(), target);
            return false;
        }
    }
    *folder = target;
    return true;
}
