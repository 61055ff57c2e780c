#pragma once
// Small pictures as uncompressed 24-bit Windows bitmap files (the review icons), halftone
// scaling, and loading a picture by its content whatever its file name says.
//
//   QImage icon = ui::ScaleHalftone(ui::LoadPicture(path), 16, 16);
//   ui::WriteBmp24(folder + name, icon);     // 822 bytes for 16 x 16
#include <QByteArray>
#include <QImage>
#include <QString>

namespace ui {

// The file: 14-byte file header ("BM", size, 0, 0, 54), 40-byte info header (width, positive
// height, 1 plane, 24 bits, no compression, the rest 0), then the rows bottom-up in
// blue-green-red, each padded to a multiple of 4 bytes. Transparent parts are laid on white.
// Empty for a null image.
QByteArray EncodeBmp24(const QImage& image);
// Writes EncodeBmp24(image) to `path` (replacing it). False for a null image or a failed write.
bool WriteBmp24(const QString& path, const QImage& image);

// Scales by area averaging (each target pixel is the coverage-weighted mean of the source pixels
// under it), as a halftone stretch does; colours are averaged premultiplied. Null for a null
// image or a size below 1.
QImage ScaleHalftone(const QImage& image, int width, int height);

// Reads a picture file (BMP, JPEG, GIF, PNG...) by its content, so a bitmap stored under a
// ".jpg" name still loads. Null when it cannot be read.
QImage LoadPicture(const QString& path);

} // namespace ui
