/*
 * Implements the process-wide access object. Every field is read or written under m_mutex, but
 * prompts and the secret store are copied out under the lock and called after it is released, so a
 * dialog or a keyring job never runs while the mutex is held. A secret is looked up in the memory
 * cache, then in the store, then through the prompt, and every accepted answer is cached.
 * RunOnUiThread hands a function to the UI thread through a job pump made at application start,
 * and the calling thread waits until the job is done, the token is cancelled or the deadline
 * passes.
 */
#include "DeviceAccess.h"

#include "KvFileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QSocketNotifier>
#include <QThread>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <sys/eventfd.h>
#include <unistd.h>

CDeviceAccess* CDeviceAccess::Instance()
{
    // A function-local static, so the single instance is built on the first call with thread-safe
    // initialisation.
    static CDeviceAccess instance;
    return &instance;
}

CCliTiming CDeviceAccess::Timing() const
{
    std::lock_guard lock(m_mutex);
    return m_timing;
}

void CDeviceAccess::SetTiming(const CCliTiming& timing)
{
    std::lock_guard lock(m_mutex);
    m_timing = timing;
}

void CDeviceAccess::ResetTiming() { SetTiming(CCliTiming{}); }

// Order: a non-empty override, then the open workspace's file, then "known_hosts" in the user data
// folder. The lock covers only the override, so the file system is consulted without it.
QString CDeviceAccess::KnownHostsFile() const
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_knownHostsOverride.isEmpty())
            return m_knownHostsOverride;
    }
    if (const KvFileSystem* fs = KvFileSystem::GetCurrBaselineFileSystem())
        return fs->GetKnownHostsFile();
    return QDir(KvFileSystem::GetUserDataFolder()).filePath("known_hosts");
}

void CDeviceAccess::SetKnownHostsFileOverride(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_knownHostsOverride = path;
}

// A set override wins even when it is false. With no workspace open the answer is false, and
// otherwise the INI setting is read again on every call, defaulting to false.
bool CDeviceAccess::TrustOnFirstUse() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_tofuOverride)
            return *m_tofuOverride;
    }
    const KvFileSystem* fs = KvFileSystem::GetCurrBaselineFileSystem();
    if (!fs)
        return false;
    QSettings s(fs->GetSettingsFile(), QSettings::IniFormat);
    return s.value("Access/TrustOnFirstUse", false).toBool();
}

void CDeviceAccess::SetTrustOnFirstUseOverride(std::optional<bool> value)
{
    std::lock_guard lock(m_mutex);
    m_tofuOverride = value;
}

void CDeviceAccess::SetSecretPrompt(SecretPrompt prompt, bool onUiThread)
{
    std::lock_guard lock(m_mutex);
    m_secretPrompt = std::move(prompt);
    m_secretOnUi = onUiThread;
}

void CDeviceAccess::SetHostKeyPrompt(HostKeyPrompt prompt, bool onUiThread)
{
    std::lock_guard lock(m_mutex);
    m_hostKeyPrompt = std::move(prompt);
    m_hostKeyOnUi = onUiThread;
}

void CDeviceAccess::SetSecretStore(std::shared_ptr<ISecretStore> store)
{
    std::lock_guard lock(m_mutex);
    m_store = std::move(store);
}

// Example: no credential entry, device "r1", user "admin", a login password gives
// "device:r1/admin|0|"; entry "c7" with a key passphrase for "/k" gives "cred:c7|2|/k".
QString CDeviceAccess::CacheKey(const CSecretRequest& r)
{
    // Without a credential entry the secret belongs to the device and user alone.
    const QString owner = r.credentialRef.isEmpty() ? QStringLiteral("device:%1/%2").arg(r.device, r.username)
                                                    : QStringLiteral("cred:%1").arg(r.credentialRef);
    const QString extra = r.kind == SecretKind::KeyPassphrase ? r.keyFile : QString();
    // One multi-arg call: a "%n" in a device or user name must not take another field's place.
    return QStringLiteral("%1|%2|%3").arg(owner, QString::number(int(r.kind)), extra);
}

bool CDeviceAccess::GetSecret(const CSecretRequest& request, const CCancelToken& cancel, CSecret& out)
{
    SecretPrompt prompt;
    bool onUi = false;
    std::shared_ptr<ISecretStore> store;
    int timeoutMs = 0;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_cache.find(CacheKey(request));
        // A retry skips both the cache hit here and the store lookup below, so the prompt is
        // always asked again.
        if (!request.retry && it != m_cache.end()) {
            out = it->second;
            return true;
        }
        prompt = m_secretPrompt;
        onUi = m_secretOnUi;
        store = m_store;
        timeoutMs = m_timing.secretAnswerTimeoutMs;
    }
    CSecret answer;
    bool ok = false;
    if (store && !request.retry)
        ok = store->Lookup(request, answer) && !answer.IsEmpty();
    if (!ok && prompt) {
        // The answer goes into a heap object shared with the lambda, because RunOnUiThread may
        // give up waiting while the lambda still runs later on the UI thread.
        auto shared = std::make_shared<CSecret>();
        auto fn = [prompt, request, shared]() { return prompt(request, *shared); };
        ok = onUi ? zc::RunOnUiThread(fn, cancel, timeoutMs) : fn();
        if (ok)
            answer = *shared;
        shared->Clear();
    }
    // An answer that arrives after cancellation is dropped and is not cached.
    if (!ok || cancel.IsCancelled())
        return false;
    std::lock_guard lock(m_mutex);
    // An answer that came from the store is cached as well, so later requests are served from
    // memory without a keyring call.
    m_cache[CacheKey(request)] = answer;
    out = std::move(answer);
    return true;
}

void CDeviceAccess::ForgetSecret(const CSecretRequest& request)
{
    std::shared_ptr<ISecretStore> store;
    {
        std::lock_guard lock(m_mutex);
        m_cache.erase(CacheKey(request));
        store = m_store;
    }
    // The store is called after the lock is released, because keyring jobs run on the UI thread
    // and may wait there.
    if (store)
        store->Remove(request);
}

bool CDeviceAccess::CanRememberSecrets(QString* why) const
{
    std::shared_ptr<ISecretStore> store;
    {
        std::lock_guard lock(m_mutex);
        store = m_store;
    }
    if (!store) {
        if (why)
            *why = QStringLiteral("no system keyring is set up");
        return false;
    }
    return store->IsAvailable(why);
}

// Only writes to the store. The in-memory cache is neither read nor changed here.
bool CDeviceAccess::RememberSecret(const CSecretRequest& request, const CSecret& secret, QString* error)
{
    std::shared_ptr<ISecretStore> store;
    {
        std::lock_guard lock(m_mutex);
        store = m_store;
    }
    QString why;
    if (!store || !store->IsAvailable(&why)) {
        if (error)
            *error = store ? why : QStringLiteral("no system keyring is set up");
        return false;
    }
    if (!store->Store(request, secret)) {
        if (error)
            *error = QStringLiteral("the system keyring refused to keep it");
        return false;
    }
    return true;
}

// Clears only the in-memory cache; entries in the secret store stay.
void CDeviceAccess::ForgetAllSecrets()
{
    std::lock_guard lock(m_mutex);
    m_cache.clear();
}

bool CDeviceAccess::AskHostKey(const CHostKeyQuestion& question, const CCancelToken& cancel)
{
    if (TrustOnFirstUse())
        return true;
    HostKeyPrompt prompt;
    bool onUi = false;
    int timeoutMs = 0;
    {
        std::lock_guard lock(m_mutex);
        prompt = m_hostKeyPrompt;
        onUi = m_hostKeyOnUi;
        timeoutMs = m_timing.secretAnswerTimeoutMs;
    }
    // With no host key prompt installed, an unknown key is refused.
    if (!prompt)
        return false;
    auto fn = [prompt, question]() { return prompt(question); };
    const bool ok = onUi ? zc::RunOnUiThread(fn, cancel, timeoutMs) : fn();
    // A yes that comes after cancellation still counts as a refusal.
    return ok && !cancel.IsCancelled();
}

namespace {

// Shared by the waiting thread and the posted job. The waiter sets abandoned under the mutex when
// it gives up, so a job that has not started yet skips the function.
struct UiCall {
    std::mutex mutex;
    std::condition_variable cv;
    bool abandoned = false;
    bool done = false;
    bool result = false;
};

// Carries jobs from other threads to the UI thread: the jobs wait in a locked queue and an
// eventfd wakes a socket notifier of the UI thread, so nothing but our own queue crosses threads.
class CUiJobPump : public QObject {
public:
    // A non-blocking eventfd counter starting at 0. If it cannot be made, m_fd stays -1 and Post
    // always fails, so RunOnUiThread returns false.
    explicit CUiJobPump(QObject* parent) : QObject(parent), m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (m_fd >= 0) {
            m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, &CUiJobPump::Drain);
        }
    }
    ~CUiJobPump() override;
    void Shutdown()
    {
        // The notifier is deleted before the descriptor is closed, so it never watches a closed
        // fd. A second call does nothing.
        delete m_notifier;
        m_notifier = nullptr;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool Post(std::function<void()> job)
    {
        if (m_fd < 0)
            return false;
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        const std::uint64_t one = 1;
        // Each post adds 1 to the counter. Several posts before a drain wake the notifier once,
        // and that drain takes all queued jobs.
        return ::write(m_fd, &one, sizeof one) == sizeof one;
    }

private:
    void Drain()
    {
        std::uint64_t count = 0;
        // Reading resets the counter to zero. The count itself is not needed, because the jobs
        // come from the queue.
        [[maybe_unused]] const auto n = ::read(m_fd, &count, sizeof count);
        std::deque<std::function<void()>> jobs;
        {
            std::lock_guard lock(m_mutex);
            // Swapped out so the jobs run without m_mutex held, which lets a job post further
            // jobs.
            jobs.swap(m_jobs);
        }
        for (auto& job : jobs)
            job();
    }
    int m_fd;
    QSocketNotifier* m_notifier = nullptr;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
};

std::mutex g_pumpMutex;
CUiJobPump* g_pump = nullptr; // guarded by g_pumpMutex

CUiJobPump::~CUiJobPump()
{
    std::lock_guard lock(g_pumpMutex);
    if (g_pump == this)
        g_pump = nullptr;
    Shutdown();
}

// Made on the UI thread when the application starts (and owned by it).
void CreateUiJobPump()
{
    std::lock_guard lock(g_pumpMutex);
    if (!g_pump)
        g_pump = new CUiJobPump(QCoreApplication::instance());
}
// Registers CreateUiJobPump to run once the QCoreApplication is constructed, on its thread.
Q_COREAPP_STARTUP_FUNCTION(CreateUiJobPump)

bool PostToUiThread(std::function<void()> job)
{
    std::lock_guard lock(g_pumpMutex);
    // The lock is held through Post, so the pump cannot be destroyed while a job is being queued.
    return g_pump && g_pump->Post(std::move(job));
}

} // namespace

bool zc::RunOnUiThread(const std::function<bool()>& fn, const CCancelToken& cancel, int timeoutMs)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Runs directly when there is no application or the caller already is on the UI thread, since
    // waiting there for the UI thread's own event loop would never end.
    if (!app || QThread::currentThread() == app->thread())
        return fn();
    auto call = std::make_shared<UiCall>();
    const bool posted = PostToUiThread([call, fn]() {
        {
            std::lock_guard lock(call->mutex);
            if (call->abandoned)
                return;
        }
        const bool r = fn();
        std::lock_guard lock(call->mutex);
        call->result = r;
        call->done = true;
        call->cv.notify_all();
    });
    if (!posted)
        return false;
    // With timeoutMs 0 or less, the first pass gives up unless the job is already done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(call->mutex);
    while (!call->done) {
        if (cancel.IsCancelled() || std::chrono::steady_clock::now() >= deadline) {
            call->abandoned = true;
            return false;
        }
        // Waits in 50 ms slices because cancellation does not signal this condition variable. A
        // cancel is seen within about 50 ms, and a 30000 ms timeout means at most about 600
        // wake-ups.
        call->cv.wait_for(lock, std::chrono::milliseconds(50));
    }
    return call->result;
}
