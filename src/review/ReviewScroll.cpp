/*
 * Keeps the position, maximum and page of the review history's vertical scrolling. Every move goes
 * through ScrollTo, which clamps to [0, GetRange()] and returns the signed distance moved.
 */
#include "ReviewScroll.h"

#include <algorithm>

int CReviewScroll::Clamp(int pos) const
{
    return std::clamp(pos, 0, GetRange());
}

void CReviewScroll::SetRange(int contentHeight, int page)
{
    // Example: content 500 and page 200 give a range of 301, so a position of 400 is clamped to
    // 301.
    m_max = std::max(0, contentHeight);
    m_page = std::max(0, page);
    m_pos = Clamp(m_pos);
}

int CReviewScroll::ScrollTo(int pos)
{
    const int next = Clamp(pos);
    const int delta = next - m_pos;
    m_pos = next;
    return delta;
}

int CReviewScroll::Apply(Action action, int thumb)
{
    const int range = GetRange();
    int delta = 0;
    switch (action) {
    case kLineUp: delta = -1; break;
    case kLineDown: delta = 1; break;
    // A page is the whole range, so one page step reaches the top or the bottom.
    case kPageUp: delta = -range; break;
    case kPageDown: delta = range; break;
    case kThumbTrack: delta = thumb - m_pos; break;
    case kTop: delta = -m_pos; break;
    case kBottom: delta = range - m_pos; break;
    case kThumbPosition: return 0;
    }
    return ScrollTo(m_pos + delta);
}

int CReviewScroll::Wheel(int notches)
{
    // A positive notch count gives a smaller target: 2 notches from position 100 ask for 70.
    return Apply(kThumbTrack, m_pos - notches * kWheelStep);
}

int CReviewScroll::EnsureVisible(int top, int bottom)
{
    if (top < m_pos)
        return ScrollTo(top);
    if (bottom > m_pos + m_page)
        return ScrollTo(bottom - m_page);
    return 0;
}
