#include "Shared/HTTP/HTTPClient.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/HTTP/FileItemParser.h"
#include "Shared/HTTP/NetworkLimits.h"
#include "Shared/HTTP/NetworkSupport.h"
#include "Shared/HTTP/WebDAVClientConnection.h"
#include "Shared/HTTP/WebDAVRequest.h"
#include "platform/Logging.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTcpSocket>
#include <QThread>

namespace {

constexpr int maxRedirects = 10;
// The socket holds at most this much before the file catches up.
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

QByteArray cachedAuthorization(const QUrl &url)
{
    const auto credential = CredentialCache::lookup(CredentialCache::hostKey(url));
    return credential ? CredentialCache::authorizationValue(*credential) : QByteArray();
}

// Headers this client writes itself.
bool isOwnHeader(const QByteArray &name)
{
    for (const char *own : {"Host", "User-Agent", "Accept-Encoding", "Authorization", "Connection"}) {
        if (name.compare(own, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

HTTPClient::HTTPClient(const QNetworkRequest &request, const QString &filename) : m_filename(filename)
{
    prepareThreadEventLoop();
    m_stallLimitMs = NetworkLimits::transferStallTimeout().count();
    m_minimumBytes = NetworkLimits::minimumTransferBytes();
    m_stallTimer.setInterval(int(qBound(qint64(10), m_stallLimitMs / 4, qint64(1000))));
    connect(&m_stallTimer, &QTimer::timeout, this, &HTTPClient::checkStall);

    const QUrl url = request.url();
    m_originalHost = CredentialCache::hostKey(url);
    m_originalAuthorization = request.rawHeader("Authorization");
    if (m_originalAuthorization.isEmpty())
        m_originalAuthorization = cachedAuthorization(url);
    for (const QByteArray &name : request.rawHeaderList()) {
        if (!isOwnHeader(name))
            m_extraHeaders.append(qMakePair(name, request.rawHeader(name)));
    }
    m_stallTimer.start();
    start(url, m_originalAuthorization);
}

HTTPClient::~HTTPClient()
{
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
    }
    // Not inside one of the socket's signals: every outcome let the socket go before it was told.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket.reset();
    }
    abortReply();
}

void HTTPClient::start(const QUrl &url, const QByteArray &authorization)
{
    m_redirecting = false;
    m_writing = false;
    m_bodyEndedWithClose = false;
    m_windowStartMs = nowMs();
    m_windowBytes = 0;
    m_url = url;
    m_authorization = authorization;
    m_replyReader.reset();
    connectSocket(false);
}

void HTTPClient::connectSocket(bool fresh)
{
    if (HTTPConnection::isSafeHeaderText(m_authorization) && HTTPConnection::areSafeHeaders(m_extraHeaders))
        m_socket = HTTPConnection::takeSocket(m_url, fresh, &m_reusedConnection);
    if (!m_socket) {
        // Reported from the event loop, like every other outcome.
        QMetaObject::invokeMethod(
            this, [this] { complete(false); }, Qt::QueuedConnection);
        return;
    }
    QTcpSocket *socket = m_socket.get();
    socket->setReadBufferSize(readBufferSize);
    connect(socket, &QTcpSocket::readyRead, this, &HTTPClient::onReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, &HTTPClient::onSocketEnded);
    connect(socket, &QTcpSocket::disconnected, this, &HTTPClient::onSocketEnded);
    if (m_reusedConnection)
        sendRequest();
    else
        HTTPConnection::startConnecting(socket, m_url, this, [this] { sendRequest(); });
}

void HTTPClient::sendRequest()
{
    // Always the bytes themselves, never encoded on the way: the file gets what the length counts.
    QList<QPair<QByteArray, QByteArray>> headers {
        {"Host", HTTPConnection::hostField(m_url)},
        {"User-Agent", QByteArray(HTTPConnection::userAgent)},
        {"Accept-Encoding", "identity"},
    };
    if (!m_authorization.isEmpty())
        headers.append(qMakePair(QByteArray("Authorization"), m_authorization));
    headers += m_extraHeaders;
    // The request goes out in one segment.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->write(HTTPConnection::requestHead("GET", m_url, headers));
}

void HTTPClient::closeSocket(bool keep)
{
    HTTPConnection::releaseSocket(std::move(m_socket), m_url, keep, this);
}

void HTTPClient::abortReply()
{
    closeSocket(false);
    m_stallTimer.stop();
    // Never inside the size check's own signals: its outcome lets it go before anything else.
    m_verify.reset();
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
    if ((m_socket || m_verify) && nowMs() - m_windowStartMs > m_stallLimitMs) {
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

bool HTTPClient::writeBody(const char *data, qsizetype size)
{
    // A redirect's body is passed over.
    if (!m_writing)
        return true;
    std::lock_guard lock(m_lock);
    if (m_cancelled || m_file.write(data, size) != size)
        return false;
    m_downloadedSize += quint64(size);
    return true;
}

bool HTTPClient::isCancelled()
{
    std::lock_guard lock(m_lock);
    return m_cancelled;
}

void HTTPClient::onReadyRead()
{
    // A cancelled download ends without an outcome; the socket goes with the queued abort.
    if (isCancelled())
        return;
    const auto sink = [this](const char *data, qsizetype size) { return writeBody(data, size); };
    // A redirect replaces the socket: the old one's bytes are not the new reply's.
    const QTcpSocket *reading = m_socket.get();
    while (m_socket && m_socket.get() == reading && m_socket->bytesAvailable() > 0) {
        // What the socket holds, as it holds it: its buffer's blocks are handed over, not copied.
        const QByteArray chunk = m_socket->readAll();
        if (chunk.isEmpty())
            break;
        progress(chunk.size());
        const char *data = chunk.constData();
        qsizetype left = chunk.size();
        while (m_socket && m_socket.get() == reading && left > 0) {
            const bool hadHead = m_replyReader.hasHead();
            const qsizetype taken = m_replyReader.feed(data, left, sink);
            data += taken;
            left -= taken;
            const auto state = m_replyReader.state();
            if (state == HTTPConnection::ReplyReader::State::Failed) {
                closeSocket(false);
                if (!isCancelled())
                    complete(false);
                return;
            }
            if (!hadHead && m_replyReader.hasHead())
                onHead();
            if (m_socket.get() == reading && state == HTTPConnection::ReplyReader::State::Complete) {
                // Bytes beyond the reply belong to no request of ours: that connection is not kept.
                m_bodyEndedWithClose = false;
                onReplyComplete(left == 0 && m_socket->bytesAvailable() == 0);
                return;
            }
            if (taken == 0)
                break;
        }
    }
}

void HTTPClient::onHead()
{
    const HTTPConnection::ReplyHead &head = m_replyReader.head();
    m_statusCode = head.status;
    if (isRedirect(head.status) && !head.field("Location").isEmpty()) {
        m_redirecting = true;
        // A redirect's body is read only when it is already there; otherwise its connection goes.
        if (m_replyReader.state() != HTTPConnection::ReplyReader::State::Complete) {
            closeSocket(false);
            followRedirect();
        }
        return;
    }
    m_file.setFileName(m_filename);
    // An error page is not the file: the reply goes at once, its body unread.
    if (head.status < 200 || head.status > 299 ||
        !m_file.open(
            QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        closeSocket(false);
        complete(false);
        return;
    }
    m_totalSize = head.contentLength;
    m_downloadedSize = 0;
    m_writing = true;
}

void HTTPClient::onSocketEnded()
{
    const QTcpSocket *ended = m_socket.get();
    if (!ended)
        return;
    onReadyRead(); // what the socket still holds
    if (m_socket.get() != ended)
        return;
    if (isCancelled()) {
        closeSocket(false);
        return;
    }
    // A kept connection the peer closed just as the request went out: once more on a new one.
    if (m_reusedConnection && m_replyReader.isUntouched()) {
        closeSocket(false);
        connectSocket(true);
        return;
    }
    m_replyReader.closed();
    if (m_replyReader.state() == HTTPConnection::ReplyReader::State::Complete) {
        m_bodyEndedWithClose = m_replyReader.endsWithClose();
        onReplyComplete(false);
        return;
    }
    closeSocket(false);
    complete(false);
}

void HTTPClient::onReplyComplete(bool reusable)
{
    closeSocket(reusable && m_replyReader.head().allowsReuse() && m_url.scheme() == QLatin1String("http"));
    if (m_redirecting) {
        followRedirect();
        return;
    }
    if (!m_writing) {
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
    // A close ends such a body whether or not it was all there.
    if (m_bodyEndedWithClose) {
        verifySize();
        return;
    }
    complete(true);
}

void HTTPClient::followRedirect()
{
    const QUrl target = m_url.resolved(QUrl::fromEncoded(m_replyReader.head().field("Location")));
    const bool web = target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https");
    if (!web || ++m_redirects > maxRedirects) {
        closeSocket(false);
        complete(false);
        return;
    }
    // Credentials stay with the origin they belong to.
    start(target,
        CredentialCache::hostKey(target) == m_originalHost ? m_originalAuthorization
                                                           : cachedAuthorization(target));
}

void HTTPClient::verifySize()
{
    WebDAVRequest propfind = WebDAVRequest::PropfindItem(m_url);
    if (!m_authorization.isEmpty())
        propfind.request.setRawHeader("Authorization", m_authorization);
    m_writing = false;
    m_windowStartMs = nowMs();
    m_windowBytes = 0;
    m_verifyBody.clear();
    // Without a reader record a challenge ends the check unanswered, as it ended the download.
    m_verify = std::make_unique<WebDAVClientConnection>(propfind, nullptr);
    m_verify->setDataHandler([this](const QByteArray &chunk) {
        if (m_verifyBody.size() + chunk.size() > maxVerifyReply) {
            m_verifyBody.clear();
            m_verify->cancel();
            return;
        }
        m_verifyBody += chunk;
    });
    connect(m_verify.get(), &WebDAVClientConnection::stoppedNow, this, &HTTPClient::onVerified);
}

void HTTPClient::onVerified()
{
    if (!m_verify)
        return;
    // This runs inside the check's own signal.
    WebDAVClientConnection *verify = m_verify.release();
    verify->disconnect(this);
    verify->deleteLater();
    const auto parser = verify->succeeded() ? FileItemParser::parse(m_verifyBody, nullptr, m_url) : nullptr;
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
