#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

// Uploads one local file with an HTTP/1.1 PUT written on a plain TCP connection, 64 KiB at a time,
// so a file of any size goes up without being held in memory. The request carries "Host",
// "Content-Type", "User-Agent" and "Content-Length" (plus the reader's cached credentials, to the
// reader only). Success means a 2xx reply after the whole body went out. The upload fails after the
// stall limit without progress. When the reply allows it (HTTP/1.1, a short body of known length, no
// "Connection: close") its body is read and the connection kept for the thread's next upload to the
// same host and port; an idle connection the peer closed is replaced by a new one.
class HTTPPut
{
public:
    // Body bytes sent, file size, and a flag the block may set to stop the upload. Runs on the main
    // thread; calls may be merged while the main thread is busy, the last one reports the final count
    // and put() returns only after it ran (unless the upload was stopped).
    using PutProgressBlock = std::function<void(quint64 sent, quint64 fileSize, bool &stop)>;
    // Runs once on the calling thread just before put() returns.
    using PutFinishedBlock = std::function<void(bool success)>;

    // nullptr when the file cannot be read.
    static std::unique_ptr<HTTPPut> create(const QUrl &url, const QString &path);

    // Blocks the calling worker thread until the upload ends. Refused (false, no block runs) on the
    // main thread, which serves the progress reports.
    bool put(const PutProgressBlock &progress, const PutFinishedBlock &finished);

    // Stops a running upload from any thread; put() then answers false.
    void stop() { m_stopRequested = true; }

    QUrl url;
    // Request headers in order; the four defaults are added where no non-empty value is given.
    QList<QPair<QByteArray, QByteArray>> headers;
    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const;

    quint64 fileSize() const { return m_fileSize; }
    bool success() const { return m_success; }
    // The status of the reply; 0 when none was read.
    int statusCode() const { return m_statusCode; }
    // The upload failed on the stall rule: the peer stopped taking or answering.
    bool timedOut() const { return m_timedOut; }
    // The bound of the clean-up after this upload (deleting what it wrote), from now: a short grace
    // after a peer that timed out, so giving up on it is not paid twice; a request bound otherwise.
    QDeadlineTimer cleanupDeadline() const;

    static const QByteArray userAgent;
    static constexpr qint64 pieceSize = 64 * 1024;

private:
    HTTPPut(const QUrl &target, const QString &path, quint64 size);
    void addDefaultHeaders();
    QByteArray requestHead() const;

    QString m_path;
    quint64 m_fileSize = 0;
    std::atomic<bool> m_stopRequested {false};
    bool m_success = false;
    int m_statusCode = 0;
    bool m_timedOut = false;
};
