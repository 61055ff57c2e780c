/*
 * Draws the device symbols as 16 x 16 pictures with QPainter and maps an inventory sub-type to its
 * position in that list. Instance hands out one function-local static manager.
 * GetImageListForDevice builds its five pictures once, on the first call, and returns them as a
 * vector. GetImageListIndex returns the matching position, so the order of that vector and the
 * switch's return values must change together.
 */
#include "SymbolManager.h"

#include "netdata/NetworkData.h"

#include "Pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QImage Blank()
{
    // Every symbol starts from the same 16 x 16 ARGB canvas, so all pictures in the list share one
    // size and format.
    return ui::Pictures::Canvas(16, 16, QImage::Format_ARGB32);
}

// Unknown device: a grey box with a question mark.
QImage DrawUnknown()
{
    QImage img = Blank();
    QPainter p(&img);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(1, 3, 13, 10);
    QFont f = p.font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    // The outlined box covers 14 x 11 pixels because a pen-drawn rectangle is one pixel wider and
    // taller than its size, so the text rectangle is 14 x 11 to centre the "?" in the outline.
    p.drawText(QRect(1, 3, 14, 11), Qt::AlignCenter, QStringLiteral("?"));
    return img;
}

// Router: a blue disc with four arrows.
QImage DrawRouter()
{
    QImage img = Blank();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0, 60, 140));
    p.setBrush(QColor(40, 110, 200));
    p.drawEllipse(1, 3, 14, 10);
    p.setPen(QPen(Qt::white, 1.4));
    p.drawLine(4, 8, 12, 8);
    p.drawLine(8, 5, 8, 11);
    return img;
}

// Switch: a flat blue box with two opposite arrows.
QImage DrawSwitch(bool layer3)
{
    QImage img = Blank();
    QPainter p(&img);
    p.setPen(QColor(0, 60, 140));
    // A layer-3 switch gets a teal fill and a short stub on top (drawn below), which sets it apart
    // from a plain switch at 16 pixels.
    p.setBrush(layer3 ? QColor(20, 140, 160) : QColor(40, 110, 200));
    p.drawRect(0, 4, 15, 8);
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(3, 6, 12, 6);
    p.drawLine(10, 5, 12, 6);
    p.drawLine(3, 10, 12, 10);
    p.drawLine(3, 10, 5, 11);
    if (layer3) {
        p.setPen(QColor(0, 60, 140));
        p.drawLine(7, 1, 7, 4);
    }
    return img;
}

// Firewall: a brick wall.
QImage DrawFirewall()
{
    QImage img = Blank();
    QPainter p(&img);
    p.setPen(QColor(120, 40, 0));
    p.setBrush(QColor(200, 80, 30));
    p.drawRect(1, 2, 13, 12);
    // Draws the mortar rows at y = 5, 8 and 11. The four short verticals below alternate between x
    // = 5 and x = 10 to stagger the bricks.
    for (int y = 5; y < 14; y += 3)
        p.drawLine(1, y, 14, y);
    p.drawLine(5, 2, 5, 5);
    p.drawLine(10, 5, 10, 8);
    p.drawLine(5, 8, 5, 11);
    p.drawLine(10, 11, 10, 14);
    return img;
}

} // namespace

CSymbolManager* CSymbolManager::Instance()
{
    // This function-local static is created on first use and shared by every caller.
    static CSymbolManager manager;
    return &manager;
}

std::vector<QImage> CSymbolManager::GetImageListForDevice() const
{
    // The vector is built only on the first call. Each picture's position here is the index that
    // GetImageListIndex returns for its sub-type.
    static const std::vector<QImage> images = {DrawUnknown(), DrawRouter(), DrawSwitch(false), DrawSwitch(true),
                                               DrawFirewall()};
    return images;
}

int CSymbolManager::GetImageListIndex(int subType) const
{
    switch (subType) {
    case DeviceSubType::Router:
        return 1;
    case DeviceSubType::Switch:
        return 2;
    case DeviceSubType::L3Switch:
        return 3;
    case DeviceSubType::Firewall:
        return 4;
    default:
        // Any sub-type not listed here, including values the inventory does not define, falls back
        // to the unknown symbol at index 0.
        return 0;
    }
}
