/*
 * Loads named images from the application's resources, keeps them in a cache shared by all
 * callers, and hands them out as QImage, QIcon or Image.
 */
#include "platform/ui/ImageNamed.h"

#include <QFile>
#include <QHash>

QImage imageNamed(const QString &name)
{
    static QHash<QString, QImage> cache;
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    QImage image;
    const QString hiDpi = QStringLiteral(":/images/%1@2x.png").arg(name);
    if (QFile::exists(hiDpi) && image.load(hiDpi)) {
        image.setDevicePixelRatio(2.0);
    } else {
        image.load(QStringLiteral(":/images/%1.png").arg(name));
    }
    // A failed load is stored too, as a null image, so a missing name is searched for only once.
    cache.insert(name, image);
    return image;
}

QIcon iconNamed(const QString &name)
{
    const QImage image = imageNamed(name);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

Image scaledImageNamed(const QString &name)
{
    const QImage image = imageNamed(name);
    Image result;
    result.bitmap = image;
    result.scale = image.devicePixelRatio();
    return result;
}

QSizeF imagePointSize(const QImage &image)
{
    // A ratio of 2 turns 60 by 40 pixels into 30 by 20 points; one that is not positive counts as
    // 1.
    const qreal ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    return QSizeF(image.width() / ratio, image.height() / ratio);
}
