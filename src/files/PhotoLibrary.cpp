/*
 * Presents a folder on disk as a photo library: its own files are the camera roll and its direct
 * subfolders are the albums. Listings and URL lookups both filter by file type and refuse links
 * and hidden entries, then describe a file through the same helper. Bytes leave through a reader
 * object opened per asset, and new files enter through a temporary copy that is renamed to a free
 * name. The instance holds no state; the one shared value is the root override, which is guarded
 * by a mutex so that any thread may ask for the root.
 */
#include "files/PhotoLibrary.h"

#include "Shared/MediaPlayer/MediaExtractor.h"
#include "Shared/Setting/Setting.h"
#include "files/TransferLeftovers.h"
#include "platform/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMutex>
#include <QStandardPaths>
#include <QUuid>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>

namespace {

QMutex &overrideLock()
{
    static QMutex lock;
    return lock;
}

// To be touched with overrideLock() held, as rootPath() and setRootOverride() do.
QString &rootOverride()
{
    static QString dir;
    return dir;
}

bool isPhotoType(int type)
{
    return type == FileTypePhoto || type == FileTypeOtherImage;
}

bool isVideoType(int type)
{
    return type == FileTypeVideo || type == FileTypeOtherVideo;
}

// A plain, visible entry: links are never followed out of the library.
bool isPlain(const QFileInfo &info)
{
    return !info.isSymLink() && !info.fileName().startsWith(QLatin1Char('.'));
}

// The size is a snapshot that later reads are measured against. The MIME type comes from the file
// name alone, so listing an album does not open its files.
PhotoAsset assetOf(const QFileInfo &info)
{
    PhotoAsset asset;
    asset.path = info.absoluteFilePath();
    asset.url = QUrl::fromLocalFile(asset.path);
    asset.fileName = info.fileName();
    asset.size = info.size();
    asset.isVideo = isVideoType(Setting::detectFileType(asset.fileName));
    asset.typeIdentifier = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).name();
    return asset;
}

// open() must have succeeded before read() is used; PhotoLibrary::open() hands out no reader
// otherwise.
class FileAssetReader : public PhotoAssetReader
{
public:
    explicit FileAssetReader(const QString &path) : m_file(path) { }
    bool open() { return m_file.open(QIODevice::ReadOnly); }
    qint64 read(qint64 offset, char *buffer, qint64 length) override
    {
        // Reading front to back leaves the position where the next read starts, so a seek happens
        // just for jumps.
        if (m_file.pos() != offset && !m_file.seek(offset))
            return -1;
        return m_file.read(buffer, length);
    }

private:
    QFile m_file;
};

// Missing rights and a read-only file system count as denied access; other errors, such as a full
// disk, are write failures.
int errorForErrno(int error)
{
    return error == EACCES || error == EPERM || error == EROFS ? PhotoLibraryAccessDenied
                                                               : PhotoLibraryWriteFailed;
}

// Copies `from` into `folder` under `name` or the next free variant of it, never replacing anything.
int copyInto(const QString &from, const QString &folder, const QString &name)
{
    // The temporary file lies in the destination folder itself, so the final rename stays within
    // one file system and the finished name appears with its full content.
    const QString temp = folder + QLatin1Char('/') +
        TransferLeftovers::temporaryName(name, QUuid::createUuid().toString(QUuid::Id128).left(12));
    QFile source(from);
    QFile target(temp);
    if (!source.open(QIODevice::ReadOnly))
        return PhotoLibraryWriteFailed;
    // NewOnly makes the open fail if the temporary name is already taken, instead of truncating
    // that file.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qCWarning(lcFiles) << "Cannot write to the photo library:" << target.errorString();
        return errorForErrno(errno);
    }
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const qint64 got = source.read(buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0 || target.write(buffer.constData(), got) != got) {
            ok = false;
            break;
        }
    }
    // Buffered bytes can still fail to be written, so the flush decides whether the copy is
    // complete before it gets its final name.
    ok = ok && target.flush();
    target.close();
    // Another writer may take the free name first: then the next one is tried.
    for (int attempt = 0; ok && attempt < 100; ++attempt) {
        // The free name is worked out anew on each attempt, because EEXIST means that the previous
        // one was taken between the check and the rename. Any other error ends the attempts.
        const QString free = Setting::getIncrementFileNameInPath(folder, name);
        if (::renameat2(AT_FDCWD, QFile::encodeName(temp).constData(), AT_FDCWD,
                QFile::encodeName(free).constData(), RENAME_NOREPLACE) == 0)
            return PhotoLibraryNoError;
        if (errno != EEXIST)
            break;
    }
    // Reached after a failed copy or when no rename succeeded; on success the temporary name has
    // already become the final one.
    QFile::remove(temp);
    return PhotoLibraryWriteFailed;
}

} // namespace

QVariantMap PhotoAsset::urls() const
{
    return {{typeIdentifier, url}};
}

QString PhotoLibrary::rootPath()
{
    {
        QMutexLocker lock(&overrideLock());
        if (!rootOverride().isEmpty())
            return rootOverride();
    }
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

// The path is made absolute at once, so a later change of the working directory does not move the
// library. An empty `dir` brings back the Pictures folder.
void PhotoLibrary::setRootOverride(const QString &dir)
{
    QMutexLocker lock(&overrideLock());
    rootOverride() = dir.isEmpty() ? QString() : QFileInfo(dir).absoluteFilePath();
}

// Asking has a side effect: a missing library folder is created. An existing one also counts as
// success for mkpath().
bool PhotoLibrary::isAvailable() const
{
    const QString root = rootPath();
    return !root.isEmpty() && QDir().mkpath(root);
}

// A missing or unreadable root gives an empty list and PhotoLibraryAccessDenied; otherwise the
// list holds at least the camera roll, even if that has no files.
QList<PhotoAlbum> PhotoLibrary::albums(int *error) const
{
    if (error)
        *error = PhotoLibraryNoError;
    const QString root = rootPath();
    QDir dir(root);
    if (!dir.exists() || !QFileInfo(root).isReadable()) {
        if (error)
            *error = PhotoLibraryAccessDenied;
        return {};
    }
    QList<PhotoAlbum> albums {{QStringLiteral("Camera Roll"), dir.absolutePath(), PhotoAlbumTypeSavedPhotos}};
    const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &folder : folders) {
        if (isPlain(folder))
            albums.append({folder.fileName(), folder.absoluteFilePath(), PhotoAlbumTypeAlbum});
    }
    return albums;
}

QList<PhotoAsset> PhotoLibrary::assets(const PhotoAlbum &album, bool videosOnly) const
{
    QList<PhotoAsset> list;
    const QFileInfoList files = QDir(album.path).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        const int type = Setting::detectFileType(file.fileName());
        // Videos pass in both modes, photos just when `videosOnly` is off. Types are judged by
        // name, and subfolders are not searched.
        if (!isPlain(file) || !(isVideoType(type) || (!videosOnly && isPhotoType(type))))
            continue;
        list.append(assetOf(file));
    }
    return list;
}

// Treats the URL as untrusted input and checks it against the library again. `failed` becomes true
// for a library file that cannot be read; a URL that is missing, foreign or of another type gives
// nullopt with `failed` false, so the caller can tell the two apart.
std::optional<PhotoAsset> PhotoLibrary::assetForURL(const QUrl &url, bool *failed) const
{
    if (failed)
        *failed = false;
    if (!url.isLocalFile())
        return std::nullopt;
    const QFileInfo info(url.toLocalFile());
    if (!info.exists())
        return std::nullopt;
    // Only a file of the camera roll or of an album, reached without a link.
    const QString root = QFileInfo(rootPath()).canonicalFilePath();
    // Canonical paths on both sides make "..", and links above the library, compare equal to the
    // real folders.
    const QString folder = info.absoluteDir().canonicalPath();
    // The album must lie directly under the root. With the root /p, /p/a.jpg and /p/trip/a.jpg
    // qualify, but /p/trip/day1/a.jpg does not, because the parent of day1 is /p/trip.
    const bool inAlbum = folder != root && QFileInfo(folder).absolutePath() == root;
    // The canonical path has lost any link, so the folder is tested once more as the URL spells
    // it: an album reached through a link is refused.
    const bool inside = folder == root || (inAlbum && isPlain(QFileInfo(info.absolutePath())));
    const int type = Setting::detectFileType(info.fileName());
    // canonicalFilePath() is empty when the root does not exist, and then nothing can belong to
    // the library.
    if (root.isEmpty() || !inside || !info.isFile() || !isPlain(info) ||
        !(isPhotoType(type) || isVideoType(type)))
        return std::nullopt;
    if (!info.isReadable()) {
        if (failed)
            *failed = true;
        return std::nullopt;
    }
    return assetOf(info);
}

QUrl PhotoLibrary::assetURLOf(const QVariant &urlDictionary)
{
    const QVariantMap map = urlDictionary.toMap();
    // last() must not be called on an empty map, which is also what a value that is no dictionary
    // turns into.
    if (map.isEmpty())
        return {};
    // The last of the keys, as a sorted dictionary lists them.
    return map.last().toUrl();
}

std::unique_ptr<PhotoAssetReader> PhotoLibrary::open(const PhotoAsset &asset) const
{
    auto reader = std::make_unique<FileAssetReader>(asset.path);
    if (!reader->open())
        return nullptr;
    return reader;
}

// The source is checked before the library folder is created, so a bad file leaves no trace there.
// canRead() is a quick test of format and header, not a full decode; for a video no content check
// is made.
int PhotoLibrary::saveToSavedPhotos(const QString &path, bool isVideo)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return PhotoLibraryWriteFailed;
    if (!isVideo && !QImageReader(path).canRead())
        return PhotoLibraryInvalidData;
    const QString root = rootPath();
    if (root.isEmpty() || !QDir().mkpath(root))
        return PhotoLibraryAccessDenied;
    return copyInto(path, root, info.fileName());
}

// The result covers `size` and may exceed it in one direction: a 4000 x 3000 photo asked for at
// 100 x 100 comes back as 133 x 100. Smaller pictures are enlarged.
QImage PhotoLibrary::thumbnail(const PhotoAsset &asset, const QSize &size)
{
    QImage image;
    if (asset.isVideo) {
        MediaExtractor::Options options;
        options.grabFrame = true;
        image = MediaExtractor::extract(asset.url, options).frame;
    } else {
        QImageReader reader(asset.path);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        // Scaling while decoding avoids holding a large photo in memory at full size. If the
        // format does not tell its size in advance, the picture is read whole and scaled below.
        if (full.isValid() && (full.width() > size.width() || full.height() > size.height()))
            reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatioByExpanding));
        image = reader.read();
    }
    if (image.isNull())
        return {};
    return image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

int PhotoLibrary::durationSeconds(const PhotoAsset &asset)
{
    if (!asset.isVideo)
        return 0;
    // Cut off, not rounded: 12.9 seconds give 12.
    return int(std::trunc(MediaExtractor::extract(asset.url).duration));
}

template<>
PhotoLibrary *Installable<PhotoLibrary>::fallback()
{
    // Built on the first call and shared by later ones; callers must not delete it.
    static PhotoLibrary library;
    return &library;
}
