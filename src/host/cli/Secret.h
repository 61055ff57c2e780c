#pragma once
// A password, enable secret or key passphrase held in memory only. The bytes are wiped when
// the object goes away or is cleared; it has no conversion to text that could end up in a
// log by accident.
#include <QString>
#include <string>

class CSecret {
public:
    CSecret() = default;
    explicit CSecret(std::string value) : m_value(std::move(value)) {}
    static CSecret FromQString(const QString& s) { return CSecret(s.toStdString()); }
    CSecret(const CSecret& o) : m_value(o.m_value) {}
    CSecret& operator=(const CSecret& o)
    {
        if (this != &o) {
            Clear();
            m_value = o.m_value;
        }
        return *this;
    }
    CSecret(CSecret&& o) noexcept : m_value(std::move(o.m_value)) { o.Clear(); }
    CSecret& operator=(CSecret&& o) noexcept
    {
        if (this != &o) {
            Clear();
            m_value = std::move(o.m_value);
            o.Clear();
        }
        return *this;
    }
    ~CSecret() { Clear(); }

    bool IsEmpty() const { return m_value.empty(); }
    const std::string& Reveal() const { return m_value; }
    void Clear()
    {
        volatile char* p = m_value.data();
        for (std::size_t i = 0; i < m_value.size(); ++i)
            p[i] = 0;
        m_value.clear();
    }

private:
    std::string m_value;
};
