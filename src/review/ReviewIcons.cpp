/*
 * Reads icon pictures for the review windows and brings them to 16 x 16 in ARGB32, keying out the
 * background for the transparent form.
 */
#include "ReviewIcons.h"

#include "Bitmap24.h"

namespace review {

QImage LoadIcon16(const QString& path)
{
    const QImage picture = ui::LoadPicture(path);
    if (picture.isNull())
        return {};
    if (picture.width() == kIconSize && picture.height() == kIconSize)
        return picture.convertToFormat(QImage::Format_ARGB32);
    return ui::ScaleHalftone(picture, kIconSize, kIconSize).convertToFormat(QImage::Format_ARGB32);
}

QImage LoadTransparentIcon16(const QString& path)
{
    QImage img = LoadIcon16(path);
    if (img.isNull())
        return img;
    // Every pixel equal to the top-left one, wherever it lies, becomes fully transparent; the
    // scanline cast relies on the ARGB32 format that LoadIcon16 returns.
    const QRgb key = img.pixel(0, 0);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return img;
}

} // namespace review
