#pragma once
// The shared time stamp: eight 16-bit fields. Stored in UTC, shown in local time
// (the process time zone). An all-zero value is the invalid stamp that marks "no time".
#include <QDateTime>
#include <QString>
#include <cstdint>

struct SYSTEMTIME {
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;
    std::uint16_t wDayOfWeek = 0; // 0 Sunday .. 6 Saturday
    std::uint16_t wDay = 0;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;
};

namespace systime {

// True when the fields form a real calendar time (day of week is not checked).
bool IsValid(const SYSTEMTIME& st);

// Field-wise conversions; an invalid stamp maps to an invalid QDateTime and back.
QDateTime ToDateTime(const SYSTEMTIME& st, Qt::TimeSpec spec = Qt::UTC);
SYSTEMTIME FromDateTime(const QDateTime& dt); // keeps dt's own time spec

SYSTEMTIME NowUtc();
SYSTEMTIME NowLocal();
SYSTEMTIME UtcToLocal(const SYSTEMTIME& utc);
SYSTEMTIME LocalToUtc(const SYSTEMTIME& local);

// Milliseconds since the epoch of a UTC stamp; 0 for an invalid one.
std::int64_t ToMsecsUtc(const SYSTEMTIME& utc);
SYSTEMTIME FromMsecsUtc(std::int64_t ms);

// Total order on the fields (year first), ignoring the day of week.
int Compare(const SYSTEMTIME& a, const SYSTEMTIME& b);

} // namespace systime

inline bool operator==(const SYSTEMTIME& a, const SYSTEMTIME& b) { return systime::Compare(a, b) == 0; }
inline bool operator!=(const SYSTEMTIME& a, const SYSTEMTIME& b) { return systime::Compare(a, b) != 0; }
inline bool operator<(const SYSTEMTIME& a, const SYSTEMTIME& b) { return systime::Compare(a, b) < 0; }
