#include "Baseline.h"
#include "KvFileSystem.h"
#include "MainWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>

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
    parser.process(app);

    // The named workspace, else the last one used, else a default one made on first start.
    QString folder = parser.value(workspaceOpt);
    if (folder.isEmpty())
        folder = GetLastWorkspaceFolder();
    if (folder.isEmpty())
        folder = KvFileSystem::GetUserDataFolder() + "/workspaces/Default";

    MainWindow window;
    QString error;
    if (CBaseline::OpenWorkspace(folder, true, &error))
        SetLastWorkspaceFolder(GetCurrentBaseline()->GetRootFolder());
    else
        QMessageBox::warning(&window, QStringLiteral("ZChange"), error);
    window.RefreshWorkspace();
    window.show();
    const int rc = app.exec();
    CBaseline::CloseWorkspace();
    return rc;
}
