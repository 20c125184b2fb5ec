#include "Shared/HTTP/HTTPClient.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/HTTP/FileItemParser.h"
#include "Shared/HTTP/NetworkLimits.h"
#include "Shared/HTTP/NetworkSupport.h"
#include "Shared/HTTP/WebDAVRequest.h"
#include "platform/Logging.h"

#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

namespace {

constexpr int maxRedirects = 10;
// The reply may hold this much before the file catches up.
constexpr qint64 readBufferSize = 1024 * 1024;
// A Depth-0 PROPFIND reply longer than this describes no single file.
constexpr qint64 maxVerifyReply = 1024 * 1024;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

HTTPClient::HTTPClient(
    const QNetworkRequest &request, const QString &filename, QNetworkAccessManager *manager)
    : m_filename(filename), m_manager(manager)
{
    prepareThreadEventLoop();
    if (!m_manager) {
        m_ownManager = readerNetworkManager();
        m_manager = m_ownManager.get();
    }
    m_stallLimitMs = NetworkLimits::transferStallTimeout().count();
    m_minimumBytes = NetworkLimits::minimumTransferBytes();
    m_stallTimer.setInterval(int(qBound(qint64(10), m_stallLimitMs / 4, qint64(1000))));
    connect(&m_stallTimer, &QTimer::timeout, this, &HTTPClient::checkStall);

    QNetworkRequest first = request;
    m_originalHost = CredentialCache::hostKey(first.url());
    m_originalAuthorization = first.rawHeader("Authorization");
    if (m_originalAuthorization.isEmpty()) {
        CredentialCache::apply(first);
        m_originalAuthorization = first.rawHeader("Authorization");
    }
    start(first);
    m_stallTimer.start();
}

HTTPClient::~HTTPClient()
{
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
    }
    abortReply();
}

void HTTPClient::start(QNetworkRequest request)
{
    // Always from the network, never decoded on the way: the file gets the bytes the length counts.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept-Encoding", "identity");

    m_redirecting = false;
    m_writing = false;
    m_windowStartMs = nowMs();
    m_windowBytes = 0;
    m_url = request.url();
    m_reply = m_manager->get(request);
    m_reply->setReadBufferSize(readBufferSize);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &HTTPClient::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &HTTPClient::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &HTTPClient::onFinished);
}

void HTTPClient::abortReply()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    m_stallTimer.stop();
}

void HTTPClient::cancel()
{
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
    }
    if (QThread::currentThread() == thread())
        abortReply();
    else
        QMetaObject::invokeMethod(
            this, [this] { abortReply(); }, Qt::QueuedConnection);
}

bool HTTPClient::waitForCompleted(const std::atomic<bool> *cancelFlag)
{
    if (!m_isCompleted) {
        QEventLoop loop;
        QTimer poll;
        connect(this, &HTTPClient::completed, &loop, &QEventLoop::quit);
        connect(&poll, &QTimer::timeout, &loop, [&] {
            bool cancelled = false;
            {
                std::lock_guard lock(m_lock);
                cancelled = m_cancelled;
            }
            if (cancelFlag && cancelFlag->load() && !cancelled)
                cancel();
            if (m_isCompleted || cancelled || (cancelFlag && cancelFlag->load()))
                loop.quit();
        });
        poll.start(10);
        loop.exec();
    }
    return m_isCompleted && !m_hasError;
}

void HTTPClient::checkStall()
{
    if (m_reply && nowMs() - m_windowStartMs > m_stallLimitMs) {
        abortReply();
        complete(false);
    }
}

void HTTPClient::progress(qint64 bytes)
{
    // A trickle keeps no transfer alive: only a window's worth of bytes opens the next window.
    m_windowBytes += bytes;
    if (m_windowBytes >= m_minimumBytes) {
        m_windowStartMs = nowMs();
        m_windowBytes = 0;
    }
}

void HTTPClient::onMetaData()
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || m_writing || m_redirecting)
        return;
    m_statusCode = status.toInt();
    if (isRedirect(m_statusCode) && m_reply->hasRawHeader("Location")) {
        m_redirecting = true;
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_file.setFileName(m_filename);
    // An error page is not the file: the reply goes at once, its body unread.
    if (m_statusCode < 200 || m_statusCode > 299 ||
        !m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly)) {
        abortReply();
        complete(false);
        return;
    }
    m_totalSize = length.isValid() ? length.toLongLong() : -1;
    m_downloadedSize = 0;
    m_writing = true;
}

void HTTPClient::onReadyRead()
{
    if (!m_writing) {
        progress(m_reply->readAll().size()); // a redirect's body
        return;
    }
    bool written = true;
    qint64 count = 0;
    {
        std::lock_guard lock(m_lock);
        if (m_cancelled)
            return;
        const QByteArray chunk = m_reply->readAll();
        count = chunk.size();
        written = m_file.write(chunk) == chunk.size();
        if (written)
            m_downloadedSize += quint64(chunk.size());
    }
    progress(count);
    if (!written) {
        abortReply();
        complete(false);
    }
}

void HTTPClient::onFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    if (m_writing && reply->bytesAvailable() > 0)
        onReadyRead();
    if (m_isCompleted)
        return;
    m_reply = nullptr;
    reply->deleteLater();

    if (m_redirecting) {
        const QUrl target = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
        const bool web =
            target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https");
        if (!web || ++m_redirects > maxRedirects) {
            complete(false);
            return;
        }
        QNetworkRequest next = reply->request();
        next.setUrl(target);
        // Credentials stay with the origin they belong to.
        if (CredentialCache::hostKey(target) == m_originalHost)
            next.setRawHeader("Authorization", m_originalAuthorization);
        else
            CredentialCache::apply(next);
        start(next);
        return;
    }
    if (reply->error() != QNetworkReply::NoError || !m_writing) {
        complete(false);
        return;
    }
    bool flushed = false;
    {
        std::lock_guard lock(m_lock);
        flushed = m_file.flush();
        m_file.close();
    }
    const qint64 total = m_totalSize;
    if (!flushed || (total >= 0 && quint64(total) != m_downloadedSize)) {
        complete(false);
        return;
    }
    // A close ends such a body whether or not it was all there; a chunked body cut short is not
    // reported reliably either.
    if (total < 0) {
        verifySize(reply->request());
        return;
    }
    complete(true);
}

void HTTPClient::verifySize(const QNetworkRequest &get)
{
    WebDAVRequest propfind = WebDAVRequest::PropfindItem(get.url());
    propfind.request.setRawHeader("Authorization", get.rawHeader("Authorization"));
    m_writing = false;
    m_windowStartMs = nowMs();
    m_windowBytes = 0;
    m_reply = m_manager->sendCustomRequest(propfind.request, propfind.verb, propfind.body);
    connect(m_reply, &QNetworkReply::finished, this, &HTTPClient::onVerified);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        if (m_reply->bytesAvailable() > maxVerifyReply) {
            abortReply();
            complete(false);
        }
    });
}

void HTTPClient::onVerified()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        complete(false);
        return;
    }
    const auto parser = FileItemParser::parse(reply->readAll(), nullptr, reply->url());
    const bool agrees = parser && !parser->hasError() && parser->items().size() == 1 &&
        !parser->items().first()->isDirectory && parser->items().first()->size >= 0 &&
        quint64(parser->items().first()->size) == m_downloadedSize;
    complete(agrees);
}

void HTTPClient::complete(bool success)
{
    if (m_isCompleted)
        return;
    m_stallTimer.stop();
    if (m_file.isOpen()) {
        std::lock_guard lock(m_lock);
        m_file.close();
    }
    m_writing = false;
    m_hasError = !success;
    m_isCompleted = true;
    if (!success) {
        bool cancelled = false;
        {
            std::lock_guard lock(m_lock);
            cancelled = m_cancelled;
        }
        if (cancelled)
            qCInfo(lcHttp).noquote() << "GET" << loggableUrl(m_url) << "cancelled";
        else
            qCWarning(lcHttp).noquote()
                << "GET" << loggableUrl(m_url) << "failed with status" << m_statusCode.load() << "after"
                << m_downloadedSize.load() << "bytes";
    }
    emit completed();
}
