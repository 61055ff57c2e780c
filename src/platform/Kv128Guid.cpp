/*
 * Builds ids from four random 32-bit words, formats them as hex with dashes before bytes 4, 6, 8
 * and 10, and parses that form back. FromString fills a local and copies it into out only after
 * every character checks out.
 */
#include "Kv128Guid.h"
#include <QRandomGenerator>

Kv128Guid Kv128Guid::GenerateGuid()
{
    Kv128Guid g;
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    for (size_t i = 0; i < 16; ++i)
        g.m_bytes[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
    // The high four bits of byte 6 become 4 and the top two of byte 8 become binary 10, so the
    // third group always starts with 4 and the fourth with 8, 9, A or B.
    g.m_bytes[6] = static_cast<std::uint8_t>((g.m_bytes[6] & 0x0F) | 0x40); // version 4
    g.m_bytes[8] = static_cast<std::uint8_t>((g.m_bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return g;
}

QString Kv128Guid::ToString() const
{
    static const char* digits = "0123456789ABCDEF";
    QString s;
    s.reserve(36);
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            s.append(QLatin1Char('-'));
        s.append(QLatin1Char(digits[m_bytes[i] >> 4]));
        s.append(QLatin1Char(digits[m_bytes[i] & 0x0F]));
    }
    return s;
}

namespace {
int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}
} // namespace

bool Kv128Guid::FromString(const QString& text, Kv128Guid& out)
{
    QString t = text.trimmed();
    // A brace at only one end is rejected; with both, they are cut off before the length check.
    if (t.startsWith(QLatin1Char('{')) != t.endsWith(QLatin1Char('}')))
        return false;
    if (t.startsWith(QLatin1Char('{')))
        t = t.mid(1, t.size() - 2);
    if (t.size() != 36)
        return false;
    Kv128Guid g;
    size_t byte = 0;
    for (qsizetype i = 0; i < t.size();) {
        // Indices 8, 13, 18 and 23 are the dashes of the 36-character form; each other position
        // starts a two-digit byte, and the 32 digits fill exactly 16 bytes.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (t[i] != QLatin1Char('-'))
                return false;
            ++i;
            continue;
        }
        const int hi = HexValue(t[i]);
        const int lo = HexValue(t[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        g.m_bytes[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    out = g;
    return true;
}

bool Kv128Guid::IsNull() const
{
    for (auto b : m_bytes) {
        if (b)
            return false;
    }
    return true;
}
