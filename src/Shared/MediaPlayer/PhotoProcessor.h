#pragma once

#include <QSize>
#include <QString>

// The image properties of a photo in the library's text forms.
struct PhotoExif
{
    bool read = false; // the properties could be read (hasEXIF)
    QString cameraManufacturer;
    QString cameraModel;
    QString cameraLens;
    QString cameraFNumber;
    QString cameraExposureTime;
    QString originalTime;
};

// The outcome of processing one downloaded photo.
struct PhotoResult
{
    bool loaded = false; // the file decodes as an image
    int width = 0; // upright size in pixels
    int height = 0;
    PhotoExif exif;
    bool cached = false; // the image-cache copy exists
    bool thumbnail = false; // the thumbnail exists
};

// Photos of the media library: EXIF through exiv2, the size-capped cache copy and the thumbnail.
namespace PhotoProcessor {

// The exposure time num/den seconds as text: "1/%0.2f" or "1/%d" of 1/t below one second, else "%.2f".
QString exposureTimeText(qint64 numerator, qint64 denominator);
QString exposureTimeText(double seconds);

PhotoExif readExif(const QString &path);

// The cache copy's size for an upright image of `size` under the cap `cap` x `cap`; `size` itself
// when it fits.
QSize cappedSize(const QSize &size, int cap);
// The thumbnail's size: the shorter side becomes `base`.
QSize thumbnailSize(const QSize &size, int base);

// Reads `tempFile` (the downloaded photo), its EXIF, then moves it to `cachePath` when it fits the
// cap or writes a scaled upright JPEG there, then writes the JPEG thumbnail from the cache copy.
PhotoResult process(const QString &tempFile, const QString &cachePath, const QString &thumbnailPath, int cap,
    int thumbnailBase);

} // namespace PhotoProcessor
