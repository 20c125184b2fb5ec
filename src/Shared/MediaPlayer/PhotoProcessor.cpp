/*
 * Takes one downloaded photo through probing, EXIF reading, the cache copy and the thumbnail, each
 * stage building on the one before. Orientation is handled by hand: readers run with
 * auto-transform off, sizes are worked out upright, and readUpright turns them back into stored
 * pixels for the decoder before it rotates the result. A failing stage shows as a false flag in
 * PhotoResult, with the flags of earlier stages kept, so a caller can tell an unreadable file from
 * one that could not be cached.
 */
#include "Shared/MediaPlayer/PhotoProcessor.h"

#include "Shared/MediaPlayer/ImageHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <cmath>
#include <exiv2/exiv2.hpp>

namespace {

// Qt's transformation values are bit combinations: both quarter turns, mirrored or not, contain
// the Rotate90 bit, and these are the ones that swap width and height.
bool isTransposing(QImageIOHandler::Transformations t)
{
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

// Mirror and flip must come before the quarter turn, the order in which Qt defines the combined
// values. Rotate270 sets all three bits: mirror plus flip makes 180 degrees, and the 90 degree
// turn completes 270.
QImage applyTransformation(QImage image, QImageIOHandler::Transformations t)
{
    if (t == QImageIOHandler::TransformationNone || image.isNull())
        return image;
    if (t.testFlag(QImageIOHandler::TransformationMirror))
        image = image.mirrored(true, false);
    if (t.testFlag(QImageIOHandler::TransformationFlip))
        image = image.mirrored(false, true);
    if (t.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

// Decodes `path` upright at `uprightTarget` pixels; the JPEG decoder scales while it decodes.
QImage readUpright(const QString &path, const QSize &uprightTarget)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QImageIOHandler::Transformations t = reader.transformation();
    // The scaled size applies to the stored pixels, before any rotation. For a photo stored on its
    // side, an upright target of 1732x2309 is requested as 2309x1732 and becomes upright in
    // applyTransformation.
    const QSize stored = isTransposing(t) ? uprightTarget.transposed() : uprightTarget;
    if (stored.isValid())
        reader.setScaledSize(stored);
    QImage image = reader.read();
    if (image.isNull())
        return image;
    // Covers a decoder that returned another size than the one requested, so callers get exactly
    // the target.
    if (stored.isValid() && image.size() != stored)
        image = image.scaled(stored, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return applyTransformation(std::move(image), t);
}

// QSaveFile writes to a temporary file that replaces `path` only on commit, so a failed write
// leaves an existing file intact. A null image from a failed decode makes the writer fail, which
// gives false here.
bool writeJpeg(const QImage &image, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(85);
    if (!writer.write(image))
        return false;
    return file.commit();
}

bool moveFile(const QString &from, const QString &to)
{
    // Neither QFile::rename nor QFile::copy overwrites an existing target, so one has to go first.
    QFile::remove(to);
    if (QFile::rename(from, to))
        return true;
    // Across file systems a rename fails; copy, then drop the source.
    if (!QFile::copy(from, to))
        return false;
    QFile::remove(from);
    return true;
}

// EXIF texts may be padded with NUL characters, which would otherwise stay in the QString.
QString asciiValue(const Exiv2::Exifdatum &datum)
{
    QString text = QString::fromStdString(datum.toString());
    while (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

} // namespace

namespace PhotoProcessor {

QString exposureTimeText(qint64 numerator, qint64 denominator)
{
    // A zero denominator gives "0.00" instead of a division by zero; other non-positive parts go
    // through the plain quotient.
    if (numerator <= 0 || denominator <= 0)
        return exposureTimeText(denominator == 0 ? 0.0 : double(numerator) / double(denominator));
    if (numerator < denominator) {
        // 1/t straight from the rational, so 10/1250 gives exactly 125.
        const double reciprocal = double(denominator) / double(numerator);
        // Up to 2 the reciprocal keeps two decimals, since whole numbers are too coarse there: 3/5
        // s gives "1/1.67". Above that it is truncated, so 3/10 s gives "1/3".
        if (reciprocal <= 2.0)
            return QString::asprintf("1/%0.2f", reciprocal);
        return QString::asprintf("1/%d", int(reciprocal));
    }
    return QString::asprintf("%.2f", double(numerator) / double(denominator));
}

QString exposureTimeText(double seconds)
{
    if (seconds > 0 && seconds < 1) {
        const double reciprocal = 1.0 / seconds;
        if (reciprocal <= 2.0)
            return QString::asprintf("1/%0.2f", reciprocal);
        // A tiny margin keeps 1/0.008 (124.99999...) at 125.
        return QString::asprintf("1/%d", int(reciprocal + 1e-9));
    }
    return QString::asprintf("%.2f", seconds);
}

PhotoExif readExif(const QString &path)
{
    PhotoExif out;
    out.read = visitExifData(path, [&out](const Exiv2::ExifData &exif) {
        // Treats a key without values like an absent one, so the matching text simply stays empty.
        const auto find = [&exif](const char *key) -> const Exiv2::Exifdatum * {
            const auto it = exif.findKey(Exiv2::ExifKey(key));
            return it == exif.end() || it->count() == 0 ? nullptr : &*it;
        };
        if (const auto *d = find("Exif.Image.Make"))
            out.cameraManufacturer = asciiValue(*d);
        if (const auto *d = find("Exif.Image.Model"))
            out.cameraModel = asciiValue(*d);
        if (const auto *d = find("Exif.Photo.FocalLength"))
            out.cameraLens = QString::asprintf("%0.2f", double(d->toFloat()));
        if (const auto *d = find("Exif.Photo.FNumber"))
            out.cameraFNumber = QString::asprintf("%0.1f", double(d->toFloat()));
        if (const auto *d = find("Exif.Photo.ExposureTime")) {
            // The rational form is preferred because it avoids rounding in the reciprocal; the
            // float is the fallback for a zero denominator.
            const Exiv2::Rational r = d->toRational();
            out.cameraExposureTime =
                r.second != 0 ? exposureTimeText(r.first, r.second) : exposureTimeText(double(d->toFloat()));
        }
        if (const auto *d = find("Exif.Photo.DateTimeOriginal"))
            out.originalTime = asciiValue(*d);
    });
    return out;
}

// The cap limits the pixel count, not each side. With a cap of 2000, 4000x1000 is exactly
// 4,000,000 pixels and stays, while 4000x3000 is scaled by sqrt(1/3) to 2309x1732. Rounding down
// keeps the product under the cap, and the lower bound of 1 keeps a very thin image from losing a
// side.
QSize cappedSize(const QSize &size, int cap)
{
    const qint64 w = size.width();
    const qint64 h = size.height();
    if (w <= 0 || h <= 0 || w * h <= qint64(cap) * cap)
        return size;
    const double factor = std::sqrt(double(cap) * cap / double(w * h));
    return QSize(std::max(1, int(w * factor)), std::max(1, int(h * factor)));
}

// With a base of 200, 4000x3000 becomes 266x200. A size without pixels gives an invalid QSize,
// which process takes as "no thumbnail".
QSize thumbnailSize(const QSize &size, int base)
{
    const int shorter = std::min(size.width(), size.height());
    const int longer = std::max(size.width(), size.height());
    if (shorter <= 0)
        return {};
    const int other = int(qint64(base) * longer / shorter);
    return size.width() <= size.height() ? QSize(base, other) : QSize(other, base);
}

PhotoResult process(const QString &tempFile, const QString &cachePath, const QString &thumbnailPath, int cap,
    int thumbnailBase)
{
    PhotoResult result;
    QImageReader probe(tempFile);
    probe.setAutoTransform(false);
    QSize stored = probe.size();
    if (!stored.isValid()) {
        // Formats without a cheap size query are decoded once.
        const QImage full = probe.read();
        stored = full.size();
    }
    if (!stored.isValid() || stored.isEmpty())
        return result;
    const QSize upright = isTransposing(probe.transformation()) ? stored.transposed() : stored;
    result.loaded = true;
    result.width = upright.width();
    result.height = upright.height();
    // Must run before the cache step, because moveFile takes the temporary file away.
    result.exif = readExif(tempFile);

    const QSize target = cappedSize(upright, cap);
    if (target == upright)
        result.cached = moveFile(tempFile, cachePath);
    else
        result.cached = writeJpeg(readUpright(tempFile, target), cachePath);
    if (!result.cached)
        return result;

    // The cache copy is either the moved original, which may still carry an orientation, or a JPEG
    // already written upright. Reading size and transformation again serves both cases.
    QImageReader cacheProbe(cachePath);
    cacheProbe.setAutoTransform(false);
    QSize cacheSize = cacheProbe.size();
    if (isTransposing(cacheProbe.transformation()))
        cacheSize.transpose();
    const QSize thumb = thumbnailSize(cacheSize, thumbnailBase);
    if (thumb.isValid())
        result.thumbnail = writeJpeg(readUpright(cachePath, thumb), thumbnailPath);
    return result;
}

} // namespace PhotoProcessor
