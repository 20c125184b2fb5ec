#pragma once

#include <QImage>
#include <QSizeF>

// The eight orientations a bitmap may carry (EXIF 1..8 map to them in this order:
// Up, UpMirrored, Down, DownMirrored, LeftMirrored, Right, RightMirrored, Left).
enum class ImageOrientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };

// A bitmap with a scale (device pixels per point) and an orientation.
struct Image
{
    QImage bitmap;
    qreal scale = 1.0;
    ImageOrientation orientation = ImageOrientation::Up;

    bool isNull() const { return bitmap.isNull(); }
    // Size in points, with width and height exchanged for the left and right orientations.
    QSizeF size() const
    {
        const qreal s = scale > 0 ? scale : 1.0;
        QSizeF pts(bitmap.width() / s, bitmap.height() / s);
        switch (orientation) {
        case ImageOrientation::Left:
        case ImageOrientation::Right:
        case ImageOrientation::LeftMirrored:
        case ImageOrientation::RightMirrored:
            return pts.transposed();
        default:
            return pts;
        }
    }
};

ImageOrientation orientationFromExif(int exifOrientation);
