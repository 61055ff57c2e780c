#pragma once
// Keeps secrets that a session sent out of everything it shows and logs: should a device echo
// a password, the echo is replaced by asterisks before any screen, log or file sees it.
// Output that might be the start of a secret is held back until the next bytes (or Flush)
// decide it. Secrets shorter than four characters are not searched for: masking every
// occurrence of such short text would garble ordinary output.
#include "Secret.h"

#include <string>
#include <string_view>
#include <vector>

class CSecretScrubber {
public:
    void AddSecret(const CSecret& secret);
    bool Empty() const { return m_secrets.empty(); }
    // Returns what may be shown now.
    std::string Process(std::string_view bytes);
    // Returns what was held back.
    std::string Flush();
    bool HasHeld() const { return !m_held.empty(); }

private:
    std::vector<CSecret> m_secrets;
    std::string m_held;
};
