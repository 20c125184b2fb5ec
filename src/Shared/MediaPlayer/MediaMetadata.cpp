#include "Shared/MediaPlayer/MediaMetadata.h"

#include <QCborValue>

namespace {

void putText(QCborMap &map, const char *key, const QString &value)
{
    if (!value.isEmpty())
        map.insert(QLatin1String(key), value);
}

void putDate(QCborMap &map, const char *key, const QDateTime &value)
{
    if (value.isValid())
        map.insert(QLatin1String(key), QCborValue(value));
}

QString text(const QCborMap &map, const char *key)
{
    const QCborValue v = map.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

QDateTime date(const QCborMap &map, const char *key)
{
    const QCborValue v = map.value(QLatin1String(key));
    if (v.isDateTime())
        return v.toDateTime();
    if (v.isString())
        return QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return {};
}

qint64 integer(const QCborMap &map, const char *key)
{
    const QCborValue v = map.value(QLatin1String(key));
    if (v.isInteger())
        return v.toInteger();
    if (v.isDouble())
        return static_cast<qint64>(v.toDouble());
    return 0;
}

qint32 int32(const QCborMap &map, const char *key)
{
    const qint64 v = integer(map, key);
    return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<qint32>(v);
}

} // namespace

MediaMetadata::MediaMetadata(const QString &path) : m_path(path)
{
    m_fields.path = path;
}

MediaMetadataFields MediaMetadata::fields() const
{
    std::lock_guard lock(m_mutex);
    return m_fields;
}

void MediaMetadata::update(const std::function<void(MediaMetadataFields &)> &change)
{
    std::lock_guard lock(m_mutex);
    change(m_fields);
    m_fields.path = m_path;
}

bool MediaMetadata::updated() const
{
    std::lock_guard lock(m_mutex);
    return m_fields.updated;
}

QUrl MediaMetadata::url() const
{
    std::lock_guard lock(m_mutex);
    return m_fields.url;
}

void MediaMetadata::setUrl(const QUrl &url)
{
    std::lock_guard lock(m_mutex);
    m_fields.url = url;
}

QString MediaMetadata::title() const
{
    std::lock_guard lock(m_mutex);
    return m_fields.title;
}

qint64 MediaMetadata::fileSize() const
{
    std::lock_guard lock(m_mutex);
    return m_fields.fileSize;
}

double MediaMetadata::duration() const
{
    std::lock_guard lock(m_mutex);
    return m_fields.duration;
}

QString MediaMetadata::fileName() const
{
    return m_path.mid(m_path.lastIndexOf(QLatin1Char('/')) + 1);
}

int MediaMetadata::compare(const MediaMetadata &other) const
{
    const int c = QString::compare(fileName(), other.fileName(), Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QCborMap MediaMetadata::toCbor() const
{
    const MediaMetadataFields f = fields();
    QCborMap map;
    map.insert(QLatin1String("path"), m_path);
    putText(map, "album", f.album);
    putText(map, "artist", f.artist);
    putText(map, "title", f.title);
    putText(map, "year", f.year);
    putDate(map, "modifiedDate", f.modifiedDate);
    putDate(map, "createdDate", f.createdDate);
    putText(map, "codec", f.codec);
    map.insert(QLatin1String("width"), f.width);
    map.insert(QLatin1String("height"), f.height);
    map.insert(QLatin1String("fileSize"), f.fileSize);
    map.insert(QLatin1String("duration"), f.duration);
    map.insert(QLatin1String("updated"), f.updated);
    map.insert(QLatin1String("hasEXIF"), f.hasEXIF);
    putText(map, "originalTime", f.originalTime);
    putText(map, "cameraExposureTime", f.cameraExposureTime);
    putText(map, "cameraFNumber", f.cameraFNumber);
    putText(map, "cameraLens", f.cameraLens);
    putText(map, "cameraManufacturer", f.cameraManufacturer);
    putText(map, "cameraModel", f.cameraModel);
    return map;
}

MediaMetadataPtr MediaMetadata::fromCbor(const QCborValue &value)
{
    if (!value.isMap())
        return nullptr;
    const QCborMap map = value.toMap();
    const QString path = text(map, "path");
    if (path.isEmpty())
        return nullptr;
    auto record = std::make_shared<MediaMetadata>(path);
    MediaMetadataFields &f = record->m_fields;
    f.album = text(map, "album");
    f.artist = text(map, "artist");
    f.title = text(map, "title");
    f.year = text(map, "year");
    f.modifiedDate = date(map, "modifiedDate");
    f.createdDate = date(map, "createdDate");
    f.codec = text(map, "codec");
    f.width = int32(map, "width");
    f.height = int32(map, "height");
    f.fileSize = integer(map, "fileSize");
    const QCborValue duration = map.value(QLatin1String("duration"));
    f.duration = duration.isDouble() || duration.isInteger() ? duration.toDouble() : 0.0;
    f.updated = map.value(QLatin1String("updated")).toBool(false);
    f.hasEXIF = map.value(QLatin1String("hasEXIF")).toBool(false);
    f.originalTime = text(map, "originalTime");
    f.cameraExposureTime = text(map, "cameraExposureTime");
    f.cameraFNumber = text(map, "cameraFNumber");
    f.cameraLens = text(map, "cameraLens");
    f.cameraManufacturer = text(map, "cameraManufacturer");
    f.cameraModel = text(map, "cameraModel");
    return record;
}
