#pragma once
// What the task window needs from the host application: the map centre (open, save, close,
// is-modified of a task's map), the association of a map view with a task file, the change
// document, and the host's main window (device settings requests and help).
//
// The module does not include the host's GUI headers: app/ installs an IZChangeHost that
// forwards to its map centre and main window. Without one installed every request is a no-op
// that reports "nothing" (no view, not modified, no main window), so the task window still works
// for tasks without a map.
#include "WinTypes.h"
#include <QString>
#include <functional>

class QWidget;
class CZChange;

class IZChangeHost {
public:
    virtual ~IZChangeHost() = default;

    // Map centre. `zipPath` is the map file inside the task, `unzipPath` a scratch folder for it,
    // `pageName` the page to show first; `onPageChanged` receives the page file shown whenever it
    // changes. Returns the map view, or null when the map cannot be shown.
    using PageChangedFn = std::function<void(const QString& pagePath)>;
    virtual QWidget* OpenZMap(const QString& zipPath, const QString& unzipPath, const QString& pageName,
                              PageChangedFn onPageChanged) = 0;
    // Writes the open map of that task back to `zipPath`; true when there was nothing to write.
    virtual bool SaveZMap(const QString& zipPath) = 0;
    // Closes the map window of that task without asking; `keepChanges` true first writes the
    // map's unsaved edits into the map file of the task.
    virtual void CloseZMap(const QString& zipPath, bool keepChanges) = 0;
    virtual bool IsZMapModified(const QString& zipPath) = 0;
    // Tells the map centre which task file a map view belongs to (after opening, or after the
    // task was saved under another path). `view` may be null.
    virtual void SetZChangeView(QWidget* view, const QString& taskPathLower) = 0;
    // Produces the change document of a task (the host shows its export dialog).
    virtual void ProduceChangeDocument(CZChange* change, QWidget* parent) = 0;

    // The application's main window, the receiver of device-settings requests (0x0429) and of
    // help requests (0x0365); null when there is none.
    virtual QWidget* GetMainWindow() = 0;
    // A help request when there is no main window to post it to.
    virtual void PostHelpRequest(DWORD context) = 0;
};

namespace zchost {

// The installed host, or null. Not owned.
IZChangeHost* Host();
void SetHost(IZChangeHost* host);

// Message numbers shared with the host's main window.
constexpr UINT kMsgTuneDeviceSettings = WM_USER + 41; // wParam 1 shared / 0 local, lParam const QString* device list
constexpr UINT kMsgCommandHelp = 0x0365;              // wParam 1, lParam help context
// A command of the host's main window (the toolkit's WM_COMMAND): wParam the command id.
constexpr UINT kMsgCommand = 0x0111;
// Host command: copy the workspace's baseline configurations into a dated backup folder before
// device data is moved into it. The handler returns 1 when the copy is complete, 0 otherwise.
constexpr UINT kCmdBackupBaseline = 33004;

} // namespace zchost
