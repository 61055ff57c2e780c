/*
 * Converts images to the uncompressed 24-bit BMP layout and resizes them by area averaging.
 * EncodeBmp24 builds the whole file in memory and WriteBmp24 only stores those bytes, so an
 * encoding failure is caught before any file is touched. ScaleHalftone and LoadPicture are
 * separate helpers that callers chain before writing. All pixel work is done on a premultiplied
 * ARGB32 copy of the input.
 */
#include "Bitmap24.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {

namespace {

// Writes the low byte first, the order every BMP header field uses.
void Put16(QByteArray& out, int v)
{
    out.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}

void Put32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

} // namespace

QByteArray EncodeBmp24(const QImage& image)
{
    if (image.isNull())
        return {};
    // In premultiplied form each channel can be laid over white by adding the missing coverage.
    const QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = img.width(), h = img.height();
    // Each row is rounded up to a multiple of 4 bytes. Width 5 gives 15 bytes, and (15+3)&~3 = 16,
    // so one zero pad byte. Width 16 gives 48 bytes with no pad, and 16 x 48 + 54 = 822 bytes in
    // all.
    const int rowBytes = (w * 3 + 3) & ~3;
    const quint32 pixelBytes = static_cast<quint32>(rowBytes) * static_cast<quint32>(h);
    QByteArray out;
    out.reserve(static_cast<qsizetype>(54 + pixelBytes));
    out.append("BM");
    Put32(out, 54 + pixelBytes);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<quint32>(w));
    Put32(out, static_cast<quint32>(h));
    Put16(out, 1);
    Put16(out, 24);
    for (int i = 0; i < 6; ++i) // compression, image size, resolutions, colours used and important
        Put32(out, 0);
    // Rows go from the last scan line to the first, which is the order a positive height in the
    // header declares.
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = line[x];
            // In premultiplied colour each channel is at most alpha, so channel + (255 - alpha)
            // stays within 255. A fully transparent pixel becomes 255 in all three channels, which
            // is white.
            const int under = 255 - qAlpha(p); // premultiplied colour over white
            out.append(char(qBlue(p) + under)).append(char(qGreen(p) + under)).append(char(qRed(p) + under));
        }
        for (int pad = w * 3; pad < rowBytes; ++pad)
            out.append('\0');
    }
    return out;
}

bool WriteBmp24(const QString& path, const QImage& image)
{
    const QByteArray bytes = EncodeBmp24(image);
    if (bytes.isEmpty())
        return false;
    // QSaveFile replaces `path` only on commit, so a failed or short write leaves any existing
    // file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

QImage ScaleHalftone(const QImage& image, int width, int height)
{
    if (image.isNull() || width < 1 || height < 1)
        return {};
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int sw = src.width(), sh = src.height();
    // These are source pixels per target pixel: above 1 when shrinking, below 1 when enlarging.
    const double fx = double(sw) / width, fy = double(sh) / height;
    QImage dst(width, height, QImage::Format_ARGB32_Premultiplied);
    // For one target row (or column), the source rows it covers and how much of each.
    struct Span {
        int first = 0;
        std::vector<double> weights;
    };
    // For target index i the span covers the source interval [i*f, (i+1)*f), and each weight is
    // that interval's overlap with source pixel k. Scaling 4 source pixels to 3 gives f = 4/3:
    // target 0 takes pixel 0 at weight 1 and pixel 1 at 1/3, and target 1 takes pixels 1 and 2 at
    // 2/3 each.
    auto spans = [](int count, double f, int limit) {
        std::vector<Span> out(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const double a = i * f, b = (i + 1) * f;
            Span& s = out[static_cast<size_t>(i)];
            // Clamping to limit - 1 keeps floating-point rounding at the far edge from indexing
            // past the last source pixel.
            s.first = std::min(limit - 1, static_cast<int>(std::floor(a)));
            const int last = std::min(limit - 1, std::max(s.first, static_cast<int>(std::ceil(b)) - 1));
            for (int k = s.first; k <= last; ++k)
                s.weights.push_back(std::max(0.0, std::min<double>(b, k + 1) - std::max<double>(a, k)));
        }
        return out;
    };
    const std::vector<Span> xs = spans(width, fx, sw), ys = spans(height, fy, sh);
    for (int y = 0; y < height; ++y) {
        const Span& sy = ys[static_cast<size_t>(y)];
        auto* out = reinterpret_cast<QRgb*>(dst.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const Span& sx = xs[static_cast<size_t>(x)];
            double a = 0, r = 0, g = 0, b = 0, total = 0;
            for (size_t j = 0; j < sy.weights.size(); ++j) {
                const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(sy.first + static_cast<int>(j)));
                for (size_t i = 0; i < sx.weights.size(); ++i) {
                    const double wgt = sy.weights[j] * sx.weights[i];
                    const QRgb p = line[sx.first + static_cast<int>(i)];
                    a += wgt * qAlpha(p);
                    r += wgt * qRed(p);
                    g += wgt * qGreen(p);
                    b += wgt * qBlue(p);
                    total += wgt;
                }
            }
            // A zero total means every weight was zero and every sum is 0, so dividing by 1 gives
            // a transparent black pixel instead of a division by zero.
            if (total <= 0)
                total = 1;
            // Dividing by the summed weight turns the sums into means. Alpha and the premultiplied
            // channels are averaged with the same weights, so the result is still consistent
            // premultiplied data.
            auto chan = [total](double v) { return std::clamp(static_cast<int>(std::lround(v / total)), 0, 255); };
            out[x] = qRgba(chan(r), chan(g), chan(b), chan(a));
        }
    }
    return dst;
}

QImage LoadPicture(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    // fromData picks the decoder from the data itself, so the file extension plays no part; data
    // it cannot decode gives a null image.
    return QImage::fromData(file.readAll());
}

} // namespace ui
