#include "Shared/HTTP/WebDAVClient.h"

#include "Shared/HTTP/NetworkLimits.h"
#include "Shared/HTTP/NetworkSupport.h"
#include "Shared/HTTP/WebDAVClientConnection.h"
#include "Shared/HTTP/WebDAVRequest.h"
#include "Shared/Setting/Setting.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <filesystem>
#include <system_error>

namespace {

QString withoutFinalSlashes(QString path)
{
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

WebDAVClient::WebDAVClient() = default;

WebDAVClient::~WebDAVClient()
{
    // The manager belongs to the thread that used it last.
    if (m_manager && m_managerThread != QThread::currentThread())
        m_manager.release()->deleteLater();
}

QNetworkAccessManager *WebDAVClient::manager()
{
    if (m_manager && m_managerThread != QThread::currentThread())
        m_manager.release()->deleteLater();
    if (!m_manager) {
        m_manager = readerNetworkManager();
        m_managerThread = QThread::currentThread();
    }
    return m_manager.get();
}

bool WebDAVClient::refreshReader()
{
    Setting *setting = Setting::existingInstance();
    m_webdavItem = setting ? setting->getWebDAVItem() : nullptr;
    return m_webdavItem != nullptr;
}

std::unique_ptr<WebDAVClientConnection> WebDAVClient::send(const WebDAVRequest &request)
{
    auto connection = std::make_unique<WebDAVClientConnection>(request, m_webdavItem, manager());
    connection->waitForFinished();
    m_lastStatus = connection->responseStatusCode();
    return connection;
}

bool WebDAVClient::listDir(const QUrl &folder, FileItemList &list)
{
    m_cancelled = false;
    return listDir(folder, list, false);
}

bool WebDAVClient::listDir(const QUrl &folder, FileItemList &list, bool recursive)
{
    return listFolder(folder, list, recursive);
}

bool WebDAVClient::listFolder(const QUrl &folder, FileItemList &list, bool recursive)
{
    if (m_cancelled || !refreshReader())
        return false;
    const QUrl requestUrl = requestUrlForItem(folder, m_webdavItem.get(), true);
    if (!requestUrl.isValid())
        return false;

    // The reply is parsed as it arrives, so the delegate's first batch comes early.
    FileItemParser parser(m_delegate, requestUrl);
    WebDAVClientConnection connection(WebDAVRequest::PropfindListing(requestUrl), m_webdavItem, manager());
    connection.setCancelFlag(&m_cancelled);
    connection.setDataHandler([&parser](const QByteArray &chunk) { parser.addData(chunk); });
    connection.waitForFinished(NetworkLimits::listingTimeout());
    m_lastStatus = connection.responseStatusCode();
    if (!connection.succeeded() || m_cancelled)
        return false;
    parser.finish();
    if (parser.hasError())
        return false;

    const QString folderPath = withoutFinalSlashes(folder.path(QUrl::FullyDecoded));
    FileItemList found;
    QList<QUrl> descend;
    for (FileItemPtr item : parser.items()) {
        if (item->name == QLatin1String("."))
            continue;
        const bool passes =
            !m_mediaFormats || (!item->isDirectory && isMediaFileType(Setting::detectFileType(item->name)));
        if (recursive) {
            const QUrl child = Setting::childURL(folder, item->name, item->isDirectory);
            // A delegate may hold the parsed entry already; the full-path name goes on a copy.
            item = std::make_shared<FileItem>(*item);
            item->name = folderPath + QLatin1Char('/') + item->name;
            if (item->isDirectory && item->name.compare(QLatin1String("/config"), Qt::CaseInsensitive) != 0)
                descend.append(child);
        }
        if (passes)
            found.append(item);
    }
    list.append(found);

    for (const QUrl &child : descend) {
        if (!listFolder(child, list, true))
            break;
    }
    return true;
}

FileItemPtr WebDAVClient::getFileInfo(const QUrl &item)
{
    if (!refreshReader())
        return nullptr;
    const bool folder = item.path().endsWith(QLatin1Char('/'));
    const QUrl requestUrl = requestUrlForItem(item, m_webdavItem.get(), folder);
    if (!requestUrl.isValid())
        return nullptr;
    const auto connection = send(WebDAVRequest::PropfindItem(requestUrl));
    // An error page is no description of the item, whatever it holds.
    if (!connection->succeeded())
        return nullptr;
    const auto parser = FileItemParser::parse(connection->responseData(), nullptr, requestUrl);
    if (!parser || parser->hasError() || parser->items().size() != 1)
        return nullptr;
    return parser->items().first();
}

bool WebDAVClient::deleteItem(const QUrl &item)
{
    if (item.isLocalFile()) {
        const std::filesystem::path path(QFile::encodeName(item.toLocalFile()).toStdString());
        std::error_code error;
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
    m_lastStatus = 0;
    if (!isUsableName(newName) || !refreshReader())
        return false;
    const bool folder = item.path().endsWith(QLatin1Char('/'));
    const QUrl requestUrl = requestUrlForItem(item, m_webdavItem.get(), folder);
    if (!requestUrl.isValid())
        return false;

    QByteArray path = requestUrl.path(QUrl::FullyEncoded).toUtf8();
    while (path.endsWith('/'))
        path.chop(1);
    if (path.isEmpty())
        return false; // the root has no name to change
    path.truncate(path.lastIndexOf('/') + 1);
    path += newName.toUtf8().toPercentEncoding();
    if (folder)
        path += '/';
    QUrl destination = requestUrl;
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
    if (connection->finished() && connection->responseStatusCode() == 405) {
        const FileItemPtr existing = getFileInfo(Setting::childURL(folder, QString(), false));
        m_lastStatus = 405;
        if (existing && existing->isDirectory)
            return MkcolResult::AlreadyExists;
    }
    return MkcolResult::Failed;
}
