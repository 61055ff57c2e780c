/*
 * Process-wide registry of images keyed by UINT id, with one mutex around one map. An entry holds
 * either a finished image or a drawing function. The function runs on the first Image call for
 * that id, and its result then replaces it. Pixmap converts whatever Image returns. Canvas stands
 * apart and only sizes a blank image for the screens.
 */
#include "Pictures.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace ui {

namespace {

// Register and RegisterFactory each store exactly one of the two members. A drawn entry ends with
// its image set and draw cleared.
struct Entry {
    QImage image;
    std::function<QImage()> draw; // until first use
};

std::mutex g_mutex;
// A function-local static, so the map is built on first use.
std::map<UINT, Entry>& Table()
{
    static std::map<UINT, Entry> table;
    return table;
}

} // namespace

void Pictures::Register(UINT id, const QImage& image)
{
    std::lock_guard lock(g_mutex);
    // A null image erases the id rather than storing an empty picture.
    if (image.isNull())
        Table().erase(id);
    else
        Table()[id] = Entry{image, {}};
}

void Pictures::RegisterFactory(UINT id, std::function<QImage()> draw)
{
    std::lock_guard lock(g_mutex);
    if (!draw)
        Table().erase(id);
    else
        Table()[id] = Entry{QImage(), std::move(draw)};
}

void Pictures::Unregister(UINT id)
{
    std::lock_guard lock(g_mutex);
    Table().erase(id);
}

bool Pictures::Has(UINT id)
{
    std::lock_guard lock(g_mutex);
    return Table().count(id) != 0;
}

QImage Pictures::Image(UINT id)
{
    std::function<QImage()> draw;
    {
        std::lock_guard lock(g_mutex);
        auto it = Table().find(id);
        if (it == Table().end())
            return QImage();
        // The picture was registered finished or has already been drawn.
        if (!it->second.draw)
            return it->second.image;
        draw = it->second.draw;
    }
    // Drawn outside the lock: a drawing may itself look up other pictures.
    const QImage image = draw();
    // If two threads draw the same id at once, both run the function. The result is stored only
    // while the entry is still a factory, so an entry erased meanwhile stays erased, and one
    // re-registered as a finished image keeps that image.
    std::lock_guard lock(g_mutex);
    auto it = Table().find(id);
    if (it != Table().end() && it->second.draw) {
        it->second.image = image;
        it->second.draw = nullptr;
    }
    return image;
}

QPixmap Pictures::Pixmap(UINT id)
{
    const QImage image = Image(id);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

} // namespace ui

QImage ui::Pictures::Canvas(int width, int height, QImage::Format format)
{
    qreal ratio = 1.0;
    // Screens are only asked inside a GUI application. Otherwise the ratio stays 1.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (const QScreen* screen : QGuiApplication::screens())
            ratio = std::max(ratio, screen->devicePixelRatio());
    // Rounded up to a whole factor: a ratio of 1.5 gives scale 2, so a 100 x 50 canvas is 200 x
    // 100 pixels.
    const qreal scale = std::ceil(ratio);
    QImage image(qRound(width * scale), qRound(height * scale), format);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}
