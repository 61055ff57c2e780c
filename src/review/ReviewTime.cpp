#include "ReviewTime.h"

#include "CMCommonUtil.h"

#include <QDateTime>
#include <QTimeZone>

namespace review {

namespace {

QDateTime ToDateTime(const SYSTEMTIME& t)
{
    return QDateTime(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds),
                     QTimeZone::utc());
}

SYSTEMTIME FromDateTime(const QDateTime& d)
{
    SYSTEMTIME t{};
    const QDate date = d.date();
    const QTime time = d.time();
    t.wYear = static_cast<std::uint16_t>(date.year());
    t.wMonth = static_cast<std::uint16_t>(date.month());
    t.wDayOfWeek = static_cast<std::uint16_t>(date.dayOfWeek() % 7);
    t.wDay = static_cast<std::uint16_t>(date.day());
    t.wHour = static_cast<std::uint16_t>(time.hour());
    t.wMinute = static_cast<std::uint16_t>(time.minute());
    t.wSecond = static_cast<std::uint16_t>(time.second());
    t.wMilliseconds = static_cast<std::uint16_t>(time.msec());
    return t;
}

} // namespace

SYSTEMTIME NewReviewTime()
{
    static QDateTime last; // UI thread only
    QDateTime now = ToDateTime(CCMCommonUtil::GetCurrentUTCTime());
    if (last.isValid() && now <= last)
        now = last.addMSecs(1);
    last = now;
    return FromDateTime(now);
}

} // namespace review
