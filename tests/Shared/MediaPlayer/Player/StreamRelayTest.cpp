#include "Shared/MediaPlayer/PlayerBackend.h"
#include "support/ScriptedServer.h"
#include "support/TestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QByteArray authorization = "Basic " + QByteArray("admin:s3cret").toBase64();
// 25 bytes long, so the range 4-7 is the four bytes "song" and its Content-Range reads "bytes
// 4-7/25".
const QByteArray song = "ID3-song-bytes-0123456789";

struct Fetched
{
    int status = 0;
    QByteArray location;
    QByteArray contentRange;
    QByteArray body;
};

// What the platform player would get from a relay URL (it follows no redirect here).
Fetched fetch(const QUrl &url, const QByteArray &range = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    // Without the manual policy Qt could follow a 302 by itself, and the test would see the
    // target's answer instead of the relay's.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    // Declared after the manager so that it is destroyed first; the manager is the reply's parent
    // and would otherwise delete it too.
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    TestSupport::waitUntil([&] { return reply->isFinished(); }, 20000);
    Fetched fetched;
    // Stays 0 when no response headers came, so a dead relay fails the status check instead of
    // passing unnoticed.
    fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    fetched.location = reply->rawHeader("Location");
    fetched.contentRange = reply->rawHeader("Content-Range");
    fetched.body = reply->readAll();
    return fetched;
}

} // namespace

class StreamRelayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Another origin on loopback that would love to see the reader's credentials.
        other = std::make_unique<ScriptedServer>(
            [](const ScriptedServer::Request &) {
                return ScriptedServer::Reply {
                    ScriptedServer::response(401, {}, {{"WWW-Authenticate", "Basic realm=\"elsewhere\""}})};
            },
            QHostAddress(QStringLiteral("127.0.0.2")));
        ASSERT_TRUE(other->isListening());
        // The foreign server has to be up before the reader is built, because the reader's
        // redirect needs its address. The handler keeps its own copy of it.
        const QByteArray otherBase = other->baseUrl().toLatin1();
        reader = std::make_unique<ScriptedServer>([otherBase](const ScriptedServer::Request &request) {
            // Checked before the target, so any status other than 401 from the reader shows that
            // the header arrived intact.
            if (request.header("Authorization") != authorization)
                return ScriptedServer::Reply {
                    ScriptedServer::response(401, {}, {{"WWW-Authenticate", "Basic"}})};
            if (request.target == "/Music/moved.mp3")
                return ScriptedServer::Reply {
                    ScriptedServer::response(302, {}, {{"Location", "/Music/song.mp3"}})};
            if (request.target == "/Music/away.mp3")
                return ScriptedServer::Reply {
                    ScriptedServer::response(302, {}, {{"Location", otherBase + "/song.mp3"}})};
            if (request.target != "/Music/song.mp3")
                return ScriptedServer::Reply {ScriptedServer::response(404, {})};
            // Only this exact range is honoured; a request with another range, or with a changed
            // header, gets the whole song with 200.
            if (request.header("Range") == "bytes=4-7")
                return ScriptedServer::Reply {ScriptedServer::response(206, song.mid(4, 4),
                    {{"Content-Range", "bytes 4-7/" + QByteArray::number(song.size())}})};
            return ScriptedServer::Reply {
                ScriptedServer::response(200, song, {{"Content-Type", "audio/mpeg"}})};
        });
        ASSERT_TRUE(reader->isListening());
    }

    QUrl readerUrl(const char *path) const { return QUrl(reader->baseUrl() + QLatin1String(path)); }

    // Members are destroyed in reverse order, so the relay goes away before the servers it talks
    // to.
    std::unique_ptr<ScriptedServer> other;
    std::unique_ptr<ScriptedServer> reader;
    StreamRelay relay;
};

TEST_F(StreamRelayTest, RequestsCarryTheCredentialsToTheReaderOnly)
{
    const QUrl url = relay.relayUrl(readerUrl("/Music/song.mp3"), authorization);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(url.path().endsWith(QLatin1String("/song.mp3")));

    Fetched whole = fetch(url);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, song);

    Fetched part = fetch(url, "bytes=4-7");
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, song.mid(4, 4));
    EXPECT_EQ(part.contentRange, "bytes 4-7/" + QByteArray::number(song.size()));

    // A redirect within the reader is followed with the credentials.
    Fetched moved = fetch(relay.relayUrl(readerUrl("/Music/moved.mp3"), authorization));
    EXPECT_EQ(moved.status, 200);
    EXPECT_EQ(moved.body, song);

    // A redirect elsewhere goes back to the player, absolute, and the relay does not follow it.
    Fetched away = fetch(relay.relayUrl(readerUrl("/Music/away.mp3"), authorization));
    EXPECT_EQ(away.status, 302);
    EXPECT_EQ(away.location, other->baseUrl().toLatin1() + "/song.mp3");
    EXPECT_EQ(other->requestCount(), 0);

    for (const ScriptedServer::Request &request : reader->requests())
        EXPECT_EQ(request.header("Authorization"), authorization) << request.target.toStdString();
    // One request each for the whole song, the range and the redirect away, and two for moved.mp3,
    // which is asked for again at its new place: 1 + 1 + 2 + 1 = 5.
    EXPECT_EQ(reader->requestCount(), 5);
}

TEST_F(StreamRelayTest, UnknownOrForgottenTokensGoNowhere)
{
    const QUrl url = relay.relayUrl(readerUrl("/Music/song.mp3"), authorization);
    QUrl guessed = url;
    // Host, port and file name stay those of a live relay URL; only the token segment differs, so
    // the token alone decides.
    guessed.setPath(QStringLiteral("/0123456789abcdef0123456789abcdef/song.mp3"));
    EXPECT_EQ(fetch(guessed).status, 404);
    relay.forget(url);
    EXPECT_EQ(fetch(url).status, 404);
    // The reader would have counted any forwarded request, so both 404s came from the relay
    // itself.
    EXPECT_EQ(reader->requestCount(), 0);
}
