/*
 * Keeps the ordered element list of one timeline strip and its three structural elements (start
 * date, end date, elapsed time). It lays events out left to right with a link line between
 * neighbours, and reads and writes the whole strip as XML. AddElement and DeleteElementByTime
 * change the list and then call Recalculate, which places the end label and elapsed text and sets
 * the virtual width. A running maximum of element rights is rebuilt lazily whenever m_indexDirty
 * is set. It lets ForEachElementIn and HitTest skip elements left of the range asked for. The
 * structural elements are owned here but kept outside m_elements.
 */
#include "TimelineBody.h"
#include "CMCommonUtil.h"
#include "Markup.h"
#include "PicElementFactory.h"
#include <algorithm>
#include <cstdint>

namespace {

// Products with the virtual height are taken in double precision and truncated toward zero.
int Frac(double f, int h) { return static_cast<int>(f * static_cast<double>(h)); }

} // namespace

CTimelineBody::CTimelineBody(IPicElementFactory* factory, ITimelineBodyHost* control)
    : m_factory(factory), m_control(control)
{
    // Without a factory none of the three structural elements is created, and later code checks
    // each pointer before use.
    if (m_factory) {
        // The two ends are separate instances of the same class.
        m_startTime = m_factory->CreateEndTimeElement(this);
        m_endTime = m_factory->CreateEndTimeElement(this);
        m_elapsedTime = m_factory->CreateElapsedTimeElement(this);
    }
}

CTimelineBody::~CTimelineBody()
{
    // The body owns every listed element and the three structural ones.
    for (CPictureElement* e : m_elements)
        delete e;
    m_elements.clear();
    delete m_startTime;
    delete m_endTime;
    delete m_elapsedTime;
}

// Null when the factory produced some other class for that slot.
CEndTimeElement* CTimelineBody::GetStartTimeElement() const { return dynamic_cast<CEndTimeElement*>(m_startTime); }
CEndTimeElement* CTimelineBody::GetEndTimeElement() const { return dynamic_cast<CEndTimeElement*>(m_endTime); }
CElapsedTimeElement* CTimelineBody::GetElapsedTimeElement() const
{
    return dynamic_cast<CElapsedTimeElement*>(m_elapsedTime);
}

void CTimelineBody::SetVirtualSize(int width, int height)
{
    m_virtualWidth = width;
    m_virtualHeight = height;
}

LRESULT CTimelineBody::SendToParent(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return m_control ? m_control->SendToParent(msg, wParam, lParam) : 0;
}

bool CTimelineBody::IsStructuralType(int type) const
{
    // A concrete factory has its own list of structural types. Otherwise the three types listed
    // below apply.
    if (auto* f = dynamic_cast<CCMPicElementFactoryImpl*>(m_factory))
        return f->IsStructuralType(type);
    return type == TM_TYPE_ENDTIME || type == TM_TYPE_ELAPSED || type == TM_TYPE_LINK;
}

// ---- list -----------------------------------------------------------------------------------

void CTimelineBody::Append(CPictureElement* e)
{
    m_elements.push_back(e);
    // A dirty index is rebuilt in full on the next paint, so only the list needs to grow.
    if (m_indexDirty)
        return;
    const CRect a = e->GetArea();
    if (m_maxRight.empty()) {
        m_maxRight.push_back(a.right);
        return;
    }
    // The new element is already pushed, so size()-2 is its predecessor. One step to the left is
    // enough to switch painting to a full scan.
    if (a.left < m_elements[m_elements.size() - 2]->GetArea().left)
        m_leftsAscending = false;
    // Example: running maxima {90,150} plus an element with right 240 gives {90,150,240}.
    m_maxRight.push_back(std::max(m_maxRight.back(), a.right));
}

void CTimelineBody::RemoveAt(int index)
{
    // Every later index shifts, so the running maxima are recomputed on next use.
    delete m_elements[static_cast<size_t>(index)];
    m_elements.erase(m_elements.begin() + index);
    m_indexDirty = true;
}

void CTimelineBody::OnElementMoved(const CPictureElement* e)
{
    // During AddElement, Append keeps the index current itself. The three structural elements are
    // not in m_elements, so their moves do not affect the index.
    if (m_laying || e == m_startTime || e == m_endTime || e == m_elapsedTime)
        return;
    m_indexDirty = true;
}

void CTimelineBody::AddElement(CPictureElement* e)
{
    if (!e)
        return;
    // Suppresses the dirty flag for the SetArea calls on the new event and its link.
    m_laying = true;
    e->SetOwner(this);
    const int h = m_virtualHeight;
    if (m_elements.empty()) {
        // Example: height 200 gives top 6+60 = 66 and bottom 156. The start label spans x 2..72
        // and the first event x 72..90.
        const int top = 6 + Frac(0.3, h);
        const int bottom = Frac(0.78, h);
        if (m_startTime) {
            m_startTime->SetTime(e->GetTime());
            m_startTime->SetArea(CRect(2, top, 72, bottom));
            m_startTime->SetShown(true);
        }
        e->SetArea(CRect(72, top, 90, bottom));
        Append(e);
    } else {
        const CPictureElement* last = m_elements.back();
        const CRect r = last->GetArea();
        CPictureElement* link = m_factory ? m_factory->CreateLinkLineElement(this) : nullptr;
        if (link) {
            link->SetArea(CRect(r.right, r.top, r.right + 60, r.bottom));
            if (auto* ln = dynamic_cast<CLinkLnPicElement*>(link)) {
                ln->SetBeginTime(last->GetTime());
                ln->SetEndTime(e->GetTime());
            }
        }
        // Each later event is as wide as the previous one is high. Example: after (72,66,90,156),
        // the link spans 90..150 and the event 150..240.
        e->SetArea(CRect(r.right + 60, r.top, r.right + 60 + r.Height(), r.bottom));
        // The link goes in before the event, so the list alternates event, link, event.
        // DeleteElementByTime relies on this pattern.
        if (link)
            Append(link);
        Append(e);
    }
    // Cleared before Recalculate, whose SetArea calls reach only the structural elements.
    m_laying = false;
    Recalculate();
}

void CTimelineBody::Recalculate()
{
    if (m_elements.empty() || !m_elements.back()) {
        // With no events, the width follows the right edge of the elapsed-time text.
        m_virtualWidth = m_elapsedTime ? m_elapsedTime->GetArea().right : m_virtualWidth;
        return;
    }
    const CPictureElement* last = m_elements.back();
    const CRect r = last->GetArea();
    if (m_endTime) {
        m_endTime->SetTime(last->GetTime());
        // Example: a last event ending at 240 puts the end label at 244..314 and the virtual width
        // at 314. The width never drops below 202, the elapsed text's right edge.
        m_endTime->SetArea(CRect(r.right + 4, r.top, r.right + 74, r.bottom));
        m_endTime->SetShown(true);
    }
    if (auto* elapsed = GetElapsedTimeElement()) {
        std::int64_t diff = 0;
        int days = 0;
        int hours = 0;
        if (m_startTime && m_endTime &&
            CCMCommonUtil::CalcTimeDiff(m_startTime->GetTime(), m_endTime->GetTime(), diff)) {
            // The difference is treated as seconds. Example: 93600 gives 1 day 2 hours. When
            // CalcTimeDiff fails, both stay 0.
            days = static_cast<int>(diff / 86400);
            hours = static_cast<int>((diff % 86400) / 3600);
        }
        elapsed->SetElapsed(days, hours);
        elapsed->SetArea(CRect(2, 0, 202, Frac(0.3, m_virtualHeight)));
        elapsed->SetShown(true);
    }
    m_virtualWidth = std::max(r.right + 74, 202);
}

bool CTimelineBody::DeleteElementByTime(const SYSTEMTIME& time)
{
    // Removes the first non-structural element whose time matches exactly, together with one
    // neighbouring link.
    bool removed = false;
    const int n = GetElementCount();
    for (int i = 0; i < n; ++i) {
        CPictureElement* e = m_elements[static_cast<size_t>(i)];
        if (IsStructuralType(e->GetType()) || !CCMCommonUtil::IsTimeEqual(e->GetTime(), time))
            continue;
        // Example: for E0 L0 E1 L1 E2, deleting E1 (i=2) shifts E2 left by E1's width plus L1's
        // (90+60=150). It then removes L1 and E1, leaving E0 L0 E2.
        if (i + 1 < n) {
            // Close the gap: everything after the link on its right moves left.
            const CPictureElement* rightLink = m_elements[static_cast<size_t>(i + 1)];
            const int shift = e->GetArea().Width() + rightLink->GetArea().Width();
            for (int j = i + 2; j < n; ++j) {
                CPictureElement* m = m_elements[static_cast<size_t>(j)];
                CRect a = m->GetArea();
                a.left -= shift;
                a.right -= shift;
                m->SetArea(a);
            }
            RemoveAt(i + 1);
            RemoveAt(i);
            // The link on the left now joins the two former neighbours: let it show their gap.
            if (i >= 1 && i < GetElementCount()) {
                if (auto* link = dynamic_cast<CLinkLnPicElement*>(m_elements[static_cast<size_t>(i - 1)]))
                    link->SetEndTime(m_elements[static_cast<size_t>(i)]->GetTime());
            }
        } else if (i > 0) {
            RemoveAt(i);
            RemoveAt(i - 1);
        } else {
            RemoveAt(i);
        }
        removed = true;
        break;
    }
    // Runs even when nothing matched.
    Recalculate();
    return removed;
}

CPictureElement* CTimelineBody::FindElementByTime(const SYSTEMTIME& time) const
{
    // Returns the first match in list order; links are searched too, the three structural elements
    // are not.
    for (CPictureElement* e : m_elements) {
        if (CCMCommonUtil::IsTimeEqual(e->GetTime(), time))
            return e;
    }
    return nullptr;
}

CPictureElement* CTimelineBody::GetSelectedElement() const
{
    for (CPictureElement* e : m_elements) {
        if (e->IsSelected())
            return e;
    }
    return nullptr;
}

CPictureElement* CTimelineBody::HitTest(const CPoint& v) const
{
    CPictureElement* hit = nullptr;
    // Only elements that reach column v.x are tried, and the first one in list order whose area
    // holds the point wins.
    ForEachElementIn(v.x, v.x + 1, [&](CPictureElement* e) {
        if (!hit && e->GetArea().PtInRect(v))
            hit = e;
    });
    return hit;
}

void CTimelineBody::DeselectAll()
{
    for (CPictureElement* e : m_elements) {
        if (e->IsSelected())
            e->SetSelected(false);
    }
}

bool CTimelineBody::SelectElementByTime(const SYSTEMTIME& time)
{
    CPictureElement* e = FindElementByTime(time);
    if (!e)
        return false;
    // An element that is already selected is left alone, so its OnSelected does not run a second
    // time.
    if (!e->IsSelected()) {
        DeselectAll();
        e->SetSelected(true);
    }
    return true;
}

CPictureElement* CTimelineBody::GetHoveredElement() const
{
    for (CPictureElement* e : m_elements) {
        if (e->IsHovered())
            return e;
    }
    return nullptr;
}

void CTimelineBody::ClearHover()
{
    for (CPictureElement* e : m_elements)
        e->SetHovered(false);
}

SYSTEMTIME CTimelineBody::GetDataFolderTime(int which) const
{
    // Returns the invalid time when which is neither 1 nor 2, or when no benchmark carries the
    // mark. The static_cast relies on TM_TYPE_BENCHMARK being created only as
    // CBenchmarkPicElement.
    if (which == 1 || which == 2) {
        for (CPictureElement* e : m_elements) {
            if (e->GetType() != TM_TYPE_BENCHMARK)
                continue;
            if (static_cast<CBenchmarkPicElement*>(e)->GetDataFolderMark() == which)
                return e->GetTime();
        }
    }
    return CCMCommonUtil::GetInvalidSysTime();
}

void CTimelineBody::ClearDataFolderMark(bool first)
{
    const int mark = first ? 1 : 2;
    for (CPictureElement* e : m_elements) {
        if (e->GetType() != TM_TYPE_BENCHMARK)
            continue;
        auto* b = static_cast<CBenchmarkPicElement*>(e);
        if (b->GetDataFolderMark() == mark)
            b->ResetDataFolderMark();
    }
}

// ---- painting index -------------------------------------------------------------------------

void CTimelineBody::RebuildIndex() const
{
    // Const so painting can call it; the members it rebuilds serve only as a cache for painting.
    m_maxRight.clear();
    m_maxRight.reserve(m_elements.size());
    m_leftsAscending = true;
    int prevLeft = 0;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        const CRect a = m_elements[i]->GetArea();
        // Any element that starts left of its predecessor switches ForEachElementIn to a full
        // scan.
        if (i > 0 && a.left < prevLeft)
            m_leftsAscending = false;
        prevLeft = a.left;
        m_maxRight.push_back(i == 0 ? a.right : std::max(m_maxRight.back(), a.right));
    }
    m_indexDirty = false;
}

void CTimelineBody::ForEachElementIn(int x0, int x1, const std::function<void(CPictureElement*)>& draw) const
{
    if (m_indexDirty)
        RebuildIndex();
    const auto reaches = [&](const CPictureElement* e) {
        const CRect a = e->GetArea();
        // kPaintMargin widens both ends, so elements just outside the range are still handed to
        // draw.
        return a.right + kPaintMargin > x0 && a.left - kPaintMargin < x1;
    };
    if (!m_leftsAscending) {
        // Hand-edited files may place elements anywhere: look at all of them.
        for (CPictureElement* e : m_elements) {
            if (reaches(e))
                draw(e);
        }
        return;
    }
    // First element whose running maximum of rights can reach x0; from there on, stop at the
    // first element that starts beyond x1.
    const auto it = std::upper_bound(m_maxRight.begin(), m_maxRight.end(), x0 - kPaintMargin);
    for (size_t i = static_cast<size_t>(it - m_maxRight.begin()); i < m_elements.size(); ++i) {
        CPictureElement* e = m_elements[i];
        // Lefts ascend, so every later element also starts beyond x1.
        if (e->GetArea().left - kPaintMargin >= x1)
            break;
        if (reaches(e))
            draw(e);
    }
}

// ---- file -----------------------------------------------------------------------------------

bool CTimelineBody::LoadTimeline(const QString& path)
{
    if (!m_factory)
        return false;
    CMarkup xml;
    if (!xml.Load(path))
        return false;
    if (!xml.FindElem(QStringLiteral("calyxora")))
        return false;
    int version = 0;
    // A file without a version keeps ours: it is written back as it came.
    if (xml.GetAttrib(QStringLiteral("version"), version))
        m_version = version;
    if (!xml.IntoElem() || !xml.FindElem(QStringLiteral("timeline")) || !xml.IntoElem())
        return false;
    int width = 0;
    int height = 0;
    // Both sizes are required; a file without them is rejected before any element is read.
    if (!xml.FindData(QStringLiteral("virtualwidth"), width) || !xml.FindData(QStringLiteral("virtualheight"), height))
        return false;
    m_virtualWidth = width;
    m_virtualHeight = height;

    // Fails only when the wrapper or its element child is missing. The element's own Load result
    // is not checked, so missing fields do not fail the file.
    const auto readStructural = [&](const QString& wrapper, CPictureElement* target) {
        if (!xml.FindElem(wrapper) || !xml.IntoElem())
            return false;
        if (!xml.FindElem(QStringLiteral("element")) || !xml.IntoElem()) {
            xml.OutOfElem();
            return false;
        }
        if (target)
            target->Load(xml);
        xml.OutOfElem();
        xml.OutOfElem();
        return true;
    };
    // The wrappers are looked for in the order SaveTimeline writes them.
    if (!readStructural(QStringLiteral("starttimeelem"), m_startTime) ||
        !readStructural(QStringLiteral("endtime"), m_endTime) ||
        !readStructural(QStringLiteral("ElapseTimeElem"), m_elapsedTime))
        return false;

    if (!xml.FindElem(QStringLiteral("timelinebody")) || !xml.IntoElem())
        return false;
    // Elements are appended to whatever m_elements already holds.
    while (xml.FindElem(QStringLiteral("element"))) {
        int type = 0;
        // A missing type ends the load with false; elements read before it stay in the list.
        if (!xml.GetAttrib(QStringLiteral("type"), type))
            return false;
        CPictureElement* e = m_factory->CreateElement(type, this, m_change);
        if (!e)
            continue; // a type this program does not know: skip it, keep reading
        // An element with no children keeps the values it was created with.
        if (xml.IntoElem()) {
            e->Load(xml);
            xml.OutOfElem();
        }
        e->SetOwner(this);
        m_elements.push_back(e);
        // Elements are pushed directly rather than through Append or AddElement, so the index is
        // rebuilt on the next paint and no link lines are added.
        m_indexDirty = true;
    }
    xml.OutOfElem();
    return true;
}

bool CTimelineBody::SaveTimeline(const QString& path)
{
    if (!m_factory || !HasStructuralElements())
        return false;
    CMarkup xml;
    if (!xml.AddElem(QStringLiteral("calyxora")) || !xml.AddAttrib(QStringLiteral("version"), m_version) ||
        !xml.IntoElem())
        return false;
    if (!xml.AddElem(QStringLiteral("timeline")) || !xml.IntoElem())
        return false;
    if (!xml.AddElem(QStringLiteral("virtualwidth"), m_virtualWidth) ||
        !xml.AddElem(QStringLiteral("virtualheight"), m_virtualHeight))
        return false;

    // The start label's type attribute goes on its wrapper, while the other two carry theirs on
    // the inner element. LoadTimeline reads neither.
    if (!xml.AddElem(QStringLiteral("starttimeelem")) ||
        !xml.AddAttrib(QStringLiteral("type"), m_startTime->GetType()) || !xml.IntoElem() ||
        !xml.AddElem(QStringLiteral("element")) || !xml.IntoElem())
        return false;
    m_startTime->Save(xml);
    xml.OutOfElem();
    xml.OutOfElem();

    const auto writeStructural = [&](const QString& wrapper, CPictureElement* source) {
        if (!xml.AddElem(wrapper) || !xml.IntoElem() || !xml.AddElem(QStringLiteral("element")) ||
            !xml.AddAttrib(QStringLiteral("type"), source->GetType()) || !xml.IntoElem())
            return false;
        source->Save(xml);
        xml.OutOfElem();
        xml.OutOfElem();
        return true;
    };
    if (!writeStructural(QStringLiteral("endtime"), m_endTime) ||
        !writeStructural(QStringLiteral("ElapseTimeElem"), m_elapsedTime))
        return false;

    if (!xml.AddElem(QStringLiteral("timelinebody")) || !xml.IntoElem())
        return false;
    for (CPictureElement* e : m_elements) {
        // An element that cannot be added is skipped; a failed attribute or step inside aborts the
        // save.
        if (!xml.AddElem(QStringLiteral("element")))
            continue;
        if (!xml.AddAttrib(QStringLiteral("type"), e->GetType()) || !xml.IntoElem())
            return false;
        e->Save(xml);
        xml.OutOfElem();
    }
    xml.OutOfElem();
    // Nothing reaches the disk unless every step before this one succeeded.
    return xml.Save(path);
}
