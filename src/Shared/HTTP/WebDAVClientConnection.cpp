#include "Shared/HTTP/WebDAVClientConnection.h"

#include "Shared/HTTP/LoginPrompt.h"
#include "Shared/HTTP/NetworkLimits.h"
#include "Shared/HTTP/NetworkSupport.h"
#include "Shared/Setting/Setting.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <mutex>

namespace {

// A body kept in memory beyond this is not a WebDAV reply this client can use.
constexpr qsizetype maxKeptBody = 64 * 1024 * 1024;
constexpr int pollMs = 10;
// The socket holds at most this much before the handler catches up.
constexpr qint64 readBufferSize = 1024 * 1024;
// A challenge's body is read to keep its connection only up to this size.
constexpr qint64 maxChallengeBody = 64 * 1024;
// A 2xx body reaches the data handler in slices of at most this size.
constexpr qsizetype handlerSlice = 64 * 1024;

// Headers this connection writes itself.
bool isOwnHeader(const QByteArray &name)
{
    for (const char *own :
        {"Host", "User-Agent", "Accept-Encoding", "Authorization", "Connection", "Content-Length"}) {
        if (name.compare(own, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The reply offers the Basic scheme among its challenges.
bool offersBasic(const HTTPConnection::ReplyHead &head)
{
    for (const auto &field : head.fields) {
        if (field.first.compare("WWW-Authenticate", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &part : field.second.split(',')) {
            const QByteArray scheme = part.trimmed().split(' ').first();
            if (scheme.compare("Basic", Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

QNetworkReply::NetworkError networkErrorOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return QNetworkReply::SslHandshakeFailedError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

struct PromptAnswer
{
    std::mutex mutex;
    bool answered = false;
    bool connect = false;
    QString password;
};

bool sameReader(const ServerItem &reader, const QString &origin)
{
    return CredentialCache::hostKey(QUrl(reader.host)) == origin;
}

// The reader record belongs to the main thread: it gets a changed copy there.
void storePasswordInReader(const QString &host, const QString &password)
{
    runOnMain(
        [host, password] {
            Setting *setting = Setting::existingInstance();
            if (!setting)
                return;
            const ServerItemPtr current = setting->serverItem();
            if (!current || !sameReader(*current, host) || current->password == password)
                return;
            auto copy = std::make_shared<ServerItem>(*current);
            copy->password = password;
            setting->setServerItem(copy);
        },
        false);
}

} // namespace

WebDAVClientConnection::WebDAVClientConnection(const WebDAVRequest &request, const ServerItemPtr &webdavItem)
    : m_webdavItem(webdavItem ? std::make_shared<ServerItem>(*webdavItem) : std::make_shared<ServerItem>()),
      m_canLogIn(webdavItem != nullptr),
      m_promptLimit(NetworkLimits::requestTimeout())
{
    prepareThreadEventLoop();
    m_responseData.reserve(1024);
    QNetworkRequest networkRequest = request.request;
    m_verb = request.verb;
    m_body = request.body;
    m_url = networkRequest.url();
    m_host = CredentialCache::hostKey(m_url);
    m_authorization = networkRequest.rawHeader("Authorization");
    if (m_authorization.isEmpty()) {
        m_sentCredential = CredentialCache::apply(networkRequest);
        m_authorization = networkRequest.rawHeader("Authorization");
    }
    for (const QByteArray &name : networkRequest.rawHeaderList()) {
        if (!isOwnHeader(name))
            m_headers.append(qMakePair(name, networkRequest.rawHeader(name)));
    }
    m_started.start();
    start(false);
}

void WebDAVClientConnection::start(bool fresh)
{
    m_replyReader.reset();
    m_decoder.reset();
    m_challenged = false;
    m_challengeBody = 0;
    const bool usable = HTTPConnection::isSafeHeaderText(m_verb) && !m_verb.contains(' ') &&
        HTTPConnection::isSafeHeaderText(m_authorization) && HTTPConnection::areSafeHeaders(m_headers);
    m_socket = usable ? HTTPConnection::takeSocket(m_url, fresh, &m_reusedConnection) : nullptr;
    if (!m_socket) {
        // Reported from the event loop, as every other outcome.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!stopped())
                    fail(QNetworkReply::ProtocolUnknownError);
            },
            Qt::QueuedConnection);
        return;
    }
    QTcpSocket *socket = m_socket.get();
    socket->setReadBufferSize(readBufferSize);
    connect(socket, &QTcpSocket::readyRead, this, &WebDAVClientConnection::onReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, &WebDAVClientConnection::onSocketEnded);
    connect(socket, &QTcpSocket::disconnected, this, &WebDAVClientConnection::onSocketEnded);
    connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) {
        moved(bytes);
        m_written += bytes;
        m_sentSize = quint64(qBound<qint64>(0, m_written - m_headLength, m_body.size()));
    });
    if (m_reusedConnection)
        sendRequest();
    else
        HTTPConnection::startConnecting(socket, m_url, this, [this] { sendRequest(); });
}

void WebDAVClientConnection::sendRequest()
{
    QList<QPair<QByteArray, QByteArray>> headers {
        {"Host", HTTPConnection::hostField(m_url)},
        {"User-Agent", QByteArray(HTTPConnection::userAgent)},
        {"Accept-Encoding", "gzip, deflate"},
    };
    headers += m_headers;
    headers.append(qMakePair(QByteArray("Content-Length"), QByteArray::number(m_body.size())));
    if (!m_authorization.isEmpty())
        headers.append(qMakePair(QByteArray("Authorization"), m_authorization));
    QByteArray request = HTTPConnection::requestHead(m_verb, m_url, headers);
    m_headLength = request.size();
    m_written = 0;
    request += m_body;
    // The request goes out in one segment.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->write(request);
}

void WebDAVClientConnection::moved(qint64 bytes)
{
    // A trickle is no progress: only a window's worth of bytes starts a new window.
    m_windowBytes += bytes;
    if (m_windowBytes >= NetworkLimits::minimumTransferBytes()) {
        m_windowStartMs = activeMs();
        m_windowBytes = 0;
    }
}

bool WebDAVClientConnection::stalled() const
{
    return m_stallLimit && activeMs() - m_windowStartMs > m_stallLimit->count();
}

WebDAVClientConnection::~WebDAVClientConnection()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

bool WebDAVClientConnection::waitForFinished(std::optional<std::chrono::milliseconds> activeLimit)
{
    // A long request (a stall limit) has no bound from start to end; every other one has.
    if (!activeLimit && !m_stallLimit)
        activeLimit = NetworkLimits::requestTimeout();
    if (activeLimit)
        m_promptLimit = *activeLimit;
    else if (m_stallLimit)
        m_promptLimit = *m_stallLimit;
    if (!stopped()) {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(pollMs);
        const auto check = [&] {
            if (stopped()) {
                loop.quit();
                return;
            }
            // The pop-up's own wait watches the cancel flag, its bound and the deadline.
            if (m_isGettingCredential)
                return;
            const bool overLimit = activeLimit && activeMs() > activeLimit->count();
            const bool late = m_deadline.hasExpired();
            if (ownerCancelled() || overLimit || late || stalled()) {
                m_timedOut = !ownerCancelled();
                cancel();
                loop.quit();
            }
        };
        connect(&poll, &QTimer::timeout, &loop, check);
        connect(this, &WebDAVClientConnection::stoppedNow, &loop, &QEventLoop::quit);
        poll.start();
        check();
        if (!stopped())
            loop.exec();
    }
    return !m_hasError;
}

void WebDAVClientConnection::cancel()
{
    if (stopped())
        return;
    closeSocket(false);
    fail();
}

void WebDAVClientConnection::closeSocket(bool keep)
{
    HTTPConnection::releaseSocket(std::move(m_socket), m_url, keep, this);
}

void WebDAVClientConnection::fail(QNetworkReply::NetworkError error)
{
    m_networkError = error;
    closeSocket(false);
    fail();
}

void WebDAVClientConnection::fail()
{
    m_hasError = true;
    // The method, the address and what went wrong; never a header or the body.
    if (m_cancelled || (ownerCancelled() && !m_timedOut))
        qCInfo(lcHttp).noquote() << m_verb << loggableUrl(m_url) << "cancelled";
    else if (m_timedOut)
        qCWarning(lcHttp).noquote() << m_verb << loggableUrl(m_url) << "failed: no progress within its limit";
    else
        qCWarning(lcHttp).noquote() << m_verb << loggableUrl(m_url) << "failed:" << m_networkError;
    emit stoppedNow();
}

void WebDAVClientConnection::answerChallenge()
{
    if (stopped())
        return;
    ++m_challenges;
    // A challenge in spite of cached credentials means they are wrong now.
    bool earlierFailure = m_challenges > 1;
    if (m_challenges == 1 && m_sentCredential) {
        CredentialCache::forgetIfUnchanged(m_host, *m_sentCredential);
        earlierFailure = true;
    }
    // An unanswered challenge ends the request with an error.
    if (!m_canLogIn || m_cancelled || ownerCancelled()) {
        fail(QNetworkReply::AuthenticationRequiredError);
        return;
    }
    if (earlierFailure && m_passwordUsed)
        m_password.clear();
    if (m_password.isEmpty() && !askForPassword()) {
        if (!stopped())
            fail(QNetworkReply::AuthenticationRequiredError);
        return;
    }
    if (stopped())
        return;
    m_authorization = CredentialCache::authorizationValue({m_webdavItem->username, m_password});
    m_passwordUsed = true;
    start(false);
}

bool WebDAVClientConnection::askForPassword()
{
    m_isGettingCredential = true;
    QElapsedTimer shown;
    shown.start();

    auto answer = std::make_shared<PromptAnswer>();
    const LoginPrompt::Request request = LoginPrompt::standardRequest(m_host);
    QDeadlineTimer giveUp(m_promptLimit);
    if (m_deadline.deadline() < giveUp.deadline())
        giveUp = m_deadline;
    runOnMain(
        [answer, request] {
            LoginPrompt::current()->askForPassword(request, [answer](bool connect, const QString &password) {
                std::lock_guard lock(answer->mutex);
                if (answer->answered)
                    return;
                answer->answered = true;
                answer->connect = connect;
                answer->password = password;
            });
        },
        true);

    const auto isAnswered = [&answer] {
        std::lock_guard lock(answer->mutex);
        return answer->answered;
    };
    const auto givenUp = [&] { return ownerCancelled() || giveUp.hasExpired(); };
    if (!isAnswered() && !givenUp()) {
        QEventLoop loop;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (isAnswered() || givenUp())
                loop.quit();
        });
        poll.start(pollMs);
        loop.exec();
    }
    m_isGettingCredential = false;
    m_promptMs += shown.elapsed();

    if (ownerCancelled() || !isAnswered()) {
        // Nobody answered in time, or the owner gave up: the request ends unanswered.
        m_timedOut = !ownerCancelled();
        if (!isAnswered())
            runOnMain([request] { LoginPrompt::current()->withdraw(request); }, false);
        return false;
    }
    std::lock_guard lock(answer->mutex);
    if (!answer->connect) {
        m_cancelled = true;
        return false;
    }
    if (!answer->password.isEmpty()) {
        m_credentialChanged = true;
        m_password = answer->password;
        runOnMain(
            [] {
                if (Setting::existingInstance())
                    Setting::saveServers();
            },
            false);
    }
    return true;
}

void WebDAVClientConnection::onReadyRead()
{
    const auto sink = [this](const char *data, qsizetype size) { return takeBody(data, size); };
    // A retried request replaces the socket: the old one's bytes are not the new reply's.
    const QTcpSocket *reading = m_socket.get();
    while (m_socket && m_socket.get() == reading && m_socket->bytesAvailable() > 0 && !stopped()) {
        // What the socket holds, as it holds it: its buffer's blocks are handed over, not copied.
        const QByteArray chunk = m_socket->readAll();
        if (chunk.isEmpty())
            break;
        moved(chunk.size());
        const char *data = chunk.constData();
        qsizetype left = chunk.size();
        while (m_socket.get() == reading && left > 0 && !stopped()) {
            const bool hadHead = m_replyReader.hasHead();
            const qsizetype taken = m_replyReader.feed(data, left, sink);
            data += taken;
            left -= taken;
            if (stopped())
                return;
            const auto state = m_replyReader.state();
            if (state == HTTPConnection::ReplyReader::State::Failed && m_challenged) {
                onReplyComplete(false); // the challenge stands without the rest of its body
                return;
            }
            if (state == HTTPConnection::ReplyReader::State::Failed) {
                // A head this client cannot use, a broken chunk, or a body that could not be taken.
                fail(m_networkError != QNetworkReply::NoError ? m_networkError
                                                              : QNetworkReply::ProtocolFailure);
                return;
            }
            if (!hadHead && m_replyReader.hasHead()) {
                onHead();
                if (stopped() || m_socket.get() != reading)
                    return;
            }
            if (state == HTTPConnection::ReplyReader::State::Complete ||
                m_replyReader.state() == HTTPConnection::ReplyReader::State::Complete) {
                // Bytes beyond the reply belong to no request of ours: that connection is not kept.
                onReplyComplete(left == 0 && m_socket->bytesAvailable() == 0);
                return;
            }
            if (taken == 0)
                break;
        }
    }
}

void WebDAVClientConnection::onHead()
{
    const HTTPConnection::ReplyHead &head = m_replyReader.head();
    m_responseStatusCode = unsigned(head.status);
    if (head.status == 401) {
        if (!offersBasic(head)) {
            fail(QNetworkReply::AuthenticationRequiredError);
            return;
        }
        // Its body is passed over; the request goes again once the challenge is answered.
        m_challenged = true;
        return;
    }
    if (m_credentialChanged) {
        m_webdavItem->password = m_password;
        CredentialCache::store(m_host, {m_webdavItem->username, m_password});
        storePasswordInReader(m_host, m_password);
        m_credentialChanged = false;
        m_passwordUsed = false;
    }
    m_decoder = HTTPConnection::ContentDecoder::forCoding(head.field("Content-Encoding"));
}

bool WebDAVClientConnection::takeBody(const char *data, qsizetype size)
{
    if (m_challenged) {
        m_challengeBody += size;
        return m_challengeBody <= maxChallengeBody;
    }
    if (!m_decoder)
        return keepBody(data, size);
    if (m_decoder->decode(data, size, [this](const char *out, qsizetype n) { return keepBody(out, n); }))
        return true;
    if (m_networkError == QNetworkReply::NoError)
        m_networkError = QNetworkReply::UnknownContentError;
    return false;
}

bool WebDAVClientConnection::keepBody(const char *data, qsizetype size)
{
    if (m_dataHandler && m_responseStatusCode >= 200 && m_responseStatusCode <= 299) {
        // In slices: a handler that keeps or converts what it is handed never holds more at once.
        for (qsizetype at = 0; at < size && !stopped(); at += handlerSlice)
            m_dataHandler(QByteArray(data + at, qMin(handlerSlice, size - at)));
        return true;
    }
    if (m_responseData.size() + size > maxKeptBody) {
        m_networkError = QNetworkReply::UnknownContentError;
        return false;
    }
    m_responseData.append(data, size);
    return true;
}

void WebDAVClientConnection::onReplyComplete(bool reusable)
{
    closeSocket(reusable && m_replyReader.head().allowsReuse());
    if (m_challenged) {
        // Answered from the event loop: the pop-up waits in a loop of its own.
        QMetaObject::invokeMethod(this, &WebDAVClientConnection::answerChallenge, Qt::QueuedConnection);
        return;
    }
    if (m_decoder && !m_decoder->isComplete()) {
        fail(QNetworkReply::UnknownContentError);
        return;
    }
    m_finished = true;
    if (!succeeded())
        qCInfo(lcHttp).noquote() << m_verb << loggableUrl(m_url) << "answered" << m_responseStatusCode;
    emit stoppedNow();
}

void WebDAVClientConnection::onSocketEnded()
{
    const QTcpSocket *ended = m_socket.get();
    if (!ended || stopped())
        return;
    onReadyRead(); // what the socket still holds
    if (m_socket.get() != ended || stopped())
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    // A kept connection the peer closed just as the request went out: once more on a new one.
    if (m_reusedConnection && m_replyReader.isUntouched()) {
        closeSocket(false);
        start(true);
        return;
    }
    m_replyReader.closed();
    if (m_replyReader.state() == HTTPConnection::ReplyReader::State::Complete) {
        onReplyComplete(false);
        return;
    }
    // A challenge whose body broke off still asks for credentials.
    if (m_challenged) {
        onReplyComplete(false);
        return;
    }
    fail(m_replyReader.hasHead() || error == QAbstractSocket::UnknownSocketError
            ? QNetworkReply::RemoteHostClosedError
            : networkErrorOf(error));
}
