/*
 * Turns folder and item operations into blocking WebDAV requests to the current reader. A reader
 * operation first fetches the reader afresh, builds the request URL, runs one connection to its
 * end and lets judge() record status and failure for lastStatusCode() and lastError(). A later
 * request overwrites both, so methods that send a second one put back what the caller should see.
 * Listings watch m_cancelled, which outlasts a request, while the others watch m_cancelRunning,
 * which send() clears each time.
 */
#include "Shared/HTTP/WebDAVClient.h"

#include "Shared/HTTP/NetworkLimits.h"
#include "Shared/HTTP/WebDAVClientConnection.h"
#include "Shared/HTTP/WebDAVRequest.h"
#include "Shared/Setting/Setting.h"

#include <QFile>
#include <filesystem>
#include <system_error>

namespace {

// The root "/" becomes empty, so that adding "/" and a name gives "/a.epub" and not "//a.epub".
QString withoutFinalSlashes(QString path)
{
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

WebDAVClient::WebDAVClient() = default;

WebDAVClient::~WebDAVClient() = default;

bool WebDAVClient::refreshReader()
{
    Setting *setting = Setting::existingInstance();
    m_webdavItem = setting ? setting->getWebDAVItem() : nullptr;
    return m_webdavItem != nullptr;
}

std::unique_ptr<WebDAVClientConnection> WebDAVClient::send(const WebDAVRequest &request)
{
    // A cancel() from before this point does not stop the new request; one that comes while it
    // runs does.
    m_cancelRunning = false;
    auto connection = std::make_unique<WebDAVClientConnection>(request, m_webdavItem);
    connection->setCancelFlag(&m_cancelRunning);
    connection->waitForFinished();
    judge(*connection);
    return connection;
}

bool WebDAVClient::judge(const WebDAVClientConnection &connection)
{
    m_lastStatus = connection.responseStatusCode();
    m_failure = Failure::None;
    m_failureDetail.clear();
    if (connection.succeeded())
        return true;
    // The order matters: a timeout ends the connection through its cancel(), so it also has an
    // error and must be told apart first. A 401 left unanswered ends with an error and not as
    // finished, so it is known by its status before finished() is asked; otherwise it would count
    // as an unreachable reader.
    if (connection.timedOut())
        m_failure = Failure::TimedOut;
    else if (connection.hasError() && connection.cancelRequested())
        m_failure = Failure::Cancelled;
    else if (m_lastStatus == 401)
        m_failure = Failure::Unauthorized;
    else if (connection.finished())
        m_failure = Failure::Status;
    else
        m_failure = Failure::Connection;
    return false;
}

void WebDAVClient::failWith(Failure failure, const QString &detail)
{
    m_failure = failure;
    m_failureDetail = detail;
}

QString WebDAVClient::lastError() const
{
    switch (m_failure) {
    case Failure::None:
        return {};
    case Failure::NoReader:
        return QStringLiteral("no reader");
    case Failure::Cancelled:
        return QStringLiteral("cancelled");
    case Failure::TimedOut:
        return QStringLiteral("the reader did not answer in time");
    case Failure::Connection:
        return QStringLiteral("the reader cannot be reached");
    case Failure::Unauthorized:
        return QStringLiteral("unauthorised (status 401)");
    case Failure::Status:
        return QStringLiteral("status %1").arg(m_lastStatus);
    case Failure::Malformed:
        return QStringLiteral("the reply could not be read: %1").arg(m_failureDetail);
    }
    return {};
}

bool WebDAVClient::listDir(const QUrl &folder, FileItemList &list)
{
    // Nothing else clears this flag, so after a cancel() the recursive form keeps refusing until a
    // one-level listing has run.
    m_cancelled = false;
    return listDir(folder, list, false);
}

bool WebDAVClient::listDir(const QUrl &folder, FileItemList &list, bool recursive)
{
    // Entries the caller's list held before are not counted below.
    const qsizetype before = list.size();
    const bool ok = listFolder(folder, list, recursive);
    // However many folders a recursive listing spans, it holds no more than one listing may.
    if (ok && list.size() - before > NetworkLimits::listingEntryLimit()) {
        failWith(Failure::Malformed,
            QStringLiteral("the listing holds more than %1 entries").arg(NetworkLimits::listingEntryLimit()));
        return false;
    }
    return ok;
}

bool WebDAVClient::listFolder(const QUrl &folder, FileItemList &list, bool recursive)
{
    if (m_cancelled) {
        failWith(Failure::Cancelled);
        return false;
    }
    if (!refreshReader()) {
        failWith(Failure::NoReader);
        return false;
    }
    const QUrl requestUrl = requestUrlForItem(folder, m_webdavItem.get(), true);
    if (!requestUrl.isValid()) {
        failWith(Failure::NoReader);
        return false;
    }

    // The reply is parsed as it arrives, so the delegate's first batch comes early.
    FileItemParser parser(m_delegate, requestUrl);
    // Declared after the parser, so it is destroyed first and its data handler never outlives the
    // parser it refers to. The handler receives only 2xx bodies; an error page does not reach the
    // parser.
    WebDAVClientConnection connection(WebDAVRequest::PropfindListing(requestUrl), m_webdavItem);
    connection.setCancelFlag(&m_cancelled);
    connection.setDataHandler([&parser](const QByteArray &chunk) { parser.addData(chunk); });
    connection.waitForFinished(NetworkLimits::listingTimeout());
    if (!judge(connection))
        return false;
    // A cancel() may arrive when the reply is already complete and the connection counts as
    // succeeded.
    if (m_cancelled) {
        failWith(Failure::Cancelled);
        return false;
    }
    parser.finish();
    if (parser.hasError()) {
        failWith(Failure::Malformed, parser.errorString());
        return false;
    }

    const QString folderPath = withoutFinalSlashes(folder.path(QUrl::FullyDecoded));
    // Entries are gathered here and appended together once the whole reply has parsed, so a failed
    // reply adds nothing of its own folder to the list.
    FileItemList found;
    QList<QUrl> descend;
    for (FileItemPtr item : parser.items()) {
        if (item->name == QLatin1String("."))
            continue;
        // With the media filter on, folders do not pass, yet a recursive listing still descends
        // into them below, so media files deep in the tree are found. The type is taken from the
        // bare name, before it becomes a full path.
        const bool passes =
            !m_mediaFormats || (!item->isDirectory && isMediaFileType(Setting::detectFileType(item->name)));
        if (recursive) {
            // Built before the rename below, since it needs the bare name within this folder.
            const QUrl child = Setting::childURL(folder, item->name, item->isDirectory);
            // A delegate may hold the parsed entry already; the full-path name goes on a copy.
            item = std::make_shared<FileItem>(*item);
            item->name = folderPath + QLatin1Char('/') + item->name;
            // The name is a full path by now, so only the folder at the root is skipped: "/Config"
            // is not entered, "/books/config" is. The skipped folder can still be listed as an
            // entry.
            if (item->isDirectory && item->name.compare(QLatin1String("/config"), Qt::CaseInsensitive) != 0)
                descend.append(child);
        }
        if (passes)
            found.append(item);
    }
    list.append(found);

    for (const QUrl &child : descend) {
        if (!listFolder(child, list, true))
            return false;
        if (list.size() > NetworkLimits::listingEntryLimit())
            return true; // listDir refuses the whole
    }
    return true;
}

FileItemPtr WebDAVClient::getFileInfo(const QUrl &item)
{
    if (!refreshReader()) {
        failWith(Failure::NoReader);
        return nullptr;
    }
    const bool folder = item.path().endsWith(QLatin1Char('/'));
    const QUrl requestUrl = requestUrlForItem(item, m_webdavItem.get(), folder);
    if (!requestUrl.isValid()) {
        failWith(Failure::NoReader);
        return nullptr;
    }
    const auto connection = send(WebDAVRequest::PropfindItem(requestUrl));
    // An error page is no description of the item, whatever it holds.
    if (!connection->succeeded())
        return nullptr;
    const auto parser = FileItemParser::parse(connection->responseData(), nullptr, requestUrl);
    // The request describes a single item, so an empty listing or one with two entries is refused
    // rather than guessed from.
    if (!parser || parser->hasError() || parser->items().size() != 1) {
        failWith(Failure::Malformed,
            parser && parser->hasError() ? parser->errorString() : QStringLiteral("not one entry"));
        return nullptr;
    }
    return parser->items().first();
}

QUrl WebDAVClient::resolveItem(const QUrl &item)
{
    QString path = item.path(QUrl::FullyDecoded);
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return getFileInfo(item) ? item : QUrl();
    QUrl asFolder = item;
    asFolder.setPath(path + QLatin1Char('/'), QUrl::DecodedMode);
    // The entry decides the form: "/books" found to be a folder comes back as "/books/", a file
    // comes back unchanged.
    if (const FileItemPtr entry = getFileInfo(item))
        return entry->isDirectory ? asFolder : item;
    // Some servers answer only for the folder form of the name (a redirect or an error otherwise).
    if (m_failure != Failure::Status && m_failure != Failure::Malformed)
        return {};
    // The second getFileInfo() overwrites both values.
    const Failure first = m_failure;
    const unsigned firstStatus = m_lastStatus;
    if (const FileItemPtr entry = getFileInfo(asFolder); entry && entry->isDirectory)
        return asFolder;
    // A 401 to the second request stays, so the caller learns that a login is missing. Otherwise
    // the first answer returns: after 404 and then 500, the caller sees 404.
    if (m_failure != Failure::Unauthorized) {
        // The first answer says more about a missing item than the folder form's.
        m_failure = first;
        m_lastStatus = firstStatus;
    }
    return {};
}

bool WebDAVClient::deleteItem(const QUrl &item)
{
    if (item.isLocalFile()) {
        const std::filesystem::path path(QFile::encodeName(item.toLocalFile()).toStdString());
        std::error_code error;
        // Looks at the link itself, so a symbolic link whose target is gone still counts as
        // present. remove_all() likewise removes a link and not what it points to.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
            return false;
        std::filesystem::remove_all(path, error);
        return !error;
    }
    if (!refreshReader())
        return false;
    const bool folder = item.path().endsWith(QLatin1Char('/'));
    const QUrl requestUrl = requestUrlForItem(item, m_webdavItem.get(), folder);
    if (!requestUrl.isValid())
        return false;
    const auto connection = send(WebDAVRequest::Delete(requestUrl, folder));
    return connection->succeeded();
}

bool WebDAVClient::deleteFiles(const QList<QUrl> &items, QList<QUrl> *deleted)
{
    for (const QUrl &item : items) {
        if (!deleteItem(item))
            return false;
        // Filled only after success: if the second of three items fails, the list holds the first
        // and the third was not tried.
        if (deleted)
            deleted->append(item);
    }
    return true;
}

bool WebDAVClient::isUsableName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
        !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool WebDAVClient::rename(const QUrl &item, const QString &newName)
{
    // A name refused before any request must not be reported with the status of an earlier one.
    m_lastStatus = 0;
    if (!isUsableName(newName) || !refreshReader())
        return false;
    const bool folder = item.path().endsWith(QLatin1Char('/'));
    const QUrl requestUrl = requestUrlForItem(item, m_webdavItem.get(), folder);
    if (!requestUrl.isValid())
        return false;

    // The path stays percent-encoded while it is cut, so an encoded slash inside a name ("%2F") is
    // not taken for a separator.
    QByteArray path = requestUrl.path(QUrl::FullyEncoded).toUtf8();
    while (path.endsWith('/'))
        path.chop(1);
    if (path.isEmpty())
        return false; // the root has no name to change
    // Keeps the parent with its slash: "/books/old/" was cut to "/books/old" and now becomes
    // "/books/". The new name "my book" then makes it "/books/my%20book", and a folder gets its
    // final slash back.
    path.truncate(path.lastIndexOf('/') + 1);
    path += newName.toUtf8().toPercentEncoding();
    if (folder)
        path += '/';
    QUrl destination = requestUrl;
    // The path is already encoded, so strict parsing takes it as it stands: a "%" in the new name
    // was written as "%25".
    destination.setPath(QString::fromUtf8(path), QUrl::StrictMode);
    if (!destination.isValid())
        return false;

    const auto connection = send(WebDAVRequest::CopyMove("MOVE", requestUrl, destination, folder, false));
    return connection->succeeded();
}

WebDAVClient::MkcolResult WebDAVClient::mkcol(const QUrl &folder)
{
    if (!refreshReader())
        return MkcolResult::Failed;
    const QUrl requestUrl = requestUrlForItem(folder, m_webdavItem.get(), true);
    if (!requestUrl.isValid())
        return MkcolResult::Failed;
    const auto connection = send(WebDAVRequest::Mkcol(requestUrl));
    if (connection->succeeded())
        return MkcolResult::Created;
    // A server answers 405 to MKCOL when the name is already taken, by a file or by a folder, so a
    // second request finds out which.
    if (connection->finished() && connection->responseStatusCode() == 405) {
        const FileItemPtr existing = getFileInfo(Setting::childURL(folder, QString(), false));
        // The look-up replaced the status with its own; the caller is to see the answer to MKCOL.
        m_lastStatus = 405;
        if (existing && existing->isDirectory)
            return MkcolResult::AlreadyExists;
    }
    return MkcolResult::Failed;
}
