/*
 * Decodes image files and reshapes bitmaps while keeping track of how the pixels are stored.
 * imageFromFile leaves the pixels as they lie in the file and notes the EXIF orientation beside
 * them; resize, getCroppedThumbnail and uprightBitmap apply it later through drawUpright and
 * transformForOrientation. Sizes therefore exist in two forms, upright and as stored, with width
 * and height swapped for the quarter turns. No state is kept between calls except the lock in
 * visitExifData, which lets one thread at a time into exiv2.
 */
#include "Shared/MediaPlayer/ImageHelpers.h"

#include "platform/Logging.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <exiv2/exiv2.hpp>
#include <mutex>
#include <optional>

namespace {

// Quarter turns swap width and height, so callers transpose the size for these four cases; half
// turns and plain mirrors keep it.
bool isTransposed(ImageOrientation orientation)
{
    switch (orientation) {
    case ImageOrientation::Left:
    case ImageOrientation::Right:
    case ImageOrientation::LeftMirrored:
    case ImageOrientation::RightMirrored:
        return true;
    default:
        return false;
    }
}

// The smallest whole pixel count that holds `points`; 0 for an empty or absurd size.
int wholePixels(qreal pixels)
{
    constexpr qreal limit = 65536;
    // The negated test also catches NaN, which must not reach the conversion to int.
    if (!(pixels > 0) || pixels > limit)
        return 0;
    // Products like 33.3333 x 3 land a hair above the whole number they mean.
    return int(std::ceil(pixels - 1e-6));
}

bool isAlphaOnly(const QImage &bitmap)
{
    return bitmap.format() == QImage::Format_Alpha8;
}

// Draws `raw` (already at its drawn size) upright into a new bitmap of `pixels`.
QImage drawUpright(const QImage &raw, ImageOrientation orientation, const QSize &pixels, bool alphaOnly)
{
    QImage result(pixels, alphaOnly ? QImage::Format_Alpha8 : QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return {};
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // Source mode copies each pixel together with its alpha instead of blending it with what is
    // already there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setTransform(transformForOrientation(orientation, QSizeF(pixels)));
    painter.drawImage(QPoint(0, 0), raw);
    painter.end();
    return result;
}

int colourByte(qreal component)
{
    // Components made from whole bytes (k / 255) must give k back despite rounding.
    return std::clamp(int(component * 255.0 + 1e-6), 0, 255);
}

// EXIF orientation of the transformation Qt's image readers report.
int exifFromQt(QImageIOHandler::Transformations transformation)
{
    // The transformation is a set of flags, so the whole combination is compared as one number; no
    // flag at all falls to 1, the upright case.
    switch (int(transformation)) {
    case QImageIOHandler::TransformationMirror:
        return 2;
    case QImageIOHandler::TransformationRotate180:
        return 3;
    case QImageIOHandler::TransformationFlip:
        return 4;
    case QImageIOHandler::TransformationFlipAndRotate90:
        return 5;
    case QImageIOHandler::TransformationRotate90:
        return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return 7;
    case QImageIOHandler::TransformationRotate270:
        return 8;
    default:
        return 1;
    }
}

int exifOrientationFromMetadata(const QString &path)
{
    // Stays 1 (upright) when the file cannot be read or carries no orientation tag.
    int orientation = 1;
    visitExifData(path, [&orientation](const Exiv2::ExifData &exif) {
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it == exif.end() || it->count() == 0)
            return;
#if EXIV2_TEST_VERSION(0, 28, 0)
        orientation = int(it->toInt64());
#else
        orientation = int(it->toLong());
#endif
    });
    return orientation;
}

} // namespace

// The lock is held while `visit` runs, so `visit` must not call this function again: the mutex is
// not recursive and the thread would block on itself.
bool visitExifData(const QString &path, const std::function<void(const Exiv2::ExifData &)> &visit)
{
    // The library's lazy XMP set-up is not safe across threads; metadata reads are rare.
    static std::mutex exiv2Mutex;
    std::lock_guard lock(exiv2Mutex);
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    bool read = false;
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        if (!image.get())
            return false;
        image->readMetadata();
        // Set before `visit` runs, so an exception thrown there is logged but the metadata still
        // counts as read.
        read = true;
        visit(image->exifData());
    } catch (const std::exception &error) {
        qCWarning(lcMedia) << "Cannot read the EXIF data of" << path << ':' << error.what();
    }
    return read;
}

// A QTransform call acts on points before the calls made earlier, so the turn comes first and the
// shift then brings the picture back into view. Right with an upright size of 3 x 2 takes a stored
// 2 x 3 bitmap: its corner (0, 0) goes to (3, 0) and (2, 3) goes to (0, 2).
QTransform transformForOrientation(ImageOrientation orientation, const QSizeF &size)
{
    const qreal w = size.width();
    const qreal h = size.height();
    QTransform transform;
    switch (orientation) {
    case ImageOrientation::Down:
    case ImageOrientation::DownMirrored:
        transform.translate(w, h);
        transform.rotate(180);
        break;
    case ImageOrientation::Left:
    case ImageOrientation::LeftMirrored:
        transform.translate(0, h);
        transform.rotate(-90);
        break;
    case ImageOrientation::Right:
    case ImageOrientation::RightMirrored:
        transform.translate(w, 0);
        transform.rotate(90);
        break;
    case ImageOrientation::Up:
    case ImageOrientation::UpMirrored:
        break;
    }
    // Added last, the mirror is applied first, in the stored bitmap's own coordinates. The width
    // there is w for Up and Down but h for the quarter turns, hence the two shifts. DownMirrored
    // sends x to w - x and back to x, so the net effect is y becoming h - y.
    switch (orientation) {
    case ImageOrientation::UpMirrored:
    case ImageOrientation::DownMirrored:
        transform.translate(w, 0);
        transform.scale(-1, 1);
        break;
    case ImageOrientation::LeftMirrored:
    case ImageOrientation::RightMirrored:
        transform.translate(h, 0);
        transform.scale(-1, 1);
        break;
    default:
        break;
    }
    return transform;
}

Image resize(const Image &image, const QSizeF &targetSizePoints)
{
    if (image.isNull())
        return {};
    // An image decoded by imageFromFile at scale 0.25 still gets one pixel per point: 100 points
    // give 100 pixels, not 25.
    const qreal scale = std::max<qreal>(1.0, image.scale);
    const QSize pixels(
        wholePixels(targetSizePoints.width() * scale), wholePixels(targetSizePoints.height() * scale));
    if (pixels.isEmpty())
        return {};
    // Scaling happens in the stored orientation: a 100 x 50 result from a Right image is first
    // scaled to 50 x 100. A target of another shape stretches the picture.
    const QSize drawn = isTransposed(image.orientation) ? pixels.transposed() : pixels;
    // Scaling before orienting keeps the drawing a whole-pixel copy and averages when shrinking.
    const QImage source = image.bitmap.size() == drawn
        ? image.bitmap
        : image.bitmap.scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Image result;
    result.bitmap = drawUpright(source, image.orientation, pixels, isAlphaOnly(image.bitmap));
    result.scale = scale;
    return result;
}

QImage uprightBitmap(const Image &image)
{
    // An upright bitmap is returned in its own format; the others are redrawn as premultiplied
    // ARGB or alpha-only.
    if (image.isNull() || image.orientation == ImageOrientation::Up)
        return image.bitmap;
    const QSize raw = image.bitmap.size();
    const QSize pixels = isTransposed(image.orientation) ? raw.transposed() : raw;
    return drawUpright(image.bitmap, image.orientation, pixels, isAlphaOnly(image.bitmap));
}

Image getCroppedThumbnail(const Image &image)
{
    if (image.isNull())
        return {};
    // The centre of the stored bitmap is the centre of the upright picture, whatever the orientation.
    const int w = image.bitmap.width();
    const int h = image.bitmap.height();
    // For 400 x 300 the side is 300 and the cut starts at (50, 0). Cropping before turning leaves
    // fewer pixels to redraw.
    const int side = std::min(w, h);
    Image square = image;
    if (w != h)
        square.bitmap = image.bitmap.copy((w - side) / 2, (h - side) / 2, side, side);
    Image result;
    result.bitmap = uprightBitmap(square);
    result.scale = image.scale;
    return result;
}

Image colored(const Image &image, const QColor &color)
{
    if (image.isNull())
        return {};
    // The alpha of `color` is ignored, and an invalid colour counts as black.
    const QColor rgb = color.isValid() ? color.toRgb() : QColor(Qt::black);
    const int r = colourByte(rgb.redF());
    const int g = colourByte(rgb.greenF());
    const int b = colourByte(rgb.blueF());
    QImage bitmap = image.bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < bitmap.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(bitmap.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x) {
            // With pure red, a pixel of alpha 128 becomes (128, 0, 0) with alpha 128.
            const int a = qAlpha(line[x]);
            if (a > 0)
                line[x] = qRgba(r * a / 255, g * a / 255, b * a / 255, a);
        }
    }
    Image result = image;
    result.bitmap = bitmap;
    return result;
}

Image imageFromFile(const QString &path, const QSize &fitWithin)
{
    QImageReader reader(path);
    // If the reader turned the pixels itself, the orientation noted below would be applied a
    // second time.
    reader.setAutoTransform(false);
    const bool readerKnowsOrientation = reader.supportsOption(QImageIOHandler::ImageTransformation);
    const QImageIOHandler::Transformations transformation = reader.transformation();
    Image image;
    std::optional<ImageOrientation> orientation;
    const QSize raw = reader.size();
    if (!fitWithin.isEmpty() && !raw.isEmpty()) {
        orientation = orientationFromExif(
            readerKnowsOrientation ? exifFromQt(transformation) : exifOrientationFromMetadata(path));
        const QSize upright = isTransposed(*orientation) ? raw.transposed() : raw;
        const qreal fit = std::min(
            qreal(fitWithin.width()) / upright.width(), qreal(fitWithin.height()) / upright.height());
        // Halvings are what a JPEG decoder skips for free, up to an eighth.
        int halvings = 0;
        // A 4000 x 3000 file for 1000 x 1000 has a fit of 0.25: 0.5 and 1.0 pass the test, 2.0
        // does not, so two halvings give 1000 x 750 at scale 0.25.
        while (halvings < 3 && fit * (2 << halvings) <= 1.0)
            ++halvings;
        if (halvings > 0) {
            const int step = 1 << halvings;
            // Rounded up, so a small edge cannot become 0: 4001 with step 4 gives 1001.
            const QSize scaled((raw.width() + step - 1) / step, (raw.height() + step - 1) / step);
            reader.setScaledSize(scaled);
            image.scale = qreal(scaled.width()) / raw.width();
        }
    }
    image.bitmap = reader.read();
    if (image.bitmap.isNull())
        return {};
    // Reuses the orientation if the fitting above already needed it, which spares a second
    // metadata read.
    image.orientation = orientation
        ? *orientation
        : orientationFromExif(
              readerKnowsOrientation ? exifFromQt(transformation) : exifOrientationFromMetadata(path));
    return image;
}
