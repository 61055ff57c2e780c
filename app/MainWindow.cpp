#include "MainWindow.h"
#include "Baseline.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("Open &Workspace..."), this, &MainWindow::OnOpenWorkspace);
    file->addSeparator();
    file->addAction(tr("E&xit"), QKeySequence::Quit, this, &QWidget::close);

    m_workspaceLabel = new QLabel(this);
    statusBar()->addWidget(m_workspaceLabel);
    auto* central = new QLabel(tr("Open or create a change management task from the File menu."), this);
    central->setAlignment(Qt::AlignCenter);
    setCentralWidget(central);
    resize(1000, 700);
    RefreshWorkspace();
}

void MainWindow::RefreshWorkspace()
{
    const CBaseline* ws = GetCurrentBaseline();
    setWindowTitle(ws ? QStringLiteral("ZChange - %1").arg(ws->GetName()) : QStringLiteral("ZChange"));
    m_workspaceLabel->setText(ws ? tr("Workspace: %1").arg(ws->GetRootFolder()) : tr("No workspace is open."));
}

void MainWindow::OnOpenWorkspace()
{
    const QString dir = QFileDialog::getExistingDirectory(this, tr("Open Workspace"));
    if (dir.isEmpty())
        return;
    QString error;
    if (!CBaseline::OpenWorkspace(dir, !CBaseline::IsWorkspace(dir), &error)) {
        QMessageBox::warning(this, QStringLiteral("ZChange"), error);
        return;
    }
    SetLastWorkspaceFolder(GetCurrentBaseline()->GetRootFolder());
    RefreshWorkspace();
}
