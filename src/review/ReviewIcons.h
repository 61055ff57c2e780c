#pragma once
// Review icons as the review windows show them: read by content from their file, scaled to
// 16 x 16, with the colour of the top-left pixel made transparent.
#include <QImage>
#include <QString>

namespace review {

constexpr int kIconSize = 16;

// The picture at `path` scaled to 16 x 16 (halftone), still opaque. Null when unreadable.
QImage LoadIcon16(const QString& path);
// The same with its background (the top-left pixel's colour) made transparent.
QImage LoadTransparentIcon16(const QString& path);

} // namespace review
