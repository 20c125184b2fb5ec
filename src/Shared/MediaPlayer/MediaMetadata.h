#pragma once

#include <QCborMap>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The plain fields of one media record, in archive order of meaning.
struct MediaMetadataFields
{
    bool updated = false; // the tags or EXIF of the file were read
    bool hasEXIF = false; // the photo's image properties were read
    qint32 width = 0;
    qint32 height = 0;
    QString album;
    QString artist;
    QString title;
    QString year;
    QString path; // the item's path within its server (the record's identity)
    QDateTime modifiedDate;
    QUrl url; // not archived; rebuilt by the queries
    QDateTime createdDate;
    QString codec;
    QString cameraExposureTime;
    QString cameraFNumber;
    QString cameraLens;
    QString cameraManufacturer;
    QString cameraModel;
    QString originalTime;
    qint64 fileSize = 0;
    double duration = 0.0;
};

class MediaMetadata;
using MediaMetadataPtr = std::shared_ptr<MediaMetadata>;
using MediaMetadataList = QList<MediaMetadataPtr>;

// The cached metadata of one photo, video or song. Records are shared between the library, its
// workers and the screens, so every field goes through a small per-record lock: read a copy with
// fields() (or a getter), change it with update().
class MediaMetadata
{
public:
    explicit MediaMetadata(const QString &path);

    // The record's identity; never changes.
    const QString &path() const { return m_path; }

    MediaMetadataFields fields() const;
    // Runs `change` on the fields under the record's lock; the path stays as it is.
    void update(const std::function<void(MediaMetadataFields &)> &change);

    bool updated() const;
    QUrl url() const;
    void setUrl(const QUrl &url);
    QString title() const;
    qint64 fileSize() const;
    double duration() const;

    // Equal when the paths are equal; a record also equals the text of its path.
    bool isEqual(const MediaMetadata &other) const { return m_path == other.m_path; }
    bool isEqual(const QString &path) const { return m_path == path; }
    // Orders by the last path component, case-insensitively: -1, 0 or 1.
    int compare(const MediaMetadata &other) const;
    // The last path component.
    QString fileName() const;

    // The archive form: the record keys in archive order; absent texts and dates are left out.
    QCborMap toCbor() const;
    // nullptr when the value is not a map with a text "path".
    static MediaMetadataPtr fromCbor(const QCborValue &value);

private:
    const QString m_path;
    mutable std::mutex m_mutex;
    MediaMetadataFields m_fields;
};

// The three lists of one server, keyed "METADATA_KEY_AUDIO", "METADATA_KEY_VIDEO" and
// "METADATA_KEY_PICTURE".
using MediaServerMap = QHash<QString, MediaMetadataList>;

// One server's archive ("%@.mdb"): a CBOR map whose key "cache" holds the server's map of lists.
// Streamed both ways, so a large library never exists twice in memory.
namespace MetadataArchive {

// The map in the file; nothing when the file is missing or damaged. Entries that are not records
// are skipped.
std::optional<MediaServerMap> read(const QString &path);
// Written atomically; false on any error.
bool write(const QString &path, const MediaServerMap &map);

} // namespace MetadataArchive
