#include "Shared/HTTP/HTTPPut.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/HTTP/NetworkLimits.h"
#include "platform/MainThread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <mutex>

const QByteArray HTTPPut::userAgent = QByteArrayLiteral(
    "Mozilla/5.0 (Macintosh; U; Intel Mac OS X 10.5; en-US; rv:1.9.0.8) Gecko/2009032608 Firefox/3.0.8");

namespace {

// A reply head longer than this is not one this client can use.
constexpr qsizetype maxReplyHead = 16 * 1024;
constexpr int pollMs = 10;
// How long the end of an upload waits for the main thread to take the last progress report.
constexpr int finalProgressWaitMs = 2000;

bool safeHeaderText(const QByteArray &text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

// The progress reports travel to the main thread; at most one is queued at a time.
struct ProgressRelay
{
    HTTPPut::PutProgressBlock block;
    quint64 fileSize = 0;
    std::mutex mutex;
    bool done = false; // under mutex: put() has returned, no more calls
    quint64 delivered = 0; // under mutex
    bool deliveredAny = false; // under mutex
    std::atomic<quint64> latest {0};
    std::atomic<bool> queued {false};
    std::atomic<bool> stop {false};

    static void deliver(const std::shared_ptr<ProgressRelay> &relay)
    {
        relay->queued = false;
        std::lock_guard lock(relay->mutex);
        if (relay->done)
            return;
        const quint64 sent = relay->latest;
        bool stop = false;
        if (relay->block)
            relay->block(sent, relay->fileSize, stop);
        relay->delivered = sent;
        relay->deliveredAny = true;
        if (stop)
            relay->stop = true;
    }

    static void report(const std::shared_ptr<ProgressRelay> &relay, quint64 sent)
    {
        relay->latest = sent;
        if (relay->queued.exchange(true))
            return;
        runOnMain([relay] { deliver(relay); }, false);
    }

    bool finalDelivered()
    {
        std::lock_guard lock(mutex);
        return deliveredAny && delivered == latest;
    }
};

// The status of a complete reply head ("HTTP/1.1 201 Created"), 0 when it is not one.
int statusOf(const QByteArray &head)
{
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QList<QByteArray> parts = head.left(lineEnd).split(' ');
    if (parts.size() < 2 || !parts[0].startsWith("HTTP/1."))
        return 0;
    bool ok = false;
    const int status = parts[1].toInt(&ok);
    return ok && status >= 100 && status <= 999 ? status : 0;
}

} // namespace

std::unique_ptr<HTTPPut> HTTPPut::create(const QUrl &url, const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return nullptr;
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return nullptr;
    return std::unique_ptr<HTTPPut>(new HTTPPut(url, path, quint64(info.size())));
}

HTTPPut::HTTPPut(const QUrl &target, const QString &path, quint64 size)
    : url(target), m_path(path), m_fileSize(size)
{ }

void HTTPPut::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    headers.append(qMakePair(name, value));
}

QByteArray HTTPPut::header(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

void HTTPPut::addDefaultHeaders()
{
    QList<QPair<QByteArray, QByteArray>> defaults;
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    defaults.append(qMakePair(QByteArray("Host"), QByteArray(host)));
    defaults.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    defaults.append(qMakePair(QByteArray("User-Agent"), QByteArray(userAgent)));
    defaults.append(qMakePair(QByteArray("Content-Length"), QByteArray(QByteArray::number(m_fileSize))));
    if (const auto credential = CredentialCache::lookup(CredentialCache::hostKey(url)))
        defaults.append(qMakePair(
            QByteArray("Authorization"), QByteArray(CredentialCache::authorizationValue(*credential))));

    QList<QPair<QByteArray, QByteArray>> merged;
    for (const auto &entry : defaults) {
        const QByteArray given = header(entry.first);
        merged.append(qMakePair(entry.first, given.isEmpty() ? entry.second : given));
    }
    for (const auto &entry : headers) {
        bool known = false;
        for (const auto &def : defaults)
            known = known || def.first.compare(entry.first, Qt::CaseInsensitive) == 0;
        if (!known)
            merged.append(entry);
    }
    headers = merged;
}

QByteArray HTTPPut::requestHead() const
{
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray head = "PUT " + target + " HTTP/1.1\r\n";
    for (const auto &header : headers)
        head += header.first + ": " + header.second + "\r\n";
    head += "\r\n";
    return head;
}

bool HTTPPut::put(const PutProgressBlock &progress, const PutFinishedBlock &finished)
{
    m_success = false;
    m_statusCode = 0;
    Q_ASSERT_X(!isMainThread(), "Shared/HTTP/HTTPPut", "NO");

    if (url.scheme() != QLatin1String("http") || url.host().isEmpty())
        return false;
    addDefaultHeaders();
    for (const auto &header : headers) {
        // A line break in a header would let a value write its own request.
        if (header.first.isEmpty() || !safeHeaderText(header.first) || header.first.contains(':') ||
            !safeHeaderText(header.second))
            return false;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;

    auto relay = std::make_shared<ProgressRelay>();
    relay->block = progress;
    relay->fileSize = m_fileSize;

    const QByteArray head = requestHead();
    const quint64 headLength = quint64(head.size());
    quint64 written = 0;
    quint64 remaining = m_fileSize;
    bool failed = false;
    QByteArray reply;

    QTcpSocket socket;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 lastProgressMs = 0;
    const qint64 stallLimitMs = NetworkLimits::transferStallTimeout().count();

    const auto fail = [&] {
        failed = true;
        loop.quit();
    };
    // Keeps at most two pieces queued on the socket: a refill only while less than one is pending.
    const auto pump = [&] {
        while (!failed && remaining > 0 && socket.bytesToWrite() < pieceSize) {
            const QByteArray piece = file.read(qint64(qMin<quint64>(remaining, quint64(pieceSize))));
            if (piece.isEmpty()) {
                fail(); // the file shrank or cannot be read
                return;
            }
            remaining -= quint64(piece.size());
            if (socket.write(piece) != piece.size()) {
                fail();
                return;
            }
        }
    };

    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] {
        lastProgressMs = clock.elapsed();
        socket.write(head);
        pump();
    });
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &loop, [&](qint64 count) {
        lastProgressMs = clock.elapsed();
        written += quint64(count);
        ProgressRelay::report(relay, written > headLength ? written - headLength : 0);
        if (relay->stop || m_stopRequested) {
            fail();
            return;
        }
        pump();
    });
    bool answered = false;
    const auto onReadyRead = [&] {
        lastProgressMs = clock.elapsed();
        reply += socket.read(maxReplyHead + 1 - reply.size());
        while (true) {
            const qsizetype end = reply.indexOf("\r\n\r\n");
            if (end < 0) {
                if (reply.size() > maxReplyHead)
                    fail();
                return;
            }
            const int status = statusOf(reply);
            if (status >= 100 && status <= 199) {
                reply.remove(0, end + 4); // an interim reply; the final one follows
                continue;
            }
            m_statusCode = status;
            const bool bodySent = remaining == 0 && socket.bytesToWrite() == 0;
            m_success = status >= 200 && status <= 299 && bodySent;
            answered = true;
            loop.quit();
            return;
        }
    };
    // The reply may still sit in the buffer when the peer closes right after it.
    const auto onClosed = [&] {
        if (!answered && socket.bytesAvailable() > 0)
            onReadyRead();
        if (!answered)
            fail();
    };
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, onReadyRead);
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, onClosed);
    QObject::connect(
        &socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError) { onClosed(); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (m_stopRequested || relay->stop || clock.elapsed() - lastProgressMs > stallLimitMs)
            fail();
    });

    poll.start(pollMs);
    socket.connectToHost(url.host(), quint16(url.port(80)));
    if (!m_stopRequested)
        loop.exec();
    if (!answered)
        m_success = false;

    poll.stop();
    socket.disconnect(&loop);
    socket.abort();
    file.close();

    // The last count goes to the main thread, unless it is too busy to take it.
    if (written > 0 && !relay->finalDelivered()) {
        ProgressRelay::report(relay, relay->latest);
        QElapsedTimer waited;
        waited.start();
        while (!relay->finalDelivered() && waited.elapsed() < finalProgressWaitMs && !isMainThread())
            QThread::msleep(1);
        if (isMainThread())
            ProgressRelay::deliver(relay);
    }
    {
        std::lock_guard lock(relay->mutex);
        relay->done = true;
    }
    if (relay->stop || m_stopRequested)
        m_success = false;
    if (finished)
        finished(m_success);
    return m_success;
}
