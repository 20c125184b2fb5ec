#pragma once

#include "Shared/HTTP/HTTPConnection.h"

#include <QFile>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <memory>
#include <mutex>

class QTcpSocket;
class WebDAVClientConnection;

// Downloads one HTTP GET reply into an existing local file, appending as the bytes arrive. The
// request is written, and the reply read, on a socket of this thread (TLS for https); a plain
// connection the reply allows to be kept is kept for the thread's next request to that host and
// port, and an idle one the peer closed is replaced. The callbacks run on the thread that created
// it; the caller runs that thread's event loop (for instance through waitForCompleted()) and polls
// the fields, from any thread.
// Success needs a 2xx final status, every byte written and, when the length was announced, exactly
// that many bytes; a chunked body needs its last chunk. A body that ends with the connection counts
// only when the server's Depth-0 PROPFIND gives the same size. The reply of any other status never
// reaches the file and is dropped at once. Redirects are followed, and credentials never travel to
// another origin. A transfer fails once the stall limit passed in which fewer than the transfer
// minimum of bytes arrived.
class HTTPClient : public QObject
{
    Q_OBJECT
public:
    // Starts at once. The caller has created the (empty) file at `filename`.
    HTTPClient(const QNetworkRequest &request, const QString &filename);
    ~HTTPClient() override;

    bool isCompleted() const { return m_isCompleted; }
    bool hasError() const { return m_hasError; }
    // The announced length of the final reply; -1 while unknown or when none was given.
    qint64 totalSize() const { return m_totalSize; }
    // Bytes of the final reply written so far.
    quint64 downloadedSize() const { return m_downloadedSize; }
    int statusCode() const { return m_statusCode; }

    // Stops the request; no byte is appended after it returns. Sets neither flag. Any thread.
    void cancel();
    // Runs this thread's event loop until the download ends; a raised `cancelFlag` cancels it.
    // True on success.
    bool waitForCompleted(const std::atomic<bool> *cancelFlag = nullptr);

signals:
    void completed();

private:
    void start(const QUrl &url, const QByteArray &authorization);
    void connectSocket(bool fresh);
    void sendRequest();
    bool isCancelled();
    void onReadyRead();
    void onHead();
    void onSocketEnded();
    // `reusable`: nothing beyond the reply arrived, so the connection may serve another request.
    void onReplyComplete(bool reusable);
    bool writeBody(const char *data, qsizetype size);
    void followRedirect();
    void closeSocket(bool keep);
    void checkStall();
    void progress(qint64 bytes);
    // Asks the server for the size of what a connection-delimited body should have held.
    void verifySize();
    void onVerified();
    void complete(bool success);
    void abortReply();

    QString m_filename;
    QFile m_file;
    std::unique_ptr<WebDAVClientConnection> m_verify; // the size check
    QByteArray m_verifyBody;
    QList<QPair<QByteArray, QByteArray>> m_extraHeaders; // of the caller's request
    std::unique_ptr<QTcpSocket> m_socket;
    HTTPConnection::ReplyReader m_replyReader;
    QByteArray m_authorization; // of the request under way
    bool m_reusedConnection = false;
    QString m_originalHost;
    QUrl m_url; // of the request under way, for the log
    QByteArray m_originalAuthorization;
    QTimer m_stallTimer;
    qint64 m_windowStartMs = 0;
    qint64 m_windowBytes = 0;
    qint64 m_minimumBytes = 0;
    qint64 m_stallLimitMs = 0;
    int m_redirects = 0;
    bool m_writing = false;
    bool m_redirecting = false;
    bool m_bodyEndedWithClose = false;

    std::mutex m_lock;
    bool m_cancelled = false; // under m_lock
    std::atomic<bool> m_isCompleted {false};
    std::atomic<bool> m_hasError {false};
    std::atomic<qint64> m_totalSize {-1};
    std::atomic<quint64> m_downloadedSize {0};
    std::atomic<int> m_statusCode {0};
};
