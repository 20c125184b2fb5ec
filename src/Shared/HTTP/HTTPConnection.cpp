/*
 * Speaks the client side of HTTP/1.1 over Qt sockets. A caller takes a socket, connects it unless
 * it came back already connected, writes the request head and feeds the received bytes to a
 * reader, which parses the head and passes the unframed body to a sink. A separate zlib decoder
 * can undo gzip or deflate coding piece by piece. When the reply is over the socket is handed
 * back, and a plain connection may then wait in a thread-local slot for the same thread's next
 * request to that host and port.
 */
#include "Shared/HTTP/HTTPConnection.h"

#include <QNetworkProxy>
#include <QObject>
#include <QTcpSocket>
#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif
#include <algorithm>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <zlib.h>

namespace HTTPConnection {

namespace {

// A chunk-size line or a trailer line longer than this is no line of a usable reply.
constexpr qsizetype maxChunkLine = 4 * 1024;
// Hex digits of a chunk size that still fit in 60 bits.
constexpr qsizetype maxChunkDigits = 15;

// Compares whole list items, trimmed and without regard to case: "keep-alive, Close" holds
// "close", while "closed" does not.
bool hasToken(const QByteArray &list, const char *token)
{
    for (const QByteArray &item : list.split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// A CR or LF inside a value would end its header line early and let the rest pass as a further
// header.
bool isSafeHeaderText(const QByteArray &text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

// A colon in a name would move the boundary between name and value, so it is refused there but
// allowed in values. An empty list passes.
bool areSafeHeaders(const QList<QPair<QByteArray, QByteArray>> &headers)
{
    return std::all_of(headers.begin(), headers.end(), [](const QPair<QByteArray, QByteArray> &header) {
        return !header.first.isEmpty() && isSafeHeaderText(header.first) && !header.first.contains(':') &&
            isSafeHeaderText(header.second);
    });
}

// An IPv6 host needs brackets to keep its colons apart from the port's: host "::1" with port 8080
// gives "[::1]:8080". The port appears only when the URL names one.
QByteArray hostField(const QUrl &url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    return host;
}

// Path and query go out percent-encoded and a fragment is left out: path "/a b" with query "x=1"
// gives "GET /a%20b?x=1 HTTP/1.1". Header text is written as it stands, so callers check it with
// areSafeHeaders() first.
QByteArray requestHead(
    const QByteArray &method, const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray head;
    head.reserve(256);
    head += method + ' ' + target + " HTTP/1.1\r\n";
    for (const auto &header : headers)
        head += header.first + ": " + header.second + "\r\n";
    head += "\r\n";
    return head;
}

// The first field of that name wins. An absent field and one with an empty value both give an
// empty result.
QByteArray ReplyHead::field(const QByteArray &name) const
{
    for (const auto &entry : fields) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return {};
}

// A connection can serve another request only if this reply's end shows without a close: by
// chunks, by a length, or by a status that has no body. An HTTP/1.0 reply is not reused, whatever
// its Connection field says.
bool ReplyHead::allowsReuse() const
{
    return http11 && !hasToken(field("Connection"), "close") &&
        (chunked || contentLength >= 0 || status == 204 || status == 304);
}

std::optional<ReplyHead> ReplyHead::parse(QByteArrayView text)
{
    ReplyHead head;
    const qsizetype lineEnd = text.indexOf("\r\n");
    if (lineEnd < 0)
        return std::nullopt;
    const QByteArrayView statusLine = text.first(lineEnd);
    // "HTTP/1.1 200 OK": a version, a space and three digits.
    if (statusLine.size() < 12 || !statusLine.startsWith("HTTP/1.") || statusLine[8] != ' ')
        return std::nullopt;
    for (int i = 9; i < 12; ++i) {
        if (statusLine[i] < '0' || statusLine[i] > '9')
            return std::nullopt;
    }
    if (statusLine.size() > 12 && statusLine[12] != ' ')
        return std::nullopt;
    // Three digits were checked above, so this cannot fail; values below 100, such as "099", are
    // refused next.
    head.status = int(statusLine.sliced(9, 3).toInt());
    if (head.status < 100)
        return std::nullopt;
    head.http11 = statusLine[7] != '0';

    bool lengthSeen = false;
    qsizetype at = lineEnd + 2;
    while (at < text.size()) {
        qsizetype end = text.indexOf("\r\n", at);
        // The last line may lack its line end; it then runs to the end of the text, and the step
        // past it ends the loop.
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(at, end - at);
        at = end + 2;
        if (line.isEmpty())
            break;
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or with nothing before it, makes the whole reply unusable
        // instead of being skipped.
        if (colon <= 0)
            return std::nullopt;
        const QByteArray name = line.first(colon).trimmed().toByteArray();
        const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            // Two lengths that disagree leave the body's end unknown: no usable reply.
            if (!ok || length < 0 || (lengthSeen && length != head.contentLength))
                return std::nullopt;
            head.contentLength = length;
            lengthSeen = true;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            const QList<QByteArray> codings = value.split(',');
            // Only the last coding frames the body: "gzip, chunked" is chunked, while "gzip" alone
            // leaves a body that ends with the connection.
            head.chunked = codings.last().trimmed().compare("chunked", Qt::CaseInsensitive) == 0;
            if (!head.chunked)
                head.contentLength = -1;
        }
        head.fields.append(qMakePair(name, value));
    }
    // A transfer coding decides the body's end, not a length beside it.
    if (!head.field("Transfer-Encoding").isEmpty())
        head.contentLength = -1;
    return head;
}

// Repeats feed() until the reply is complete, has failed or takes no more. A result below `size`
// means bytes were left over, for example those beyond the reply's end.
qsizetype ReplyReader::feedAll(const char *data, qsizetype size, const BodySink &body)
{
    qsizetype taken = 0;
    while (taken < size && m_state != State::Complete && m_state != State::Failed) {
        const qsizetype step = feed(data + taken, size - taken, body);
        taken += step;
        if (step == 0)
            break;
    }
    return taken;
}

// Returns how many bytes were used, which may be fewer than given; the caller advances and calls
// again. One call does not cross from head to body, so HTTPClient can act on the head, opening its
// file or following a redirect, before the sink sees a body byte.
qsizetype ReplyReader::feed(const char *data, qsizetype size, const BodySink &body)
{
    // HTTPClient repeats a request on a new connection only while no reply byte has arrived at
    // all.
    if (size > 0)
        m_untouched = false;
    switch (m_state) {
    case State::Head:
        return takeHead(data, size);
    case State::Body:
        return takeBody(data, size, body);
    case State::Complete:
    case State::Failed:
        break;
    }
    return 0;
}

qsizetype ReplyReader::takeHead(const char *data, qsizetype size)
{
    qsizetype taken = 0;
    while (taken < size && m_state == State::Head) {
        // The blank line may straddle two pieces: look from just before the new bytes.
        const qsizetype before = m_line.size();
        // A buffer longer than maxReplyHead fails below, so `before` is at most maxReplyHead here.
        // There is thus room for at least four more bytes, and each round makes progress.
        const qsizetype want = qMin(size - taken, maxReplyHead + 4 - before);
        m_line.append(data + taken, want);
        const qsizetype end = m_line.indexOf("\r\n\r\n", qMax<qsizetype>(0, before - 3));
        if (end < 0) {
            taken += want;
            if (m_line.size() > maxReplyHead)
                m_state = State::Failed;
            continue;
        }
        const qsizetype headLength = end + 4;
        // Counts only this piece's share of the head. With 100 bytes buffered and the head ending
        // at 110, a piece of 50 gives 10 taken; the other 40 were copied into m_line too, but are
        // dropped with it and read again from `data` as body.
        taken += headLength - before;
        const std::optional<ReplyHead> head = ReplyHead::parse(QByteArrayView(m_line).first(headLength));
        m_line.clear();
        if (!head) {
            m_state = State::Failed;
            break;
        }
        // An interim reply: the final one follows.
        if (head->status < 200)
            continue;
        m_head = *head;
        startBody();
    }
    return taken;
}

// The order of the cases matters: 204 and 304 have no body even if a length is announced, and
// chunks take precedence over a length. A zero length completes at once, since no body byte would
// come to finish it.
void ReplyReader::startBody()
{
    m_bodyBytes = 0;
    if (m_head.status == 204 || m_head.status == 304) {
        m_bodyKind = BodyKind::None;
        m_state = State::Complete;
    } else if (m_head.chunked) {
        m_bodyKind = BodyKind::Chunked;
        m_chunkStep = ChunkStep::Size;
        m_state = State::Body;
    } else if (m_head.contentLength >= 0) {
        m_bodyKind = BodyKind::Length;
        m_remaining = quint64(m_head.contentLength);
        m_state = m_remaining == 0 ? State::Complete : State::Body;
    } else {
        m_bodyKind = BodyKind::UntilClose;
        m_state = State::Body;
    }
}

// An empty sink discards the body but still counts it. A sink that returns false fails the whole
// reply.
bool ReplyReader::deliver(const char *data, qsizetype size, const BodySink &body)
{
    m_bodyBytes += quint64(size);
    if (size > 0 && body && !body(data, size)) {
        m_state = State::Failed;
        return false;
    }
    return true;
}

qsizetype ReplyReader::takeBody(const char *data, qsizetype size, const BodySink &body)
{
    switch (m_bodyKind) {
    case BodyKind::Length: {
        // Stops at the announced length: with 10 bytes remaining and 25 given, 10 are taken and
        // the reply is complete. The caller sees 15 left and does not keep the connection.
        const qsizetype take = qsizetype(qMin<quint64>(m_remaining, quint64(size)));
        if (!deliver(data, take, body))
            return take;
        m_remaining -= quint64(take);
        if (m_remaining == 0)
            m_state = State::Complete;
        return take;
    }
    case BodyKind::UntilClose:
        // The state stays Body, or becomes Failed if the sink refuses; only closed() can complete
        // such a body.
        deliver(data, size, body);
        return size;
    case BodyKind::Chunked:
        return takeChunked(data, size, body);
    case BodyKind::None:
        break;
    }
    return 0;
}

// Walks the steps Size, Data, DataEnd and back to Size, until a zero size leads to Trailer.
// "5\r\nhello\r\n0\r\n\r\n" delivers "hello", and the final empty line completes the reply. Step,
// remaining count and partial line are members, so a piece may end anywhere.
qsizetype ReplyReader::takeChunked(const char *data, qsizetype size, const BodySink &body)
{
    qsizetype at = 0;
    while (at < size && m_state == State::Body) {
        if (m_chunkStep == ChunkStep::Data) {
            const qsizetype take = qsizetype(qMin<quint64>(m_remaining, quint64(size - at)));
            if (!deliver(data + at, take, body))
                return at + take;
            at += take;
            m_remaining -= quint64(take);
            if (m_remaining == 0)
                m_chunkStep = ChunkStep::DataEnd;
            continue;
        }
        // The other steps are lines: the chunk size, the line end after the data, the trailer.
        const char *newline = static_cast<const char *>(memchr(data + at, '\n', size_t(size - at)));
        const qsizetype lineEnd = newline ? newline - data : size;
        m_line.append(data + at, lineEnd - at);
        at = newline ? lineEnd + 1 : size;
        // Checked before the missing newline is, so a line that never ends fails instead of
        // growing m_line with each piece.
        if (m_line.size() > maxChunkLine) {
            m_state = State::Failed;
            break;
        }
        if (!newline)
            break;
        if (!m_line.endsWith('\r')) {
            m_state = State::Failed;
            break;
        }
        m_line.chop(1);
        const QByteArray line = std::exchange(m_line, {});
        if (m_chunkStep == ChunkStep::DataEnd) {
            if (!line.isEmpty())
                m_state = State::Failed;
            m_chunkStep = ChunkStep::Size;
        } else if (m_chunkStep == ChunkStep::Trailer) {
            // Trailer fields are read and dropped; only the empty line after them ends the reply.
            if (line.isEmpty())
                m_state = State::Complete;
        } else {
            // Anything after ";" is a chunk extension and is ignored: "1a;x=y" announces 26 bytes.
            qsizetype digits = line.indexOf(';');
            const QByteArray sizeText = (digits < 0 ? line : line.left(digits)).trimmed();
            bool ok = false;
            const qint64 chunk = sizeText.toLongLong(&ok, 16);
            if (!ok || chunk < 0 || sizeText.size() > maxChunkDigits || sizeText.startsWith('-') ||
                sizeText.startsWith('+')) {
                m_state = State::Failed;
                break;
            }
            m_remaining = quint64(chunk);
            m_chunkStep = chunk == 0 ? ChunkStep::Trailer : ChunkStep::Data;
        }
    }
    return at;
}

// To be called when the connection has ended. A close completes only a body that has no other end;
// in the middle of a head, a counted body or a chunked one it means the reply was cut short. A
// finished reply stays finished.
void ReplyReader::closed()
{
    if (m_state == State::Body && m_bodyKind == BodyKind::UntilClose)
        m_state = State::Complete;
    else if (m_state != State::Complete)
        m_state = State::Failed;
}

namespace {

// Past this much decoded output, a body decoding to more than `maxDecodeRatio` times its size is
// taken for a bomb.
constexpr quint64 decodeCheckThreshold = 10 * 1024 * 1024;
// For example, 12 MiB decoded from 1 MiB passes at 12 times, while 12 MiB from 256 KiB is refused
// at 48 times.
constexpr quint64 maxDecodeRatio = 40;
constexpr qsizetype decodeSlice = 64 * 1024;

} // namespace

// Zeroed because inflateInit2() reads the allocator fields, where null selects zlib's own
// allocation.
struct ContentDecoder::Stream
{
    z_stream z {};
};

// Gives nullptr for every other coding, including "identity" and a list such as "gzip, deflate".
std::unique_ptr<ContentDecoder> ContentDecoder::forCoding(const QByteArray &coding)
{
    const QByteArray name = coding.trimmed().toLower();
    if (name == "gzip" || name == "x-gzip")
        return std::unique_ptr<ContentDecoder>(new ContentDecoder(false));
    if (name == "deflate")
        return std::unique_ptr<ContentDecoder>(new ContentDecoder(true));
    return nullptr;
}

ContentDecoder::ContentDecoder(bool deflate) : m_stream(std::make_unique<Stream>()), m_deflate(deflate)
{
    // zlib and gzip wrappers both, told apart by their header.
    inflateInit2(&m_stream->z, MAX_WBITS + 32);
}

ContentDecoder::~ContentDecoder()
{
    inflateEnd(&m_stream->z);
}

// Bytes after the end of the compressed stream are ignored and count as success. m_deflate stays
// set only until the first two bytes have shown the format; until then they wait in m_start.
bool ContentDecoder::decode(const char *data, qsizetype size, const ReplyReader::BodySink &out)
{
    if (m_ended || size == 0)
        return true;
    if (!m_deflate)
        return inflate(data, size, out);
    // "deflate" comes with the zlib wrapper or, from some servers, without: its first two bytes tell.
    m_start.append(data, size);
    if (m_start.size() < 2)
        return true;
    const auto first = uchar(m_start[0]);
    const auto second = uchar(m_start[1]);
    // A zlib header has 8 in its low four bits and is a multiple of 31 as a 16-bit number: 0x78
    // 0x9c is 30876, or 31 times 996.
    const bool wrapped =
        (first == 0x1f && second == 0x8b) || ((first & 0x0f) == 8 && ((first << 8) | second) % 31 == 0);
    // Negative window bits make zlib expect raw data with no header or checksum. Nothing has been
    // fed yet, so the reset loses nothing.
    if (!wrapped)
        inflateReset2(&m_stream->z, -MAX_WBITS);
    m_deflate = false;
    const QByteArray start = std::exchange(m_start, {});
    return inflate(start.constData(), start.size(), out);
}

// Returns false for corrupt data, for a sink that refuses and for output out of proportion to its
// input.
bool ContentDecoder::inflate(const char *data, qsizetype size, const ReplyReader::BodySink &out)
{
    if (m_out.isEmpty())
        m_out.resize(decodeSlice);
    z_stream &z = m_stream->z;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    z.avail_in = uInt(size);
    while (z.avail_in > 0 && !m_ended) {
        z.next_out = reinterpret_cast<Bytef *>(m_out.data());
        z.avail_out = uInt(m_out.size());
        const int result = ::inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return false;
        const qsizetype produced = m_out.size() - qsizetype(z.avail_out);
        m_decoded += quint64(produced);
        if (produced > 0 && !out(m_out.constData(), produced))
            return false;
        m_ended = result == Z_STREAM_END;
        // Z_BUF_ERROR only says that no progress was possible; without this exit the loop would
        // spin on the same input.
        if (result == Z_BUF_ERROR && produced == 0)
            break;
    }
    // Both totals run over all calls, so the ratio is that of the whole body so far, not of this
    // piece.
    m_in += quint64(size) - z.avail_in;
    return !(m_decoded > decodeCheckThreshold && m_decoded > maxDecodeRatio * qMax<quint64>(m_in, 1));
}

// Gives nullptr for a scheme other than http or https, for an empty host, and for https when Qt
// has no TLS. With *reused set the socket is already connected and the request can be written at
// once; otherwise startConnecting() comes next. `fresh` passes over the kept connection, for a
// retry after that one proved dead.
std::unique_ptr<QTcpSocket> takeSocket(const QUrl &url, bool fresh, bool *reused)
{
    const bool tls = url.scheme() == QLatin1String("https");
    *reused = false;
    if ((!tls && url.scheme() != QLatin1String("http")) || url.host().isEmpty())
        return nullptr;
    std::unique_ptr<QTcpSocket> socket;
    if (tls) {
#if QT_CONFIG(ssl)
        socket = std::make_unique<QSslSocket>();
#else
        return nullptr;
#endif
    } else {
        socket = std::make_unique<QTcpSocket>();
    }
    socket->setProxy(QNetworkProxy::NoProxy);
    const int kept = tls || fresh ? -1 : takeKeptConnection(url.host(), quint16(url.port(80)));
    if (kept >= 0) {
        // On success the socket owns the descriptor; on failure it is still ours to close, and the
        // unconnected socket is returned for a new connection.
        if (socket->setSocketDescriptor(kept))
            *reused = true;
        else
            ::close(kept);
    }
    return socket;
}

// `ready` runs once the request may be written: after the TLS handshake for https, after the TCP
// connect for http. Failures are not reported here, so the caller listens to the socket's own
// error signals.
void startConnecting(QTcpSocket *socket, const QUrl &url, QObject *context, std::function<void()> ready)
{
#if QT_CONFIG(ssl)
    if (auto *secure = qobject_cast<QSslSocket *>(socket)) {
        QObject::connect(secure, &QSslSocket::encrypted, context, std::move(ready));
        secure->connectToHostEncrypted(url.host(), quint16(url.port(443)));
        return;
    }
#endif
    QObject::connect(socket, &QTcpSocket::connected, context, std::move(ready));
    socket->connectToHost(url.host(), quint16(url.port(80)));
}

// Takes ownership; a null socket is allowed. The owner is disconnected first so that abort()
// cannot call back into it, and deletion is deferred because this may run inside one of the
// socket's own signals. With `keep`, the reply must have been read to its end, as bytes still in
// the socket object's buffer are lost.
void releaseSocket(std::unique_ptr<QTcpSocket> socket, const QUrl &url, bool keep, QObject *owner)
{
    if (!socket)
        return;
    QTcpSocket *released = socket.release();
    released->disconnect(owner);
    if (keep && url.scheme() == QLatin1String("http")) {
        // The descriptor outlives the socket object, for the thread's next request.
        const int descriptor = ::dup(int(released->socketDescriptor()));
        if (descriptor >= 0)
            keepConnection(descriptor, url.host(), quint16(url.port(80)));
    }
    // Closes only the socket object's own descriptor; the duplicate keeps the TCP connection open.
    released->abort();
    released->deleteLater();
}

namespace {

// One idle connection per thread: the requests of a task, which runs on one thread, share one TCP
// connection instead of opening one each.
struct KeptConnection
{
    int fd = -1;
    QString host;
    quint16 port = 0;

    ~KeptConnection() { drop(); }
    void drop()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};
// Each thread has its own slot, so no lock is needed, and the destructor closes the connection
// when the thread ends.
thread_local KeptConnection keptConnection;

} // namespace

// Empties the slot whatever the outcome: a connection to another host or port is closed, not put
// back. A returned descriptor belongs to the caller; -1 means there is none to use.
int takeKeptConnection(const QString &host, quint16 port)
{
    KeptConnection &kept = keptConnection;
    const int taken = std::exchange(kept.fd, -1);
    if (taken < 0)
        return -1;
    // The zero timeout makes poll() answer at once; only a result of 0, with nothing pending, lets
    // the connection be used again.
    pollfd idle {taken, POLLIN, 0};
    // An idle connection that is readable has been closed (or spoken on) by the peer.
    if (kept.host != host || kept.port != port || ::poll(&idle, 1, 0) != 0) {
        ::close(taken);
        return -1;
    }
    return taken;
}

// Takes ownership of the descriptor. The one kept before must be closed first, or overwriting its
// number would leak it.
void keepConnection(int descriptor, const QString &host, quint16 port)
{
    KeptConnection &kept = keptConnection;
    kept.drop();
    kept.fd = descriptor;
    kept.host = host;
    kept.port = port;
}

} // namespace HTTPConnection
