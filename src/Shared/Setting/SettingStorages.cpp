/*
 * Classifies files by extension, builds item and request URLs, adds the reader's credentials to
 * requests and looks after the list of storages. Item URLs are put together from decoded names,
 * and requestURLForServer turns a "webdav" one into the HTTP address that is sent, with its path
 * escaped again. The current reader, the storages and the hidden-file preference come from the
 * shared Setting object, so the static methods that use them create it if needed. initStorages
 * sets up the starting list that the storage look-ups search.
 */
#include "Shared/Setting/Setting.h"

#include "Shared/Setting/SettingInternal.h"
#include "Shared/Setting/Utilities.h"
#include "platform/AppPaths.h"
#include "platform/Localization.h"

#include <QDir>

namespace SettingInternal {

const QHash<QString, int> &fileTypeTable()
{
    // Built once, on the first call; the returned reference stays valid because the table is
    // static.
    static const QHash<QString, int> table = [] {
        const struct
        {
            int type;
            const char *extensions;
        } rows[] = {
            {FileTypeSubtitle, "srt ssa ass"},
            {FileTypeMusic, "mp3 aac m4a m4r wav"},
            {FileTypeOtherAudio, "wma aiff m4p mid midi ogg"},
            {FileTypeVideo, "mov 3gp mp4 m4v"},
            {FileTypeOtherVideo, "mjpeg mpg mpeg mkv rm rmvb avi vob wmv divx xvid swf asf flv"},
            {FileTypePhoto, "bmp jpg jpeg png tif tiff gif"},
            {FileTypeOtherImage, "webp"},
            {FileTypePDF, "pdf"},
            {FileTypeRichText, "rtf"},
            {FileTypeWord, "doc docx"},
            {FileTypeExcel, "xls xlsx"},
            {FileTypePowerPoint, "ppt pptx"},
            {FileTypeKeynote, "keys"},
            {FileTypePages, "pages"},
            {FileTypeNumbers, "numbers"},
            {FileTypeText, "txt"},
            {FileTypeWebPage, "htm html xml shtml"},
        };
        QHash<QString, int> built;
        for (const auto &row : rows) {
            // Keep exactly one space between extensions. A doubled space would insert an empty
            // key, and a name ending in a period, such as "a.", would then be given that row's
            // type.
            const QStringList extensions = QString::fromLatin1(row.extensions).split(QLatin1Char(' '));
            for (const QString &extension : extensions)
                built.insert(extension, row.type);
        }
        return built;
    }();
    return table;
}

QString lastPathComponent(const QString &path)
{
    qsizetype end = path.size();
    // Stops at one character so that "/" or "///" gives "/" rather than an empty name.
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    const QString trimmed = path.left(end);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    // Without a slash lastIndexOf gives -1, so the copy starts at 0 and the whole text is the
    // name.
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString joinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

} // namespace SettingInternal

namespace {

// Only ASCII letters are folded: the table holds ASCII extensions, and a Unicode fold could turn
// a foreign letter into one of them.
QString asciiLower(const QString &text)
{
    QString lowered = text;
    for (QChar &c : lowered) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return lowered;
}

QUrl appendComponents(const QUrl &base, const QString &relative, bool isDirectory)
{
    // Empty parts are skipped, so "/a//b/" adds the same components as "a/b". If nothing is left,
    // the base comes back unchanged, without an added slash.
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return base;
    QString path = base.path(QUrl::FullyDecoded);
    for (const QString &part : parts) {
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += part;
    }
    if (isDirectory)
        path += QLatin1Char('/');
    QUrl result = base;
    result.setPath(path, QUrl::DecodedMode);
    return result;
}

// Request paths escape every byte outside the unreserved set and "/".
QString escapeRequestPath(const QByteArray &bytes)
{
    // A space becomes "%20" and a literal "%" becomes "%25", so the input must be raw bytes; text
    // that is already escaped would be escaped twice.
    return QString::fromLatin1(bytes.toPercentEncoding("/"));
}

QString readerAddress(const ServerItem &server)
{
    // Both the request address and the host check for credentials use this choice, so they agree
    // on whether the IP or the name stands for the reader.
    return server.ip.isEmpty() ? server.name : server.ip;
}

} // namespace

int Setting::detectFileType(const QString &path)
{
    const QString name = SettingInternal::lastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return FileTypeUnknown;
    // "Movie.MP4" is looked up as "mp4" and gives FileTypeVideo. Only the name counts, so a folder
    // called "a.zip" is judged like a file, and ".mp3" counts as music because a leading period is
    // accepted here.
    return SettingInternal::fileTypeTable().value(asciiLower(name.mid(dot + 1)), FileTypeUnknown);
}

QUrl Setting::urlWithFullPath(const QUrl &base, const FileItemPtr &item)
{
    if (!item)
        return base;
    return appendComponents(base, item->name, item->isDirectory);
}

QUrl Setting::urlWithFullPath(const QUrl &base, const QString &relativePath)
{
    // The result has no trailing slash even if relativePath ends in one: "a/b/" ends in "b".
    return appendComponents(base, relativePath, false);
}

QUrl Setting::childURL(const QUrl &folder, const QString &name, bool isFolder)
{
    QString path = folder.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += name;
    // With an empty name the path already ends in the slash added above, and a second one would
    // make a different URL.
    if (isFolder && !name.isEmpty())
        path += QLatin1Char('/');
    QUrl child = folder;
    // Decoded mode keeps a "%" in a name a literal character.
    child.setPath(path, QUrl::DecodedMode);
    return child;
}

QUrl Setting::getWebDAVURL(const QUrl &itemUrl)
{
    // Holding the shared pointer in a local keeps the reader alive while its raw pointer is in
    // use, even if another thread replaces the current reader meanwhile.
    const ServerItemPtr server = sharedInstance()->serverItem();
    return requestURLForServer(itemUrl, server.get(), false);
}

QUrl Setting::requestURLForServer(const QUrl &itemUrl, const ServerItem *server, bool asFolder)
{
    if (itemUrl.scheme().compare(QLatin1String("webdav"), Qt::CaseInsensitive) != 0)
        return itemUrl;
    // Work on the raw bytes so that a name that is not valid UTF-8 keeps its bytes.
    QByteArray path = QByteArray::fromPercentEncoding(itemUrl.path(QUrl::FullyEncoded).toLatin1());
    // Trailing slashes are removed first so that asFolder alone decides the ending: "/a/b//"
    // becomes "/a/b", or "/a/b/" for a folder. The root keeps its single slash.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    if (path.isEmpty())
        path = "/";
    if (asFolder && !path.endsWith('/'))
        path += '/';
    QString base = QStringLiteral("http://127.0.0.1");
    if (server) {
        base = server->host;
        // A non-empty host is taken as the complete base, scheme and port included; otherwise the
        // base is built from the reader's address with port 8080.
        if (base.isEmpty())
            base = QStringLiteral("http://%1:8080").arg(readerAddress(*server));
        // The path brings its own leading slash, so one left here would be doubled.
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
    }
    return QUrl(base + escapeRequestPath(path));
}

void Setting::setAuthentication(QNetworkRequest &request, const QUrl &url)
{
    Q_UNUSED(url);
    const ServerItemPtr server = sharedInstance()->serverItem();
    // Both a user name and a password are needed; with either one empty the request goes out
    // without the header.
    if (!server || server->username.isEmpty() || server->password.isEmpty())
        return;
    // The reader's credentials never go to another host.
    const QString address = readerAddress(*server);
    // The host is taken from the request, not from the url argument, so the request must have its
    // URL set before this call.
    if (address.isEmpty() || request.url().host().compare(address, Qt::CaseInsensitive) != 0)
        return;
    const QString credentials =
        base64EncodingString((server->username + QLatin1Char(':') + server->password).toUtf8());
    request.setRawHeader("Authorization", QByteArray("Basic ") + credentials.toLatin1());
}

StorageInfoPtr Setting::storageForType(int type)
{
    // Walks a copy of the list, but the entries are shared pointers: a caller that changes the
    // returned storage changes the one in the settings.
    const QList<StorageInfoPtr> list = sharedInstance()->storages;
    for (const StorageInfoPtr &storage : list) {
        if (storage && storage->type == type)
            return storage;
    }
    return nullptr;
}

StorageInfoPtr Setting::storageForURL(const QUrl &url)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    const QList<StorageInfoPtr> list = sharedInstance()->storages;
    for (const StorageInfoPtr &storage : list) {
        // Storages without a URL must be skipped, since any text starts with an empty string and
        // the first match wins.
        if (storage && !storage->url.isEmpty() && text.startsWith(storage->url.toString(QUrl::FullyEncoded)))
            return storage;
    }
    return nullptr;
}

void Setting::initStorages()
{
    // Construction fills the list before docPath is set.
    const QString documents = docPath.isEmpty() ? QDir::cleanPath(AppPaths::documentsPath()) : docPath;
    const auto make = [](const char *name, int type, bool available) {
        auto storage = std::make_shared<StorageInfo>();
        storage->name = localized(name);
        storage->type = type;
        storage->available = available;
        return storage;
    };
    storages.clear();
    StorageInfoPtr offline = make("Offline Files", StorageTypeOffline, true);
    // The trailing slash matters to the prefix test in storageForURL: without it, items in a
    // sibling folder such as "Documents2" would match this storage.
    offline->url = QUrl::fromLocalFile(documents + QLatin1Char('/'));
    storages.append(offline);
    // The reader's volumes start as unavailable placeholders without URLs. mergeFoundStorages
    // looks for these types and fills them in when the reader reports a volume.
    storages.append(make("USB Drive", StorageTypeUSB, false));
    storages.append(make("SD Storage", StorageTypeSD, false));
}

void Setting::removeHiddenFiles(FileItemList &items)
{
    if (sharedInstance()->showHiddenFiles)
        return;
    items.removeIf([](const FileItemPtr &item) {
        // The last component is tested, so "a/.b/" counts as hidden. Null entries stay in the
        // list.
        return item && SettingInternal::lastPathComponent(item->name).startsWith(QLatin1Char('.'));
    });
}
