#pragma once

#include "platform/Installable.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <memory>
#include <optional>

// Album types as the library reports them.
enum PhotoAlbumType : int {
    PhotoAlbumTypeAlbum = 2,
    PhotoAlbumTypeSavedPhotos = 16, // the camera roll
    PhotoAlbumTypePhotoStream = 32,
};

// Error codes of the library's answers.
enum PhotoLibraryError : int {
    PhotoLibraryNoError = 0,
    PhotoLibraryWriteFailed = -3301,
    PhotoLibraryInvalidData = -3302,
    PhotoLibraryAccessDenied = -3311,
};

struct PhotoAlbum
{
    QString name;
    QString path; // the album's folder
    int type = PhotoAlbumTypeAlbum;
};

struct PhotoAsset
{
    QUrl url; // what the picked list carries and a lookup takes
    QString fileName; // of the default representation
    QString path;
    qint64 size = 0; // of the default representation, when it was looked up
    bool isVideo = false;
    QString typeIdentifier; // the representation type (a MIME type name)

    // The asset's URL dictionary: representation type -> asset URL.
    QVariantMap urls() const;
};

// Reads an asset's default representation.
class PhotoAssetReader
{
public:
    virtual ~PhotoAssetReader() = default;
    // Up to `length` bytes at `offset`; answers how many came, -1 on an error.
    virtual qint64 read(qint64 offset, char *buffer, qint64 length) = 0;
};

// The device's photo library: a folder whose own files are the camera roll and whose subfolders
// are the albums. Hidden entries and symbolic links are never part of it. Any thread.
class PhotoLibrary : public Installable<PhotoLibrary>
{
public:
    virtual ~PhotoLibrary() = default;

    // The library's folder: the override when one is set, else the user's Pictures folder.
    static QString rootPath();
    static void setRootOverride(const QString &dir);

    // The library exists (its folder can be made).
    virtual bool isAvailable() const;
    // The location check that precedes access: always on here.
    virtual bool locationServicesEnabled() const { return true; }

    // The camera roll first, then the albums by name; never a photo stream. `error` gets a
    // PhotoLibraryError.
    virtual QList<PhotoAlbum> albums(int *error = nullptr) const;
    // Photos and videos of an album, by name; `videosOnly` leaves the photos out.
    virtual QList<PhotoAsset> assets(const PhotoAlbum &album, bool videosOnly = false) const;
    // The asset of a URL when it is one of the library's (with its size now); `failed` is set when
    // the library could not be read.
    virtual std::optional<PhotoAsset> assetForURL(const QUrl &url, bool *failed = nullptr) const;
    // The URL under the last key of a URL dictionary.
    static QUrl assetURLOf(const QVariant &urlDictionary);
    virtual std::unique_ptr<PhotoAssetReader> open(const PhotoAsset &asset) const;

    // Adds a copy of the file to the camera roll under a free name; answers a PhotoLibraryError.
    // A video goes as it is; anything else must be an image.
    virtual int saveToSavedPhotos(const QString &path, bool isVideo);

    // A thumbnail fitting `size` (a video's frame), null when none can be made.
    static QImage thumbnail(const PhotoAsset &asset, const QSize &size);
    // Whole seconds of a video.
    static int durationSeconds(const PhotoAsset &asset);
};
template<>
PhotoLibrary *Installable<PhotoLibrary>::fallback();
