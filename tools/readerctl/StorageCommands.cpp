// Storage commands of readerctl: WebDAV listing and changes, downloads and uploads.
// A target is a reader item URL (webdav://IP/path, on the --reader at port 8080) or an http URL
// (http://HOST:PORT/path), which makes that server the current reader.

#include "Commands.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/HTTP/HTTPClient.h"
#include "Shared/HTTP/HTTPPut.h"
#include "Shared/HTTP/LoginPrompt.h"
#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/HTTP/WebDAVRequest.h"
#include "Shared/Setting/Setting.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

// Nobody can answer a login pop-up here: credentials come from --user and --password.
CancellingLoginPrompt noLogin;

bool isWebURL(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// The item URL of a target, after making its server the current reader; invalid when unusable.
QUrl prepareTarget(const ReaderctlContext &context, const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    if (isWebURL(url)) {
        QUrl base;
        base.setScheme(url.scheme());
        base.setHost(url.host());
        base.setPort(url.port());
        runOnMain(
            [base] {
                Setting *setting = Setting::sharedInstance();
                const ServerItemPtr current = setting->serverItem();
                // Starts from a copy of the current reader so that the fields not set below carry
                // over; the old object itself stays unchanged.
                auto reader =
                    current ? std::make_shared<ServerItem>(*current) : std::make_shared<ServerItem>();
                reader->ip = reader->name = base.host();
                reader->host = base.toString(QUrl::FullyEncoded);
                reader->port = base.port(80);
                setting->setServerItem(reader);
            },
            true);
    } else if (url.scheme() == QLatin1String("webdav")) {
        // A reader item on a reader other than the current one: that reader's port 8080.
        const QString host = url.host();
        runOnMain(
            [host] {
                Setting *setting = Setting::sharedInstance();
                const ServerItemPtr current = setting->serverItem();
                // A reader already current under this address keeps its host and port, which may
                // differ from the default 8080.
                if (current && current->ip == host)
                    return;
                // For another address nothing is carried over: the item starts empty and gets only
                // its address, name and host.
                auto reader = std::make_shared<ServerItem>();
                reader->ip = reader->name = host;
                reader->host = QStringLiteral("http://%1:8080").arg(host);
                setting->setServerItem(reader);
            },
            true);
    } else {
        return {};
    }
    // Must come after the switch above, because the credentials are filed under the host of the
    // reader that is now current. Both branches leave a current reader, so the pointer is used
    // without a test.
    if (!context.password.isEmpty()) {
        const QString user = context.user.isEmpty() ? QStringLiteral("admin") : context.user;
        CredentialCache::store(CredentialCache::hostKey(Setting::sharedInstance()->serverItem()->host),
            {user, context.password});
    }
    LoginPrompt::setCurrent(&noLogin);
    // The item carries no port or query: the port lives in the current reader, and requestUrl()
    // combines the two again.
    QUrl item;
    item.setScheme(QStringLiteral("webdav"));
    item.setHost(url.host());
    // The path is read decoded and set as decoded, so a literal percent sign survives: "/100%25"
    // is read as "/100%" and encoded back once. An empty path becomes "/".
    item.setPath(url.path(QUrl::FullyDecoded).isEmpty() ? QStringLiteral("/") : url.path(QUrl::FullyDecoded),
        QUrl::DecodedMode);
    return item;
}

// Resolves against whichever reader is current, so prepareTarget() has to run for the item first.
// A final '/' in the path is what marks it as a folder.
QUrl requestUrl(const QUrl &item)
{
    const ServerItemPtr reader = Setting::sharedInstance()->serverItem();
    return requestUrlForItem(item, reader.get(), item.path().endsWith(QLatin1Char('/')));
}

int badTarget(ReaderctlContext &context, const QString &text)
{
    *context.err << "readerctl: not a reader URL: " << text << '\n';
    return ExitUsage;
}

// What a failed HTTP status means for the user.
QString statusText(int status)
{
    if (status == 401)
        return QStringLiteral("unauthorised (status 401)");
    return status == 0 ? QStringLiteral("no reply") : QStringLiteral("status %1").arg(status);
}

// The item as the reader knows it: a folder named without its final "/" gets one, found out with a
// Depth-0 PROPFIND (servers refuse or redirect a folder's DELETE or MOVE without it).
QUrl resolveTarget(ReaderctlContext &context, WebDAVClient &client, const QString &text, const QUrl &item)
{
    // An invalid result has its message printed here, so callers only return ExitFailed. A 404 is
    // worded as a missing item only if the failure really was an HTTP status; anything else shows
    // the client's own error.
    const QUrl resolved = client.resolveItem(item);
    if (!resolved.isValid()) {
        if (client.lastFailure() == WebDAVClient::Failure::Status && client.lastStatusCode() == 404)
            *context.err << "readerctl: no such item: " << text << '\n';
        else
            *context.err << "readerctl: cannot use " << text << ": " << client.lastError() << '\n';
    }
    return resolved;
}

// Folders are settled first, because the name alone would type a folder called "trip.mp3" as a
// file.
int typeCode(const FileItem &item)
{
    return item.isDirectory ? int(FileTypeFolder) : Setting::detectFileType(item.name);
}

// ls URL [--recursive] [--media]: one entry a line: type code, size, name.
int runList(ReaderctlContext &context, const QStringList &args)
{
    QString target;
    bool recursive = false;
    bool media = false;
    // Options may stand before or after the URL. The first other word becomes the target, and a
    // second one is a usage error.
    for (const QString &arg : args) {
        if (arg == QLatin1String("--recursive"))
            recursive = true;
        else if (arg == QLatin1String("--media"))
            media = true;
        else if (target.isEmpty())
            target = arg;
        else
            return ExitUsage;
    }
    if (target.isEmpty())
        return ExitUsage;
    QUrl folder = prepareTarget(context, target);
    if (!folder.isValid())
        return badTarget(context, target);
    // Listing needs the folder form of the URL, so "/music" becomes "/music/".
    if (!folder.path().endsWith(QLatin1Char('/')))
        folder.setPath(folder.path(QUrl::FullyDecoded) + QLatin1Char('/'), QUrl::DecodedMode);

    WebDAVClient client;
    client.setMediaFormats(media);
    FileItemList items;
    if (!client.listDir(folder, items, recursive)) {
        *context.err << "readerctl: listing failed: " << client.lastError() << '\n';
        return ExitFailed;
    }
    for (const FileItemPtr &item : std::as_const(items))
        *context.out << typeCode(*item) << ' ' << item->size << ' ' << item->name << '\n';
    return ExitOk;
}

int runMkdir(ReaderctlContext &context, const QStringList &args)
{
    if (args.size() != 1)
        return ExitUsage;
    const QUrl folder = prepareTarget(context, args[0]);
    if (!folder.isValid())
        return badTarget(context, args[0]);
    WebDAVClient client;
    // An existing folder counts as success and only adds the word "exists", so repeating the
    // command does no harm.
    switch (client.mkcol(folder)) {
    case WebDAVClient::MkcolResult::Created:
        return ExitOk;
    case WebDAVClient::MkcolResult::AlreadyExists:
        *context.out << "exists\n";
        return ExitOk;
    case WebDAVClient::MkcolResult::Failed:
        break;
    }
    *context.err << "readerctl: mkdir failed: " << client.lastError() << '\n';
    return ExitFailed;
}

// rm URL...: deletes in order, stopping at the first failure.
int runRemove(ReaderctlContext &context, const QStringList &args)
{
    if (args.isEmpty())
        return ExitUsage;
    WebDAVClient client;
    // Every target is resolved before the first deletion, so a mistyped or missing one in the list
    // means that nothing is deleted.
    QList<QUrl> items;
    for (const QString &arg : args) {
        const QUrl item = prepareTarget(context, arg);
        if (!item.isValid())
            return badTarget(context, arg);
        const QUrl resolved = resolveTarget(context, client, arg, item);
        if (!resolved.isValid())
            return ExitFailed;
        items.append(resolved);
    }
    QList<QUrl> deleted;
    // deleted receives the items already removed, in order, so its size is the index of the one
    // that failed: after two deletions, items.value(2) is the third target. value() returns an
    // empty URL if the index is past the end.
    if (client.deleteFiles(items, &deleted))
        return ExitOk;
    *context.err << "readerctl: delete failed at " << items.value(deleted.size()).toString() << ": "
                 << client.lastError() << '\n';
    return ExitFailed;
}

int runMove(ReaderctlContext &context, const QStringList &args)
{
    if (args.size() != 2)
        return ExitUsage;
    const QUrl target = prepareTarget(context, args[0]);
    if (!target.isValid())
        return badTarget(context, args[0]);
    WebDAVClient client;
    const QUrl item = resolveTarget(context, client, args[0], target);
    if (!item.isValid())
        return ExitFailed;
    if (client.rename(item, args[1]))
        return ExitOk;
    // 412 is the WebDAV answer to a MOVE that may not overwrite and finds its destination taken,
    // so it gets a message of its own.
    if (client.lastStatusCode() == 412)
        *context.err << "readerctl: the name " << args[1] << " is taken\n";
    else
        *context.err << "readerctl: rename failed: " << client.lastError() << '\n';
    return ExitFailed;
}

// fetch URL FILE: the download lands beside FILE and replaces it only when complete.
int runFetch(ReaderctlContext &context, const QStringList &args)
{
    if (args.size() != 2)
        return ExitUsage;
    const QUrl item = prepareTarget(context, args[0]);
    if (!item.isValid())
        return badTarget(context, args[0]);
    const QString target = QFileInfo(args[1]).absoluteFilePath();
    // The temporary file sits in the target's directory because QTemporaryFile::rename() does not
    // fall back to copying, which a move to another file system would need.
    QTemporaryFile partial(target + QStringLiteral(".partXXXXXX"));
    if (!partial.open()) {
        *context.err << "readerctl: cannot write beside " << target << '\n';
        return ExitFailed;
    }
    // open() was needed only to create the file under its unique name; it is closed so that
    // HTTPClient can write to it by that name.
    partial.close();

    HTTPClient client {QNetworkRequest(requestUrl(item)), partial.fileName()};
    // On this failure the destructor of partial deletes the incomplete file, and an existing
    // target has not been touched.
    if (!client.waitForCompleted()) {
        *context.err << "readerctl: download failed (" << statusText(client.statusCode()) << ", "
                     << client.downloadedSize() << " bytes)\n";
        return ExitFailed;
    }
    // rename() refuses to replace an existing file, so the old one goes first, and only once the
    // download is complete.
    QFile::remove(target);
    if (!partial.rename(target)) {
        *context.err << "readerctl: cannot move the download to " << target << '\n';
        return ExitFailed;
    }
    // After the rename the object refers to the target itself; with auto-removal left on, its
    // destructor would delete the finished download.
    partial.setAutoRemove(false);
    *context.out << client.downloadedSize() << '\n';
    return ExitOk;
}

int runPut(ReaderctlContext &context, const QStringList &args)
{
    if (args.size() != 2)
        return ExitUsage;
    // The order is the reverse of fetch: the local file comes first and the URL second.
    const QUrl item = prepareTarget(context, args[1]);
    if (!item.isValid())
        return badTarget(context, args[1]);
    // A null result means the local file cannot be read, and it is reported before any upload
    // starts.
    auto put = HTTPPut::create(requestUrl(item), args[0]);
    if (!put) {
        *context.err << "readerctl: cannot read " << args[0] << '\n';
        return ExitFailed;
    }
    if (!put->put({}, {})) {
        *context.err << "readerctl: upload failed (" << statusText(put->statusCode()) << ")\n";
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace

// The hints fix the argument order that the handlers index into, so a change to one needs the same
// change in the other.
QList<CommandEntry> storageCommands()
{
    return {
        {QStringLiteral("ls"), QStringLiteral("URL [--recursive] [--media]"), runList, false},
        {QStringLiteral("mkdir"), QStringLiteral("URL"), runMkdir, false},
        {QStringLiteral("rm"), QStringLiteral("URL..."), runRemove, false},
        {QStringLiteral("mv"), QStringLiteral("URL NEWNAME"), runMove, false},
        {QStringLiteral("fetch"), QStringLiteral("URL FILE"), runFetch, false},
        {QStringLiteral("put"), QStringLiteral("FILE URL"), runPut, false},
    };
}
