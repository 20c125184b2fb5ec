#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QTcpSocket;

// The HTTP/1.1 wire shared by the reader's WebDAV requests, uploads and downloads: request heads,
// reply heads parsed from a buffer, reply bodies of a given length, chunked or ended by the close,
// content codings, and one idle connection per thread kept between the requests of a task.
namespace HTTPConnection {

// A reply head longer than this is not one this client can use.
constexpr qsizetype maxReplyHead = 16 * 1024;

// The "User-Agent" of every request.
inline constexpr char userAgent[] =
    "Mozilla/5.0 (Macintosh; U; Intel Mac OS X 10.5; en-US; rv:1.9.0.8) Gecko/2009032608 Firefox/3.0.8";

// No line break or NUL: a header with one would let a value write its own request.
bool isSafeHeaderText(const QByteArray &text);
// Every header can be written as it is: a name, without a colon, and a value, neither with a line
// break.
bool areSafeHeaders(const QList<QPair<QByteArray, QByteArray>> &headers);
// "Host" of a request to `url`: the host, bracketed when IPv6, and the port when given.
QByteArray hostField(const QUrl &url);
// The request line and the headers, in order, and the blank line.
QByteArray requestHead(
    const QByteArray &method, const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers);

struct ReplyHead
{
    int status = 0;
    bool http11 = false;
    QList<QPair<QByteArray, QByteArray>> fields;
    qint64 contentLength = -1; // -1 when none was announced
    bool chunked = false;

    // The value of the first field of that name, trimmed; empty when there is none.
    QByteArray field(const QByteArray &name) const;
    // The connection may carry another request once this reply's body is read.
    bool allowsReuse() const;
    // A complete head (status line, fields, blank line); none when it is not a usable reply head.
    static std::optional<ReplyHead> parse(QByteArrayView head);
};

// Reads one reply from a connection's bytes, in whatever pieces they come: interim (1xx) replies
// are passed over, then the final head, then its body.
class ReplyReader
{
public:
    enum class State { Head, Body, Complete, Failed };
    // Body bytes as they are decoded; answering false fails the reply.
    using BodySink = std::function<bool(const char *data, qsizetype size)>;

    // Takes bytes up to the end of the final head (and stops there, so that the caller looks at the
    // head before the body), or up to the end of the reply. Answers how many it took; bytes after
    // the reply are not taken.
    qsizetype feed(const char *data, qsizetype size, const BodySink &body = {});
    // Takes all of `data` that belongs to this reply, across its head.
    qsizetype feedAll(const char *data, qsizetype size, const BodySink &body = {});
    // The peer closed the connection: it ends a body that the close delimits, and fails the rest.
    void closed();

    State state() const { return m_state; }
    bool hasHead() const { return m_state != State::Head && m_head.status != 0; }
    const ReplyHead &head() const { return m_head; }
    // Nothing of a reply has arrived yet.
    bool isUntouched() const { return m_untouched; }
    // The body ends with the connection: its length is not known to be right.
    bool endsWithClose() const { return m_bodyKind == BodyKind::UntilClose; }
    quint64 bodyBytes() const { return m_bodyBytes; }
    void reset() { *this = ReplyReader(); }

private:
    enum class BodyKind { None, Length, Chunked, UntilClose };
    enum class ChunkStep { Size, Data, DataEnd, Trailer };
    qsizetype takeHead(const char *data, qsizetype size);
    qsizetype takeBody(const char *data, qsizetype size, const BodySink &body);
    qsizetype takeChunked(const char *data, qsizetype size, const BodySink &body);
    bool deliver(const char *data, qsizetype size, const BodySink &body);
    void startBody();

    State m_state = State::Head;
    ReplyHead m_head;
    QByteArray m_line; // a head, or a chunk line, that is not complete yet
    BodyKind m_bodyKind = BodyKind::None;
    ChunkStep m_chunkStep = ChunkStep::Size;
    quint64 m_remaining = 0; // of the body, or of the chunk
    quint64 m_bodyBytes = 0;
    bool m_untouched = true;
};

// Undoes a body's "Content-Encoding" (gzip or deflate) as it arrives. A body that decodes to far
// more than it holds, as no real reply does, fails instead of growing without end.
class ContentDecoder
{
public:
    // A decoder for the coding a reply names; nullptr for identity or a coding it does not know,
    // whose body is taken as it is.
    static std::unique_ptr<ContentDecoder> forCoding(const QByteArray &coding);
    ~ContentDecoder();

    // Decodes the bytes and passes what comes out to `out`; false on data that does not decode, on
    // a sink that answers false, and on a bomb.
    bool decode(const char *data, qsizetype size, const ReplyReader::BodySink &out);
    // The encoded stream ended where it should.
    bool isComplete() const { return m_ended; }

private:
    struct Stream;
    explicit ContentDecoder(bool deflate);
    bool inflate(const char *data, qsizetype size, const ReplyReader::BodySink &out);

    std::unique_ptr<Stream> m_stream;
    QByteArray m_out;
    bool m_deflate = false; // and not yet known whether with its zlib wrapper
    QByteArray m_start; // of such a body, until its first two bytes are there
    bool m_ended = false;
    quint64 m_in = 0;
    quint64 m_decoded = 0;
};

// A socket of this thread for one request to `url`: the thread's kept connection to its host and
// port unless `fresh` (connected already; `reused` says so), else a new one, TLS for https, that
// startConnecting() connects. Never through a proxy. nullptr when the URL is no http or https
// origin (or TLS is missing).
std::unique_ptr<QTcpSocket> takeSocket(const QUrl &url, bool fresh, bool *reused);
// Connects a new socket from takeSocket(); `ready` runs on `context` once the request can be
// written (encrypted, for TLS).
void startConnecting(QTcpSocket *socket, const QUrl &url, QObject *context, std::function<void()> ready);
// Lets the socket go, which may run inside one of its own signals; `owner` hears no more of it. With
// `keep` a plain connection becomes the thread's kept connection to the URL's host and port.
void releaseSocket(std::unique_ptr<QTcpSocket> socket, const QUrl &url, bool keep, QObject *owner);

// The thread's idle connection to host:port when the peer has not closed it; -1 otherwise. The
// caller owns the descriptor.
int takeKeptConnection(const QString &host, quint16 port);
// Keeps `descriptor` as the thread's idle connection to host:port (replacing one kept before).
void keepConnection(int descriptor, const QString &host, quint16 port);

} // namespace HTTPConnection
