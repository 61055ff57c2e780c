#include "Baseline.h"
#include "KvFileSystem.h"
#include "AppHost.h"
#include "MainWindow.h"
#include "tasks/DlgChangeManagement.h"
#include "ZChange.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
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
    QCommandLineOption shotOpt("screenshot", "With --new-task: save a picture of the task window to <png> and quit.",
                               "png");
    parser.addOption(shotOpt);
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
    QString error;
    if (CBaseline::OpenWorkspace(folder, true, &error))
        SetLastWorkspaceFolder(GetCurrentBaseline()->GetRootFolder());
    else
        QMessageBox::warning(&window, QStringLiteral("ZChange"), error);
    window.RefreshWorkspace();
    window.show();
    if (parser.isSet(newTaskOpt)) {
        CDlgChangeManagement* task = window.NewChangeTask();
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
    return rc;
}
