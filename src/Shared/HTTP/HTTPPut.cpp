#include "Shared/HTTP/HTTPPut.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/HTTP/NetworkLimits.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>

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
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qCWarning(lcHttp).noquote() << "PUT" << loggableUrl(url) << "not sent: cannot read" << m_path;
        return false;
    }

    auto relay = std::make_shared<ProgressRelay>();
    relay->block = progress;
    relay->fileSize = m_fileSize;

    const QByteArray head = requestHead();
    quint64 written = 0; // head and body bytes the kernel took
    bool failed = false;
    bool answered = false;
    QByteArray reply;

    QElapsedTimer clock;
    clock.start();
    qint64 lastProgressMs = 0;
    const qint64 stallLimitMs = NetworkLimits::transferStallTimeout().count();
    const auto stopped = [&] {
        return m_stopRequested || relay->stop || clock.elapsed() - lastProgressMs > stallLimitMs;
    };

    // Qt resolves the host and connects; the request then goes out on the socket's descriptor.
    QTcpSocket socket;
    {
        QEventLoop loop;
        QObject::connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError) {
            failed = true;
            loop.quit();
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (stopped()) {
                failed = true;
                loop.quit();
            }
        });
        poll.start(pollMs);
        socket.connectToHost(url.host(), quint16(url.port(80)));
        if (!m_stopRequested && socket.state() != QAbstractSocket::ConnectedState)
            loop.exec();
        socket.disconnect(&loop);
    }
    if (m_stopRequested || socket.state() != QAbstractSocket::ConnectedState)
        failed = true;
    if (!failed) {
        const auto closed = [&] { failed = failed || !answered; };
        // Takes what the socket holds of the reply; true once the final reply head is complete.
        const auto readReply = [&](int fd) {
            char chunk[4096];
            while (!answered && reply.size() <= maxReplyHead) {
                const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
                if (got == 0) {
                    closed();
                    return;
                }
                if (got < 0) {
                    if (errno == EINTR)
                        continue;
                    if (errno != EAGAIN && errno != EWOULDBLOCK)
                        closed();
                    return;
                }
                lastProgressMs = clock.elapsed();
                reply.append(chunk, got);
                while (true) {
                    const qsizetype end = reply.indexOf("\r\n\r\n");
                    if (end < 0)
                        break;
                    const int status = statusOf(reply);
                    if (status >= 100 && status <= 199) {
                        reply.remove(0, end + 4); // an interim reply; the final one follows
                        continue;
                    }
                    m_statusCode = status;
                    answered = true;
                    return;
                }
            }
            if (!answered)
                failed = true; // a reply head longer than any this client can use
        };

        // The file is read into one reused buffer and sent from there: no copy into a socket
        // buffer of our own, and never more than one piece in memory.
        // The head shares the first write with the start of the body, so a small file goes out in
        // one segment; the socket sends without waiting to fill segments, as the body is written
        // in whole pieces anyway.
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const int fd = int(socket.socketDescriptor());
        QByteArray piece(qMax<qsizetype>(head.size(), pieceSize), Qt::Uninitialized);
        const quint64 headLength = quint64(head.size());
        quint64 remaining = m_fileSize;
        memcpy(piece.data(), head.constData(), size_t(head.size()));
        qint64 pendingSize = head.size();
        if (head.size() < pieceSize && remaining > 0) {
            const qint64 got = file.read(piece.data() + head.size(),
                qint64(qMin<quint64>(remaining, quint64(pieceSize - head.size()))));
            if (got <= 0)
                failed = true;
            else {
                remaining -= quint64(got);
                pendingSize += got;
            }
        }
        const char *pending = piece.constData();
        lastProgressMs = clock.elapsed();
        while (!failed && !answered) {
            // Writes until the kernel's buffer is full, a few pieces at most between looks at
            // the reply.
            for (int pieces = 0; pieces < 16 && !failed; ++pieces) {
                if (pendingSize == 0 && remaining > 0) {
                    const qint64 got = file.read(piece.data(), qint64(qMin<quint64>(remaining, pieceSize)));
                    if (got <= 0) {
                        failed = true; // the file shrank or cannot be read
                        break;
                    }
                    remaining -= quint64(got);
                    pending = piece.constData();
                    pendingSize = got;
                }
                if (pendingSize == 0)
                    break;
                const ssize_t sent = ::send(fd, pending, size_t(pendingSize), MSG_NOSIGNAL);
                if (sent < 0) {
                    if (errno == EINTR)
                        continue;
                    if (errno != EAGAIN && errno != EWOULDBLOCK)
                        failed = true;
                    break;
                }
                lastProgressMs = clock.elapsed();
                pending += sent;
                pendingSize -= sent;
                written += quint64(sent);
                ProgressRelay::report(relay, written > headLength ? written - headLength : 0);
                if (relay->stop || m_stopRequested)
                    failed = true;
            }
            if (failed)
                break;
            const bool bodySent = remaining == 0 && pendingSize == 0;
            pollfd watch {fd, short(POLLIN | (bodySent ? 0 : POLLOUT)), 0};
            const int ready = ::poll(&watch, 1, pollMs);
            if (ready < 0 && errno != EINTR)
                failed = true;
            if (ready > 0 && (watch.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
                readReply(fd);
                if (!answered && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)))
                    closed();
            }
            if (answered)
                m_success = m_statusCode >= 200 && m_statusCode <= 299 && bodySent;
            else if (stopped())
                failed = true;
        }
    }
    if (!answered)
        m_success = false;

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
    if (!m_success) {
        if (relay->stop || m_stopRequested)
            qCInfo(lcHttp).noquote() << "PUT" << loggableUrl(url) << "cancelled";
        else
            qCWarning(lcHttp).noquote() << "PUT" << loggableUrl(url) << "failed with status" << m_statusCode
                                        << "after" << written << "bytes";
    }
    if (finished)
        finished(m_success);
    return m_success;
}
