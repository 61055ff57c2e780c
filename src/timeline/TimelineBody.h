#pragma once
// The data of one timeline strip, apart from any widget: the events in strip order joined by
// link lines, the start and end date labels, the elapsed-time text, the strip's virtual size,
// and the timeline file. CTimelineCtrl owns one and draws it; tests drive it directly.
//
// Layout. Events stand left to right in the order they were added, at fixed spacing (time does
// not set the position): for a virtual height H the first event stands at
// (72, 6 + 0.3 H, 90, 0.78 H) after the start label (2, same top, 72, same bottom); each later
// one follows a 60-pixel link line as a square as high as its left neighbour; the end label
// (70 wide) stands 4 pixels after the last event, and the elapsed-time text at
// (2, 0, 202, 0.3 H). The virtual width is the end label's right, at least 202.
//
// Timeline file (docs/timeline-file.md): LoadTimeline reads what it can and keeps what it read
// up to the first missing part; SaveTimeline builds the whole document in memory and writes it
// in one atomic step, or writes nothing when the document could not be built.
#include "PicElements.h"
#include "SysTime.h"
#include "WinTypes.h"
#include <QString>
#include <functional>
#include <vector>

class IPicElementFactory;
class CZChange;

// What the strip needs from the window that shows it.
class ITimelineBodyHost {
public:
    virtual ~ITimelineBodyHost() = default;
    // Sends a message synchronously to the window that hosts the strip (the task window).
    virtual LRESULT SendToParent(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

class CTimelineBody {
public:
    static constexpr int kDefaultVersion = 500;

    // The three structural elements are made through the factory. A null factory makes a body
    // that holds nothing and neither reads nor writes files.
    CTimelineBody(IPicElementFactory* factory, ITimelineBodyHost* control);
    ~CTimelineBody();
    CTimelineBody(const CTimelineBody&) = delete;
    CTimelineBody& operator=(const CTimelineBody&) = delete;

    // ---- the list ---------------------------------------------------------------------------
    // Strip order, left to right; the body owns them.
    const std::vector<CPictureElement*>& GetElements() const { return m_elements; }
    int GetElementCount() const { return static_cast<int>(m_elements.size()); }

    // Appends an event (takes ownership; null is ignored), lays it out after the last one with
    // a new link line, and recalculates the labels and the virtual width.
    void AddElement(CPictureElement* e);
    // Removes the first event (not a structural element) with that time, with the link on its
    // right (or, for the last event, the link on its left); later elements move left to close
    // the gap, and the link now joining the two former neighbours takes the new right
    // neighbour's time. Recalculates in any case. True when an event was removed.
    bool DeleteElementByTime(const SYSTEMTIME& time);
    // Places the end label, sets the elapsed time and the virtual width from the list.
    void Recalculate();

    // First element whose time equals `time`, or null.
    CPictureElement* FindElementByTime(const SYSTEMTIME& time) const;
    // First selected element, or null.
    CPictureElement* GetSelectedElement() const;
    // First element whose area contains the virtual point, or null.
    CPictureElement* HitTest(const CPoint& virtualPoint) const;
    void DeselectAll();
    // Selects the element with that time (deselecting all others) unless it is selected already.
    // False when no element has that time (the selection is then left alone).
    bool SelectElementByTime(const SYSTEMTIME& time);
    // First element whose `hovered` is set, or null.
    CPictureElement* GetHoveredElement() const;
    void ClearHover();

    // Time of the first benchmark carrying mark `which` (1 or 2); the invalid time otherwise.
    SYSTEMTIME GetDataFolderTime(int which) const;
    // Takes mark 1 (first) or 2 off every benchmark.
    void ClearDataFolderMark(bool first);

    // True for the types of the end label, the elapsed time and the link line.
    bool IsStructuralType(int type) const;

    // ---- structural elements and size ------------------------------------------------------
    CEndTimeElement* GetStartTimeElement() const;
    CEndTimeElement* GetEndTimeElement() const;
    CElapsedTimeElement* GetElapsedTimeElement() const;
    // True when the factory made all three.
    bool HasStructuralElements() const { return m_startTime && m_endTime && m_elapsedTime; }

    int GetVirtualWidth() const { return m_virtualWidth; }
    int GetVirtualHeight() const { return m_virtualHeight; }
    void SetVirtualSize(int width, int height);

    CZChange* GetChange() const { return m_change; }
    void SetChange(CZChange* change) { m_change = change; }
    IPicElementFactory* GetFactory() const { return m_factory; }
    int GetVersion() const { return m_version; }
    ITimelineBodyHost* GetControl() const { return m_control; }
    // Through the control to its parent; 0 when the strip has no control.
    LRESULT SendToParent(UINT msg, WPARAM wParam, LPARAM lParam);

    // ---- file ------------------------------------------------------------------------------
    // Reads the file into the body (elements are appended with their saved areas; nothing is
    // laid out again). True when the whole file was read; false when it could not be loaded or
    // reading stopped at a missing part (what was read before stays).
    bool LoadTimeline(const QString& path);
    // Writes the body to the file. False when nothing was written (the previous file is kept).
    bool SaveTimeline(const QString& path);

    // ---- painting --------------------------------------------------------------------------
    // Calls `draw` for each list element, in list order, whose drawing can reach into the
    // virtual columns [x0, x1). Cost grows with the number of elements in that range, not with
    // the length of the strip, as long as elements stand left to right (as laid out).
    void ForEachElementIn(int x0, int x1, const std::function<void(CPictureElement*)>& draw) const;
    // How far an element's drawing may reach beyond its area horizontally (handles, badge).
    static constexpr int kPaintMargin = 16;
    // Called by elements whose area changed.
    void OnElementMoved(const CPictureElement* e);

private:
    void Append(CPictureElement* e);
    void RemoveAt(int index);
    void RebuildIndex() const;

    std::vector<CPictureElement*> m_elements;
    CPictureElement* m_startTime = nullptr;
    CPictureElement* m_endTime = nullptr;
    CPictureElement* m_elapsedTime = nullptr;
    int m_virtualWidth = 0;
    int m_virtualHeight = 0;
    CZChange* m_change = nullptr;
    IPicElementFactory* m_factory = nullptr;
    int m_version = kDefaultVersion;
    ITimelineBodyHost* m_control = nullptr;

    // Painting index: lefts in list order are usually non-decreasing; then the running maximum
    // of rights lets a binary search find the first element that can reach the visible part.
    mutable bool m_indexDirty = true;
    bool m_laying = false; // AddElement keeps the index itself
    mutable bool m_leftsAscending = true;
    mutable std::vector<int> m_maxRight;
};
