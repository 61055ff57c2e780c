#pragma once
// Process-wide settings and questions of device access: the time limits, where accepted SSH
// host keys live, the credential broker (passwords asked when needed and kept in memory only)
// and the host key question. The application installs the two question callbacks (dialogs);
// tests install scripted ones.
#include "CliTiming.h"
#include "Secret.h"

#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

// Shared by a session and whoever may cancel it (a stop, a disconnect, a closing window).
// A blocked transport registers a callback that unblocks it (it shuts its socket down).
class CCancelToken {
public:
    CCancelToken() : m_state(std::make_shared<State>()) {}
    void Cancel() const
    {
        m_state->flag.store(true);
        std::lock_guard lock(m_state->mutex);
        for (auto& cb : m_state->callbacks)
            cb.second();
    }
    bool IsCancelled() const { return m_state->flag.load(); }
    bool SameAs(const CCancelToken& other) const { return m_state == other.m_state; }
    // The callback runs on the cancelling thread (at once when already cancelled). After
    // RemoveCallback returns it is not running and will not run.
    int AddCallback(std::function<void()> fn) const
    {
        std::lock_guard lock(m_state->mutex);
        const int id = ++m_state->nextId;
        if (m_state->flag.load())
            fn();
        m_state->callbacks.emplace(id, std::move(fn));
        return id;
    }
    void RemoveCallback(int id) const
    {
        std::lock_guard lock(m_state->mutex);
        m_state->callbacks.erase(id);
    }

private:
    struct State {
        std::atomic<bool> flag{false};
        std::mutex mutex;
        std::map<int, std::function<void()>> callbacks;
        int nextId = 0;
    };
    std::shared_ptr<State> m_state;
};

enum class SecretKind { LoginPassword, EnableSecret, KeyPassphrase };

struct CSecretRequest {
    SecretKind kind = SecretKind::LoginPassword;
    QString credentialRef; // the inventory's credential entry; secrets are cached per entry
    QString device;
    QString username;
    QString keyFile;       // for a key passphrase
    bool retry = false;    // the previous answer was refused by the device
};

struct CHostKeyQuestion {
    QString device;
    QString host;
    int port = 22;
    QString keyType;
    QString fingerprint; // "SHA256:..."
    QString knownHostsFile;
};

// Optional keeper of secrets across runs (the system keyring). None is installed by default:
// then every secret is asked once per run of the program and kept in memory. The program
// stores a secret only when the user asks for it.
class ISecretStore {
public:
    virtual ~ISecretStore() = default;
    virtual bool Lookup(const CSecretRequest& request, CSecret& out) = 0;
    virtual bool Store(const CSecretRequest& request, const CSecret& secret) = 0;
    virtual void Remove(const CSecretRequest& request) = 0;
    // Whether secrets can be kept now; otherwise `why` (may be null) says why, for the user.
    virtual bool IsAvailable(QString* why) const = 0;
};

class CDeviceAccess {
public:
    static CDeviceAccess* Instance();

    CCliTiming Timing() const;
    void SetTiming(const CCliTiming& timing);
    void ResetTiming();

    // Known-hosts file: the open workspace's, else the per-user one; tests may point it elsewhere.
    QString KnownHostsFile() const;
    void SetKnownHostsFileOverride(const QString& path);

    // Trust on first use: an unknown host key is accepted (and remembered) without asking.
    // Off unless the workspace setting Access/TrustOnFirstUse says true or it is set here.
    bool TrustOnFirstUse() const;
    void SetTrustOnFirstUseOverride(std::optional<bool> value);

    // Answers a secret request; false when the user declines. Runs on the UI thread when
    // `onUiThread` (the callback then may show a dialog); a caller on another thread waits,
    // giving up when `cancel` is set or the answer takes longer than the timing allows.
    using SecretPrompt = std::function<bool(const CSecretRequest&, CSecret&)>;
    void SetSecretPrompt(SecretPrompt prompt, bool onUiThread);
    // Answers whether an unknown host key is to be trusted.
    using HostKeyPrompt = std::function<bool(const CHostKeyQuestion&)>;
    void SetHostKeyPrompt(HostKeyPrompt prompt, bool onUiThread);
    void SetSecretStore(std::shared_ptr<ISecretStore> store);
    // Whether a secret can be remembered across runs now (`why` says why not).
    bool CanRememberSecrets(QString* why) const;
    // Keeps an answer in the secret store, as the user asked; false (and `error`) when not.
    bool RememberSecret(const CSecretRequest& request, const CSecret& secret, QString* error);

    // Cache first, then the secret store, then the prompt. A retry request skips the cache.
    bool GetSecret(const CSecretRequest& request, const CCancelToken& cancel, CSecret& out);
    // The device refused the secret: it is dropped from the cache (and the store).
    void ForgetSecret(const CSecretRequest& request);
    void ForgetAllSecrets();
    // Whether to trust an unknown key (trust on first use, else the prompt; no prompt: no).
    bool AskHostKey(const CHostKeyQuestion& question, const CCancelToken& cancel);

    // What a secret is kept under, in memory and in the secret store: its credential entry
    // (else device and user), its kind and, for a passphrase, the key file.
    static QString CacheKey(const CSecretRequest& r);

private:
    CDeviceAccess() = default;

    mutable std::mutex m_mutex;
    CCliTiming m_timing;
    QString m_knownHostsOverride;
    std::optional<bool> m_tofuOverride;
    SecretPrompt m_secretPrompt;
    bool m_secretOnUi = false;
    HostKeyPrompt m_hostKeyPrompt;
    bool m_hostKeyOnUi = false;
    std::shared_ptr<ISecretStore> m_store;
    std::map<QString, CSecret> m_cache;
};

namespace zc {
// Runs `fn` on the application's UI thread and waits for it; runs it directly when called on
// that thread or when there is no application. False when `cancel` was set or `timeoutMs`
// passed first (the function, if it runs later, has its answer dropped).
bool RunOnUiThread(const std::function<bool()>& fn, const CCancelToken& cancel, int timeoutMs);
}
