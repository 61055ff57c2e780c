#include "TimelinePictures.h"
#include "Pictures.h"
#include "TimelineIds.h"
#include "TimelineResources.h"
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace timeline {
namespace {

constexpr int kSize = 16;

// Drawn in logical pixels at the screens' pixel ratio, so the marks stay sharp at 2x.
QImage NewCanvas()
{
    return ui::Pictures::Canvas(kSize, kSize);
}

// A sheet of paper with a folded corner and a green plus: the task was created.
QImage DrawCreate()
{
    QImage img = NewCanvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF sheet;
    sheet << QPointF(2.5, 0.5) << QPointF(9.5, 0.5) << QPointF(13.5, 4.5) << QPointF(13.5, 15.5)
          << QPointF(2.5, 15.5);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
    p.drawLine(QPointF(9.5, 0.5), QPointF(9.5, 4.5));
    p.drawLine(QPointF(9.5, 4.5), QPointF(13.5, 4.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 150, 60));
    p.drawEllipse(QRectF(6, 6, 10, 10));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(10, 8, 2, 6));
    p.drawRect(QRectF(8, 10, 6, 2));
    return img;
}

// A lightning bolt: the change was sent to the devices.
QImage DrawExecute()
{
    QImage img = NewCanvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF bolt;
    bolt << QPointF(9.5, 0.5) << QPointF(2.5, 9) << QPointF(7.5, 9) << QPointF(5.5, 15.5) << QPointF(13.5, 6)
         << QPointF(8.5, 6) << QPointF(11, 0.5);
    p.setPen(QPen(QColor(170, 90, 0), 1));
    p.setBrush(QColor(255, 180, 20));
    p.drawPolygon(bolt);
    return img;
}

// A bar chart on a base line: data was retrieved from the devices.
QImage DrawBenchmark()
{
    QImage img = NewCanvas();
    QPainter p(&img);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.drawLine(1, 15, 15, 15);
    p.drawLine(1, 1, 1, 15);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 110, 200));
    p.drawRect(3, 8, 3, 7);
    p.setBrush(QColor(60, 160, 220));
    p.drawRect(7, 3, 3, 12);
    p.setBrush(QColor(40, 110, 200));
    p.drawRect(11, 6, 3, 9);
    return img;
}

// A round badge with a digit, shown above a benchmark chosen as first or second data folder.
QImage DrawBadge(const QColor& colour, const QString& digit)
{
    QImage img = NewCanvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(0.5, 0.5, 11, 11));
    QFont f;
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0.5, 0.5, 11, 11), Qt::AlignCenter, digit);
    return img;
}

} // namespace

void RegisterPictures()
{
    // Drawn on first use by the registry, then kept.
    ui::Pictures::RegisterFactory(IDB_TM_CREATE, DrawCreate);
    ui::Pictures::RegisterFactory(IDB_TM_EXECUTE, DrawExecute);
    ui::Pictures::RegisterFactory(IDB_TM_BENCHMARK, DrawBenchmark);
    ui::Pictures::RegisterFactory(IDB_TM_FIRST_DATAFOLDER,
                                  [] { return DrawBadge(QColor(30, 110, 220), QStringLiteral("1")); });
    ui::Pictures::RegisterFactory(IDB_TM_SECOND_DATAFOLDER,
                                  [] { return DrawBadge(QColor(230, 120, 20), QStringLiteral("2")); });
}

QImage PictureImage(UINT id)
{
    RegisterTimelineResources();
    return ui::Pictures::Image(id);
}

void DrawPicture(QPainter& dc, UINT id, int x, int y)
{
    const QImage img = PictureImage(id);
    if (!img.isNull())
        dc.drawImage(x, y, img);
}

QImage LoadTransparentIcon(const QString& path)
{
    if (path.isEmpty())
        return QImage();
    QImage img(path);
    if (img.isNull())
        return QImage();
    if (img.hasAlphaChannel())
        return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out = img.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = out.pixel(0, 0);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace timeline
