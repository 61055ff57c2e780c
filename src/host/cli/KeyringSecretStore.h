#pragma once
// Keeps secrets the user chose to remember in the desktop's system keyring (Secret Service
// or KWallet, through QtKeychain), so that they are not asked on every start. Without a
// keyring service running (or in a build without keyring support) it is unavailable and says
// why; nothing is then stored anywhere, and never in a file as a fallback.
#include "DeviceAccess.h"

#include <mutex>
#include <optional>

class CKeyringSecretStore : public ISecretStore {
public:
    bool Lookup(const CSecretRequest& request, CSecret& out) override;
    bool Store(const CSecretRequest& request, const CSecret& secret) override;
    void Remove(const CSecretRequest& request) override;
    // Asks the keyring once (a read of a key nobody writes) and remembers the answer.
    bool IsAvailable(QString* why) const override;

    // The keyring's service name and an entry's key (the device access cache key).
    static QString Service();
    static QString KeyOf(const CSecretRequest& request);

private:
    mutable std::mutex m_mutex;
    mutable std::optional<bool> m_available;
    mutable QString m_why;
};
