/*
 * Converts dialog-unit coordinates to pixels using two base units, either measured from a font or
 * given directly. Every conversion goes through MulDiv, so rounding is the same everywhere.
 */
#include "DialogUnits.h"
#include <QFontMetrics>
#include <cstdint>

namespace ui {

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product is formed in 64 bits, so for example 100000 * 100000 does not overflow before
    // the division.
    const std::int64_t p = static_cast<std::int64_t>(a) * b;
    const bool negative = (p < 0) != (c < 0);
    const std::int64_t ap = p < 0 ? -p : p;
    const std::int64_t ac = c < 0 ? -static_cast<std::int64_t>(c) : c;
    // Rounds the magnitudes and then puts the sign back: MulDiv(141, 7, 4) = (987 + 2) / 4 = 247,
    // and MulDiv(-3, 5, 4) gives -4 for -3.75.
    const std::int64_t q = (ap + ac / 2) / ac; // half away from zero
    return static_cast<int>(negative ? -q : q);
}

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics fm(font);
    const int alphabet = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // For an alphabet 364 pixels wide: 364 / 26 = 14, then (14 + 1) / 2 = 7.
    m_baseX = std::max(1, (alphabet / 26 + 1) / 2);
    m_baseY = std::max(1, fm.height());
}

DialogUnits::DialogUnits(int baseX, int baseY)
    : m_baseX(std::max(1, baseX))
    , m_baseY(std::max(1, baseY))
{
}

CRect DialogUnits::MapDialogRect(const RECT& dlu) const
{
    // Mapping the edges can give a different size than mapping the width. With base 7, left 2 and
    // right 3 map to 4 and 5, one pixel apart, while a width of 1 maps to 2.
    return CRect(MapX(dlu.left), MapY(dlu.top), MapX(dlu.right), MapY(dlu.bottom));
}

CRect DialogUnits::MapTemplateRect(int x, int y, int width, int height) const
{
    const CPoint tl = MapPoint(x, y);
    return CRect(tl, MapSize(width, height));
}

} // namespace ui
