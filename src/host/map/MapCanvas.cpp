/*
 * Paints one MapPage and, in Edit mode, turns mouse input into selection and drag signals.
 * Geometry is kept in page coordinates: SymbolRect, DeviceBounds and PageBounds measure the page.
 * PageToWidget turns that into the drawing transform (a margin shift in Edit mode, scale-to-fit
 * and centring in Fit mode), and ToPage inverts it for hit tests. The canvas never changes the
 * page: during a drag DevicePos only adds an offset, and on release deviceDragged passes the new
 * position to the owner. Selection is a device name and a link index, and Refresh drops whichever
 * one the page no longer has.
 */
#include "MapCanvas.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cmath>

namespace zmap {

namespace {

const QColor kBackground(0xFF, 0xFF, 0xFF);
const QColor kLinkColour(0x55, 0x5F, 0x6B);
const QColor kSelection(0x1E, 0x88, 0xE5);
const QColor kText(0x20, 0x20, 0x20);

// Any kind without its own case, Other included, falls through to the grey after the switch.
QColor KindColour(DeviceKind k)
{
    switch (k) {
    case DeviceKind::Router: return QColor(0x2E, 0x7D, 0x32);
    case DeviceKind::Switch: return QColor(0x00, 0x83, 0x8F);
    case DeviceKind::Firewall: return QColor(0xC6, 0x28, 0x28);
    case DeviceKind::Server: return QColor(0x5E, 0x35, 0xB1);
    case DeviceKind::Other: break;
    }
    return QColor(0x75, 0x75, 0x75);
}

// Projects p onto the segment with t clamped to 0..1, and a zero-length segment measures to a. For
// a=(0,0), b=(10,0), p=(15,3): t=1.5 is clamped to 1, q=(10,0), and the distance is about 5.83.
double DistanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    QPointF ab = b - a;
    double len2 = ab.x() * ab.x() + ab.y() * ab.y();
    double t = len2 > 0 ? ((p - a).x() * ab.x() + (p - a).y() * ab.y()) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    QPointF q = a + t * ab;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

// Interfaces of a device that no link shows, so the device lists them itself.
QStringList LooseInterfaces(const MapPage& page, const MapDevice& d)
{
    // A link covers an interface when one of its ends names this device (case ignored) and that
    // end's interface is equal, compared case-sensitively. The cost is interfaces × links for each
    // device.
    QStringList out;
    for (const QString& n : page.VisibleInterfaces(d.name)) {
        bool onLink = false;
        for (const MapLink& l : page.links) {
            if ((l.fromDevice.compare(d.name, Qt::CaseInsensitive) == 0 && l.fromInterface == n) ||
                (l.toDevice.compare(d.name, Qt::CaseInsensitive) == 0 && l.toInterface == n))
                onLink = true;
        }
        if (!onLink)
            out << n;
    }
    return out;
}

// The loose interfaces of a device as lines of at most `maxWidth`, at most kMaxInterfaceLines of
// them; the last says how many more there are. A long list stays under its device instead of
// running as one line over its neighbours' labels.
constexpr int kMaxInterfaceLines = 4;
constexpr double kInterfaceColumnWidth = 150;

// Fills lines greedily, joining names with ", ". When a name would overflow, the current line
// closes with a trailing comma. A single name wider than maxWidth still gets a whole line to
// itself, unbroken.
QStringList InterfaceLines(const QStringList& names, const QFontMetricsF& fm, double maxWidth)
{
    QStringList lines;
    QString line;
    int used = 0;
    for (const QString& n : names) {
        const QString candidate = line.isEmpty() ? n : line + QStringLiteral(", ") + n;
        if (!line.isEmpty() && fm.horizontalAdvance(candidate) > maxWidth) {
            lines << line + QLatin1Char(',');
            line = n;
        } else {
            line = candidate;
        }
        ++used;
        // Once three lines are full and the next name will not fit on the fourth, the loop stops.
        // This caps the list at kMaxInterfaceLines lines.
        if (lines.size() == kMaxInterfaceLines - 1 && used < names.size() &&
            fm.horizontalAdvance(line + QStringLiteral(", ") + names.at(used)) > maxWidth)
            break;
    }
    if (!line.isEmpty())
        lines << line;
    // The last line is elided to 60% of the width to leave room for the count. With 10 names and 7
    // placed, it becomes at most 90 pixels of text plus " +3 more".
    if (used < names.size())
        lines.last() = fm.elidedText(lines.last(), Qt::ElideRight, maxWidth * 0.6) +
                       QStringLiteral(" +%1 more").arg(names.size() - used);
    return lines;
}

QFont InterfaceFont(const QFont& base)
{
    QFont small = base;
    // 85% of the base size, never below 6 points. A font sized in pixels reports -1 points and so
    // also gets 6.
    small.setPointSizeF(std::max(6.0, base.pointSizeF() * 0.85));
    return small;
}

void DrawSymbol(QPainter& p, const QRectF& r, DeviceKind kind, bool selected)
{
    QColor c = KindColour(kind);
    // A selected device gets a thicker outline in the selection colour. The fill is always a light
    // tint of the kind colour.
    p.setPen(QPen(selected ? kSelection : c.darker(130), selected ? 3.0 : 1.5));
    p.setBrush(c.lighter(170));
    switch (kind) {
    case DeviceKind::Router: {
        p.drawEllipse(r);
        // Four arrows, the usual router mark.
        QPointF m = r.center();
        p.setPen(QPen(c.darker(150), 2));
        double dx = r.width() * 0.28, dy = r.height() * 0.28;
        p.drawLine(QPointF(m.x() - dx, m.y()), QPointF(m.x() + dx, m.y()));
        p.drawLine(QPointF(m.x(), m.y() - dy), QPointF(m.x(), m.y() + dy));
        break;
    }
    case DeviceKind::Switch: {
        p.drawRoundedRect(r, 6, 6);
        p.setPen(QPen(c.darker(150), 2));
        for (int i = 0; i < 2; ++i) {
            double y = r.top() + r.height() * (0.38 + 0.24 * i);
            p.drawLine(QPointF(r.left() + r.width() * 0.2, y), QPointF(r.right() - r.width() * 0.2, y));
        }
        break;
    }
    case DeviceKind::Firewall: {
        p.drawRect(r);
        p.setPen(QPen(c.darker(150), 1));
        for (int row = 1; row < 3; ++row) {
            double y = r.top() + r.height() * row / 3.0;
            p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        }
        break;
    }
    case DeviceKind::Server: {
        // The server box is an upright box 0.7 × height wide, centred in r. With the 56×36 symbol
        // it is 25.2 wide.
        QRectF s(r.center().x() - r.height() * 0.35, r.top(), r.height() * 0.7, r.height());
        p.drawRoundedRect(s, 3, 3);
        p.setPen(QPen(c.darker(150), 1.5));
        for (int i = 1; i < 4; ++i) {
            double y = s.top() + s.height() * i / 4.0;
            p.drawLine(QPointF(s.left() + 3, y), QPointF(s.right() - 3, y));
        }
        break;
    }
    case DeviceKind::Other: {
        // Diamond through the midpoints of r's four sides.
        QPolygonF d;
        d << QPointF(r.center().x(), r.top()) << QPointF(r.right(), r.center().y())
          << QPointF(r.center().x(), r.bottom()) << QPointF(r.left(), r.center().y());
        p.drawPolygon(d);
        break;
    }
    }
}

} // namespace

CMapCanvas::CMapCanvas(Mode mode, QWidget* parent) : QWidget(parent), m_mode(mode)
{
    setAutoFillBackground(false);
    // Only Edit mode takes focus on click. Fit mode ignores input.
    if (m_mode == Mode::Edit)
        setFocusPolicy(Qt::ClickFocus);
    UpdateMinimumSize();
}

// Unlike Refresh, a new page drops all selection and any drag in progress.
void CMapCanvas::SetPage(const MapPage* page)
{
    m_page = page;
    m_selDevice.clear();
    m_selLink = -1;
    m_dragging = false;
    m_dragDevice.clear();
    Refresh();
}

void CMapCanvas::Refresh(const MapPage* page)
{
    m_page = page;
    if (m_page) {
        // The device selection is kept by name. The link selection is kept by index while that
        // index is in range, so it then means whatever link sits at that index now.
        if (!m_selDevice.isEmpty() && !m_page->FindDevice(m_selDevice))
            m_selDevice.clear();
        if (m_selLink >= static_cast<int>(m_page->links.size()))
            m_selLink = -1;
    }
    // In Edit mode the minimum size follows the new bounds, so a scroll area around the canvas can
    // grow.
    UpdateMinimumSize();
    update();
}

void CMapCanvas::SetPlaceholderText(const QString& text)
{
    m_placeholder = text;
    update();
}

void CMapCanvas::SelectDevice(const QString& name)
{
    const MapDevice* d = m_page ? m_page->FindDevice(name) : nullptr;
    // The name is stored as the page spells it. A name not on the page clears the device
    // selection, and selectionChanged fires either way.
    m_selDevice = d ? d->name : QString();
    m_selLink = -1;
    update();
    emit selectionChanged();
}

void CMapCanvas::SelectLink(int index)
{
    m_selDevice.clear();
    // An out-of-range index, or no page, leaves no link selected.
    m_selLink = (m_page && index >= 0 && index < static_cast<int>(m_page->links.size())) ? index : -1;
    update();
    emit selectionChanged();
}

void CMapCanvas::ClearSelection()
{
    m_selDevice.clear();
    m_selLink = -1;
    update();
    emit selectionChanged();
}

QRectF CMapCanvas::SymbolRect(const MapDevice& d)
{
    // Centred on pos: a device at (100,50) gets the rectangle from (72,32) to (128,68).
    return QRectF(d.pos.x() - kSymbolWidth / 2, d.pos.y() - kSymbolHeight / 2, kSymbolWidth, kSymbolHeight);
}

QRectF CMapCanvas::DeviceBounds(const MapDevice& d) const
{
    QFontMetricsF fm(font());
    QRectF r = SymbolRect(d);
    // Width is the widest of symbol, name and interface lines. Height is symbol plus one name line
    // plus 2, plus one small line per interface line. Stored pos is used, so bounds ignore a drag
    // in progress.
    double w = std::max(r.width(), fm.horizontalAdvance(d.name) + 4);
    double h = r.height() + fm.height() + 2;
    if (m_page) {
        const QFontMetricsF small(InterfaceFont(font()));
        const QStringList lines = InterfaceLines(LooseInterfaces(*m_page, d), small, kInterfaceColumnWidth);
        for (const QString& line : lines)
            w = std::max(w, small.horizontalAdvance(line) + 4);
        h += lines.size() * small.height();
    }
    return QRectF(d.pos.x() - w / 2, r.top(), w, h);
}

QRectF CMapCanvas::PageBounds() const
{
    QRectF b;
    if (!m_page)
        return b;
    // Only devices count, since links run between device centres. A page without devices gives a
    // null rectangle.
    for (const MapDevice& d : m_page->devices)
        b = b.isNull() ? DeviceBounds(d) : b.united(DeviceBounds(d));
    return b;
}

QTransform CMapCanvas::PageToWidget() const
{
    QTransform t;
    QRectF b = PageBounds();
    // Edit mode only shifts and never scales. If the bounds reach x=-30, ox is 40+30=70, so that
    // edge lands at the margin. A bounds left at +20 keeps ox at 40.
    if (m_mode == Mode::Edit) {
        // Page origin stays put unless devices lie left of or above it.
        double ox = kMargin - std::min(0.0, b.isNull() ? 0.0 : b.left());
        double oy = kMargin - std::min(0.0, b.isNull() ? 0.0 : b.top());
        t.translate(ox, oy);
        return t;
    }
    if (b.isNull())
        return t;
    // Fit mode pads by half a margin on each side and caps the scale at 1. For a 320×240 widget
    // and padded bounds of 640×300, s=min(1, 0.5, 0.8)=0.5. The guard covers a zero-sized widget.
    b.adjust(-kMargin / 2, -kMargin / 2, kMargin / 2, kMargin / 2);
    double s = std::min({1.0, width() / b.width(), height() / b.height()});
    if (s <= 0)
        s = 1.0;
    double ox = (width() - b.width() * s) / 2 - b.left() * s;
    double oy = (height() - b.height() * s) / 2 - b.top() * s;
    t.translate(ox, oy);
    t.scale(s, s);
    return t;
}

QPointF CMapCanvas::ToPage(const QPointF& widgetPoint) const
{
    // PageToWidget recomputes the page bounds, so every conversion costs a full measure of the
    // page.
    return PageToWidget().inverted().map(widgetPoint);
}

QString CMapCanvas::DeviceAt(const QPointF& pt) const
{
    if (!m_page)
        return QString();
    // Searched last to first, so the device drawn on top wins. The hit area is the symbol plus one
    // name line, without the interface lines, placed at the dragged position if any.
    for (auto it = m_page->devices.rbegin(); it != m_page->devices.rend(); ++it) {
        QRectF r = SymbolRect(*it);
        r.moveCenter(DevicePos(*it));
        // The name below the symbol is part of what the user grabs.
        r.setBottom(r.bottom() + QFontMetricsF(font()).height());
        if (r.contains(pt))
            return it->name;
    }
    return QString();
}

int CMapCanvas::LinkAt(const QPointF& pt) const
{
    if (!m_page)
        return -1;
    int best = -1;
    // Tolerance is 5 page units, so fewer widget pixels when Fit mode scales down. The <= lets a
    // later link win a tie, and links with a missing end are skipped.
    double bestDist = 5.0;
    for (size_t i = 0; i < m_page->links.size(); ++i) {
        const MapLink& l = m_page->links[i];
        const MapDevice* a = m_page->FindDevice(l.fromDevice);
        const MapDevice* b = m_page->FindDevice(l.toDevice);
        if (!a || !b)
            continue;
        double d = DistanceToSegment(pt, DevicePos(*a), DevicePos(*b));
        if (d <= bestDist) {
            bestDist = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

QSize CMapCanvas::sizeHint() const
{
    if (m_mode == Mode::Fit)
        return QSize(320, 240);
    return minimumSize().expandedTo(QSize(480, 360));
}

void CMapCanvas::UpdateMinimumSize()
{
    // Fit mode scales to any size and needs no minimum.
    if (m_mode != Mode::Edit)
        return;
    QRectF b = PageBounds();
    if (b.isNull()) {
        setMinimumSize(0, 0);
        return;
    }
    QRectF w = PageToWidget().mapRect(b);
    // The mapped bounds already include the left and top margin from the transform. This adds the
    // right and bottom one.
    setMinimumSize(static_cast<int>(std::ceil(w.right() + kMargin)), static_cast<int>(std::ceil(w.bottom() + kMargin)));
}

QPointF CMapCanvas::DevicePos(const MapDevice& d) const
{
    // The offset shows only after the drag threshold is passed, so a plain click never moves the
    // symbol.
    if (m_dragging && d.name == m_dragDevice)
        return d.pos + m_dragOffset;
    return d.pos;
}

void CMapCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    p.setRenderHint(QPainter::Antialiasing, true);
    // No page shows the placeholder. A page with no devices shows a fixed message, and its links
    // are not drawn either.
    if (!m_page || m_page->devices.empty()) {
        p.setPen(QColor(0x80, 0x80, 0x80));
        QString text = m_page ? tr("This page has no devices.") : m_placeholder;
        p.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    p.setTransform(PageToWidget());
    QFontMetricsF fm(font());

    // Links below the devices.
    for (size_t i = 0; i < m_page->links.size(); ++i) {
        const MapLink& l = m_page->links[i];
        const MapDevice* a = m_page->FindDevice(l.fromDevice);
        const MapDevice* b = m_page->FindDevice(l.toDevice);
        if (!a || !b)
            continue;
        // Links are drawn before devices so symbols cover the line ends.
        QPointF pa = DevicePos(*a), pb = DevicePos(*b);
        bool sel = static_cast<int>(i) == m_selLink;
        p.setPen(QPen(sel ? kSelection : kLinkColour, sel ? 3.0 : 1.6));
        p.drawLine(pa, pb);
        // Interface names a little way out from each end, beyond the symbol.
        double len = std::hypot(pb.x() - pa.x(), pb.y() - pa.y());
        // Ends closer than one unit get no labels, which also keeps dir from dividing by zero.
        if (len < 1)
            continue;
        QPointF dir = (pb - pa) / len;
        QPointF normal(-dir.y(), dir.x());
        // Where the line leaves a device's area (symbol, name, interface list), plus a little.
        auto clear = [&](const MapDevice& d, const QPointF& centre, const QPointF& towards) {
            QRectF r = DeviceBounds(d).translated(centre - d.pos);
            double tx = towards.x() > 1e-9    ? (r.right() - centre.x()) / towards.x()
                        : towards.x() < -1e-9 ? (r.left() - centre.x()) / towards.x()
                                              : 1e9;
            double ty = towards.y() > 1e-9    ? (r.bottom() - centre.y()) / towards.y()
                        : towards.y() < -1e-9 ? (r.top() - centre.y()) / towards.y()
                                              : 1e9;
            return std::min(len / 2 - 4, std::min(tx, ty) + 10);
        };
        double outA = clear(*a, pa, dir);
        double outB = clear(*b, pb, -dir);
        p.setPen(kText);
        // Same size rule as InterfaceFont.
        QFont small = font();
        small.setPointSizeF(std::max(6.0, font().pointSizeF() * 0.85));
        p.setFont(small);
        auto label = [&](const QString& text, const QPointF& anchor) {
            if (text.isEmpty())
                return;
            QRectF r(0, 0, QFontMetricsF(small).horizontalAdvance(text) + 2, QFontMetricsF(small).height());
            // Moved 8 units off the line along its normal, on a translucent white backing so
            // crossing lines stay readable.
            r.moveCenter(anchor + normal * 8);
            p.fillRect(r, QColor(255, 255, 255, 200));
            p.drawText(r, Qt::AlignCenter, text);
        };
        label(l.fromInterface, pa + dir * outA);
        label(l.toInterface, pb - dir * outB);
        p.setFont(font());
    }

    // Drawn in list order, the reverse of DeviceAt's search, so the device hit is the one on top.
    for (const MapDevice& d : m_page->devices) {
        QRectF r = SymbolRect(d);
        r.moveCenter(DevicePos(d));
        bool sel = d.name == m_selDevice;
        DrawSymbol(p, r, d.kind, sel);
        p.setPen(kText);
        // The name box is 400 wide and centred, but its white backing is only as wide as the text.
        QRectF nameRect(r.center().x() - 200, r.bottom() + 1, 400, fm.height());
        // Names stay readable where a link passes under them.
        double nameWidth = fm.horizontalAdvance(d.name) + 4;
        p.fillRect(QRectF(r.center().x() - nameWidth / 2, nameRect.top(), nameWidth, fm.height()),
                   QColor(255, 255, 255, 220));
        p.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop, d.name);
        const QFont small = InterfaceFont(font());
        const QFontMetricsF sfm(small);
        const QStringList lines = InterfaceLines(LooseInterfaces(*m_page, d), sfm, kInterfaceColumnWidth);
        if (!lines.isEmpty()) {
            p.setFont(small);
            p.setPen(QColor(0x50, 0x50, 0x50));
            // Interface lines start right below the name line, matching the height DeviceBounds
            // reserves.
            double y = nameRect.top() + fm.height();
            for (const QString& line : lines) {
                const double lw = sfm.horizontalAdvance(line) + 4;
                const QRectF lineRect(r.center().x() - lw / 2, y, lw, sfm.height());
                p.fillRect(lineRect, QColor(255, 255, 255, 200));
                p.drawText(lineRect, Qt::AlignHCenter | Qt::AlignTop, line);
                y += sfm.height();
            }
            p.setFont(font());
        }
    }
}

void CMapCanvas::mousePressEvent(QMouseEvent* e)
{
    if (m_mode != Mode::Edit || e->button() != Qt::LeftButton || !m_page) {
        QWidget::mousePressEvent(e);
        return;
    }
    QPointF pt = ToPage(e->position());
    QString dev = DeviceAt(pt);
    // A device takes priority over a link. Pressing arms a drag without starting it, and pressing
    // empty space clears the selection.
    if (!dev.isEmpty()) {
        SelectDevice(dev);
        m_dragDevice = m_selDevice;
        m_dragStartPage = pt;
        m_dragOffset = QPointF();
        m_dragging = false;
        return;
    }
    int link = LinkAt(pt);
    if (link >= 0)
        SelectLink(link);
    else
        ClearSelection();
}

void CMapCanvas::mouseMoveEvent(QMouseEvent* e)
{
    if (m_dragDevice.isEmpty() || !(e->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(e);
        return;
    }
    QPointF offset = ToPage(e->position()) - m_dragStartPage;
    // A move under 3 page units is ignored, so clicks and small jitter do not start a drag. Once
    // started, every move updates the offset.
    if (!m_dragging && std::hypot(offset.x(), offset.y()) < 3)
        return;
    m_dragging = true;
    m_dragOffset = offset;
    update();
}

void CMapCanvas::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_dragDevice.isEmpty() || e->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    QString name = m_dragDevice;
    bool moved = m_dragging;
    QPointF offset = m_dragOffset;
    // Drag state is cleared before the signal, so an owner that moves the device and refreshes
    // draws it without a leftover offset. A device no longer on the page emits nothing.
    m_dragDevice.clear();
    m_dragging = false;
    m_dragOffset = QPointF();
    if (moved && m_page) {
        if (const MapDevice* d = m_page->FindDevice(name))
            emit deviceDragged(name, d->pos + offset);
    }
    update();
}

void CMapCanvas::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (m_mode != Mode::Edit || e->button() != Qt::LeftButton || !m_page)
        return;
    QPointF pt = ToPage(e->position());
    QString dev = DeviceAt(pt);
    // A device under the point wins over a link. The press of the double click has already
    // selected it.
    if (!dev.isEmpty()) {
        emit deviceActivated(dev);
        return;
    }
    int link = LinkAt(pt);
    if (link >= 0)
        emit linkActivated(link);
}

} // namespace zmap
