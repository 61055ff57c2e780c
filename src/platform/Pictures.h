#pragma once
// Pictures looked up by resource id (step buttons, arrows, timeline bitmaps, status icons, tree
// images). Module code registers them, either as a finished image or as a function that draws
// the image on first use.
//
//   ui::Pictures::Register(4521, QImage(":/timeline/create.png"));
//   QPixmap p = ui::Pictures::Pixmap(4521);
#include "WinTypes.h"
#include <QImage>
#include <QPixmap>
#include <functional>

namespace ui {

class Pictures {
public:
    // Registering an id again replaces its picture. A null image or an empty function unregisters.
    static void Register(UINT id, const QImage& image);
    static void RegisterFactory(UINT id, std::function<QImage()> draw);
    static void Unregister(UINT id);
    static bool Has(UINT id);
    // The picture, or a null image when the id is unknown. Any thread.
    static QImage Image(UINT id);
    // The same as a pixmap (null when unknown). UI thread only.
    static QPixmap Pixmap(UINT id);
    // A transparent canvas of `width` x `height` logical pixels with the screens' highest
    // device pixel ratio, so that what is painted on it in logical coordinates stays sharp on
    // a high-density screen.
    static QImage Canvas(int width, int height, QImage::Format format = QImage::Format_ARGB32_Premultiplied);
};

} // namespace ui
