#pragma once
// Small pieces shared by the change-definition windows: their menus, the command and message
// numbers, the way their modal dialogs are run, and the progress window.
#include "WinTypes.h"

#include <QString>
#include <functional>

class QDialog;
class QProgressDialog;
class QWidget;

namespace defui {

// Menus of the device tree.
constexpr UINT kMenuCategory = 4436;      // categories and the impacted root
constexpr UINT kMenuSharedDevice = 4437;  // devices, shared workspace
constexpr UINT kMenuDevice = 4438;        // devices, private workspace
constexpr UINT kMenuInterface = 4513;
constexpr UINT kMenuChange = 4657;
constexpr UINT kMenuInventoryDevice = 4658; // a device of the inventory picker

constexpr UINT kCmdAddDevices = 34867;
constexpr UINT kCmdImportFromMap = 34868;
constexpr UINT kCmdImportConfigFile = 34869;
constexpr UINT kCmdSharedDeviceSettings = 34860;
constexpr UINT kCmdDeviceSettings = 34865;
constexpr UINT kCmdCliSettings = 34861;
constexpr UINT kCmdMoveToImpactedShared = 34922;
constexpr UINT kCmdMoveToImpacted = 34923;
constexpr UINT kCmdAddInterfacesShared = 34964;
constexpr UINT kCmdAddInterfaces = 34965;
constexpr UINT kCmdRemoveDeviceShared = 34866;
constexpr UINT kCmdRemoveDevice = 34862;
constexpr UINT kCmdRemoveInterface = 34899;
constexpr UINT kCmdNewChange = 34924;
constexpr UINT kCmdRemoveChange = 34926;
constexpr UINT kCmdChangeProperties = 34925;
constexpr UINT kCmdClearConfiglets = 34927;
// A terminal to the device in a window of its own.
constexpr UINT kCmdOpenTerminal = 34990;

// Sent by the template panel to the define-change page after an Apply; wParam is a
// const QString* naming the change.
constexpr UINT kMsgTemplateApplied = WM_USER + 5000;

// Registers the menu tables above (idempotent).
void RegisterMenus();

// Runs a modal dialog of the change definition and returns its result (QDialog::Accepted is 1).
// Tests install a runner that works the dialog's controls and answers instead of the user.
using DialogRunner = std::function<int(QDialog& dialog)>;
DialogRunner SetDialogRunner(DialogRunner runner); // returns the previous one
int RunDialog(QDialog& dialog);

// A modeless progress window ("Import Devices...", "New Change...") with a range of 0 to 100.
class CProgressWindow {
public:
    CProgressWindow(QWidget* parent, const QString& title);
    ~CProgressWindow();
    void SetPos(int pos);

private:
    QProgressDialog* m_dlg;
};

} // namespace defui
