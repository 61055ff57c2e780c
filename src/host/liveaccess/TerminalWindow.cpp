/*
 * Opens a top-level terminal window on an inventory device and connects its CLI view at once with
 * a login. Open checks the device against the current network data, shows and focuses the window,
 * then connects. Closing the window disconnects the view first, and the window deletes itself.
 */
#include "TerminalWindow.h"

#include "MessageBox.h"
#include "cli/KvAsyTelBase.h"
#include "cli/LCView.h"
#include "netdata/NetworkData.h"

#include <QCloseEvent>
#include <QVBoxLayout>

CTerminalWindow::CTerminalWindow(const QString& device, QWidget* owner)
    : QWidget(owner, Qt::Window), m_device(device)
{
    // The window frees itself when closed, so callers must not keep the pointer Open returns past
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Terminal - %1").arg(device));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new CLCView(this);
    // A terminal the user opened reconnects only when asked to (its tool bar).
    m_view->SetAutoReconnect(false);
    layout->addWidget(m_view);
    resize(820, 520);
}

CTerminalWindow* CTerminalWindow::Open(const QString& device, QWidget* owner)
{
    auto gni = GetCurrentGNI(false);
    if (!gni || !gni->HasDevice(device)) {
        ui::MessageBox(owner,
                       QStringLiteral("%1 is not in the workspace's inventory, so there is no way to reach it.")
                           .arg(device),
                       QString(), MB_OK | MB_ICONWARNING);
        return nullptr;
    }
    // The title and connection use the name the inventory stores for the device rather than the
    // string passed in.
    auto* window = new CTerminalWindow(gni->GetDevice(device).getName(), owner);
    window->show();
    window->raise();
    window->activateWindow();
    window->m_view->setFocus();
    // The view is shown and focused before the connect starts.
    window->m_view->ConnectDevice(window->m_device, QString(), 0, CKvAsyTelBase::ConnectLogin);
    return window;
}

void CTerminalWindow::closeEvent(QCloseEvent* e)
{
    // The session is disconnected before the close goes on and the window is deleted.
    m_view->DisconnectDevice();
    QWidget::closeEvent(e);
}
