/*
 * Replaces each added secret in passing output with eight asterisks, whatever its length. The
 * longest tail that begins some secret is kept for the next Process call, which puts it in front
 * of the new bytes.
 */
#include "SecretScrubber.h"

#include <algorithm>

void CSecretScrubber::AddSecret(const CSecret& secret)
{
    if (secret.Reveal().size() < 4)
        return;
    // An equal secret is stored only once.
    for (const CSecret& s : m_secrets)
        if (s.Reveal() == secret.Reveal())
            return;
    m_secrets.push_back(secret);
}

std::string CSecretScrubber::Process(std::string_view bytes)
{
    if (m_secrets.empty())
        return std::string(bytes);
    std::string text = m_held;
    text.append(bytes);
    m_held.clear();
    for (const CSecret& s : m_secrets) {
        const std::string& v = s.Reveal();
        for (std::size_t p = 0; (p = text.find(v, p)) != std::string::npos;) {
            text.replace(p, v.size(), std::string(8, '*'));
            p += 8;
        }
    }
    // Hold back the longest tail that is the beginning of some secret.
    std::size_t hold = 0;
    for (const CSecret& s : m_secrets) {
        const std::string& v = s.Reveal();
        // Example: secret 'abcdef' and text ending 'abc': n starts at 5 and falls to 3, where the
        // tail matches, so 'abc' is held.
        for (std::size_t n = std::min(v.size() - 1, text.size()); n > hold; --n)
            if (text.compare(text.size() - n, n, v, 0, n) == 0) {
                hold = n;
                break;
            }
    }
    m_held = text.substr(text.size() - hold);
    text.resize(text.size() - hold);
    return text;
}

std::string CSecretScrubber::Flush()
{
    std::string out;
    out.swap(m_held);
    return out;
}
