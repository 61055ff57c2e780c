#pragma once
#include <QMainWindow>

class QLabel;

// The host's main window: the workspace that is open and the commands that act on it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // Re-reads the open workspace into the title and status line.
    void RefreshWorkspace();

private:
    void OnOpenWorkspace();
    QLabel* m_workspaceLabel = nullptr;
};
