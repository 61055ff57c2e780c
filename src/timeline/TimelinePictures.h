#pragma once
// The timeline's 16 x 16 pictures (creation 4521, execution 4522, first and second data-folder
// badges 4527/4528, benchmark 4529), drawn once with QPainter on a transparent background, and
// the loader of review icon files.
#include "WinTypes.h"
#include <QImage>
#include <QPixmap>
#include <QString>

class QPainter;

namespace timeline {

// Registers the drawing of the five pictures with the platform's picture registry.
void RegisterPictures();
// The picture of that id from the registry (registering the timeline's first); a null image for
// an unknown id.
QImage PictureImage(UINT id);
// Draws a picture with its upper left corner at (x, y); an unknown id draws nothing.
void DrawPicture(QPainter& dc, UINT id, int x, int y);

// Loads an icon file (the review catalogue writes 16 x 16, 24-bit bitmaps) with its background
// left out: an image without an alpha channel takes the colour of its upper left pixel as the
// transparent colour. A null image when the file cannot be read.
QImage LoadTransparentIcon(const QString& path);

} // namespace timeline
