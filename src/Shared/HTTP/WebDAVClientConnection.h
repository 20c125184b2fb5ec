#pragma once

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/HTTP/WebDAVRequest.h"
#include "Shared/Setting/ServerItem.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAuthenticator;
class QNetworkAccessManager;

// One asynchronous WebDAV request on the calling thread. A challenge from the reader is answered
// with the reader's user name and a password from the login pop-up; accepted credentials go to the
// credential cache and into the current reader record.
class WebDAVClientConnection : public QObject
{
    Q_OBJECT
public:
    // Starts the request at once, through `manager` (which must live on this thread) or an own one.
    WebDAVClientConnection(const WebDAVRequest &request, const ServerItemPtr &webdavItem,
        QNetworkAccessManager *manager = nullptr);
    ~WebDAVClientConnection() override;

    // Runs this thread's event loop until the connection has stopped; true when no error occurred.
    // It fails after `activeLimit` of running time (default: the request limit, unless a stall limit
    // was set), at the deadline when one was set, and when the cancel flag is raised. Time spent on
    // the login pop-up does not count; the pop-up itself is given up after the same limit.
    bool waitForFinished(std::optional<std::chrono::milliseconds> activeLimit = std::nullopt);

    bool stopped() const { return m_finished || m_hasError; }
    bool finished() const { return m_finished; }
    bool hasError() const { return m_hasError; }
    bool timedOut() const { return m_timedOut; }
    // The login pop-up was answered "Cancel".
    bool cancelled() const { return m_cancelled; }
    // The owner's cancel flag is raised.
    bool cancelRequested() const { return ownerCancelled(); }
    bool isGettingCredential() const { return m_isGettingCredential; }
    const QByteArray &responseData() const { return m_responseData; }
    // The HTTP status of the reply; 0 until a response arrived.
    unsigned responseStatusCode() const { return m_responseStatusCode; }
    bool succeeded() const
    {
        return m_finished && m_responseStatusCode >= 200 && m_responseStatusCode <= 299;
    }
    quint64 sentSize() const { return m_sentSize; }
    QNetworkReply::NetworkError networkError() const { return m_networkError; }
    ServerItemPtr webdavItem() const { return m_webdavItem; }

    // Stops the request (no further callbacks) and fails the connection.
    void cancel();
    // A flag of the owner (set from any thread) that cancels the request and the pop-up.
    void setCancelFlag(const std::atomic<bool> *flag) { m_cancelFlag = flag; }
    // The body of a 2xx reply goes to `handler` as it arrives instead of into responseData().
    void setDataHandler(std::function<void(const QByteArray &)> handler)
    {
        m_dataHandler = std::move(handler);
    }
    // For a request that may run long: instead of the request limit from start to end, it fails once
    // this long passed in which fewer than the transfer minimum of bytes moved.
    void setStallLimit(std::chrono::milliseconds limit) { m_stallLimit = limit; }
    // A point in time the request never outlives, login pop-up included (a clean-up after a failure
    // shares the bound of what failed).
    void setDeadline(QDeadlineTimer deadline) { m_deadline = deadline; }

signals:
    void stoppedNow();

private:
    void onAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator);
    bool askForPassword();
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void fail();
    bool ownerCancelled() const { return m_cancelFlag && m_cancelFlag->load(); }
    qint64 activeMs() const { return m_started.elapsed() - m_promptMs; }
    // Counts bytes moved for the stall rule.
    void moved(qint64 bytes);
    bool stalled() const;

    std::shared_ptr<ServerItem> m_webdavItem; // this request's own copy
    QPointer<QNetworkAccessManager> m_manager;
    std::unique_ptr<QNetworkAccessManager> m_ownManager;
    std::unique_ptr<QNetworkReply> m_reply;
    QByteArray m_verb;
    QUrl m_url;
    QString m_host;
    std::optional<CredentialCache::Credential> m_sentCredential;
    std::function<void(const QByteArray &)> m_dataHandler;
    const std::atomic<bool> *m_cancelFlag = nullptr;
    std::optional<std::chrono::milliseconds> m_stallLimit;
    std::chrono::milliseconds m_promptLimit;
    QDeadlineTimer m_deadline {QDeadlineTimer::Forever};

    QByteArray m_responseData;
    unsigned m_responseStatusCode = 0;
    quint64 m_sentSize = 0;
    QNetworkReply::NetworkError m_networkError = QNetworkReply::NoError;
    bool m_finished = false;
    bool m_hasError = false;
    bool m_timedOut = false;
    bool m_cancelled = false;
    bool m_isGettingCredential = false;
    bool m_credentialChanged = false;
    bool m_passwordUsed = false;
    int m_challenges = 0;
    QString m_password;

    QElapsedTimer m_started;
    qint64 m_promptMs = 0;
    qint64 m_windowStartMs = 0;
    qint64 m_windowBytes = 0;
    qint64 m_receivedBytes = 0;
};
