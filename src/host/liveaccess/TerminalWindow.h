#pragma once
// A terminal to one device in a window of its own: the CLI terminal view, logged in through
// the same session code as an execution (host key question, password prompt). Opened from
// wherever devices are listed; closing the window ends the session.
#include <QString>
#include <QWidget>

class CLCView;

class CTerminalWindow : public QWidget {
    Q_OBJECT
public:
    // Opens a terminal to `device` of the current inventory and starts logging in. `owner`
    // (may be null) keeps the window alive no longer than itself; the window deletes itself
    // when closed. Null, after telling the user why, when the device is not in the inventory.
    static CTerminalWindow* Open(const QString& device, QWidget* owner);

    CLCView* GetView() const { return m_view; }
    QString GetDeviceName() const { return m_device; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    CTerminalWindow(const QString& device, QWidget* owner);
    QString m_device;
    CLCView* m_view = nullptr;
};
