/*
 * Converts between SYSTEMTIME and QDateTime, and to and from milliseconds since the epoch.
 * ToDateTime and FromDateTime are the only bridges; the other functions compose them with Qt's UTC
 * and local-time conversions. Invalid input never raises an error: it becomes an invalid
 * QDateTime, a default SYSTEMTIME, or 0.
 */
#include "SysTime.h"
#include <QTimeZone>
#include <tuple>

namespace systime {

bool IsValid(const SYSTEMTIME& st)
{
    // Years outside 1601 to 30827 are rejected. Month and day are checked by QDate::isValid, so
    // 1900-02-29 is invalid.
    if (st.wYear < 1601 || st.wYear > 30827)
        return false;
    if (st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 || st.wMilliseconds > 999)
        return false;
    return QDate::isValid(st.wYear, st.wMonth, st.wDay);
}

QDateTime ToDateTime(const SYSTEMTIME& st, Qt::TimeSpec spec)
{
    if (!IsValid(st))
        return {};
    return QDateTime(QDate(st.wYear, st.wMonth, st.wDay),
                     QTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds), spec);
}

SYSTEMTIME FromDateTime(const QDateTime& dt)
{
    // This default value is returned for invalid or out-of-range input.
    SYSTEMTIME st;
    if (!dt.isValid())
        return st;
    const QDate d = dt.date();
    const QTime t = dt.time();
    if (d.year() < 1601 || d.year() > 30827)
        return st;
    st.wYear = static_cast<std::uint16_t>(d.year());
    st.wMonth = static_cast<std::uint16_t>(d.month());
    st.wDay = static_cast<std::uint16_t>(d.day());
    // Qt numbers Monday 1 through Sunday 7; % 7 turns Sunday into 0 and leaves the other days
    // unchanged.
    st.wDayOfWeek = static_cast<std::uint16_t>(d.dayOfWeek() % 7);
    st.wHour = static_cast<std::uint16_t>(t.hour());
    st.wMinute = static_cast<std::uint16_t>(t.minute());
    st.wSecond = static_cast<std::uint16_t>(t.second());
    st.wMilliseconds = static_cast<std::uint16_t>(t.msec());
    return st;
}

SYSTEMTIME NowUtc() { return FromDateTime(QDateTime::currentDateTimeUtc()); }
SYSTEMTIME NowLocal() { return FromDateTime(QDateTime::currentDateTime()); }

SYSTEMTIME UtcToLocal(const SYSTEMTIME& utc)
{
    const QDateTime dt = ToDateTime(utc, Qt::UTC);
    // Goes through Qt's local time zone, so the result depends on the machine's zone and its
    // daylight-saving rules.
    return dt.isValid() ? FromDateTime(dt.toLocalTime()) : SYSTEMTIME{};
}

SYSTEMTIME LocalToUtc(const SYSTEMTIME& local)
{
    const QDateTime dt = ToDateTime(local, Qt::LocalTime);
    return dt.isValid() ? FromDateTime(dt.toUTC()) : SYSTEMTIME{};
}

std::int64_t ToMsecsUtc(const SYSTEMTIME& utc)
{
    const QDateTime dt = ToDateTime(utc, Qt::UTC);
    // An invalid time gives 0, the same value as the epoch instant itself.
    return dt.isValid() ? dt.toMSecsSinceEpoch() : 0;
}

SYSTEMTIME FromMsecsUtc(std::int64_t ms)
{
    return FromDateTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
}

// Compares the fields in order, year first, ignoring wDayOfWeek. Both values must use the same
// basis (UTC or local). The result is -1, 0 or 1.
int Compare(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    const auto ka = std::tie(a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond, a.wMilliseconds);
    const auto kb = std::tie(b.wYear, b.wMonth, b.wDay, b.wHour, b.wMinute, b.wSecond, b.wMilliseconds);
    if (ka < kb)
        return -1;
    return kb < ka ? 1 : 0;
}

} // namespace systime
