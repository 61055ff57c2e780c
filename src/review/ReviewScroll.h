#pragma once
// The vertical scrolling of the review history dialog, apart from any widget. Positions run from
// 0 to R = maximum - page + 1 when the content is taller than the page, else the position stays 0.
#include <QString>

class CReviewScroll {
public:
    // Scroll-bar actions, with their customary numbers.
    enum Action {
        kLineUp = 0,
        kLineDown = 1,
        kPageUp = 2,
        kPageDown = 3,
        kThumbPosition = 4,
        kThumbTrack = 5,
        kTop = 6,
        kBottom = 7,
    };
    static constexpr int kWheelStep = 15; // pixels per notch

    // New content height (the maximum) and page (client height); the position is clamped.
    void SetRange(int contentHeight, int page);
    int GetMaximum() const { return m_max; }
    int GetPage() const { return m_page; }
    int GetPos() const { return m_pos; }
    // The last position: maximum - page + 1, or 0 when everything fits.
    int GetRange() const { return m_max > m_page ? m_max - m_page + 1 : 0; }
    bool CanScroll() const { return GetRange() > 0; }

    // Applies a scroll-bar action (`thumb` for kThumbTrack) and returns how far the position
    // moved (0: nothing to do).
    int Apply(Action action, int thumb = 0);
    // Mouse wheel: notches > 0 move up (towards 0), as a thumb track would.
    int Wheel(int notches);
    // Moves to a position (clamped); returns how far it moved.
    int ScrollTo(int pos);
    // Smallest move that shows the content range [top, bottom): up to its top when it starts
    // above the view, down to its bottom when it ends below; returns how far it moved.
    int EnsureVisible(int top, int bottom);

private:
    int Clamp(int pos) const;

    int m_max = 0;
    int m_page = 0;
    int m_pos = 0;
};
