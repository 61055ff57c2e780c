#pragma once
// Window-style geometry. Every computed area of the program is a CRect: left, top, right,
// bottom, with right and bottom EXCLUSIVE, so CRect(72, 21, 90, 39) is 18 wide and 18 high.
// Convert to Qt only where Qt draws or places a widget: QRect::right() is inclusive, and mixing
// the two conventions silently shifts every number by one.
//
//   CRect r(72, 21, 90, 39);
//   QRect q = r.ToQRect();            // QRect(72, 21, 18, 18)
//   CRect back = CRect::FromQRect(q); // (72, 21, 90, 39) again
#include <QPoint>
#include <QRect>
#include <QSize>
#include <algorithm>

struct POINT {
    int x = 0;
    int y = 0;
};

struct SIZE {
    int cx = 0;
    int cy = 0;
};

struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class CPoint : public POINT {
public:
    constexpr CPoint() = default;
    constexpr CPoint(int x_, int y_) { x = x_; y = y_; }
    constexpr CPoint(const POINT& p) { x = p.x; y = p.y; } // NOLINT: implicit like the original

    void Offset(int dx, int dy) { x += dx; y += dy; }
    void Offset(const POINT& p) { Offset(p.x, p.y); }
    void SetPoint(int x_, int y_) { x = x_; y = y_; }

    QPoint ToQPoint() const { return QPoint(x, y); }
    static CPoint FromQPoint(const QPoint& p) { return CPoint(p.x(), p.y()); }

    friend constexpr bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
    friend constexpr bool operator!=(const CPoint& a, const CPoint& b) { return !(a == b); }
    friend constexpr CPoint operator+(const CPoint& a, const CPoint& b) { return CPoint(a.x + b.x, a.y + b.y); }
    friend constexpr CPoint operator-(const CPoint& a, const CPoint& b) { return CPoint(a.x - b.x, a.y - b.y); }
    friend constexpr CPoint operator-(const CPoint& a) { return CPoint(-a.x, -a.y); }
    CPoint& operator+=(const POINT& p) { Offset(p); return *this; }
    CPoint& operator-=(const POINT& p) { Offset(-p.x, -p.y); return *this; }
};

class CSize : public SIZE {
public:
    constexpr CSize() = default;
    constexpr CSize(int cx_, int cy_) { cx = cx_; cy = cy_; }
    constexpr CSize(const SIZE& s) { cx = s.cx; cy = s.cy; } // NOLINT

    QSize ToQSize() const { return QSize(cx, cy); }
    static CSize FromQSize(const QSize& s) { return CSize(s.width(), s.height()); }

    friend constexpr bool operator==(const CSize& a, const CSize& b) { return a.cx == b.cx && a.cy == b.cy; }
    friend constexpr bool operator!=(const CSize& a, const CSize& b) { return !(a == b); }
    friend constexpr CSize operator+(const CSize& a, const CSize& b) { return CSize(a.cx + b.cx, a.cy + b.cy); }
    friend constexpr CSize operator-(const CSize& a, const CSize& b) { return CSize(a.cx - b.cx, a.cy - b.cy); }
};

class CRect : public RECT {
public:
    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    constexpr CRect(const RECT& r) { left = r.left; top = r.top; right = r.right; bottom = r.bottom; } // NOLINT
    constexpr CRect(const POINT& topLeft, const SIZE& size)
    {
        left = topLeft.x; top = topLeft.y; right = topLeft.x + size.cx; bottom = topLeft.y + size.cy;
    }
    constexpr CRect(const POINT& topLeft, const POINT& bottomRight)
    {
        left = topLeft.x; top = topLeft.y; right = bottomRight.x; bottom = bottomRight.y;
    }

    // Qt conversions: QRect(l, t, r - l, b - t) and back.
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    static CRect FromQRect(const QRect& q) { return CRect(q.x(), q.y(), q.x() + q.width(), q.y() + q.height()); }

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr CSize Size() const { return CSize(Width(), Height()); }
    constexpr CPoint TopLeft() const { return CPoint(left, top); }
    constexpr CPoint BottomRight() const { return CPoint(right, bottom); }
    // Centre: the halved sums, truncated towards zero.
    constexpr CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    // Empty: no area (width or height not positive). Null: all four are zero.
    constexpr bool IsRectEmpty() const { return Width() <= 0 || Height() <= 0; }
    constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // Right and bottom are outside the rectangle.
    constexpr bool PtInRect(const POINT& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    constexpr bool EqualRect(const RECT& r) const
    {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }

    void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void CopyRect(const RECT& r) { *this = CRect(r); }

    void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    void OffsetRect(const POINT& p) { OffsetRect(p.x, p.y); }
    void OffsetRect(const SIZE& s) { OffsetRect(s.cx, s.cy); }
    // Moves without changing the size.
    void MoveToX(int x) { right = x + Width(); left = x; }
    void MoveToY(int y) { bottom = y + Height(); top = y; }
    void MoveToXY(int x, int y) { MoveToX(x); MoveToY(y); }
    void MoveToXY(const POINT& p) { MoveToXY(p.x, p.y); }

    // Inflate grows every side outwards (negative values shrink); Deflate is the opposite.
    void InflateRect(int dx, int dy) { left -= dx; top -= dy; right += dx; bottom += dy; }
    void InflateRect(const SIZE& s) { InflateRect(s.cx, s.cy); }
    void InflateRect(int l, int t, int r, int b) { left -= l; top -= t; right += r; bottom += b; }
    void InflateRect(const RECT& r) { InflateRect(r.left, r.top, r.right, r.bottom); }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void DeflateRect(const SIZE& s) { InflateRect(-s.cx, -s.cy); }
    void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
    void DeflateRect(const RECT& r) { DeflateRect(r.left, r.top, r.right, r.bottom); }

    // Swaps left/right and top/bottom where they are reversed.
    void NormalizeRect()
    {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }

    // Sets this to the overlap of a and b. No overlap (or an empty input) gives the null
    // rectangle and false; touching edges do not overlap because right/bottom are exclusive.
    bool IntersectRect(const RECT& a, const RECT& b)
    {
        const CRect ra(a), rb(b);
        CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom));
        if (ra.IsRectEmpty() || rb.IsRectEmpty() || r.IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        *this = r;
        return true;
    }
    // Sets this to the smallest rectangle holding a and b; empty inputs are ignored.
    // False (and the null rectangle) when both are empty.
    bool UnionRect(const RECT& a, const RECT& b)
    {
        const CRect ra(a), rb(b);
        if (ra.IsRectEmpty() && rb.IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        if (ra.IsRectEmpty()) { *this = rb; return true; }
        if (rb.IsRectEmpty()) { *this = ra; return true; }
        SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom));
        return true;
    }

    friend constexpr bool operator==(const CRect& a, const CRect& b) { return a.EqualRect(b); }
    friend constexpr bool operator!=(const CRect& a, const CRect& b) { return !a.EqualRect(b); }
    CRect& operator+=(const POINT& p) { OffsetRect(p); return *this; }
    CRect& operator-=(const POINT& p) { OffsetRect(-p.x, -p.y); return *this; }
    friend CRect operator+(CRect r, const POINT& p) { r.OffsetRect(p); return r; }
    friend CRect operator-(CRect r, const POINT& p) { r.OffsetRect(-p.x, -p.y); return r; }
    // Intersection and union.
    friend CRect operator&(const CRect& a, const CRect& b) { CRect r; r.IntersectRect(a, b); return r; }
    friend CRect operator|(const CRect& a, const CRect& b) { CRect r; r.UnionRect(a, b); return r; }
};
