#include "Shared/HTTP/WebDAVClientConnection.h"

#include "Shared/HTTP/LoginPrompt.h"
#include "Shared/HTTP/NetworkLimits.h"
#include "Shared/HTTP/NetworkSupport.h"
#include "Shared/Setting/Setting.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTimer>
#include <mutex>

namespace {

// A body kept in memory beyond this is not a WebDAV reply this client can use.
constexpr qsizetype maxKeptBody = 64 * 1024 * 1024;
constexpr int pollMs = 10;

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

WebDAVClientConnection::WebDAVClientConnection(
    const WebDAVRequest &request, const ServerItemPtr &webdavItem, QNetworkAccessManager *manager)
    : m_webdavItem(webdavItem ? std::make_shared<ServerItem>(*webdavItem) : std::make_shared<ServerItem>()),
      m_manager(manager),
      m_promptLimit(NetworkLimits::requestTimeout())
{
    prepareThreadEventLoop();
    m_responseData.reserve(1024);
    if (!m_manager) {
        m_ownManager = readerNetworkManager();
        m_manager = m_ownManager.get();
    }
    QNetworkRequest networkRequest = request.request;
    m_verb = request.verb;
    m_url = networkRequest.url();
    m_host = CredentialCache::hostKey(networkRequest.url());
    m_sentCredential = CredentialCache::apply(networkRequest);

    connect(m_manager, &QNetworkAccessManager::authenticationRequired, this,
        &WebDAVClientConnection::onAuthenticationRequired);
    m_started.start();
    m_reply.reset(m_manager->sendCustomRequest(networkRequest, request.verb, request.body));
    connect(m_reply.get(), &QNetworkReply::metaDataChanged, this, &WebDAVClientConnection::onMetaData);
    connect(m_reply.get(), &QNetworkReply::readyRead, this, &WebDAVClientConnection::onReadyRead);
    connect(m_reply.get(), &QNetworkReply::finished, this, &WebDAVClientConnection::onFinished);
    connect(m_reply.get(), &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        const quint64 now = quint64(qMax<qint64>(sent, 0));
        if (now > m_sentSize)
            moved(qint64(now - m_sentSize));
        m_sentSize = now;
    });
    connect(m_reply.get(), &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > m_receivedBytes)
            moved(received - m_receivedBytes);
        m_receivedBytes = qMax(received, m_receivedBytes);
    });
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
    if (m_reply) {
        m_reply->disconnect(this);
        if (m_reply->isRunning())
            m_reply->abort();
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
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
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

void WebDAVClientConnection::onAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator)
{
    if (reply != m_reply.get() || stopped())
        return;
    ++m_challenges;
    // A challenge in spite of cached credentials means they are wrong now.
    bool earlierFailure = m_challenges > 1;
    if (m_challenges == 1 && m_sentCredential) {
        CredentialCache::forgetIfUnchanged(m_host, *m_sentCredential);
        earlierFailure = true;
    }
    if (m_cancelled || ownerCancelled())
        return; // an unanswered challenge ends the request with an error
    if (earlierFailure && m_passwordUsed)
        m_password.clear();
    if (m_password.isEmpty() && !askForPassword())
        return;
    // The platform refuses to retry an unchanged answer; passing through an empty user resets that.
    authenticator->setUser(QString());
    authenticator->setUser(m_webdavItem->username);
    authenticator->setPassword(m_password);
    m_passwordUsed = true;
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

void WebDAVClientConnection::onMetaData()
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    m_responseStatusCode = status.toUInt();
    if (m_credentialChanged && m_responseStatusCode != 401) {
        m_webdavItem->password = m_password;
        CredentialCache::store(m_host, {m_webdavItem->username, m_password});
        storePasswordInReader(m_host, m_password);
        m_credentialChanged = false;
        m_passwordUsed = false;
    }
}

namespace {
constexpr qint64 handlerSlice = 64 * 1024;
} // namespace

void WebDAVClientConnection::onReadyRead()
{
    if (m_dataHandler && m_responseStatusCode >= 200 && m_responseStatusCode <= 299) {
        // In slices: what arrived while the handler was busy can be megabytes, and a handler
        // that keeps or converts what it is handed would hold all of it at once.
        while (m_reply->bytesAvailable() > 0 && !stopped())
            m_dataHandler(m_reply->read(handlerSlice));
        return;
    }
    const QByteArray chunk = m_reply->readAll();
    if (m_responseData.size() + chunk.size() > maxKeptBody) {
        cancel();
        return;
    }
    m_responseData += chunk;
}

void WebDAVClientConnection::onFinished()
{
    if (stopped())
        return;
    if (m_reply->bytesAvailable() > 0)
        onReadyRead();
    if (stopped())
        return;
    onMetaData();
    m_networkError = m_reply->error();
    // An HTTP error status is a reply like any other; the caller judges it. A transport failure,
    // or a challenge nobody answered, is an error of the connection.
    const bool transportFailure = m_networkError != QNetworkReply::NoError && m_responseStatusCode == 0;
    if (transportFailure || m_networkError == QNetworkReply::AuthenticationRequiredError || m_cancelled) {
        fail();
        return;
    }
    m_finished = true;
    if (!succeeded())
        qCInfo(lcHttp).noquote() << m_verb << loggableUrl(m_url) << "answered" << m_responseStatusCode;
    emit stoppedNow();
}
