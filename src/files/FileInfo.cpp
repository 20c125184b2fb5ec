/*
 * Produces the text of a file information screen and does its two blocking jobs, reading an item's
 * entry and renaming it. The rules half works from a URL plus whatever has been loaded so far:
 * sections() accepts a null entry or record and puts a placeholder in the rows that need it, so it
 * can be called again once they arrive. Type text, media section and share menu all take the kind
 * from the URL's last path component. The work half splits on whether the URL is local: the disk
 * is reached through Qt, the rest through a WebDAVClient made for that one call.
 */
#include "files/FileInfo.h"

#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/Setting/Setting.h"
#include "Shared/Setting/StorageInfo.h"
#include "Shared/Setting/Utilities.h"
#include "platform/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace FileInfoRules {

namespace {

// Trailing slashes go first, because a folder URL ends in "/" and its last section would otherwise
// be empty: "/a/b/" is cut to "/a/b" and gives "b". The root "/" keeps its slash and gives an
// empty name.
QString lastComponent(const QUrl &url)
{
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.section(QLatin1Char('/'), -1);
}

QString loading()
{
    return localized("Loading...");
}

} // namespace

QString typeText(const QUrl &url)
{
    const QString name = lastComponent(url);
    // Only the part after the last dot counts, so "a.tar.gz" gives "GZ".
    const QString extension = QFileInfo(name).suffix().toUpper();
    switch (Setting::detectFileType(name)) {
    case FileTypeMusic:
        return localized("%1 Audio").arg(extension);
    case FileTypeVideo:
        return localized("%1 Video").arg(extension);
    case FileTypePhoto:
        return localized("%1 Image").arg(extension);
    case FileTypePDF:
        return localized("PDF Document");
    case FileTypeWord:
        return localized("Word Document");
    case FileTypeExcel:
        return localized("Excel Document");
    case FileTypePowerPoint:
        return localized("PowerPoint Document");
    case FileTypeKeynote:
        return localized("Keynotes Document");
    case FileTypePages:
        return localized("Pages Document");
    case FileTypeNumbers:
        return localized("Numbers Document");
    case FileTypeWebPage:
        return localized("Web Pages");
    default:
        return localized("%1 File").arg(extension);
    }
}

QString dateText(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // The month is padded and the day is not: 5 March reads "03/5/" and then the year.
    return date.toLocalTime().toString(QStringLiteral("MM/d/yyyy HH:mm:ss"));
}

QString durationText(double seconds)
{
    // The fraction is cut, not rounded, so 59.9 reads "00:59". Zero, negative and NaN lengths all
    // fail the comparison and count as 0.
    const qint64 whole = seconds > 0 ? qint64(seconds) : 0;
    if (whole < 3600)
        return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
    // For 3725 seconds: 3725 / 3600 is 1, 62 minutes modulo 60 is 2, and 5 seconds remain, giving
    // "1:02:05".
    return QString::asprintf("%lld:%02lld:%02lld", whole / 3600, (whole / 60) % 60, whole % 60);
}

QString locationText(const QUrl &url)
{
    const StorageInfoPtr storage = Setting::storageForURL(url);
    return storage ? storage->name : QString();
}

QString pathText(const QUrl &url)
{
    const StorageInfoPtr storage = Setting::storageForURL(url);
    if (!storage)
        return {};
    // The cut is by length alone, so it relies on the storage's path being the start of the item's
    // path, and both must be decoded for the lengths to agree. Under "/disk", "/disk/a/b.txt"
    // leaves "/a/b.txt"; under "/disk/" it leaves "a/b.txt", which gets its leading slash back
    // below.
    QString path = url.path(QUrl::FullyDecoded).mid(storage->url.path(QUrl::FullyDecoded).size());
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "/a/b.txt" has its last slash at 2 and gives "/a". "/b.txt" has it at 0, where left() would
    // give an empty string, so the root is named outright.
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool isFolder(const QUrl &url, const FileItemPtr &item)
{
    return item ? item->isDirectory : url.path().endsWith(QLatin1Char('/'));
}

QList<Section> sections(const QUrl &url, const FileItemPtr &item, const MediaMetadataPtr &metadata)
{
    // Folders get neither the type and size rows nor a media section. While the entry is missing
    // this rests on the URL's final slash, so the set of rows may change once the entry is there.
    const bool folder = isFolder(url, item);
    Section first;
    first.rows << Row {localized("Name"), lastComponent(url), true};
    if (!folder) {
        first.rows << Row {localized("Type"), typeText(url)};
        first.rows << Row {localized("Size"), item ? getBytesString(item->size) : loading()};
    }
    first.rows << Row {localized("Date Created"), item ? dateText(item->createdDate) : loading()};
    first.rows << Row {localized("Date Modified"), item ? dateText(item->date) : loading()};
    first.rows << Row {localized("Location"), locationText(url)};
    first.rows << Row {localized("Path"), pathText(url)};
    QList<Section> all {first};
    if (folder)
        return all;

    // A record that exists but is not yet updated still counts as unknown. Its fields are fetched
    // once, so all media rows come from the same copy.
    const bool known = metadata && metadata->updated();
    const MediaMetadataFields record = metadata ? metadata->fields() : MediaMetadataFields {};
    // The argument is worked out even when the record is unknown, but is then dropped for the
    // placeholder. A length of "00:00" from an unfilled record therefore does not reach the
    // screen.
    const auto value = [known](const QString &text) { return known ? text : loading(); };
    const QString dimensions = QStringLiteral("%1×%2").arg(record.width).arg(record.height);
    Section media;
    switch (Setting::detectFileType(lastComponent(url))) {
    case FileTypeMusic:
        media.title = localized("Audio Info");
        media.rows << Row {localized("Duration"), value(durationText(record.duration))}
                   << Row {localized("Title"), value(record.title)}
                   << Row {localized("Artist"), value(record.artist)}
                   << Row {localized("Album"), value(record.album)}
                   << Row {localized("Year"), value(record.year)};
        break;
    case FileTypeVideo:
        media.title = localized("Video Info");
        media.rows << Row {localized("Duration"), value(durationText(record.duration))}
                   << Row {localized("Dimensions"), value(dimensions)};
        break;
    case FileTypePhoto:
        media.title = localized("Photo Info (EXIF)");
        media.rows << Row {localized("Original"), value(record.originalTime)}
                   << Row {localized("Dimensions"), value(dimensions)}
                   << Row {localized("Camera Make"), value(record.cameraManufacturer)}
                   << Row {localized("Camera Model"), value(record.cameraModel)}
                   << Row {localized("Lens"), value(record.cameraLens)}
                   << Row {localized("Focal Number"), value(record.cameraFNumber)}
                   << Row {localized("Exposure Time"), value(record.cameraExposureTime)};
        break;
    default:
        return all;
    }
    all << media;
    return all;
}

QList<ShareEntry> shareEntries(const QUrl &url)
{
    QList<ShareEntry> entries;
    switch (Setting::detectFileType(lastComponent(url))) {
    case FileTypeVideo:
        entries << ShareEntry::CameraRoll << ShareEntry::CopyURL << ShareEntry::PlayInVLC;
        break;
    case FileTypeMusic:
    case FileTypeOtherAudio:
    case FileTypeOtherVideo:
        entries << ShareEntry::CopyURL << ShareEntry::PlayInVLC;
        break;
    case FileTypePhoto:
        entries << ShareEntry::Facebook << ShareEntry::Twitter << ShareEntry::CameraRoll;
        break;
    default:
        break;
    }
    // These two close the menu for every type, so it is never empty, even for files that matched
    // no case above.
    return entries << ShareEntry::OpenIn << ShareEntry::Email;
}

QUrl renamedUrl(const QUrl &url, const QString &name, bool folder)
{
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QUrl parent = url;
    // The path was read decoded and must be set as decoded, or a "%" in a folder name could be
    // taken for the start of an escape. The parent keeps its final slash: renaming "/a/b/" to "c"
    // passes "/a/" and "c" to childURL().
    parent.setPath(path.left(path.lastIndexOf(QLatin1Char('/')) + 1), QUrl::DecodedMode);
    return Setting::childURL(parent, name, folder);
}

} // namespace FileInfoRules

namespace FileInfoWork {

FileItemPtr load(const QUrl &url)
{
    if (!url.isLocalFile()) {
        WebDAVClient client;
        return client.getFileInfo(url);
    }
    const QFileInfo info(url.toLocalFile());
    if (!info.exists())
        return nullptr;
    auto item = FileItem::itemWithName(info.fileName());
    item->isDirectory = info.isDir();
    item->size = info.isDir() ? 0 : info.size();
    item->date = info.lastModified();
    // Not every file system records a creation time. The modification time stands in, so the
    // creation date row still has something to show.
    item->createdDate = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
    return item;
}

bool rename(const QUrl &url, const QString &newName, bool folder)
{
    // The check for a free name further down covers local items only; here the result is whatever
    // the client answers.
    if (!url.isLocalFile()) {
        WebDAVClient client;
        return client.rename(url, newName);
    }
    // cleanPath() drops the final slash a folder's URL carries, so files and folders are compared
    // and renamed in the same form.
    const QString from = QDir::cleanPath(url.toLocalFile());
    const QString to = QDir::cleanPath(FileInfoRules::renamedUrl(url, newName, folder).toLocalFile());
    // Never over another item: the name must be free.
    if (QFileInfo::exists(to))
        return false;
    return QFile::rename(from, to);
}

} // namespace FileInfoWork
