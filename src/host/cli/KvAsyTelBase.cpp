#include "KvAsyTelBase.h"
#include "CliSession.h"
#include "Tick.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {
// Session threads are detached (a view may go away before its session has said goodbye), so
// the process must not end while one still runs: its main waits for them. Never destroyed, so
// a thread outliving that wait can still count itself out.
struct LiveSessions {
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;
};
LiveSessions& Live()
{
    static auto* live = new LiveSessions;
    return *live;
}
} // namespace

struct CKvAsyTelBase::Shared {
    CTransportParams params;
    DeviceSetting setting;
    int mode = ConnectLogin;

    CCancelToken cancel;            // cuts the connection at once
    std::atomic<bool> closing{false}; // ends it cleanly from the session thread
    std::atomic<bool> hasCliCmd{false};
    std::atomic<bool> connectFinished{false};
    std::atomic<bool> connected{false};
    std::atomic<int> state{StateIdle};
    std::atomic<std::int64_t> lastRecvTick{0};

    std::mutex mutex; // guards what follows
    std::deque<std::string> outbox;
    int cols = 0, rows = 0;
    bool resizePending = false;
    QString lastError;
    bool threadDone = false;
    std::condition_variable doneCv;

    std::mutex cbMutex; // held while a callback runs, so detaching waits for it
    Callbacks callbacks;

    void Text(const std::string& t)
    {
        if (t.empty())
            return;
        std::lock_guard lock(cbMutex);
        if (callbacks.onText)
            callbacks.onText(t);
    }
    void SetState(int s, const QString& note = {})
    {
        // Report first: whoever sees the new state finds its report already handed over.
        {
            std::lock_guard lock(cbMutex);
            if (callbacks.onState)
                callbacks.onState(s, note);
        }
        state = s;
    }
};

CKvAsyTelBase::CKvAsyTelBase(DeviceSetting setting, const QString& address, int mode)
    : m_setting(std::move(setting)), m_address(address), m_mode(mode), m_shared(std::make_shared<Shared>())
{
    m_shared->params = CTransportParams::FromSetting(m_setting, address);
    m_shared->params.cancel = m_shared->cancel;
    m_shared->setting = m_setting;
    m_shared->mode = mode;
    m_newline = m_setting.getProtocol() == AccessProtocol::Telnet ? "\r\n" : "\r";
}

CKvAsyTelBase::~CKvAsyTelBase()
{
    DetachCallbacks();
    Stop();
    if (!WaitStopped(m_shared->params.timing.disconnectWaitMs))
        m_shared->cancel.Cancel(); // the thread finishes on its own, holding only the shared state
}

void CKvAsyTelBase::SetCallbacks(Callbacks callbacks)
{
    std::lock_guard lock(m_shared->cbMutex);
    m_shared->callbacks = std::move(callbacks);
}

void CKvAsyTelBase::DetachCallbacks()
{
    std::lock_guard lock(m_shared->cbMutex);
    m_shared->callbacks = {};
}

void CKvAsyTelBase::SetTerminalSize(int cols, int rows)
{
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->state == StateIdle) {
        m_shared->params.cols = cols;
        m_shared->params.rows = rows;
        return;
    }
    m_shared->cols = cols;
    m_shared->rows = rows;
    m_shared->resizePending = true;
}

bool CKvAsyTelBase::HasCliCmd() const { return m_shared->hasCliCmd.load(); }
bool CKvAsyTelBase::IsConnectionFinished() const { return m_shared->connectFinished.load(); }
bool CKvAsyTelBase::IsConnected() const { return m_shared->connected.load(); }
int CKvAsyTelBase::GetState() const { return m_shared->state.load(); }
std::int64_t CKvAsyTelBase::GetLastRecvTick() const { return m_shared->lastRecvTick.load(); }
bool CKvAsyTelBase::WasStopped() const { return m_shared->closing.load() || m_shared->cancel.IsCancelled(); }

QString CKvAsyTelBase::GetEnableCmd() const
{
    return m_mode == ConnectLogin ? m_setting.getEnableCmd() : QString();
}

QString CKvAsyTelBase::GetLastError() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->lastError;
}

bool CKvAsyTelBase::Start()
{
    if (m_shared->state != StateIdle)
        return false;
    m_shared->state = StateConnecting;
    m_shared->lastRecvTick = zc::TickCount();
    m_shared->hasCliCmd = m_mode == ConnectLogin;
    {
        std::lock_guard lock(Live().mutex);
        ++Live().count;
    }
    std::thread([sh = m_shared]() mutable {
        Run(std::move(sh));
        std::lock_guard lock(Live().mutex);
        --Live().count;
        Live().cv.notify_all();
    }).detach();
    return true;
}

bool CKvAsyTelBase::WaitForAllSessions(int timeoutMs)
{
    std::unique_lock lock(Live().mutex);
    return Live().cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), []() { return Live().count == 0; });
}

void CKvAsyTelBase::Stop()
{
    m_shared->closing = true;
    // An established session says goodbye (channel close, disconnect) from its own thread;
    // one still connecting or logging in is cut off.
    if (m_shared->state.load() != StateReady)
        m_shared->cancel.Cancel();
}

bool CKvAsyTelBase::WaitStopped(int timeoutMs)
{
    std::unique_lock lock(m_shared->mutex);
    if (m_shared->state == StateIdle)
        return true;
    return m_shared->doneCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this]() { return m_shared->threadDone; });
}

bool CKvAsyTelBase::SendRaw(const std::string& bytes)
{
    if (!m_shared->connected || m_shared->closing || m_shared->cancel.IsCancelled())
        return false;
    std::lock_guard lock(m_shared->mutex);
    m_shared->outbox.push_back(bytes);
    return true;
}

bool CKvAsyTelBase::SendLine(const std::string& line) { return SendRaw(line + m_newline); }

// The session thread. It owns the transport; everything else reaches it through Shared.
// The thread is detached: a session whose view went away finishes on its own, holding only
// the shared state.
void CKvAsyTelBase::Run(std::shared_ptr<Shared> sh)
{
    auto finish = [&](int state, const QString& error) {
        sh->hasCliCmd = false;
        sh->connected = false;
        sh->connectFinished = true;
        {
            std::lock_guard lock(sh->mutex);
            if (!error.isEmpty())
                sh->lastError = error;
        }
        sh->SetState(state, error);
        std::lock_guard lock(sh->mutex);
        sh->threadDone = true;
        sh->doneCv.notify_all();
    };

    sh->SetState(StateConnecting);
    std::unique_ptr<ICliTransport> t = MakeCliTransport(sh->params);
    QString error;
    if (!t->Open(error)) {
        t->Close();
        finish(sh->cancel.IsCancelled() ? StateClosed : StateFailed, error);
        return;
    }
    CSecretScrubber scrubber;
    for (const CSecret& s : t->SentSecrets())
        scrubber.AddSecret(s);
    sh->connected = true;
    sh->connectFinished = true;
    sh->lastRecvTick = zc::TickCount();
    auto onText = [&](const std::string& text) {
        sh->lastRecvTick = zc::TickCount();
        sh->Text(text);
    };

    if (sh->mode == ConnectLogin) {
        sh->SetState(StateLoggingIn);
        CLoginDialogue::Options o;
        o.username = sh->setting.getUsername();
        o.enableCmd = sh->setting.getEnableCmd();
        o.pagingCmd = sh->setting.getPagingCmd();
        const CPromptMatcher matcher(sh->setting);
        CLoginDialogue dialogue(matcher, o);
        CScreenText screen;
        screen.SetPatterns(matcher.SharedPatterns());
        if (!zc::RunLoginDialogue(*t, dialogue, screen, scrubber, sh->params, onText, error)) {
            onText(scrubber.Flush());
            t->Close();
            finish(sh->cancel.IsCancelled() ? StateClosed : StateFailed, error);
            return;
        }
        sh->hasCliCmd = false;
    }
    sh->SetState(StateReady);

    std::int64_t lastActivity = zc::TickCount();
    std::int64_t lastData = lastActivity;
    char buf[8192];
    // Short reads keep typed input moving without a wake-up channel into libssh.
    constexpr int kSliceMs = 20;
    for (;;) {
        if (sh->closing || sh->cancel.IsCancelled()) {
            error.clear();
            break;
        }
        std::deque<std::string> out;
        bool resize = false;
        int cols = 0, rows = 0;
        {
            std::lock_guard lock(sh->mutex);
            out.swap(sh->outbox);
            resize = sh->resizePending;
            cols = sh->cols;
            rows = sh->rows;
            sh->resizePending = false;
        }
        if (resize)
            t->Resize(cols, rows);
        bool writeFailed = false;
        for (const std::string& o : out)
            if (!t->Write(o)) {
                writeFailed = true;
                break;
            }
        if (writeFailed) {
            error = t->LastError();
            break;
        }
        if (!out.empty())
            lastActivity = zc::TickCount();
        const int n = t->Read(buf, sizeof buf, kSliceMs);
        const std::int64_t now = zc::TickCount();
        if (n < 0) {
            error = sh->cancel.IsCancelled() ? QString() : t->LastError();
            break;
        }
        if (n > 0) {
            lastActivity = lastData = now;
            onText(scrubber.Process(std::string_view(buf, static_cast<std::size_t>(n))));
        } else {
            if (scrubber.HasHeld() && now - lastData >= 100)
                onText(scrubber.Flush());
            if (now - lastActivity >= sh->params.timing.keepAliveMs) {
                lastActivity = now;
                if (!t->KeepAlive()) {
                    error = QStringLiteral("The connection to %1 was lost (keep-alive failed).").arg(sh->params.device);
                    break;
                }
            }
        }
    }
    onText(scrubber.Flush());
    const bool stopped = sh->closing || sh->cancel.IsCancelled();
    // A clean goodbye: log out, then close the channel and the connection.
    if (sh->closing && !sh->cancel.IsCancelled())
        t->Write("exit" + t->Newline());
    t->Close();
    // After a login the end is a close either way; the note says why when it was not ours.
    finish(StateClosed, stopped ? QString()
                                : (error.isEmpty() ? QStringLiteral("%1 closed the connection.").arg(sh->params.device) : error));
}
