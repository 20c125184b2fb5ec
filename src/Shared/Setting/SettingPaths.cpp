/*
 * Maps item URLs to paths in the cache folders below settingPath, and loads stored thumbnails. The
 * host picks a folder and the item's own path is repeated beneath it, so cached files mirror the
 * layout of their source. Thumbnail, file and image paths share one builder, which accepts
 * "webdav" URLs and "file" URLs inside docPath; the metadata path depends on the host alone. An
 * empty string means that there is no cache path, and callers must test for it before touching the
 * disk.
 */
#include "Shared/Setting/Setting.h"

#include <QGuiApplication>
#include <QImageIOHandler>
#include <QImageReader>
#include <QScreen>

namespace {

// The cache key of an item URL: its host, or "localhost"; none when it could leave its root.
std::optional<QString> cacheKey(const QUrl &url)
{
    // The host is decoded before the checks, so an escaped slash is seen as a slash. The result
    // has to work as a single folder name.
    QString host = url.host(QUrl::FullyDecoded);
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    if (host == QLatin1String(".") || host == QLatin1String("..") || host.contains(QLatin1Char('/')) ||
        host.contains(QChar(0)))
        return std::nullopt;
    return host;
}

// A path built from a reader name must stay inside its cache root.
bool staysInside(const QString &relative)
{
    if (relative.contains(QChar(0)))
        return false;
    // Only a whole component equal to ".." is refused; a name such as "a..b" passes.
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

// The item path of a cache entry: the reader path, or the path below the documents folder.
std::optional<QString> itemPath(const QUrl &url, const QString &docPath)
{
    const QString scheme = url.scheme().toLower();
    QString path;
    if (scheme == QLatin1String("webdav")) {
        path = url.path(QUrl::FullyDecoded);
    } else if (scheme == QLatin1String("file")) {
        const QString full = url.path(QUrl::FullyDecoded);
        if (!full.startsWith(docPath))
            return std::nullopt;
        // With docPath "/d/Documents", "/d/Documents/a.txt" leaves "/a.txt", while
        // "/d/Documents2/a.txt" leaves "2/a.txt" and is refused below. The folder itself leaves an
        // empty path, which is accepted.
        path = full.mid(docPath.size());
        // A sibling such as "Documents2" shares the prefix but is not inside the folder.
        if (!path.isEmpty() && !path.startsWith(QLatin1Char('/')))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!staysInside(path))
        return std::nullopt;
    return path;
}

QString cachePath(const QString &settingPath, const char *folder, const QUrl &url, const QString &docPath)
{
    const auto key = cacheKey(url);
    const auto path = itemPath(url, docPath);
    if (!key || !path)
        return {};
    // No separator is added between host and path, because the item path brings its own leading
    // slash: host "reader" and path "/a/b.mp3" end in "/FileCaches/reader/a/b.mp3".
    return settingPath + QLatin1Char('/') + QLatin1String(folder) + QLatin1Char('/') + *key + *path;
}

ImageOrientation orientationOf(QImageIOHandler::Transformations t)
{
    // Qt's transformations in EXIF order (1..8).
    static const QImageIOHandler::Transformations byExif[] = {QImageIOHandler::TransformationNone,
        QImageIOHandler::TransformationMirror, QImageIOHandler::TransformationRotate180,
        QImageIOHandler::TransformationFlip, QImageIOHandler::TransformationFlipAndRotate90,
        QImageIOHandler::TransformationRotate90, QImageIOHandler::TransformationMirrorAndRotate90,
        QImageIOHandler::TransformationRotate270};
    // The position in the table plus one is the EXIF value: TransformationRotate90 sits at index 5
    // and gives 6.
    for (int i = 0; i < 8; ++i) {
        if (byExif[i] == t)
            return orientationFromExif(i + 1);
    }
    return ImageOrientation::Up;
}

} // namespace

QString Setting::getMediaThumbnailPath(const QUrl &itemUrl) const
{
    const QString path = cachePath(settingPath, "MediaMetaData", itemUrl, docPath);
    // The suffix follows the full name, as in "a.mp4.thm". An empty path stays empty, so that
    // callers don't mistake a bare ".thm" for a file.
    return path.isEmpty() ? path : path + QStringLiteral(".thm");
}

QString Setting::getFileCachePath(const QUrl &itemUrl) const
{
    return cachePath(settingPath, "FileCaches", itemUrl, docPath);
}

QString Setting::getImageCachePath(const QUrl &itemUrl) const
{
    return cachePath(settingPath, "ImageCaches", itemUrl, docPath);
}

QString Setting::getMediaMetaDataPath(const QUrl &itemUrl) const
{
    const auto key = cacheKey(itemUrl);
    if (itemUrl.isEmpty() || !key)
        return {};
    // One metadata file serves a whole host, so two items on the same reader get the same path.
    return settingPath + QStringLiteral("/MediaMetaData/") + *key + QStringLiteral(".mdb");
}

std::optional<Image> Setting::getMediaThumbnail(const QUrl &itemUrl) const
{
    if (itemUrl.isEmpty())
        return std::nullopt;
    const QString path = getMediaThumbnailPath(itemUrl);
    if (path.isEmpty())
        return std::nullopt;
    QImageReader reader(path);
    // The pixels stay as stored and the rotation is reported in image.orientation instead. Turning
    // this on would rotate the bitmap while the orientation still asked for it.
    reader.setAutoTransform(false);
    Image image;
    image.bitmap = reader.read();
    if (image.bitmap.isNull())
        return std::nullopt;
    image.orientation = orientationOf(reader.transformation());
    // Without a GUI application there is no screen to ask, so the cast yields null and the image
    // keeps its default scale.
    const auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (app) {
        if (const QScreen *screen = QGuiApplication::primaryScreen();
            screen && screen->devicePixelRatio() > 1.0) {
            image.scale = screen->devicePixelRatio();
            // Keeps the bitmap's logical size in step with the scale: 200 pixels at a ratio of 2.0
            // are laid out as 100.
            image.bitmap.setDevicePixelRatio(image.scale);
        }
    }
    return image;
}
