#pragma once
#include "Message.h"

#include <QMainWindow>
#include <QStringList>

class QLabel;
class QMenu;
class CDlgChangeManagement;

// The host's main window: the open workspace and the commands that create, open and close
// change tasks. It also receives the task windows' requests: device settings (0x0429) and
// help (0x0365).
class MainWindow : public QMainWindow, public ui::IMessageTarget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;
    // Re-reads the open workspace into the title and status line.
    void RefreshWorkspace();

    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Commands (also reachable from the menu).
    CDlgChangeManagement* NewChangeTask();
    CDlgChangeManagement* OpenChangeTask(const QString& path);
    // Asks every task window to close; false when one stays open.
    bool CloseAllTasks();
    void ShowAbout();

    // Host command 33004: copies the open workspace's baseline configurations into
    // backups/baseline-<UTC time>/ of the workspace. False (with the reason) when no workspace
    // is open or a file cannot be copied; `folder` receives the backup's folder.
    static bool BackupBaseline(QString* folder, QString* error);

    // Recent task files, newest first, kept per user.
    static QStringList RecentTasks();
    static void AddRecentTask(const QString& path);
    static constexpr int kMaxRecentTasks = 8; // recenttasks::kMax

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnOpenTask();
    void OnOpenWorkspace();
    void RebuildRecentMenu();
    void ShowTaskWindow(CDlgChangeManagement* window);
    void OnTuneDeviceSettings(bool shared, const QString& deviceList);

    QLabel* m_workspaceLabel = nullptr;
    QMenu* m_recentMenu = nullptr;
};
