#include "Shared/HTTP/HTTPPut.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/HTTP/HTTPConnection.h"
#include "Shared/HTTP/NetworkLimits.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTimer>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

const QByteArray HTTPPut::userAgent(HTTPConnection::userAgent);

namespace {

constexpr int pollMs = 10;
// A reply body longer than this is not read to keep the connection: it is closed instead.
constexpr qint64 maxKeptReplyBody = 64 * 1024;
constexpr qint64 keptReplyWaitMs = 1000;
// The main thread hears of a running upload's count at most this often.
constexpr qint64 sendingReportMs = 50;

// The progress reports travel to the main thread; at most one is queued at a time.
struct ProgressRelay
{
    HTTPPut::PutProgressBlock block;
    quint64 fileSize = 0;
    std::mutex mutex;
    std::condition_variable deliveredChanged;
    bool done = false; // under mutex: put() has returned, no more calls
    quint64 delivered = 0; // under mutex
    bool deliveredAny = false; // under mutex
    std::atomic<quint64> latest {0};
    std::atomic<bool> queued {false};
    std::atomic<bool> stop {false};
    QElapsedTimer lastQueued; // of the sending thread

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
        relay->deliveredChanged.notify_all();
    }

    static void report(const std::shared_ptr<ProgressRelay> &relay, quint64 sent)
    {
        relay->latest = sent;
        if (relay->queued.exchange(true))
            return;
        relay->lastQueued.restart();
        runOnMain([relay] { deliver(relay); }, false);
    }

    // The same, from the sending loop: the main thread is woken for a count only so often (the
    // final count always gets through report()).
    static void reportSending(const std::shared_ptr<ProgressRelay> &relay, quint64 sent)
    {
        if (relay->lastQueued.isValid() && relay->lastQueued.elapsed() < sendingReportMs) {
            relay->latest = sent;
            return;
        }
        report(relay, sent);
    }

    // Waits up to `ms` for the main thread to take the latest count; true once it has.
    bool waitForFinal(int ms)
    {
        std::unique_lock lock(mutex);
        return deliveredChanged.wait_for(
            lock, std::chrono::milliseconds(ms), [this] { return deliveredAny && delivered == latest; });
    }
};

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
    defaults.append(qMakePair(QByteArray("Host"), HTTPConnection::hostField(url)));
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
    return HTTPConnection::requestHead("PUT", url, headers);
}

QDeadlineTimer HTTPPut::cleanupDeadline() const
{
    return QDeadlineTimer(m_timedOut ? NetworkLimits::cleanupGrace() : NetworkLimits::requestTimeout());
}

bool HTTPPut::put(const PutProgressBlock &progress, const PutFinishedBlock &finished)
{
    m_success = false;
    m_statusCode = 0;
    m_timedOut = false;
    // The main thread serves the progress reports this call waits for: refused there, in every build.
    if (isMainThread()) {
        qCCritical(lcHttp).noquote() << "PUT" << loggableUrl(url) << "refused: called on the main thread";
        return false;
    }

    if (url.scheme() != QLatin1String("http") || url.host().isEmpty())
        return false;
    addDefaultHeaders();
    if (!HTTPConnection::areSafeHeaders(headers))
        return false;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qCWarning(lcHttp).noquote() << "PUT" << loggableUrl(url) << "not sent: cannot read" << m_path;
        return false;
    }

    auto relay = std::make_shared<ProgressRelay>();
    relay->block = progress;
    relay->fileSize = m_fileSize;

    const QByteArray head = requestHead();
    const quint64 headLength = quint64(head.size());
    const QString host = url.host();
    const quint16 port = quint16(url.port(80));
    quint64 written = 0; // head and body bytes the kernel took
    bool failed = false;
    bool answered = false;
    HTTPConnection::ReplyReader reply;
    qint64 replyBody = 0;
    // The reply's body is counted, never kept.
    const auto replySink = [&](const char *, qsizetype size) {
        replyBody += size;
        return replyBody <= maxKeptReplyBody;
    };

    QElapsedTimer clock;
    clock.start();
    const qint64 stallLimitMs = NetworkLimits::transferStallTimeout().count();
    const qint64 minimumBytes = NetworkLimits::minimumTransferBytes();
    // A trickle is no progress: only a window's worth of bytes, either way, opens the next window.
    qint64 windowStartMs = 0;
    qint64 windowBytes = 0;
    const auto restartWindow = [&] {
        windowStartMs = clock.elapsed();
        windowBytes = 0;
    };
    const auto moved = [&](qint64 bytes) {
        windowBytes += bytes;
        if (windowBytes >= minimumBytes)
            restartWindow();
    };
    const auto stopped = [&] {
        if (m_stopRequested || relay->stop)
            return true;
        m_timedOut = clock.elapsed() - windowStartMs > stallLimitMs;
        return m_timedOut;
    };

    // Qt resolves the host and connects; the request then goes out on a descriptor of our own.
    const auto connectFresh = [&]() -> int {
        QTcpSocket socket;
        QEventLoop loop;
        bool refused = false;
        QObject::connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError) {
            refused = true;
            loop.quit();
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (stopped()) {
                refused = true;
                loop.quit();
            }
        });
        poll.start(pollMs);
        socket.connectToHost(host, port);
        if (!m_stopRequested && socket.state() != QAbstractSocket::ConnectedState)
            loop.exec();
        socket.disconnect(&loop);
        if (refused || m_stopRequested || socket.state() != QAbstractSocket::ConnectedState)
            return -1;
        // The body is written in whole pieces: no waiting to fill segments.
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const int fd = ::dup(int(socket.socketDescriptor()));
        socket.abort();
        return fd;
    };

    // Takes what the socket holds of the reply; `answered` once the final reply head is complete.
    const auto readReply = [&](int fd) {
        char chunk[4096];
        while (reply.state() == HTTPConnection::ReplyReader::State::Head ||
            reply.state() == HTTPConnection::ReplyReader::State::Body) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got == 0) {
                reply.closed();
                if (!answered)
                    failed = true; // closed before the reply was complete
                return;
            }
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    failed = true;
                return;
            }
            moved(got);
            if (reply.feedAll(chunk, got, replySink) != got)
                reply.closed(); // bytes beyond the reply: the connection is not kept
            if (reply.state() == HTTPConnection::ReplyReader::State::Failed && !reply.hasHead()) {
                failed = true; // a reply head this client cannot use
                return;
            }
            if (reply.hasHead() && !answered) {
                m_statusCode = reply.head().status;
                answered = true;
            }
        }
    };

    // Sends the head with the start of the file from one buffer, the rest of the file through that
    // same buffer, one piece at a time, and reads the reply head. (sendfile() was tried: over loopback
    // into Apache it ran about a tenth slower than these plain writes.)
    const auto exchange = [&](int fd) {
        written = 0;
        failed = false;
        answered = false;
        reply.reset();
        replyBody = 0;
        m_statusCode = 0;
        m_success = false;
        if (!file.seek(0)) {
            failed = true;
            return;
        }
        // The head shares the first write with the start of the body, so a small file goes out in
        // one segment.
        QByteArray piece(qMax<qsizetype>(head.size(), pieceSize), Qt::Uninitialized);
        quint64 remaining = m_fileSize;
        memcpy(piece.data(), head.constData(), size_t(head.size()));
        qint64 pendingSize = head.size();
        if (head.size() < pieceSize && remaining > 0) {
            const qint64 got = file.read(piece.data() + head.size(),
                qint64(qMin<quint64>(remaining, quint64(pieceSize - head.size()))));
            if (got <= 0) {
                failed = true;
                return;
            }
            remaining -= quint64(got);
            pendingSize += got;
        }
        const char *pending = piece.constData();
        restartWindow();
        while (!failed && !answered) {
            // Writes until the kernel's buffer is full, a few pieces at most between looks at the
            // reply.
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
                moved(sent);
                pending += sent;
                pendingSize -= sent;
                written += quint64(sent);
                ProgressRelay::reportSending(relay, written > headLength ? written - headLength : 0);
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
                    failed = true;
            }
            if (answered)
                m_success = m_statusCode >= 200 && m_statusCode <= 299 && bodySent;
            else if (stopped())
                failed = true;
        }
    };

    // The rest of a short reply body, read so that the connection can serve the next upload; false
    // when the connection cannot be kept.
    const auto finishReply = [&](int fd) {
        if (!reply.head().allowsReuse() || reply.endsWithClose())
            return false;
        // The body follows its head at once; a peer that dawdles costs its connection, not time.
        const qint64 deadline = clock.elapsed() + keptReplyWaitMs;
        while (reply.state() == HTTPConnection::ReplyReader::State::Body && clock.elapsed() < deadline &&
            !m_stopRequested && !failed) {
            pollfd watch {fd, POLLIN, 0};
            if (::poll(&watch, 1, pollMs) > 0)
                readReply(fd);
        }
        return reply.state() == HTTPConnection::ReplyReader::State::Complete && !failed;
    };

    int fd = m_stopRequested ? -1 : HTTPConnection::takeKeptConnection(host, port);
    const bool reused = fd >= 0;
    if (fd >= 0) {
        exchange(fd);
        // The peer may have closed the idle connection just as the upload began: once more on a
        // new one, as long as nothing of a reply came.
        if (!answered && reply.isUntouched() && !m_stopRequested && !relay->stop) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0 && !(reused && (answered || m_stopRequested || relay->stop))) {
        fd = connectFresh();
        if (fd >= 0)
            exchange(fd);
        else
            failed = true;
    }
    if (!answered)
        m_success = false;
    if (fd >= 0) {
        if (m_success && !failed && finishReply(fd))
            HTTPConnection::keepConnection(fd, host, port);
        else
            ::close(fd);
    }
    file.close();

    // The last count reaches the main thread however busy it is; only a stopped upload gives up on
    // it (the one stopping it may be the main thread, waiting for this call).
    if (written > 0 && !relay->waitForFinal(0)) {
        ProgressRelay::report(relay, relay->latest);
        while (!relay->waitForFinal(pollMs) && !m_stopRequested && !relay->stop) { }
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
