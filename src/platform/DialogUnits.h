#pragma once
// Dialog units: the fixed-geometry windows (the task window) are laid out in units that scale
// with the dialog font. One horizontal unit is a quarter of the font's average character width,
// one vertical unit an eighth of its height; both averages are the "base units".
//
//   ui::DialogUnits du(dialog->font());
//   CRect r = du.MapTemplateRect(48, 3, 141, 14);   // x, y, width, height of a template control
//   edit->setGeometry(r.ToQRect());
#include "Rect.h"
#include <QFont>

namespace ui {

// a * b / c rounded half away from zero, computed without overflow; -1 when c is 0.
int MulDiv(int a, int b, int c);

class DialogUnits {
public:
    // Base units measured from the font: width = (width of "A".."Z" "a".."z" / 26 + 1) / 2,
    // height = the font's line height.
    explicit DialogUnits(const QFont& font);
    // Known base units (tests, or a font measured elsewhere). Values below 1 become 1.
    DialogUnits(int baseX, int baseY);

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

    int MapX(int dluX) const { return MulDiv(dluX, m_baseX, 4); }
    int MapY(int dluY) const { return MulDiv(dluY, m_baseY, 8); }

    // Maps each of the four edges, like converting a rectangle given in dialog units.
    CRect MapDialogRect(const RECT& dlu) const;
    // A control of a dialog template: x, y, width and height are each mapped on their own,
    // so a control's pixel size does not depend on where it stands.
    CRect MapTemplateRect(int x, int y, int width, int height) const;
    CPoint MapPoint(int x, int y) const { return CPoint(MapX(x), MapY(y)); }
    CSize MapSize(int cx, int cy) const { return CSize(MapX(cx), MapY(cy)); }

private:
    int m_baseX = 1;
    int m_baseY = 1;
};

} // namespace ui
