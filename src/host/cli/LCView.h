#pragma once
// The CLI terminal view: a terminal screen (libvterm) showing one device session that the user
// can type into. ConnectDevice logs in on the session's thread and returns at once; the
// connection queries are safe from any thread, so a worker can wait for the login while the
// view keeps painting. Everything shown is also handed to the log hijacker, if one is set.
#include "KvAsyTelBase.h"
#include "TerminalScreen.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

class ILogHijack;
class QToolBar;
class QAction;
class CLCView;

// The painted part of the view (a scroll area over scrollback and screen).
class CTerminalDisplay : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CTerminalDisplay(CLCView* view);
    void UpdateScrollRange(bool keepAtEnd);
    QSize CellSize() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; } // Tab belongs to the device
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    CLCView* m_view;
};

class CLCView : public QWidget {
    Q_OBJECT
public:
    explicit CLCView(QWidget* parent = nullptr);
    ~CLCView() override;

    // Reconnect by itself when an established session drops (on by default).
    void SetAutoReconnect(bool enable) { m_autoReconnect = enable; }
    // Whether the view offers its tool bar (and the menu item that toggles it).
    void SetEnableToggleToolbar(bool enable);
    // Receives every piece of text the view logs; not owned, may be null.
    void SetLogHijacker(ILogHijack* hijacker) { m_hijacker = hijacker; }

    // Starts connecting to `device` (its inventory setting), at `address` when given, else the
    // setting's management address. `subType` overrides the setting's when non-zero. `mode`:
    // CKvAsyTelBase::ConnectLogin (1) also logs in, enables and switches paging off. False
    // when the device has no setting; the attempt then counts as finished at once.
    bool ConnectDevice(const QString& device, const QString& address, int subType, int mode);
    // These four may be called from any thread.
    bool IsConnectionFinished() const;
    int GetConStatus() const; // non-zero while connected
    std::shared_ptr<CKvAsyTelBase> GetSession() const;
    std::int64_t GetRetrieveLastTick() const;

    // Sends one line (and the protocol's Enter). False when not connected.
    bool SendSingleCommand(const QString& line);
    // The text of the terminal's current line (where the cursor is).
    QString GetCurLine() const;
    void DisconnectDevice();
    QString GetDeviceName() const { return m_device; }

    // While busy (a run is sending lines) the keyboard does not reach the device.
    void SetBusy(bool busy) { m_busy = busy; }
    bool IsBusy() const { return m_busy; }
    void ScrollToEnd();

    CTerminalScreen& Screen() { return m_screen; }
    const CTerminalScreen& Screen() const { return m_screen; }
    // Sends typed bytes to the device unless busy or not connected.
    bool SendUserInput(const std::string& bytes);
    // Text shown in the view that did not come from the device (connection notes).
    void ShowNote(const QString& note);

signals:
    void ConnectionStateChanged(int state, const QString& note);

private:
    friend class CTerminalDisplay;
    // What the session thread hands over: it only ever touches this inbox, under its mutex;
    // the view empties it on the UI thread (a timer while a session runs, and before reading
    // the current line).
    struct Inbox {
        struct Event {
            quint64 generation = 0;
            bool isState = false;
            std::string text;
            int state = 0;
            QString note;
        };
        std::mutex mutex;
        std::deque<Event> events;
    };
    void DrainInbox();
    void OnText(quint64 generation, const std::string& text);
    void OnState(quint64 generation, int state, const QString& note);
    void Show(const std::string& text);
    void FlushScreenOutput();
    void Reconnect();
    void KeyPressed(QKeyEvent* e);
    void PasteClipboard();
    void CopyAll();
    void ShowContextMenu(const QPoint& globalPos);

    CTerminalScreen m_screen;
    CTerminalDisplay* m_display = nullptr;
    QToolBar* m_toolbar = nullptr;
    QAction* m_toggleToolbar = nullptr;
    QAction* m_actReconnect = nullptr;
    QAction* m_actDisconnect = nullptr;
    bool m_toolbarEnabled = true;

    mutable std::mutex m_sessionMutex;
    std::shared_ptr<CKvAsyTelBase> m_session;
    std::atomic<std::int64_t> m_lastTick{0};
    quint64 m_generation = 0;
    std::shared_ptr<Inbox> m_inbox = std::make_shared<Inbox>();
    QTimer m_pump;

    ILogHijack* m_hijacker = nullptr;
    std::atomic<bool> m_busy{false};
    bool m_autoReconnect = true;
    int m_reconnects = 0;
    bool m_userDisconnect = false;
    bool m_reachedReady = false;
    QString m_device;
    QString m_address;
    int m_subType = 0;
    int m_mode = CKvAsyTelBase::ConnectLogin;
};
