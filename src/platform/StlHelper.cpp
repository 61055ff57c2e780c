/*
 * Trimming helpers. The QString versions test characters with QChar::isSpace or membership in a
 * given set, walking indices inwards from the ends. The std::string versions use find_first_not_of
 * and find_last_not_of.
 */
#include "StlHelper.h"

QString StlHelper::trump(const QString& s) { return s.trimmed(); }

QString StlHelper::trump(const QString& s, const QString& chars)
{
    qsizetype b = 0, e = s.size();
    // Both loops are bounded by b < e, so a string made only of trimmed characters ends with b ==
    // e and gives an empty result.
    while (b < e && chars.contains(s[b]))
        ++b;
    while (e > b && chars.contains(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString StlHelper::trumpLeft(const QString& s)
{
    qsizetype b = 0;
    while (b < s.size() && s[b].isSpace())
        ++b;
    return s.mid(b);
}

QString StlHelper::trumpRight(const QString& s)
{
    qsizetype e = s.size();
    while (e > 0 && s[e - 1].isSpace())
        --e;
    return s.left(e);
}

std::string StlHelper::trump(const std::string& s) { return trump(s, " \t\r\n\v\f"); }

std::string StlHelper::trump(const std::string& s, const std::string& chars)
{
    const auto b = s.find_first_not_of(chars);
    // An empty string, or one made only of characters in the set, yields npos. Otherwise e >= b,
    // so the substring has at least one character.
    if (b == std::string::npos)
        return std::string();
    const auto e = s.find_last_not_of(chars);
    return s.substr(b, e - b + 1);
}
