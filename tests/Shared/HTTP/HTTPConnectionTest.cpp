/*
 * Checks the parsing and writing of HTTP messages against byte strings held in memory, with no
 * socket involved. The tables pair raw input with the expected result, and the loops feed body and
 * decoder input whole, byte by byte and in larger pieces, because a network read may end anywhere.
 * Reply bytes go through a reader that hands body data to a sink, while compressed bytes go
 * through a decoder with a sink of the same shape. Readers and decoders keep state between calls,
 * so each run makes a fresh one.
 */
#include "Shared/HTTP/HTTPConnection.h"

#include <gtest/gtest.h>
#include <zlib.h>

using HTTPConnection::ReplyHead;
using HTTPConnection::ReplyReader;
using State = ReplyReader::State;

namespace {

// What a reader left behind, copied out so that it can be compared after the reader is gone. A
// status of 0 means that no head was available.
struct Outcome
{
    State state = State::Head;
    int status = 0;
    QByteArray body;
    qsizetype taken = 0; // of all the bytes given
};

// Feeds `wire` in pieces of `piece` bytes (the whole at once for 0), as a socket would hand them
// over, then tells the reader of the close when `close` is set.
Outcome readReply(const QByteArray &wire, qsizetype piece, bool close)
{
    ReplyReader reader;
    Outcome outcome;
    // Returning true lets the reader go on; the bytes are copied because the result outlives
    // `wire`.
    const auto sink = [&](const char *data, qsizetype size) {
        outcome.body.append(data, size);
        return true;
    };
    // An empty `wire` gives a step of 0 here, which does no harm since the loop below then never
    // runs.
    const qsizetype step = piece > 0 ? piece : wire.size();
    for (qsizetype at = 0; at < wire.size(); at += step) {
        const qsizetype size = qMin(step, wire.size() - at);
        const qsizetype taken = reader.feedAll(wire.constData() + at, size, sink);
        outcome.taken += taken;
        // Taking less than was offered means the reader wants no more. For a 43-byte reply
        // followed by 17 other bytes, in pieces of 7, the seventh piece starts at 42 and only 1
        // byte of it is taken, so `taken` ends at 43. Without the break, later pieces would be
        // offered as if nothing had been left over.
        if (taken < size)
            break;
    }
    // This must follow the last byte: the close completes a body that has no other end, but fails
    // one cut short.
    if (close)
        reader.closed();
    outcome.state = reader.state();
    outcome.status = reader.hasHead() ? reader.head().status : 0;
    return outcome;
}

// `data` deflated with zlib's window bits: 15 for the zlib wrapper, 31 for gzip, -15 for none.
QByteArray deflated(const QByteArray &data, int windowBits)
{
    // Zeroed allocator fields make zlib use its own allocation functions.
    z_stream z {};
    deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    // The bound depends on the wrapper and level, so it is asked for after the init. With room for
    // the worst case, one deflate call with Z_FINISH can write the whole stream.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // Drops the tail of the buffer, which was never written.
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

} // namespace

TEST(HTTPConnection, ContentCodingsDecodeInAnyPieces)
{
    QByteArray text;
    for (int i = 0; i < 3000; ++i)
        text += "<D:response><D:href>/p" + QByteArray::number(i) + ".jpg</D:href></D:response>";
    QByteArray corrupt = deflated(text, 31);
    // XOR with a nonzero value is certain to change the byte. The middle lies well past the gzip
    // header, so the damage hits the compressed data.
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x5a);
    // Far more out than in, as no listing is: 40 MiB of one byte.
    const QByteArray bomb = deflated(QByteArray(40 * 1024 * 1024, ' '), 15);
    // Cutting 40 bytes removes the 8-byte gzip trailer and 32 bytes before it: what remains is
    // valid as far as it goes, so decoding succeeds without ever completing. The capital in
    // "Deflate" checks that the coding's name is matched without regard to case.
    const struct
    {
        const char *label;
        const char *coding;
        QByteArray wire;
        // Whether every decode call succeeds, which alone doesn't show that the stream reached its
        // end.
        bool decodes;
        bool complete;
    } cases[] = {
        {"gzip", "gzip", deflated(text, 31), true, true},
        {"deflate with its zlib wrapper", "deflate", deflated(text, 15), true, true},
        {"deflate without a wrapper", "Deflate", deflated(text, -15), true, true},
        {"gzip cut short", "gzip", deflated(text, 31).chopped(40), true, false},
        {"damaged gzip", "gzip", corrupt, false, false},
        {"not compressed at all", "gzip", text, false, false},
        {"bomb", "deflate", bomb, false, false},
    };
    for (const auto &c : cases) {
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(1000)}) {
            SCOPED_TRACE(std::string(c.label) + ", pieces of " + std::to_string(piece));
            auto decoder = HTTPConnection::ContentDecoder::forCoding(c.coding);
            // An assertion that ends the test, since the decoder is dereferenced below.
            ASSERT_TRUE(decoder);
            QByteArray out;
            bool ok = true;
            const qsizetype step = piece > 0 ? piece : c.wire.size();
            // Stops at the first failure, so a decoder that has failed is not fed again.
            for (qsizetype at = 0; ok && at < c.wire.size(); at += step)
                ok = decoder->decode(c.wire.constData() + at, qMin(step, c.wire.size() - at),
                    [&out](const char *data, qsizetype size) {
                        out.append(data, size);
                        return true;
                    });
            EXPECT_EQ(ok, c.decodes);
            if (c.decodes) {
                EXPECT_EQ(decoder->isComplete(), c.complete);
            }
            // A stream cut short yields only part of the text, so the output is compared for
            // complete ones alone.
            if (c.complete) {
                EXPECT_EQ(out, text);
            }
        }
    }
    // The body of any other coding is taken as it is.
    for (const char *other : {"", "identity", "br", "gzip, br"})
        EXPECT_FALSE(HTTPConnection::ContentDecoder::forCoding(other)) << other;
}

TEST(HTTPConnection, ReplyHeads)
{
    // Rows for unusable heads stop at `usable`, as the later fields are not compared for them. The
    // others leave out trailing fields that keep their defaults: "close asked" thus expects no
    // chunking and no reuse.
    const struct
    {
        const char *label;
        QByteArray head;
        bool usable;
        int status = 0;
        // -1 stands for no length to count by, also when chunked coding overrides a given one.
        qint64 length = -1;
        bool chunked = false;
        // Reuse needs a body whose end can be told without the close. A 204 has no body, so it
        // qualifies without a length, while a 200 with neither length nor chunks does not.
        bool reuse = false;
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", true, 200, 12, false, true},
        {"no reason", "HTTP/1.1 204\r\n\r\n", true, 204, -1, false, true},
        {"chunked wins over a length",
            "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", true, 200, -1,
            true, true},
        {"another coding ends with the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", true,
            200, -1, false, false},
        {"close asked", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: keep-alive, Close\r\n\r\n", true,
            200, 0},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n", true, 200, 3},
        {"until the close", "HTTP/1.1 200 OK\r\n\r\n", true, 200},
        {"same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\ncontent-length: 4\r\n\r\n", true, 200,
            4, false, true},
        {"lengths disagree", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\n", false},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\n", false},
        {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 4x\r\n\r\n", false},
        {"field without a colon", "HTTP/1.1 200 OK\r\nBroken\r\n\r\n", false},
        {"not HTTP", "ICY 200 OK\r\n\r\n", false},
        {"short status", "HTTP/1.1 20 OK\r\n\r\n", false},
        {"status too long", "HTTP/1.1 2000 OK\r\n\r\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto head = ReplyHead::parse(c.head);
        ASSERT_EQ(head.has_value(), c.usable);
        if (!head)
            continue;
        EXPECT_EQ(head->status, c.status);
        EXPECT_EQ(head->contentLength, c.length);
        EXPECT_EQ(head->chunked, c.chunked);
        EXPECT_EQ(head->allowsReuse(), c.reuse);
    }
    // The lookup ignores the case of the name, the spaces around the value are trimmed, and an
    // absent field reads as empty.
    const auto head = ReplyHead::parse("HTTP/1.1 302 Found\r\nlocation:  /there \r\n\r\n");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->field("Location"), "/there");
    EXPECT_TRUE(head->field("Server").isEmpty());
}

// Every reply is read whole and byte by byte alike: no boundary between two pieces may matter.
TEST(HTTPConnection, ReplyBodiesInAnyPieces)
{
    const QByteArray next = "HTTP/1.1 200 OK\r\n"; // the start of a reply that is not this one's
    // In the chunked row, sizes 5, 1 and A (hexadecimal for 10) give "hello", a space and ten
    // digits, 16 bytes in all; the chunk extension and the trailer field stay out of the body.
    // Where the data outruns its size of 2, "he" has already reached the sink before the missing
    // line end fails the reply.
    const struct
    {
        const char *label;
        QByteArray wire;
        bool close; // the peer closes after the bytes
        // Body means still reading: without a length or chunks, only the close can tell that the
        // reply is over.
        State state;
        int status;
        QByteArray body;
        qsizetype beyond = 0; // bytes after the reply, not taken
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, State::Complete, 200, "hello"},
        {"length, then the next reply", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello" + next, false,
            State::Complete, 200, "hello", next.size()},
        {"length, cut short", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello", true, State::Failed, 200,
            "hello"},
        {"empty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, State::Complete, 200, ""},
        {"interim replies first",
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX: y\r\n\r\nHTTP/1.1 201 Created\r\n"
            "Content-Length: 2\r\n\r\nok",
            false, State::Complete, 201, "ok"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n" + next, false, State::Complete, 204, "",
            next.size()},
        {"chunked",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1;name=value\r\n \r\n"
            "A\r\n0123456789\r\n0\r\nX-Sum: 1\r\n\r\n" +
                next,
            false, State::Complete, 200, "hello 0123456789", next.size()},
        {"chunked, no last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
            true, State::Failed, 200, "hello"},
        {"chunked, size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n",
            false, State::Failed, 200, ""},
        {"chunked, size too large",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000000000000000\r\nhello\r\n", false,
            State::Failed, 200, ""},
        {"chunked, data longer than its size",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhello\r\n0\r\n\r\n", false,
            State::Failed, 200, "he"},
        {"chunked, bare line feeds", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\nhello\n0\n\n",
            false, State::Failed, 200, ""},
        {"until the close", "HTTP/1.1 200 OK\r\n\r\nall of it", true, State::Complete, 200, "all of it"},
        {"until the close, still open", "HTTP/1.1 200 OK\r\n\r\nall of it", false, State::Body, 200,
            "all of it"},
        {"closed in the head", "HTTP/1.1 200 OK\r\nContent-Len", true, State::Failed, 0, ""},
        {"head too long", "HTTP/1.1 200 OK\r\nX: " + QByteArray(HTTPConnection::maxReplyHead, 'a'), false,
            State::Failed, 0, ""},
        {"no reply head", "SSH-2.0-OpenSSH\r\n\r\n", false, State::Failed, 0, ""},
    };
    for (const auto &c : cases) {
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
            SCOPED_TRACE(std::string(c.label) + ", pieces of " + std::to_string(piece));
            const Outcome got = readReply(c.wire, piece, c.close);
            EXPECT_EQ(got.state, c.state);
            EXPECT_EQ(got.status, c.status);
            EXPECT_EQ(got.body, c.body);
            // How many bytes a failed or unfinished reply took is left open; for a complete one it
            // marks where the next reply starts.
            if (c.state == State::Complete) {
                EXPECT_EQ(got.taken, c.wire.size() - c.beyond);
            }
        }
    }
}

// The wire holds a complete reply, so the failure can come only from the sink returning false. The
// head was parsed before that and stays available.
TEST(HTTPConnection, SinkThatRefusesFailsTheReply)
{
    const QByteArray wire = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789";
    ReplyReader reader;
    reader.feedAll(wire.constData(), wire.size(), [](const char *, qsizetype) { return false; });
    EXPECT_EQ(reader.state(), State::Failed);
    EXPECT_TRUE(reader.hasHead());
}

TEST(HTTPConnection, RequestHeads)
{
    // Built from encoded text so that the escapes survive: a decoded %3F would become a question
    // mark and start the query too early.
    const QUrl url = QUrl::fromEncoded("http://[::1]:8080/a%20b/c%3Fd?x=1%202");
    EXPECT_EQ(HTTPConnection::hostField(url), "[::1]:8080");
    EXPECT_EQ(HTTPConnection::hostField(QUrl("http://reader/")), "reader");
    EXPECT_EQ(HTTPConnection::requestHead("GET", url, {{"Host", "h"}, {"X-A", "b"}}),
        "GET /a%20b/c%3Fd?x=1%202 HTTP/1.1\r\nHost: h\r\nX-A: b\r\n\r\n");
    // An empty path is sent as "/", and the blank line that ends the head is there even without
    // fields.
    EXPECT_EQ(HTTPConnection::requestHead("GET", QUrl("http://reader"), {}), "GET / HTTP/1.1\r\n\r\n");
    // A line break inside a value would end the field and start another one.
    EXPECT_FALSE(HTTPConnection::isSafeHeaderText("a\r\nInjected: yes"));
    // The length is given because a plain C string would end at the zero byte, leaving just "a" to
    // be checked.
    EXPECT_FALSE(HTTPConnection::isSafeHeaderText(QByteArray("a\0b", 3)));
    EXPECT_TRUE(HTTPConnection::isSafeHeaderText("Basic YWRtaW46cHc="));
}
