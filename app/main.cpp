#include "Baseline.h"
#include "Conf.h"
#include "KvFileSystem.h"
#include "cli/AccessPrompts.h"
#include "cli/KeyringSecretStore.h"
#include "cli/KvAsyTelBase.h"
#include "netdata/Inventory.h"
#include "AppHost.h"
#include "DemoTask.h"
#include "HeadlessRun.h"
#include "MainWindow.h"
#include "ParseCommand.h"
#include "ScreenshotTour.h"
#include "tasks/DlgChangeManagement.h"
#include "ZChange.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

namespace {

// The demo lab listens on loopback only and makes its host key on first start, so the demo
// workspace trusts a device's first key; a changed key is still refused.
void InstallDemo(CBaseline& ws)
{
    KvFileSystem* fs = ws.GetFileSystem();
    if (QFileInfo::exists(fs->GetInventoryFile()))
        return;
    QString error;
    if (!CInventory::InstallDemoInventory(ws.GetRootFolder(), &error)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return;
    }
    CConf conf(fs->GetSettingsFile());
    conf.SetBoolValue("Access", "TrustOnFirstUse", true);
    if (!conf.Save())
        fprintf(stderr, "cannot write %s\n", qPrintable(fs->GetSettingsFile()));
}

} // namespace

int main(int argc, char** argv)
{
    // Commands for scripts need no window, nor a display.
    if (IsTableCommand(argc, argv))
        return RunTableCommand(argc, argv);
    // Headless commands make their own offscreen application.
    if (headless::IsRunCommand(argc, argv))
        return headless::RunHeadless(argc, argv);
    if (demotask::IsDemoTaskCommand(argc, argv))
        return demotask::RunDemoTask(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName("ZChange");

    QCommandLineParser parser;
    parser.setApplicationDescription("ZChange: carry a planned network change through its workflow.");
    parser.addHelpOption();
    QCommandLineOption workspaceOpt({"w", "workspace"}, "Open the workspace in <folder>, creating it if needed.",
                                    "folder");
    parser.addOption(workspaceOpt);
    QCommandLineOption newTaskOpt("new-task", "Create a new change task and show its window.");
    parser.addOption(newTaskOpt);
    QCommandLineOption openOpt("open", "Open the change task <file> and show its window.", "file");
    parser.addOption(openOpt);
    QCommandLineOption shotOpt("screenshot",
                               "With --new-task or --open: save a picture of the task window to <png> and quit.", "png");
    parser.addOption(shotOpt);
    QCommandLineOption demoOpt("demo", "Give a workspace without devices the inventory of the demo lab "
                                       "(lab/demo, started by run.sh on 127.0.0.1).");
    parser.addOption(demoOpt);
    QCommandLineOption tourOpt("tour", "Walk through the main windows, saving a picture of the screen after each step "
                                       "into <folder> (scripts/screenshots.sh), then quit.",
                               "folder");
    parser.addOption(tourOpt);
    parser.process(app);

    // The named workspace, else the last one used, else a default one made on first start.
    QString folder = parser.value(workspaceOpt);
    if (folder.isEmpty())
        folder = GetLastWorkspaceFolder();
    if (folder.isEmpty())
        folder = KvFileSystem::GetUserDataFolder() + "/workspaces/Default";

    CAppHost host;
    host.Install();
    MainWindow window;
    // Sessions ask for passwords and for consent to unknown host keys through the main window;
    // passwords the user chose to remember come from the system keyring.
    CDeviceAccess::Instance()->SetSecretStore(std::make_shared<CKeyringSecretStore>());
    InstallInteractiveAccessPrompts(&window);
    QString error;
    if (CBaseline::OpenWorkspace(folder, true, &error)) {
        SetLastWorkspaceFolder(GetCurrentBaseline()->GetRootFolder());
        if (parser.isSet(demoOpt))
            InstallDemo(*GetCurrentBaseline());
    } else
        QMessageBox::warning(&window, QStringLiteral("ZChange"), error);
    window.RefreshWorkspace();
    window.show();
    if (parser.isSet(tourOpt))
        StartScreenshotTour(window, parser.value(tourOpt));
    else if (parser.isSet(newTaskOpt) || parser.isSet(openOpt)) {
        CDlgChangeManagement* task =
            parser.isSet(openOpt) ? window.OpenChangeTask(parser.value(openOpt)) : window.NewChangeTask();
        const QString shot = parser.value(shotOpt);
        if (task && !shot.isEmpty()) {
            QTimer::singleShot(300, &app, [task, shot] {
                const bool ok = task->grab().save(shot);
                if (!ok)
                    fprintf(stderr, "cannot write %s\n", qPrintable(shot));
                task->GetZChange()->SetModified(false);
                QCoreApplication::exit(ok ? 0 : 1);
            });
        }
    }
    const int rc = app.exec();
    zchost::SetHost(nullptr);
    CBaseline::CloseWorkspace();
    // Sessions closed by the last windows may still be saying goodbye on their own threads.
    CKvAsyTelBase::WaitForAllSessions(5000);
    return rc;
}
