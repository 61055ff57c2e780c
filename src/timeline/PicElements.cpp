/*
 * Implements the timeline's element kinds on top of CPictureElement. Load and Save read and write
 * each kind's fields after the base fields, under the same tag names in the same order, stopping
 * at the first step that fails. The three structural kinds (elapsed time, end date, link line)
 * draw text or a line and refuse selection; the four event kinds (create, benchmark, execute,
 * review) draw an icon and build a tooltip from their fields. Selecting an execute element marks
 * the benchmark elements of the same strip that it is compared against, and tells the strip's
 * parent.
 */
#include "PicElements.h"
#include "CMCommonUtil.h"
#include "TimelineBody.h"
#include "TimelinePictures.h"
#include "TimelineXml.h"
#include "ZChange.h"
#include <QPainter>
#include <cstdint>

namespace {

// QString::asprintf reads %s arguments as UTF-8, so each QString passed to it goes through this
// first.
QByteArray Utf8(const QString& s) { return s.toUtf8(); }

// Word-wrapped text, vertically centred in the area (how the date and elapsed labels draw).
void DrawCentredLabel(QPainter& dc, const CRect& area, const QString& text)
{
    dc.drawText(area.ToQRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
}

} // namespace

// ---- CElapsedTimeElement --------------------------------------------------------------------

CElapsedTimeElement::CElapsedTimeElement(CTimelineBody* owner) : CPictureElement(TM_TYPE_ELAPSED, owner) {}

// The argument is ignored: elapsed-time labels can never be selected.
void CElapsedTimeElement::SetSelected(bool) { m_selected = false; }

void CElapsedTimeElement::ClearHover() { m_hovered = false; }

QString CElapsedTimeElement::GetText() const
{
    // Example: 2 days and 5 hours give "Elapsed time: 2 days 5 hours".
    return QString::asprintf("Elapsed time: %d days %d hours", m_elapsedDays, m_elapsedHours);
}

bool CElapsedTimeElement::Load(CMarkup& xml)
{
    // The && chain stops at the first read that fails and returns false; fields after it are not
    // read.
    return LoadBase(xml) && tmxml::ReadInt(xml, "elapsedday", m_elapsedDays) &&
           tmxml::ReadInt(xml, "elapsedhour", m_elapsedHours);
}

bool CElapsedTimeElement::Save(CMarkup& xml)
{
    return SaveBase(xml) && tmxml::WriteInt(xml, "elapsedday", m_elapsedDays) &&
           tmxml::WriteInt(xml, "elapsedhour", m_elapsedHours);
}

void CElapsedTimeElement::Draw(QPainter& dc)
{
    if (m_selected)
        DrawHandles(dc);
    DrawCentredLabel(dc, m_area, GetText());
}

// ---- CEndTimeElement ------------------------------------------------------------------------

CEndTimeElement::CEndTimeElement(CTimelineBody* owner) : CPictureElement(TM_TYPE_ENDTIME, owner) {}

void CEndTimeElement::SetSelected(bool) { m_selected = false; }

void CEndTimeElement::ClearHover() { m_hovered = false; }

QString CEndTimeElement::GetText() const
{
    // Only the date part of the converted time is shown; %.2d pads month 3 to "03".
    const SYSTEMTIME local = CCMCommonUtil::UTCToSystemTime(m_time);
    return QString::asprintf("%.4d/%.2d/%.2d", local.wYear, local.wMonth, local.wDay);
}

bool CEndTimeElement::Load(CMarkup& xml) { return LoadBase(xml) && tmxml::ReadTime(xml, "endtime", m_time); }

bool CEndTimeElement::Save(CMarkup& xml) { return SaveBase(xml) && tmxml::WriteTime(xml, "endtime", m_time); }

void CEndTimeElement::Draw(QPainter& dc)
{
    if (m_selected)
        DrawHandles(dc);
    DrawCentredLabel(dc, m_area, GetText());
}

// ---- CLinkLnPicElement ----------------------------------------------------------------------

CLinkLnPicElement::CLinkLnPicElement(CTimelineBody* owner) : CPictureElement(TM_TYPE_LINK, owner) {}

void CLinkLnPicElement::SetSelected(bool) { m_selected = false; }

void CLinkLnPicElement::ClearHover() { m_hovered = false; }

QString CLinkLnPicElement::GetLabel() const
{
    std::int64_t diff = 0;
    // A time difference that cannot be computed leaves the label empty, and Draw then draws only
    // the line.
    if (!CCMCommonUtil::CalcTimeDiff(m_beginTime, m_endTime, diff))
        return QString();
    // diff is in seconds. Example: 93600 s gives 1 day and 1 hour, "1 d 1 h"; 3000 s gives 0 and
    // 0, "< 1 h".
    const std::int64_t days = diff / 86400;
    const std::int64_t hours = (diff % 86400) / 3600;
    if (days == 0 && hours == 0)
        return QStringLiteral("< 1 h");
    return QStringLiteral("%1 d %2 h").arg(days).arg(hours);
}

bool CLinkLnPicElement::Load(CMarkup& xml)
{
    return LoadBase(xml) && tmxml::ReadTime(xml, "begintime", m_beginTime) &&
           tmxml::ReadTime(xml, "endtime", m_endTime);
}

bool CLinkLnPicElement::Save(CMarkup& xml)
{
    return SaveBase(xml) && tmxml::WriteTime(xml, "begintime", m_beginTime) &&
           tmxml::WriteTime(xml, "endtime", m_endTime);
}

void CLinkLnPicElement::Draw(QPainter& dc)
{
    if (m_selected)
        DrawHandles(dc);
    const int middle = (m_area.top + m_area.bottom) / 2;
    const QString label = GetLabel();
    if (!label.isEmpty()) {
        // The label box runs from 8 px above the area to 2 px above the line: for top 20 and
        // bottom 40, middle is 30 and the box spans 12 to 28.
        const CRect box(m_area.left, m_area.top - 8, m_area.right, middle - 2);
        dc.drawText(box.ToQRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, label);
    }
    dc.drawLine(m_area.left, middle, m_area.right, middle);
}

// ---- CCreatePicElement ----------------------------------------------------------------------

CCreatePicElement::CCreatePicElement(CTimelineBody* owner, CZChange* change)
    : CPictureElement(TM_TYPE_CREATE, owner), m_change(change)
{
}

bool CCreatePicElement::Load(CMarkup& xml)
{
    return LoadBase(xml) && tmxml::ReadText(xml, "creator", m_creator) && tmxml::ReadTime(xml, "createtime", m_time);
}

bool CCreatePicElement::Save(CMarkup& xml)
{
    return SaveBase(xml) && tmxml::WriteText(xml, "creator", m_creator) && tmxml::WriteTime(xml, "createtime", m_time);
}

void CCreatePicElement::Draw(QPainter& dc)
{
    if (m_selected)
        DrawHandles(dc);
    // The icon's top-left corner is the area's top-left corner; the picture is not scaled to the
    // area.
    timeline::DrawPicture(dc, IDB_TM_CREATE, m_area.left, m_area.top);
}

void CCreatePicElement::BuildTipText()
{
    const SYSTEMTIME t = CCMCommonUtil::UTCToSystemTime(m_time);
    m_tipText = QString::asprintf("Created by %s at %.4d/%.2d/%.2d %.2d:%.2d:%.2d", Utf8(m_creator).constData(),
                                  t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

void CCreatePicElement::LoadIcon()
{
    if (m_icon.isNull())
        m_icon = timeline::PictureImage(IDB_TM_CREATE);
}

// ---- CBenchmarkPicElement -------------------------------------------------------------------

CBenchmarkPicElement::CBenchmarkPicElement(CTimelineBody* owner, CZChange* change)
    : CPictureElement(TM_TYPE_BENCHMARK, owner), m_change(change)
{
}

bool CBenchmarkPicElement::Load(CMarkup& xml)
{
    return LoadBase(xml) && tmxml::ReadText(xml, "executor", m_executor) &&
           tmxml::ReadInt(xml, "benchmarktype", m_benchmarkType) && tmxml::ReadTime(xml, "benchmarktime", m_time) &&
           tmxml::ReadText(xml, "benchmarknote", m_benchmarkNote);
}

bool CBenchmarkPicElement::Save(CMarkup& xml)
{
    return SaveBase(xml) && tmxml::WriteText(xml, "executor", m_executor) &&
           tmxml::WriteInt(xml, "benchmarktype", m_benchmarkType) && tmxml::WriteTime(xml, "benchmarktime", m_time) &&
           tmxml::WriteText(xml, "benchmarknote", m_benchmarkNote);
}

void CBenchmarkPicElement::Draw(QPainter& dc)
{
    if (m_selected)
        DrawHandles(dc);
    timeline::DrawPicture(dc, IDB_TM_BENCHMARK, m_area.left, m_area.top);
    // The badge sits above the right half of the icon.
    const int x = m_area.left + m_area.Width() / 2;
    const int y = m_area.top - m_area.Height() / 2;
    if (m_dataFolderMark == 1)
        timeline::DrawPicture(dc, IDB_TM_FIRST_DATAFOLDER, x, y);
    else if (m_dataFolderMark == 2)
        timeline::DrawPicture(dc, IDB_TM_SECOND_DATAFOLDER, x, y);
}

void CBenchmarkPicElement::BuildTipText()
{
    const SYSTEMTIME t = CCMCommonUtil::UTCToSystemTime(m_time);
    // The note goes on its own line after the \r\n; an empty note leaves that line empty.
    m_tipText = QString::asprintf("Execute Benchmark by %s at %.4d/%.2d/%.2d %.2d:%.2d:%.2d\r\n%s",
                                  Utf8(m_executor).constData(), t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                                  t.wSecond, Utf8(m_benchmarkNote).constData());
}

void CBenchmarkPicElement::LoadIcon()
{
    if (m_icon.isNull())
        m_icon = timeline::PictureImage(IDB_TM_BENCHMARK);
}

void CBenchmarkPicElement::SetDataFolderMark(int mark)
{
    // Gives the mark to this element by taking it from the first other benchmark element in the
    // same strip that holds it. Without an owner only this element changes.
    if (m_owner) {
        for (CPictureElement* e : m_owner->GetElements()) {
            if (e == this || e->GetType() != TM_TYPE_BENCHMARK)
                continue;
            auto* other = static_cast<CBenchmarkPicElement*>(e);
            if (other->m_dataFolderMark == mark) {
                other->m_dataFolderMark = 0;
                break;
            }
        }
    }
    // Set after the loop, so the loop never finds this element's old mark.
    m_dataFolderMark = mark;
}

// ---- CExecutePicElement ---------------------------------------------------------------------

CExecutePicElement::CExecutePicElement(CTimelineBody* owner, CZChange* change)
    : CPictureElement(TM_TYPE_EXECUTE, owner), m_change(change)
{
}

bool CExecutePicElement::Load(CMarkup& xml)
{
    return LoadBase(xml) && tmxml::ReadText(xml, "executor", m_executor) &&
           tmxml::ReadInt(xml, "executetype", m_executeType) && tmxml::ReadTime(xml, "executetime", m_time) &&
           tmxml::ReadText(xml, "executenote", m_executeNote) && tmxml::ReadText(xml, "changeid", m_changeId);
}

bool CExecutePicElement::Save(CMarkup& xml)
{
    return SaveBase(xml) && tmxml::WriteText(xml, "executor", m_executor) &&
           tmxml::WriteInt(xml, "executetype", m_executeType) && tmxml::WriteTime(xml, "executetime", m_time) &&
           tmxml::WriteText(xml, "executenote", m_executeNote) && tmxml::WriteText(xml, "changeid", m_changeId);
}

void CExecutePicElement::Draw(QPainter& dc)
{
    if (m_selected)
        DrawHandles(dc);
    timeline::DrawPicture(dc, IDB_TM_EXECUTE, m_area.left, m_area.top);
}

void CExecutePicElement::BuildTipText()
{
    // The alias is looked up again on every call and is empty when the element has no change.
    m_changeAlias = m_change ? m_change->GetChangeAlias(m_changeId) : QString();
    const SYSTEMTIME t = CCMCommonUtil::UTCToSystemTime(m_time);
    m_tipText = QString::asprintf("Execute %s(%s) by %s at %.4d/%.2d/%.2d %.2d:%.2d:%.2d  \r\n%s",
                                  Utf8(m_changeId).constData(), Utf8(m_changeAlias).constData(),
                                  Utf8(m_executor).constData(), t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                                  t.wSecond, Utf8(m_executeNote).constData());
}

void CExecutePicElement::LoadIcon()
{
    if (m_icon.isNull())
        m_icon = timeline::PictureImage(IDB_TM_EXECUTE);
}

void CExecutePicElement::OnSelected()
{
    // An element without an owner neither marks benchmarks nor notifies anyone.
    if (!m_owner)
        return;
    // Both times start invalid and stay so when there is no change to ask.
    SYSTEMTIME before = CCMCommonUtil::GetInvalidSysTime();
    SYSTEMTIME after = CCMCommonUtil::GetInvalidSysTime();
    if (m_change)
        m_change->GetCmpBnchmrkByExecTm(m_time, before, after);
    // Each benchmark in the strip ends up with mark 1 if its time equals the earlier compared
    // benchmark, 2 if it equals the later one, and no mark otherwise.
    for (CPictureElement* e : m_owner->GetElements()) {
        if (e->GetType() != TM_TYPE_BENCHMARK)
            continue;
        auto* bench = static_cast<CBenchmarkPicElement*>(e);
        if (CCMCommonUtil::IsTimeEqual(bench->GetTime(), before))
            bench->SetDataFolderMark(1);
        else if (CCMCommonUtil::IsTimeEqual(bench->GetTime(), after))
            bench->SetDataFolderMark(2);
        else
            bench->ResetDataFolderMark();
    }
    // The two pointers refer to locals of this call and are valid only until it returns.
    m_owner->SendToParent(WM_TM_EXECUTE_SELECTED, reinterpret_cast<WPARAM>(&before),
                          reinterpret_cast<LPARAM>(&after));
}

// ---- CReviewPicElement ----------------------------------------------------------------------

CReviewPicElement::CReviewPicElement(CTimelineBody* owner, CZChange* change)
    : CPictureElement(TM_TYPE_REVIEW, owner), m_change(change)
{
}

bool CReviewPicElement::Load(CMarkup& xml)
{
    return LoadBase(xml) && tmxml::ReadText(xml, "creator", m_creator) &&
           tmxml::ReadBool(xml, "isnewcreate", m_isNewCreate) && tmxml::ReadTime(xml, "time", m_time) &&
           tmxml::ReadText(xml, "taskname", m_taskName) && tmxml::ReadText(xml, "statusname", m_statusName) &&
           tmxml::ReadText(xml, "note", m_note);
}

bool CReviewPicElement::Save(CMarkup& xml)
{
    return SaveBase(xml) && tmxml::WriteText(xml, "creator", m_creator) &&
           tmxml::WriteBool(xml, "isnewcreate", m_isNewCreate) && tmxml::WriteTime(xml, "time", m_time) &&
           tmxml::WriteText(xml, "taskname", m_taskName) && tmxml::WriteText(xml, "statusname", m_statusName) &&
           tmxml::WriteText(xml, "note", m_note);
}

QString CReviewPicElement::GetIconPath() const
{
    if (!m_change)
        return QString();
    // A newly created review shows its task's icon; any other review shows the icon of its task
    // and status.
    return m_isNewCreate ? m_change->GetReviewTaskIconPath(m_taskName)
                         : m_change->GetReviewStatusIcon(m_taskName, m_statusName);
}

void CReviewPicElement::Draw(QPainter& dc)
{
    if (m_selected)
        DrawHandles(dc);
    // LoadIcon reads the icon file only while m_icon is null, so a loaded icon is reused on later
    // paints.
    LoadIcon();
    // The icon was read from the task's icon file by LoadIcon; reading the file again on every
    // paint of the animation would only cost time.
    if (!m_icon.isNull())
        dc.drawImage(m_area.left, m_area.top, m_icon);
}

void CReviewPicElement::BuildTipText()
{
    const SYSTEMTIME t = CCMCommonUtil::UTCToSystemTime(m_time);
    // A newly created review reads "Do <task>"; otherwise the status name stands in its place.
    if (m_isNewCreate) {
        m_tipText = QString::asprintf("[%s] Do %s by %s at %.4d/%.2d/%.2d %.2d:%.2d:%.2d\r\n%s",
                                      Utf8(m_taskName).constData(), Utf8(m_taskName).constData(),
                                      Utf8(m_creator).constData(), t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                                      t.wSecond, Utf8(m_note).constData());
    } else {
        m_tipText = QString::asprintf("[%s] %s by %s at %.4d/%.2d/%.2d %.2d:%.2d:%.2d\r\n%s",
                                      Utf8(m_taskName).constData(), Utf8(m_statusName).constData(),
                                      Utf8(m_creator).constData(), t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                                      t.wSecond, Utf8(m_note).constData());
    }
}

void CReviewPicElement::LoadIcon()
{
    // An empty icon path or an unreadable file leaves m_icon null, and Draw then draws nothing but
    // the selection handles.
    if (m_icon.isNull())
        m_icon = timeline::LoadTransparentIcon(GetIconPath());
}
