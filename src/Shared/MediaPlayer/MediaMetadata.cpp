/*
 * Keeps the details of one media file behind a mutex and saves lists of such records as CBOR.
 * There are two routes with the same keys: toCbor and fromCbor convert one record through a
 * QCborMap, while MetadataArchive streams a whole file without building a tree of it, so a new
 * field has to be added to both. Reading descends from the archive through readServerMap and
 * readList to readRecord; on success each leaves the reader just past the item it consumed, and a
 * failure gives up the whole file. Writing takes a locked snapshot of each record and replaces the
 * old file on commit.
 */
#include "Shared/MediaPlayer/MediaMetadata.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QFile>
#include <QSaveFile>
#include <QSet>

namespace {

void putText(QCborMap &map, const char *key, const QString &value)
{
    // Empty texts are left out to save space; text() gives an empty string for a missing key, so
    // nothing is lost.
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
    // Accepts both a tagged CBOR date and plain ISO text. Text that does not parse gives an
    // invalid QDateTime, the same as a missing date.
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
    // An out-of-range number becomes 0 instead of wrapping: 5000000000 cut to 32 bits would pass
    // for 705032704.
    return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<qint32>(v);
}

} // namespace

MediaMetadata::MediaMetadata(const QString &path) : m_path(path)
{
    // The path is held twice: m_path identifies the record and is read without the lock, while the
    // copy in the fields travels with each snapshot.
    m_fields.path = path;
}

MediaMetadataFields MediaMetadata::fields() const
{
    // Returns a copy, so the caller sees values that belong together and holds no lock while using
    // them.
    std::lock_guard lock(m_mutex);
    return m_fields;
}

void MediaMetadata::update(const std::function<void(MediaMetadataFields &)> &change)
{
    std::lock_guard lock(m_mutex);
    // The callback runs under the lock, so other threads see all of its changes or none. It should
    // be brief and work through the reference it gets, not through the record's own locking
    // accessors.
    change(m_fields);
    // Restores the path even if the callback replaced the whole structure, as readRecord's does.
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
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole path.
    return m_path.mid(m_path.lastIndexOf(QLatin1Char('/')) + 1);
}

int MediaMetadata::compare(const MediaMetadata &other) const
{
    // Folders play no part, so 0 means equal names apart from case, not the same file.
    const int c = QString::compare(fileName(), other.fileName(), Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QCborMap MediaMetadata::toCbor() const
{
    // One snapshot serves the whole map, so a concurrent update cannot mix old and new values. The
    // URL is not stored: a record read back has none until somebody sets it.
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
    // The path is the record's identity, so a map without one yields no record.
    if (path.isEmpty())
        return nullptr;
    auto record = std::make_shared<MediaMetadata>(path);
    // Written without the lock, which is fine while no other thread can know the new record.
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
    // A whole number of seconds may arrive as a CBOR integer, so both number types are accepted.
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

namespace {

// These are the lists the archive knows, in writing order. Their number must match the map length
// of 3 that write() announces.
const char *const kListKeys[] = {"METADATA_KEY_AUDIO", "METADATA_KEY_VIDEO", "METADATA_KEY_PICTURE"};

// Camera and tag texts repeat across a library: equal texts share one buffer.
class TextPool
{
public:
    QString intern(const QString &text)
    {
        if (text.isEmpty())
            return {};
        // QString shares its buffer between copies, so handing out the stored one lets the
        // caller's duplicate go. The texts outlive the pool, since each copy keeps the buffer
        // alive.
        const auto it = m_texts.constFind(text);
        if (it != m_texts.cend())
            return *it;
        m_texts.insert(text);
        return text;
    }

private:
    QSet<QString> m_texts;
};

bool readText(QCborStreamReader &reader, QString &out)
{
    out.clear();
    if (!reader.isString())
        return false;
    // A CBOR string may come in several chunks. Reading on until EndOfString both collects them
    // and moves the reader to the next item; stopping earlier would leave it inside the string.
    auto chunk = reader.readString();
    while (chunk.status == QCborStreamReader::Ok) {
        out += chunk.data;
        chunk = reader.readString();
    }
    return chunk.status == QCborStreamReader::EndOfString;
}

// One scalar value of a record; containers and unknown items are skipped.
struct Scalar
{
    // `kind` says which of the members below was filled; the others keep their defaults.
    enum Kind { None, Text, Integer, Double, Bool, Date } kind = None;
    QString text;
    qint64 integer = 0;
    double number = 0;
    bool flag = false;
    QDateTime date;
};

bool readScalar(QCborStreamReader &reader, Scalar &value)
{
    // The caller reuses one Scalar for all entries, so it is reset first; otherwise a skipped
    // value would still show the previous entry's kind.
    value = Scalar();
    if (reader.isString()) {
        value.kind = Scalar::Text;
        return readText(reader, value.text);
    }
    if (reader.isInteger()) {
        value.kind = Scalar::Integer;
        value.integer = reader.toInteger();
        return reader.next();
    }
    if (reader.isDouble() || reader.isFloat() || reader.isFloat16()) {
        value.kind = Scalar::Double;
        // CBOR has three floating-point widths, and each must be fetched with its own accessor.
        value.number = reader.isDouble() ? reader.toDouble()
                                         : (reader.isFloat() ? reader.toFloat() : float(reader.toFloat16()));
        return reader.next();
    }
    if (reader.isBool()) {
        value.kind = Scalar::Bool;
        value.flag = reader.toBool();
        return reader.next();
    }
    if (reader.isTag()) {
        const QCborTag tag = reader.toTag();
        // To the reader a tag is an item of its own, so this steps from the tag to the value it
        // marks.
        if (!reader.next())
            return false;
        if (tag == QCborTag(QCborKnownTags::DateTimeString) && reader.isString()) {
            QString text;
            if (!readText(reader, text))
                return false;
            value.kind = Scalar::Date;
            // A date that does not parse is still a success: the reader has passed it, and the
            // field merely becomes an invalid date.
            value.date = QDateTime::fromString(text, Qt::ISODateWithMs);
            return true;
        }
        if (tag == QCborTag(QCborKnownTags::UnixTime_t) && reader.isInteger()) {
            value.kind = Scalar::Date;
            value.date = QDateTime::fromSecsSinceEpoch(reader.toInteger(), Qt::UTC);
            return reader.next();
        }
        // An unhandled tag or content type: the value is stepped over and `kind` stays None.
        return reader.next();
    }
    return reader.next();
}

MediaMetadataPtr readRecord(QCborStreamReader &reader, TextPool &pool, bool &ok)
{
    // `ok` and the result say different things. False means the record could not be read through
    // and the caller must stop; true with a null result means it was read to its end but has no
    // path, so it can be dropped.
    ok = false;
    if (!reader.isMap())
        return nullptr;
    if (!reader.enterContainer())
        return nullptr;
    MediaMetadataFields f;
    QString key;
    Scalar value;
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        if (!reader.isString()) {
            // A key of another type: skip it and its value.
            if (!reader.next() || !reader.next())
                return nullptr;
            continue;
        }
        // The value is consumed before the key is looked at, so an unknown key is simply ignored
        // and the reader stays in step.
        if (!readText(reader, key) || !readScalar(reader, value))
            return nullptr;
        // `shared` marks texts likely to recur, such as an artist or a camera model. Path, title
        // and original time bypass the pool, where they would mostly add single entries. A value
        // of another type leaves the field as it was.
        const auto text = [&](QString &field, bool shared) {
            if (value.kind == Scalar::Text)
                field = shared ? pool.intern(value.text) : value.text;
        };
        // Plain ISO text is accepted besides tagged dates, as in date() above.
        const auto date = [&](QDateTime &field) {
            if (value.kind == Scalar::Date)
                field = value.date;
            else if (value.kind == Scalar::Text)
                field = QDateTime::fromString(value.text, Qt::ISODateWithMs);
        };
        const auto integer = [&]() -> qint64 {
            if (value.kind == Scalar::Integer)
                return value.integer;
            // A double outside the 64-bit range (or NaN) has no integer value: read it as 0.
            if (value.kind == Scalar::Double && value.number > -9.2e18 && value.number < 9.2e18)
                return qint64(value.number);
            return 0;
        };
        const auto int32 = [&]() -> qint32 {
            const qint64 v = integer();
            return v < INT32_MIN || v > INT32_MAX ? 0 : qint32(v);
        };
        if (key == QLatin1String("path"))
            text(f.path, false);
        else if (key == QLatin1String("album"))
            text(f.album, true);
        else if (key == QLatin1String("artist"))
            text(f.artist, true);
        else if (key == QLatin1String("title"))
            text(f.title, false);
        else if (key == QLatin1String("year"))
            text(f.year, true);
        else if (key == QLatin1String("modifiedDate"))
            date(f.modifiedDate);
        else if (key == QLatin1String("createdDate"))
            date(f.createdDate);
        else if (key == QLatin1String("codec"))
            text(f.codec, true);
        else if (key == QLatin1String("width"))
            f.width = int32();
        else if (key == QLatin1String("height"))
            f.height = int32();
        else if (key == QLatin1String("fileSize"))
            f.fileSize = integer();
        else if (key == QLatin1String("duration"))
            f.duration = value.kind == Scalar::Double ? value.number : double(integer());
        else if (key == QLatin1String("updated"))
            f.updated = value.kind == Scalar::Bool && value.flag;
        else if (key == QLatin1String("hasEXIF"))
            f.hasEXIF = value.kind == Scalar::Bool && value.flag;
        else if (key == QLatin1String("originalTime"))
            text(f.originalTime, false);
        else if (key == QLatin1String("cameraExposureTime"))
            text(f.cameraExposureTime, true);
        else if (key == QLatin1String("cameraFNumber"))
            text(f.cameraFNumber, true);
        else if (key == QLatin1String("cameraLens"))
            text(f.cameraLens, true);
        else if (key == QLatin1String("cameraManufacturer"))
            text(f.cameraManufacturer, true);
        else if (key == QLatin1String("cameraModel"))
            text(f.cameraModel, true);
    }
    // leaveContainer() moves the reader past the map, which readList relies on to find the next
    // record.
    if (reader.lastError() != QCborError::NoError || !reader.leaveContainer())
        return nullptr;
    // Set before the path check, because a missing path does not disturb the stream.
    ok = true;
    if (f.path.isEmpty())
        return nullptr;
    auto record = std::make_shared<MediaMetadata>(f.path);
    // The record was built from f.path first, so moving `f` away is harmless; update() then puts
    // the path back from m_path.
    record->update([&f](MediaMetadataFields &target) { target = std::move(f); });
    return record;
}

bool readList(QCborStreamReader &reader, TextPool &pool, MediaMetadataList &list)
{
    // Something other than an array is stepped over and leaves the list empty, without failing the
    // file.
    if (!reader.isArray())
        return reader.next();
    // The length is what the file claims, so it is used as a hint only below 2^24 (16777216).
    // Otherwise the list grows as records arrive.
    if (reader.isLengthKnown() && reader.length() < (1u << 24))
        list.reserve(qsizetype(reader.length()));
    if (!reader.enterContainer())
        return false;
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        // Elements that are not maps are skipped one by one; the rest of the list is still read.
        if (!reader.isMap()) {
            if (!reader.next())
                return false;
            continue;
        }
        bool ok = false;
        MediaMetadataPtr record = readRecord(reader, pool, ok);
        if (!ok)
            return false;
        if (record)
            list.append(std::move(record));
    }
    // Skipped records or growth can leave spare capacity, which is given back as the lists may
    // stay in memory for long.
    list.squeeze();
    return reader.lastError() == QCborError::NoError && reader.leaveContainer();
}

bool readServerMap(QCborStreamReader &reader, MediaServerMap &map)
{
    if (!reader.isMap() || !reader.enterContainer())
        return false;
    // One pool serves all the lists of the file, so an artist found in both audio and video is
    // stored once.
    TextPool pool;
    QString key;
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        if (!readText(reader, key))
            return false;
        bool known = false;
        for (const char *listKey : kListKeys)
            known = known || key == QLatin1String(listKey);
        if (!known) {
            // next() passes over a whole container with its contents, so an unknown list of any
            // size is one step.
            if (!reader.next())
                return false;
            continue;
        }
        MediaMetadataList list;
        if (!readList(reader, pool, list))
            return false;
        map.insert(key, list);
    }
    return reader.lastError() == QCborError::NoError && reader.leaveContainer();
}

void writeRecord(QCborStreamWriter &writer, const MediaMetadata &record)
{
    const MediaMetadataFields f = record.fields();
    // The map is opened without a length, because the number of entries depends on which texts and
    // dates are present.
    writer.startMap();
    const auto text = [&writer](const char *key, const QString &value) {
        if (value.isEmpty())
            return;
        writer.append(QLatin1String(key));
        writer.append(value);
    };
    const auto date = [&writer](const char *key, const QDateTime &value) {
        if (!value.isValid())
            return;
        writer.append(QLatin1String(key));
        // The tag must directly precede the string it marks. Times are written in UTC: 12:00 at
        // +02:00 becomes 10:00:00.000Z.
        writer.append(QCborKnownTags::DateTimeString);
        writer.append(value.toUTC().toString(Qt::ISODateWithMs));
    };
    writer.append(QLatin1String("path"));
    writer.append(record.path());
    text("album", f.album);
    text("artist", f.artist);
    text("title", f.title);
    text("year", f.year);
    date("modifiedDate", f.modifiedDate);
    date("createdDate", f.createdDate);
    text("codec", f.codec);
    writer.append(QLatin1String("width"));
    writer.append(qint64(f.width));
    writer.append(QLatin1String("height"));
    writer.append(qint64(f.height));
    writer.append(QLatin1String("fileSize"));
    writer.append(f.fileSize);
    writer.append(QLatin1String("duration"));
    writer.append(f.duration);
    writer.append(QLatin1String("updated"));
    writer.append(f.updated);
    writer.append(QLatin1String("hasEXIF"));
    writer.append(f.hasEXIF);
    text("originalTime", f.originalTime);
    text("cameraExposureTime", f.cameraExposureTime);
    text("cameraFNumber", f.cameraFNumber);
    text("cameraLens", f.cameraLens);
    text("cameraManufacturer", f.cameraManufacturer);
    text("cameraModel", f.cameraModel);
    writer.endMap();
}

} // namespace

namespace MetadataArchive {

std::optional<MediaServerMap> read(const QString &path)
{
    QFile file(path);
    // An absent or empty file gives nullopt, which callers can tell from a valid archive whose
    // lists are empty.
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return std::nullopt;
    QCborStreamReader reader(&file);
    if (!reader.isMap() || !reader.enterContainer())
        return std::nullopt;
    std::optional<MediaServerMap> result;
    QString key;
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        if (!readText(reader, key))
            return std::nullopt;
        // Other keys are skipped, and so is a second "cache": the first one counts.
        if (key != QLatin1String("cache") || result) {
            if (!reader.next())
                return std::nullopt;
            continue;
        }
        MediaServerMap map;
        if (!readServerMap(reader, map))
            return std::nullopt;
        result = std::move(map);
    }
    if (reader.lastError() != QCborError::NoError || !reader.leaveContainer() || !result)
        return std::nullopt;
    // Trailing bytes mean the file is not what was written.
    if (reader.currentOffset() != file.size())
        return std::nullopt;
    // Callers find all the lists present after a successful read, even if the file left some out.
    for (const char *listKey : kListKeys) {
        if (!result->contains(QLatin1String(listKey)))
            result->insert(QLatin1String(listKey), {});
    }
    return result;
}

bool write(const QString &path, const MediaServerMap &map)
{
    // QSaveFile writes to a temporary file and replaces the target at commit(), so a failed save
    // leaves the previous archive in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        // The inner block ends the writer's life before the file is checked and committed.
        QCborStreamWriter writer(&file);
        writer.startMap(1);
        writer.append(QLatin1String("cache"));
        writer.startMap(3);
        for (const char *listKey : kListKeys) {
            const MediaMetadataList list = map.value(QLatin1String(listKey));
            writer.append(QLatin1String(listKey));
            // The length is announced up front, so each entry must then be written: a null record
            // cannot be skipped here and must not be in the list.
            writer.startArray(quint64(list.size()));
            for (const MediaMetadataPtr &record : list)
                writeRecord(writer, *record);
            writer.endArray();
        }
        writer.endMap();
        writer.endMap();
    }
    // The writer's append calls return nothing, so a failed write, such as on a full disk, shows
    // up only in the file's error state.
    if (file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace MetadataArchive
