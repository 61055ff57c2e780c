/*
 * Test helpers that build UTC SYSTEMTIME stamps, make timeline event elements through the element
 * factory, and record what the timeline body or control sends. Record copies both SYSTEMTIME
 * payloads of WM_TM_EXECUTE_SELECTED during the send.
 */
#include "TimelineTestUtil.h"
#include "TimelineIds.h"

namespace tltest {

SYSTEMTIME Utc(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return systime::FromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC));
}

CPictureElement* NewEvent(int type, const SYSTEMTIME& time, CZChange* change)
{
    CPictureElement* e = GetPicElementFactory()->CreateElement(type, nullptr, change);
    // The factory may return null, and the caller then gets null back.
    if (e)
        e->SetTime(time);
    return e;
}

namespace {
SentMessage Record(UINT msg, WPARAM wParam, LPARAM lParam)
{
    SentMessage m{msg, wParam, lParam, SYSTEMTIME{}, SYSTEMTIME{}};
    // Only this message carries SYSTEMTIME pointers; a null pointer leaves its time zeroed.
    if (msg == WM_TM_EXECUTE_SELECTED) {
        if (wParam)
            m.first = *reinterpret_cast<const SYSTEMTIME*>(wParam);
        if (lParam)
            m.second = *reinterpret_cast<const SYSTEMTIME*>(lParam);
    }
    return m;
}
} // namespace

LRESULT RecordingHost::SendToParent(UINT msg, WPARAM wParam, LPARAM lParam)
{
    sent.push_back(Record(msg, wParam, lParam));
    // Every message is acknowledged with 0.
    return 0;
}

RecordingParent::RecordingParent() { resize(800, 200); }

RecordingParent::~RecordingParent() { CloseMessages(); }

LRESULT RecordingParent::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    messages.push_back(Record(msg, wParam, lParam));
    return 0;
}

void RecordingParent::OnCommand(UINT id) { commands.push_back(id); }

} // namespace tltest
