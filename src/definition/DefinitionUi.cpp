/*
 * Registers the context menus of the device tree, runs the definition's modal dialogs through one
 * replaceable runner, and wraps a progress dialog. RunDialog uses whatever runner SetDialogRunner
 * last installed and otherwise falls back to QDialog::exec. Each menu table holds a single popup,
 * so callers take submenu 0 before tracking it.
 */
#include "DefinitionUi.h"

#include "Menu.h"

#include <QApplication>
#include <QDialog>
#include <QProgressDialog>

namespace defui {

namespace {
// A function-local static, so the runner exists on first use whatever the order of static
// initialisation in other files.
DialogRunner& Runner()
{
    static DialogRunner runner;
    return runner;
}
} // namespace

// Open Terminal appears under one command id in the shared, private and inventory device menus, so
// one handler serves all three.
void RegisterMenus()
{
    using ui::Cmd;
    using ui::Popup;
    using ui::Sep;
    ui::RegisterMenu(kMenuCategory, {Popup("Category", {Cmd(kCmdAddDevices, "Add Devices..."),
                                                        Cmd(kCmdImportFromMap, "Import Device From Map..."),
                                                        Cmd(kCmdImportConfigFile, "Import Config File...")})});
    ui::RegisterMenu(kMenuSharedDevice,
                     {Popup("Device", {Cmd(kCmdSharedDeviceSettings, "Shared Device Settings..."),
                                       Cmd(kCmdCliSettings, "Telnet/SSH CLI  Settings..."),
                                       Cmd(kCmdOpenTerminal, "Open Terminal"), Sep(),
                                       Cmd(kCmdMoveToImpactedShared, "Move to Impacted Devices"),
                                       Cmd(kCmdAddInterfacesShared, "Add Interfaces..."),
                                       Cmd(kCmdRemoveDeviceShared, "Remove")})});
    ui::RegisterMenu(kMenuDevice, {Popup("Device", {Cmd(kCmdDeviceSettings, "Device Settings..."),
                                                    Cmd(kCmdOpenTerminal, "Open Terminal"), Sep(),
                                                    Cmd(kCmdMoveToImpacted, "Move to Impacted Devices"),
                                                    Cmd(kCmdAddInterfaces, "Add Interfaces..."),
                                                    Cmd(kCmdRemoveDevice, "Remove")})});
    ui::RegisterMenu(kMenuInventoryDevice, {Popup("Device", {Cmd(kCmdOpenTerminal, "Open Terminal")})});
    ui::RegisterMenu(kMenuInterface, {Popup("Interface", {Cmd(kCmdRemoveInterface, "Remove")})});
    ui::RegisterMenu(kMenuChange, {Popup("Change", {Cmd(kCmdNewChange, "New Change..."),
                                                    Cmd(kCmdRemoveChange, "Remove Change"),
                                                    Cmd(kCmdChangeProperties, "Change Properties..."),
                                                    Cmd(kCmdClearConfiglets, "Clear Configlet and Rollback")})});
}

// The previous runner is moved out before the new one is moved in, so a test can put the old one
// back with a second call.
DialogRunner SetDialogRunner(DialogRunner runner)
{
    DialogRunner old = std::move(Runner());
    Runner() = std::move(runner);
    return old;
}

// An empty std::function tests false, so with no runner installed the dialog runs modally as
// usual.
int RunDialog(QDialog& dialog)
{
    if (Runner())
        return Runner()(dialog);
    return dialog.exec();
}

// An empty cancel text means the dialog shows no cancel button, so the operation cannot be stopped
// from it.
CProgressWindow::CProgressWindow(QWidget* parent, const QString& title)
    : m_dlg(new QProgressDialog(title, QString(), 0, 100, parent))
{
    m_dlg->setWindowTitle(title);
    m_dlg->setWindowModality(Qt::NonModal);
    // The window appears only when the operation looks like it will run longer than 500 ms, so
    // short imports show nothing.
    m_dlg->setMinimumDuration(500);
    // Without this the dialog would close itself on reaching 100, which leaves the owner of this
    // object in charge of closing it.
    m_dlg->setAutoClose(false);
    m_dlg->setValue(0);
}

// The dialog has a parent widget, but it is deleted here so it never outlives this object.
CProgressWindow::~CProgressWindow()
{
    m_dlg->close();
    delete m_dlg;
}

// Values outside the range are pinned to it: 150 shows as 100 and -5 as 0.
void CProgressWindow::SetPos(int pos)
{
    m_dlg->setValue(std::clamp(pos, 0, 100));
}

} // namespace defui
