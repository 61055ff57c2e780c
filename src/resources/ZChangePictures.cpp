/*
 * Draws the task window's pictures with QPainter at run time: Draw maps each id from ResourceIds.h
 * to one of four drawing routines, and RegisterPictures gives the ui::Pictures registry one
 * factory per id, which the registry calls later. Step buttons come in four faces, plus a to-do
 * variant with a corner ribbon for steps 2 to 4. Their text comes from StepCaption and is shrunk
 * until it fits. Registration happens when the module loads through g_registered, and GetPicture
 * and HasPicture call it again first; a function-local static makes every call after the first do
 * nothing.
 */
#include "ZChangePictures.h"
#include "Pictures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <vector>

namespace zcres {

namespace {

const QColor kGreen(0x3c, 0xa0, 0x46);
const QColor kGreyBorder(0xa0, 0xa0, 0xa0);
const QColor kBlue(0x1e, 0x64, 0xc8);

// DrawStep chooses its colours from the face. The to-do set is drawn only as Normal, Hover and
// Disabled, because Draw never asks for a Selected to-do face.
enum class Face { Normal, Selected, Hover, Disabled };

QImage DrawStep(int step, Face face, bool todo)
{
    QImage pm = ui::Pictures::Canvas(kStepPictureWidth, kStepPictureHeight);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QColor fill = Qt::white, border = kGreyBorder, text(0x30, 0x30, 0x30);
    switch (face) {
    case Face::Normal:
        break;
    case Face::Selected:
        fill = kGreen;
        border = kGreen.darker(130);
        text = Qt::white;
        break;
    case Face::Hover:
        border = kGreen;
        break;
    case Face::Disabled:
        fill = QColor(0xe4, 0xe4, 0xe4);
        border = QColor(0xc8, 0xc8, 0xc8);
        text = QColor(0xa8, 0xa8, 0xa8);
        break;
    }
    // The face is inset 1.5 px, so both the 1 px pen and the 2 px hover pen stay inside the 114 x
    // 42 canvas. The 2 px pen covers x 0.5 to 2.5 on the left edge.
    const QRectF body(1.5, 1.5, kStepPictureWidth - 3, kStepPictureHeight - 3);
    p.setPen(QPen(border, face == Face::Hover ? 2.0 : 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(body, 7, 7);

    // The largest bold size (12 px down to 8 px) at which every caption line fits the face.
    const QRectF textArea = body.adjusted(todo ? 3 : 5, 2, todo ? -18 : -5, -2);
    // Text width is 111 - 10 = 101 px on a plain face, or 111 - 3 - 18 = 90 px on a to-do face,
    // which leaves room for the ribbon. If no size from 12 down to 8 fits, the loop ends with 8 px
    // set, and that size is used.
    QFont font("Sans Serif");
    font.setBold(true);
    for (int px = 12; px >= 8; --px) {
        font.setPixelSize(px);
        const QFontMetricsF fm(font);
        bool fits = true;
        for (const QString& line : StepCaption(step).split('\n'))
            fits = fits && fm.horizontalAdvance(line) <= textArea.width();
        if (fits)
            break;
    }
    p.setFont(font);
    p.setPen(text);
    p.drawText(textArea, Qt::AlignCenter, StepCaption(step));

    if (todo) {
        // A ribbon across the top right corner, clipped to the button face.
        QPainterPath clip;
        clip.addRoundedRect(body, 7, 7);
        // The clip keeps the corners of the band that lie outside the rounded face from being
        // painted.
        p.setClipPath(clip);
        const qreal w = kStepPictureWidth;
        QPolygonF band;
        // With w = 114 this is a 16 px strip at 45 degrees. It runs from x 80..96 on the top edge
        // to y 18..34 on the right edge. Its centre line is x - y = 88.
        band << QPointF(w - 34, 0) << QPointF(w - 18, 0) << QPointF(w, 18) << QPointF(w, 34);
        QColor ribbon = face == Face::Disabled ? QColor(0xa8, 0xc0, 0xe4) : kBlue;
        p.setPen(Qt::NoPen);
        p.setBrush(ribbon);
        p.drawPolygon(band);
        QFont small("Sans Serif");
        small.setPixelSize(8);
        small.setBold(true);
        p.setFont(small);
        p.setPen(face == Face::Disabled ? QColor(0xf0, 0xf0, 0xf0) : Qt::white);
        p.translate(w - 13, 13);
        p.rotate(45);
        p.drawText(QRectF(-14, -5, 28, 10), Qt::AlignCenter, "TODO");
    }
    return pm;
}

QImage DrawArrow()
{
    // The whole 20 x 22 canvas is grey. Only the chevron on top of it is white.
    QImage pm = ui::Pictures::Canvas(20, 22);
    pm.fill(QColor(0x9a, 0x9a, 0x9a));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF chevron;
    // The six points trace an outer edge (5,3)-(10,3)-(16,11)-(10,19)-(5,19) and an inner notch at
    // (11,11). This gives a bent stroke about 5 to 6 px thick.
    chevron << QPointF(5, 3) << QPointF(10, 3) << QPointF(16, 11) << QPointF(10, 19) << QPointF(5, 19)
            << QPointF(11, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(chevron);
    return pm;
}

QImage DrawRowBackground()
{
    QImage pm = ui::Pictures::Canvas(64, 64);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 64);
    g.setColorAt(0, QColor(0xf7, 0xf9, 0xfb));
    g.setColorAt(1, QColor(0xe3, 0xe9, 0xef));
    p.fillRect(pm.rect(), g);
    return pm;
}

QImage DrawCollapse(bool collapsed)
{
    QImage pm = ui::Pictures::Canvas(11, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF tri;
    // Collapsed has its apex at y 11, pointing down. Expanded has its apex at y 5, pointing up.
    // Both span x 0.5..10.5 of the 11 px width.
    if (collapsed)
        tri << QPointF(0.5, 5) << QPointF(10.5, 5) << QPointF(5.5, 11);
    else
        tri << QPointF(0.5, 11) << QPointF(10.5, 11) << QPointF(5.5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawPolygon(tri);
    return pm;
}

QImage Draw(int id)
{
    // Ids 4600..4669 are the step slots: 7 steps times 10 kinds. For example, 4634 gives step 3
    // and kind 4, which is Execute, to-do, normal. Kinds 7..9, and to-do kinds for steps outside
    // 2..4, give a null image.
    if (id >= kStepPictureBase && id < kStepPictureBase + 70) {
        const int step = (id - kStepPictureBase) / 10;
        const int kind = (id - kStepPictureBase) % 10;
        const bool hasTodo = step >= 2 && step <= 4;
        switch (kind) {
        case kPicNormal: return DrawStep(step, Face::Normal, false);
        case kPicSelected: return DrawStep(step, Face::Selected, false);
        case kPicHover: return DrawStep(step, Face::Hover, false);
        case kPicDisabled: return DrawStep(step, Face::Disabled, false);
        case kPicTodoNormal: return hasTodo ? DrawStep(step, Face::Normal, true) : QImage();
        case kPicTodoHover: return hasTodo ? DrawStep(step, Face::Hover, true) : QImage();
        case kPicTodoDisabled: return hasTodo ? DrawStep(step, Face::Disabled, true) : QImage();
        default: return QImage();
        }
    }
    switch (id) {
    case kPicArrow: return DrawArrow();
    case kPicButtonRowBackground: return DrawRowBackground();
    case kPicCollapseExpanded: return DrawCollapse(false);
    case kPicCollapseCollapsed: return DrawCollapse(true);
    default: return QImage();
    }
}

} // namespace

// An unknown step gives an empty caption, so DrawStep draws a face without text.
QString StepCaption(int step)
{
    switch (step) {
    case 0: return "Summary";
    case 1: return "Define\nNetwork Change";
    case 2: return "Benchmark\nBefore";
    case 3: return "Execute";
    case 4: return "Benchmark\nAfter";
    case 5: return "Compare";
    case 6: return "Document";
    default: return QString();
    }
}

void RegisterPictures()
{
    // The static initialiser runs once, and the language makes it thread-safe. It registers 4
    // single pictures, 7 x 4 plain step faces and 3 x 3 to-do faces: 41 factories in all.
    static const bool done = [] {
        std::vector<int> ids = {kPicArrow, kPicButtonRowBackground, kPicCollapseExpanded, kPicCollapseCollapsed};
        for (int step = 0; step < 7; ++step) {
            for (int kind = kPicNormal; kind <= kPicTodoDisabled; ++kind) {
                if (kind >= kPicTodoNormal && (step < 2 || step > 4))
                    continue;
                ids.push_back(StepPicture(step, kind));
            }
        }
        // Drawn on first use, when fonts are available.
        for (int id : ids)
            ui::Pictures::RegisterFactory(static_cast<UINT>(id), [id] { return Draw(id); });
        return true;
    }();
    (void)done;
}

// Registering first means a lookup made before g_registered has been initialised still finds the
// factories.
QPixmap GetPicture(int id)
{
    RegisterPictures();
    return ui::Pictures::Pixmap(static_cast<UINT>(id));
}

bool HasPicture(int id)
{
    RegisterPictures();
    return ui::Pictures::Has(static_cast<UINT>(id));
}

// Registered when the module is loaded, so that others find them by id too.
namespace {
// The comma expression runs RegisterPictures during static initialisation and stores true.
const bool g_registered = (RegisterPictures(), true);
}

} // namespace zcres
