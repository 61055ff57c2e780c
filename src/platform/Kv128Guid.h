#pragma once
// A random 128-bit identifier (version 4 layout) with a text form that is safe as a file name:
// 8-4-4-4-12 upper-case hex digits, e.g. "3F2504E0-4F89-41D3-9A0C-0305E82C3301".
#include <QString>
#include <array>
#include <cstdint>

class Kv128Guid {
public:
    Kv128Guid() = default; // the null id (all zero)

    // A new id from the system's random source.
    static Kv128Guid GenerateGuid();
    // Parses the text form, with or without braces, in any letter case. False (and `out`
    // untouched) for anything else.
    static bool FromString(const QString& text, Kv128Guid& out);

    QString ToString() const;
    bool IsNull() const;
    const std::array<std::uint8_t, 16>& Bytes() const { return m_bytes; }

    friend bool operator==(const Kv128Guid& a, const Kv128Guid& b) { return a.m_bytes == b.m_bytes; }
    friend bool operator!=(const Kv128Guid& a, const Kv128Guid& b) { return a.m_bytes != b.m_bytes; }
    friend bool operator<(const Kv128Guid& a, const Kv128Guid& b) { return a.m_bytes < b.m_bytes; }

private:
    std::array<std::uint8_t, 16> m_bytes{};
};
