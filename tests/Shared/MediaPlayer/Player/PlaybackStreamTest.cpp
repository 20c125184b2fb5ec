/*
 * Plays songs through the platform player instead of a fake one, from disk and over HTTP from
 * local servers. ffmpeg makes a tagged tone, and the player's own timer and the event loop do the
 * work, so results are awaited with a time limit. The reader's address and credentials reach the
 * player through the shared settings and the credential cache, which are filled before a song is
 * played. Without ffmpeg the tests are skipped, and those that play the tone also skip when the
 * platform cannot play it.
 */
#include "PlayerTestSupport.h"

#include "Shared/MediaPlayer/MediaCenter.h"
#include "support/ApacheServer.h"
#include "support/ScriptedServer.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <cmath>

namespace {

// A short tone with a title, an artist, an ID3 year and a 32 x 24 cover, made by ffmpeg; empty bytes
// when ffmpeg fails.
QByteArray makeTone(const QString &folder, const QString &title, double seconds)
{
    const QString path = folder + QStringLiteral("/tone.mp3");
    // Input 0 is the sine tone, input 1 a single red frame. Both are mapped, and the frame is
    // stored as a PNG marked attached_pic, which makes it the cover instead of a video track. The
    // -y option overwrites a file left by an earlier call in the same folder.
    const QStringList arguments = {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
        QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
        QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("color=red:size=32x24:duration=0.1"), QStringLiteral("-frames:v"), QStringLiteral("1"),
        QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
        QStringLiteral("-c:v"), QStringLiteral("png"), QStringLiteral("-disposition:v"),
        QStringLiteral("attached_pic"), QStringLiteral("-metadata"), QStringLiteral("title=") + title,
        QStringLiteral("-metadata"), QStringLiteral("artist=Zed"), QStringLiteral("-metadata"),
        QStringLiteral("date=2019"), QStringLiteral("-id3v2_version"), QStringLiteral("3"), path};
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    // waitForFinished is false after 60 s and also when the program could not start, so both end
    // as empty bytes, which the tests assert against.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return TestSupport::readFile(path);
}

} // namespace

class PlaybackStreamTest : public PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
        // The base class has set up its player with the fake backend. That player is dropped
        // first, so that the shared player made next uses the platform factory; the library stays
        // the fixture's own.
        AudioPlayer::resetForTesting();
        AudioPlayer::setFactoriesForTesting(createMediaPlayerBackend, library);
        player = AudioPlayer::sharedPlayer();
    }

    // The Apache server is the current reader, its password known.
    static void useReader(const ApacheServer &apache)
    {
        auto reader = std::make_shared<ServerItem>();
        // The ip has no port, while the host carries the full base address. Songs name the reader
        // by ip alone, and the player finds the port through the host.
        reader->name = reader->ip = QStringLiteral("127.0.0.1");
        reader->host = apache.baseUrl();
        reader->port = apache.port();
        Setting::sharedInstance()->setServerItem(reader);
        CredentialCache::store(
            CredentialCache::hostKey(reader->host), {QStringLiteral("admin"), QStringLiteral("s3cret")});
    }

    // Plays `url` and waits until its tags were read or the player gave up on it.
    bool playUntilTagged(const QUrl &url, const QUrl &next)
    {
        player->setItems({url, next});
        player->setPlayingIndex(0);
        player->play();
        // True covers both outcomes, tags read or playback failed, and false means that neither
        // came within 20 s. Callers therefore have to check the status as well.
        return TestSupport::waitUntil(
            [&] {
                return (player->metadata() && player->metadata()->updated()) ||
                    (player->player() && player->player()->status() == PlayerBackend::Status::Failed);
            },
            20000);
    }
};

TEST_F(PlaybackStreamTest, StreamsASongFromTheReaderWithItsCredentials)
{
    QTemporaryDir work;
    const QByteArray tone = makeTone(work.path(), QStringLiteral("Stream Tone"), 2.0);
    ASSERT_FALSE(tone.isEmpty()) << "ffmpeg could not make the fixture";

    // Without sound or a working platform player there is nothing to stream to: check with a local file.
    const QString localPath = docs + QStringLiteral("/Music/local tone.mp3");
    ASSERT_TRUE(TestSupport::writeFile(localPath, tone));
    // Local playback is tried first, so a machine that cannot play skips here, and a later failure
    // can be put down to the stream.
    if (!playUntilTagged(QUrl::fromLocalFile(localPath), QUrl::fromLocalFile(localPath)) ||
        player->player()->status() == PlayerBackend::Status::Failed)
        GTEST_SKIP() << "Qt Multimedia cannot play here (no usable backend or audio sink)";
    EXPECT_EQ(player->metadata()->title(), QStringLiteral("Stream Tone"));
    EXPECT_EQ(player->metadata()->fields().year, QStringLiteral("2019"));
    EXPECT_EQ(player->albumCover().size(), QSize(32, 24));
    const QUrl localUrl = QUrl::fromLocalFile(localPath);
    EXPECT_EQ(
        QImage(Setting::sharedInstance()->getMediaThumbnailPath(localUrl), "PNG").size(), QSize(32, 24));
    player->stop();

    ApacheServer apache({QStringLiteral("admin:s3cret"), true});
    ASSERT_TRUE(apache.addFile(QStringLiteral("Music/tone.mp3"), tone));
    ASSERT_TRUE(apache.addFile(QStringLiteral("Music/second.mp3"), tone));
    ASSERT_TRUE(apache.start()) << apache.error().toStdString();
    useReader(apache);

    const QUrl first(QStringLiteral("webdav://127.0.0.1/Music/tone.mp3"));
    const QUrl second(QStringLiteral("webdav://127.0.0.1/Music/second.mp3"));
    ASSERT_TRUE(playUntilTagged(first, second));
    // playUntilTagged also returns true for a failed player, so this check comes before the tags
    // are looked at.
    ASSERT_NE(player->player()->status(), PlayerBackend::Status::Failed) << "the reader refused the stream";
    EXPECT_EQ(player->metadata()->title(), QStringLiteral("Stream Tone"));
    EXPECT_NEAR(player->metadata()->duration(), 2.0, 0.3);
    EXPECT_EQ(player->nowPlayingInfo().artist, QStringLiteral("Zed"));
    EXPECT_EQ(player->albumCover().size(), QSize(32, 24));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return player->currentTime() > 0.2; }, 10000));

    // The end of the song moves on to the next one by itself.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return player->playingIndex() == 1; }, 20000));
    EXPECT_EQ(player->contentURL(), second);
    EXPECT_TRUE(player->playing());
    player->stop();
}

TEST_F(PlaybackStreamTest, AStreamedSongPausesSeeksAndSkips)
{
    QTemporaryDir work;
    // Eight seconds leave room to pause early, seek to 5 and still be ahead of the end in the
    // checks below.
    const QByteArray tone = makeTone(work.path(), QStringLiteral("Long Tone"), 8.0);
    ASSERT_FALSE(tone.isEmpty()) << "ffmpeg could not make the fixture";
    ApacheServer apache({QStringLiteral("admin:s3cret"), true});
    ASSERT_TRUE(apache.addFile(QStringLiteral("Music/long.mp3"), tone));
    ASSERT_TRUE(apache.addFile(QStringLiteral("Music/next.mp3"), tone));
    ASSERT_TRUE(apache.start()) << apache.error().toStdString();
    useReader(apache);
    const QUrl first(QStringLiteral("webdav://127.0.0.1/Music/long.mp3"));
    const QUrl second(QStringLiteral("webdav://127.0.0.1/Music/next.mp3"));
    if (!playUntilTagged(first, second) || player->player()->status() == PlayerBackend::Status::Failed)
        GTEST_SKIP() << "Qt Multimedia cannot play here (no usable backend or audio sink)";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player->currentTime() > 0.2; }, 10000));

    // Paused: the position stands still.
    player->pause();
    const double pausedAt = player->currentTime();
    // A running song would move 0.6 s in this time, far more than the 0.05 s allowed.
    QTest::qWait(600);
    EXPECT_NEAR(player->currentTime(), pausedAt, 0.05);
    EXPECT_TRUE(player->playing() && player->paused());

    // Sought while paused, then resumed from there.
    player->seek(5);
    // The new position may show up some time after the seek call returns, so it is polled until it
    // is near 5.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return std::abs(player->currentTime() - 5) < 0.3; }, 10000))
        << player->currentTime();
    player->play();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return player->currentTime() > 5.2; }, 10000));
    EXPECT_LT(player->currentTime(), 7.9);
    EXPECT_EQ(player->playingIndex(), 0);

    // The user's skip starts the next song from its beginning.
    player->nextSong(true);
    EXPECT_EQ(player->playingIndex(), 1);
    EXPECT_EQ(player->contentURL(), second);
    // Waits for the second song's own tags and for its clock to move. Had the old position of more
    // than 5 s been carried over, the limit of 4.0 s below would be broken.
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return player->metadata() && player->metadata()->updated() && player->currentTime() > 0.1; },
        20000));
    EXPECT_LT(player->currentTime(), 4.0);
    player->stop();
}

TEST_F(PlaybackStreamTest, TagsReachTheLibraryArchiveAtOnce)
{
    QTemporaryDir work;
    const QByteArray tone = makeTone(work.path(), QStringLiteral("Archived Tone"), 1.0);
    ASSERT_FALSE(tone.isEmpty()) << "ffmpeg could not make the fixture";
    const QString path = docs + QStringLiteral("/Music/archived.mp3");
    ASSERT_TRUE(TestSupport::writeFile(path, tone));
    const QUrl url = QUrl::fromLocalFile(path);

    // The player of the application, with the media library behind it.
    AudioPlayer::resetForTesting();
    // A null library leaves the player with the application's own MediaCenter, as the comparison
    // of the two records below shows.
    AudioPlayer::setFactoriesForTesting(createMediaPlayerBackend, nullptr);
    player = AudioPlayer::sharedPlayer();
    if (!playUntilTagged(url, url) || player->player()->status() == PlayerBackend::Status::Failed)
        GTEST_SKIP() << "Qt Multimedia cannot play here (no usable backend or audio sink)";
    EXPECT_EQ(player->metadata(), MediaCenter::defaultCenter()->metadataForURL(url));
    AudioPlayer::resetForTesting();

    // Read back from the archive alone.
    MediaCenter::resetForTesting();
    // After the reset a new MediaCenter can know these tags only from what was written to disk,
    // and nothing in this test asks for a save.
    const MediaMetadataPtr record = MediaCenter::defaultCenter()->metadataForURL(url);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->updated());
    EXPECT_EQ(record->title(), QStringLiteral("Archived Tone"));
    EXPECT_NEAR(record->duration(), 1.0, 0.3);
}

TEST_F(PlaybackStreamTest, RedirectElsewhereNeverCarriesTheCredentials)
{
    const QByteArray authorization = "Basic " + QByteArray("admin:s3cret").toBase64();
    // Listens on a different loopback address, so to the client it is another host. It answers
    // with a Basic challenge, which invites the client to send whatever credentials it holds.
    ScriptedServer other(
        [](const ScriptedServer::Request &) {
            return ScriptedServer::Reply {
                ScriptedServer::response(401, {}, {{"WWW-Authenticate", "Basic realm=\"elsewhere\""}})};
        },
        QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(other.isListening());
    const QByteArray location = other.baseUrl().toLatin1() + "/song.mp3";
    // Redirects a request that has the right header and challenges the rest. The lambda refers to
    // authorization and location, which are declared earlier and so outlive the server.
    ScriptedServer readerServer([&](const ScriptedServer::Request &request) {
        if (request.header("Authorization") != authorization)
            return ScriptedServer::Reply {ScriptedServer::response(401, {}, {{"WWW-Authenticate", "Basic"}})};
        return ScriptedServer::Reply {ScriptedServer::response(302, {}, {{"Location", location}})};
    });
    ASSERT_TRUE(readerServer.isListening());
    auto reader = std::make_shared<ServerItem>();
    reader->name = reader->ip = QStringLiteral("127.0.0.1");
    reader->host = readerServer.baseUrl();
    Setting::sharedInstance()->setServerItem(reader);
    CredentialCache::store(
        CredentialCache::hostKey(reader->host), {QStringLiteral("admin"), QStringLiteral("s3cret")});

    player->setItems({QUrl(QStringLiteral("webdav://127.0.0.1/Music/away.mp3"))});
    player->setPlayingIndex(0);
    player->play();
    const bool followed = TestSupport::waitUntil([&] { return other.requestCount() > 0; }, 15000);
    player->stop();
    EXPECT_GE(readerServer.requestCount(), 1);
    // The very first request must have the header, so the player may not wait for a 401 before
    // sending it.
    EXPECT_EQ(readerServer.requests().value(0).header("Authorization"), authorization);
    for (const ScriptedServer::Request &request : other.requests())
        EXPECT_FALSE(request.hasHeader("Authorization"));
    // Without a redirected request the loop above had nothing to look at, so the test is skipped
    // instead of passing on no evidence.
    if (!followed)
        GTEST_SKIP() << "the platform player did not follow the redirect";
}

TEST_F(PlaybackStreamTest, UnreachableSongFailsAndAdvances)
{
    ApacheServer apache({QStringLiteral("admin:s3cret"), true});
    ASSERT_TRUE(apache.start()) << apache.error().toStdString();
    auto reader = std::make_shared<ServerItem>();
    reader->name = reader->ip = QStringLiteral("127.0.0.1");
    reader->host = apache.baseUrl();
    Setting::sharedInstance()->setServerItem(reader);

    // No credentials are cached: the reader answers 401 and the player fails.
    const QUrl missing(QStringLiteral("webdav://127.0.0.1/Music/missing.mp3"));
    const QUrl other(QStringLiteral("webdav://127.0.0.1/Music/other.mp3"));
    player->setItems({missing, other});
    player->setPlayingIndex(0);
    player->play();
    // The move needs five failed ticks, 0.8 s apart, so about 4 s after the failure is known; the
    // 30 s limit leaves room for a slow error report. The second song is not on the server either,
    // so the test ends as soon as the index has changed.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return player->playingIndex() == 1; }, 30000));
    player->stop();
}
