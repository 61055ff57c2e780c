#pragma once
// The session behind a terminal view: connects and logs in on a thread of its own (the view
// stays responsive), then moves bytes both ways until it is stopped or the device goes away.
// Queries are safe from any thread (the execute worker polls them); received text and state
// changes go to callbacks on the session thread, which the view carries to the UI thread.
#include "CliTransport.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CKvAsyTelBase {
public:
    enum State { StateIdle = 0, StateConnecting, StateLoggingIn, StateReady, StateClosed, StateFailed };
    // 0: connect and authenticate only; 1: also run the login dialogue (enable, paging off).
    enum ConnectMode { ConnectRaw = 0, ConnectLogin = 1 };

    struct Callbacks {
        std::function<void(const std::string&)> onText;           // received, secrets masked
        std::function<void(int state, const QString& note)> onState;
    };

    CKvAsyTelBase(DeviceSetting setting, const QString& address, int mode);
    ~CKvAsyTelBase(); // stops the session; waits a little for its thread, never for ever

    void SetCallbacks(Callbacks callbacks);
    // The callbacks are never called again once this returns.
    void DetachCallbacks();
    void SetTerminalSize(int cols, int rows);

    bool Start();
    // Ends the session (asynchronously): an established one logs out and closes cleanly, one
    // still connecting or logging in is cut off. The state becomes closed.
    void Stop();
    // Waits up to `timeoutMs` for the session thread to end.
    bool WaitStopped(int timeoutMs);
    // Waits until no session thread of the process runs any more (they are detached); false
    // when some still ran after `timeoutMs`. The program's main calls it before it returns, so
    // that no session is torn down mid-goodbye with the rest of the process.
    static bool WaitForAllSessions(int timeoutMs);

    // Login commands still to be answered (user name, password, enable, paging).
    bool HasCliCmd() const;
    // The device's enable command; empty when it has none (or the session does not log in).
    QString GetEnableCmd() const;
    QString GetLoginUsername() const { return m_setting.getUsername(); }
    QString GetDeviceName() const { return m_setting.getHostname(); }
    const DeviceSetting& GetSetting() const { return m_setting; }

    // The connection attempt has ended (connected, or failed).
    bool IsConnectionFinished() const;
    bool IsConnected() const;
    int GetState() const;
    // Millisecond tick (zc::TickCount) of the last output; the start of the attempt before any.
    std::int64_t GetLastRecvTick() const;
    QString GetLastError() const;
    // Whether the session ended because Stop was called.
    bool WasStopped() const;

    // Queue bytes for the device (typed keys), or a line with the protocol's Enter. False
    // when not connected. Input waits until the login dialogue has finished.
    bool SendRaw(const std::string& bytes);
    bool SendLine(const std::string& line);
    bool SendEnter() { return SendRaw(m_newline.empty() ? std::string("\r") : m_newline); }
    std::string Newline() const { return m_newline; }

private:
    struct Shared;
    static void Run(std::shared_ptr<Shared> shared);

    DeviceSetting m_setting;
    QString m_address;
    int m_mode;
    std::string m_newline;
    std::shared_ptr<Shared> m_shared;
};
