#pragma once

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/HTTP/HTTPConnection.h"
#include "Shared/HTTP/WebDAVRequest.h"
#include "Shared/Setting/ServerItem.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

// One asynchronous WebDAV request on the calling thread, written and read on a socket of that
// thread: the thread's kept connection when there is one (a kept connection the peer closed before
// any of the reply came is replaced once), given back for the next request when the reply allows.
// Redirects are not followed and no proxy is used. A Basic challenge from the reader is answered
// with the reader's user name and a password from the login pop-up; accepted credentials go to the
// credential cache and into the current reader record.
class WebDAVClientConnection : public QObject
{
    Q_OBJECT
public:
    // Starts the request at once. The request carries the credential cache's entry for its origin
    // unless it brings its own "Authorization". Without a reader record a challenge goes unanswered.
    WebDAVClientConnection(const WebDAVRequest &request, const ServerItemPtr &webdavItem);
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
    void start(bool fresh);
    void sendRequest();
    void onReadyRead();
    void onSocketEnded();
    void onHead();
    // `reusable`: nothing beyond the reply arrived, so the connection may serve another request.
    void onReplyComplete(bool reusable);
    bool takeBody(const char *data, qsizetype size);
    bool keepBody(const char *data, qsizetype size);
    void closeSocket(bool keep);
    void answerChallenge();
    bool askForPassword();
    void fail(QNetworkReply::NetworkError error);
    void fail();
    bool ownerCancelled() const { return m_cancelFlag && m_cancelFlag->load(); }
    qint64 activeMs() const { return m_started.elapsed() - m_promptMs; }
    // Counts bytes moved for the stall rule.
    void moved(qint64 bytes);
    bool stalled() const;

    std::shared_ptr<ServerItem> m_webdavItem; // this request's own copy
    bool m_canLogIn = true;
    QByteArray m_verb;
    QByteArray m_body;
    QList<QPair<QByteArray, QByteArray>> m_headers; // of the request, but for the ones written here
    QByteArray m_authorization;
    QUrl m_url;
    QString m_host;
    std::unique_ptr<QTcpSocket> m_socket;
    bool m_reusedConnection = false;
    HTTPConnection::ReplyReader m_replyReader;
    std::unique_ptr<HTTPConnection::ContentDecoder> m_decoder;
    qint64 m_headLength = 0; // of the request under way
    qint64 m_written = 0;
    bool m_challenged = false; // the reply under way asks for credentials
    qint64 m_challengeBody = 0;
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
