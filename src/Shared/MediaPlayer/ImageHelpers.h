#pragma once

#include "platform/Image.h"

#include <QColor>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <functional>

namespace Exiv2 {
class ExifData;
}

// Bitmap operations shared by the media cache, the file cells and the screens. A null result
// (Image::isNull) means "no image".

// The image scaled to `targetSizePoints` times its scale (at least 1), drawn upright: the result has
// orientation Up and scale max(1, scale). An alpha-only source gives an alpha-only result.
Image resize(const Image &image, const QSizeF &targetSizePoints);

// The transform that draws a bitmap of the upright size `size` (in y-down coordinates) upright.
// Left and right orientations draw a bitmap of the transposed size.
QTransform transformForOrientation(ImageOrientation orientation, const QSizeF &size);

// The centred square of the image with its scale, drawn upright (orientation Up).
Image getCroppedThumbnail(const Image &image);

// Every visible pixel re-coloured with `color` premultiplied by the pixel's alpha; transparent pixels
// stay transparent. The result is premultiplied ARGB with the source's scale and orientation.
Image colored(const Image &image, const QColor &color);

// The bitmap as it should be seen: the orientation applied.
QImage uprightBitmap(const Image &image);

// A JPEG or PNG file with the orientation its EXIF data gives (the bitmap itself is not rotated).
// With `fitWithin` (upright pixels), a larger file is decoded at a smaller size, by halvings, that
// still fills its fit within that size; the result's scale then keeps size() the file's own.
Image imageFromFile(const QString &path, const QSize &fitWithin = {});

// Hands the file's EXIF data to `visit`, one caller at a time (exiv2 is not safe across threads).
// True once the file's metadata was read, even if `visit` then stopped on a library error.
bool visitExifData(const QString &path, const std::function<void(const Exiv2::ExifData &)> &visit);
