/*
 * Keeps secrets in the system keyring through QtKeychain when built with ZC_HAVE_KEYCHAIN. Without
 * it every call reports the store unavailable. Each operation first checks availability, which is
 * probed once and then remembered, and then runs a single job through RunJob. RunJob builds the
 * job on the UI thread via RunOnUiThread and spins a local event loop there until the job finishes
 * or its time runs out. Entries live under a fixed service name and are keyed by the device access
 * cache key.
 */
#include "KeyringSecretStore.h"

#ifdef ZC_HAVE_KEYCHAIN
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>
#endif

namespace {

#ifdef ZC_HAVE_KEYCHAIN
// A keyring that does not answer must not hold a login up for long.
constexpr int kJobTimeoutMs = 10000;

// The defaults read as a failed, unfinished job, which is what the caller sees if the job never
// ran.
struct JobResult {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QByteArray data;
};

// Runs one keyring job to its end on the UI thread (QtKeychain talks D-Bus from the thread
// its job lives in); a caller on another thread waits for it.
JobResult RunJob(const std::function<QKeychain::Job*()>& make)
{
    // Held by shared pointer so the lambda can still write into it after the caller has stopped
    // waiting.
    auto result = std::make_shared<JobResult>();
    auto run = [make, result]() {
        QKeychain::Job* job = make();
        job->setAutoDelete(true); // deletes itself when it ends, even after we stopped waiting
        // Keeps QtKeychain from falling back to storing the secret unprotected.
        job->setInsecureFallback(false);
        QEventLoop loop;
        // The loop is the connection's context, so a finish that comes after the loop is gone is
        // not delivered to it.
        QObject::connect(job, &QKeychain::Job::finished, &loop, [result, &loop](QKeychain::Job* j) {
            result->finished = true;
            result->error = j->error();
            result->errorString = j->errorString();
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j))
                result->data = read->binaryData();
            loop.quit();
        });
        QTimer::singleShot(kJobTimeoutMs, &loop, &QEventLoop::quit);
        job->start();
        // A job that finished already inside start() needs no event loop.
        if (!result->finished)
            loop.exec();
        if (!result->finished)
            result->errorString = QStringLiteral("The system keyring did not answer in time.");
        return result->finished;
    };
    // A fresh token that is never cancelled. The wait is 2 s longer than the job's own timeout, so
    // the loop's timeout normally ends first and leaves its message. The result's finished flag,
    // not the return value, tells the outcome.
    zc::RunOnUiThread(run, CCancelToken(), kJobTimeoutMs + 2000);
    return *result;
}
#endif

} // namespace

QString CKeyringSecretStore::Service() { return QStringLiteral("ZChange"); }

QString CKeyringSecretStore::KeyOf(const CSecretRequest& request) { return CDeviceAccess::CacheKey(request); }

bool CKeyringSecretStore::IsAvailable(QString* why) const
{
    {
        std::lock_guard lock(m_mutex);
        // After the first probe, the cached verdict and reason are returned without asking the
        // keyring again.
        if (m_available) {
            if (why)
                *why = *m_available ? QString() : m_why;
            return *m_available;
        }
    }
    // Asked without the lock: the job runs on the UI thread, which may itself be waiting here.
    bool available = false;
    QString reason;
#ifdef ZC_HAVE_KEYCHAIN
    const JobResult r = RunJob([] {
        auto* job = new QKeychain::ReadPasswordJob(Service());
        job->setKey(QStringLiteral("zchange-keyring-probe"));
        return job;
    });
    // EntryNotFound counts as available: the probe key is never written, so a missing entry is the
    // expected answer from a working keyring.
    available = r.finished && (r.error == QKeychain::NoError || r.error == QKeychain::EntryNotFound);
    if (!available)
        reason = r.errorString.isEmpty() ? QStringLiteral("no system keyring service is running") : r.errorString;
#else
    reason = QStringLiteral("this build of ZChange has no keyring support");
#endif
    std::lock_guard lock(m_mutex);
    m_available = available;
    m_why = reason;
    if (why)
        *why = reason;
    return available;
}

bool CKeyringSecretStore::Lookup(const CSecretRequest& request, CSecret& out)
{
    if (!IsAvailable(nullptr))
        return false;
#ifdef ZC_HAVE_KEYCHAIN
    const QString key = KeyOf(request);
    JobResult r = RunJob([key] {
        auto* job = new QKeychain::ReadPasswordJob(Service());
        job->setKey(key);
        return job;
    });
    // An entry with empty data counts as no secret.
    const bool ok = r.finished && r.error == QKeychain::NoError && !r.data.isEmpty();
    if (ok)
        out = CSecret(r.data.toStdString());
    // Wipes the byte copy of the secret once it has been moved into a CSecret.
    r.data.fill('\0');
    return ok;
#else
    (void)request;
    (void)out;
    return false;
#endif
}

bool CKeyringSecretStore::Store(const CSecretRequest& request, const CSecret& secret)
{
    if (secret.IsEmpty() || !IsAvailable(nullptr))
        return false;
#ifdef ZC_HAVE_KEYCHAIN
    const QString key = KeyOf(request);
    // The bytes are on the heap and shared with the lambda, which wipes them after handing them to
    // the job.
    auto bytes = std::make_shared<QByteArray>(QByteArray::fromStdString(secret.Reveal()));
    const JobResult r = RunJob([key, bytes] {
        auto* job = new QKeychain::WritePasswordJob(Service());
        job->setKey(key);
        job->setBinaryData(*bytes);
        bytes->fill('\0');
        return job;
    });
    // Wiped again here for the case where the lambda never ran.
    bytes->fill('\0');
    return r.finished && r.error == QKeychain::NoError;
#else
    (void)request;
    return false;
#endif
}

void CKeyringSecretStore::Remove(const CSecretRequest& request)
{
    if (!IsAvailable(nullptr))
        return;
#ifdef ZC_HAVE_KEYCHAIN
    const QString key = KeyOf(request);
    // The outcome is ignored; a failed delete leaves the entry in the keyring.
    RunJob([key] {
        auto* job = new QKeychain::DeletePasswordJob(Service());
        job->setKey(key);
        return job;
    });
#else
    (void)request;
#endif
}
