/*
 * Tests tag, duration, artwork and frame extraction against media generated with ffmpeg, first on
 * the extractor alone and then through the library's download queue. The shared fixtures are built
 * on first use, and each fixture class refuses to run its tests if that failed. Expected values
 * come from the generating commands or from ffmpeg and ffprobe reading the same file. The queue
 * tests copy a fixture into the library's folders, queue its URL, wait for the worker and then
 * look at the metadata, the thumbnail and the announcements.
 */
#include "LibraryFixture.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/MediaPlayer/MediaExtractor.h"
#include "Shared/Setting/Setting.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Runs ffmpeg quietly; the failure carries what it printed.
::testing::AssertionResult runFfmpeg(const QStringList &args)
{
    QString log;
    // The -y option overwrites without asking, so the program cannot stop at a prompt, and at log
    // level "error" the text consists of real problems only.
    if (runProgram(
            QStringLiteral("ffmpeg"), QStringList {"-hide_banner", "-loglevel", "error", "-y"} + args, &log))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << log.toStdString();
}

// Generated once for the whole program: ffmpeg makes every fixture.
struct Fixtures
{
    QTemporaryDir dir;
    bool ok = false;
    QString log;
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
};

// The lambda initialises a static local, so the first caller pays for the encoding and later ones
// get the same object. A failure is remembered in ok and log rather than raised here.
Fixtures &fixtures()
{
    static Fixtures *f = [] {
        auto *fx = new Fixtures;
        // Messages of a failed step are collected in the log, which the fixture classes print when
        // they refuse to run.
        const auto ffmpeg = [fx](const QStringList &args) {
            const ::testing::AssertionResult ran = runFfmpeg(args);
            if (!ran)
                fx->log += QString::fromStdString(ran.message());
            return bool(ran);
        };
        // The two covers differ in colour and file type, so artwork taken from the wrong song
        // cannot match.
        QImage cover(64, 48, QImage::Format_RGB32);
        cover.fill(QColor(200, 30, 90));
        cover.save(fx->path("cover.png"));
        cover.fill(QColor(20, 180, 60));
        cover.save(fx->path("cover.jpg"), "JPEG", 95);
        // The chain stops at the first failure, and its order matters: the reference frames are
        // cut from clip.mp4 and art.png is copied out of song.mp3, so these have to exist first.
        // The attached_pic disposition marks a cover as artwork and not as an ordinary video
        // track.
        fx->ok =
            ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-i", fx->path("cover.png"), "-map",
                "0:a", "-map", "1:v", "-c:a", "libmp3lame", "-b:a", "32k", "-c:v", "png", "-disposition:v",
                "attached_pic", "-id3v2_version", "3", "-metadata", "title=Tone", "-metadata", "artist=Zem",
                "-metadata", "album=Album", "-metadata", "date=2014", fx->path("song.mp3")}) &&
            ffmpeg({"-f", "lavfi", "-i", "sine=frequency=660:duration=2", "-i", fx->path("cover.jpg"), "-map",
                "0:a", "-map", "1:v", "-c:a", "aac", "-b:a", "32k", "-c:v", "copy", "-disposition:v",
                "attached_pic", "-metadata", "title=Other", "-metadata", "date=2015-06-01T00:00:00Z",
                fx->path("song.m4a")}) &&
            ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame", "-b:a", "32k",
                fx->path("bare.mp3")}) &&
            // 139 s at 1920x1080, one frame a second, its hue turning 10 degrees a second.
            ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=1920x1080:r=1:d=139", "-vf", "hue=h=t*10", "-c:v",
                "libx264", "-preset", "ultrafast", "-g", "4", "-pix_fmt", "yuv420p", fx->path("clip.mp4")}) &&
            ffmpeg({"-ss", "59", "-i", fx->path("clip.mp4"), "-frames:v", "1", "-vf", "scale=640:360",
                fx->path("ref59.png")}) &&
            ffmpeg({"-ss", "58", "-i", fx->path("clip.mp4"), "-frames:v", "1", "-vf", "scale=640:360",
                fx->path("ref58.png")}) &&
            ffmpeg({"-i", fx->path("song.mp3"), "-map", "0:v", "-c", "copy", "-f", "image2",
                fx->path("art.png")});
        // A fixed formula makes the junk identical in every run: bytes 0, 239, 222 and so on,
        // repeating after 256.
        QByteArray junk(4096, '\0');
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 7919) & 0xff);
        // The file begins like an ID3 tag but has no real audio behind it, so recognising the
        // start is not enough to open it.
        fx->ok = fx->ok && TestSupport::writeFile(fx->path("corrupt.mp3"), "ID3\x03" + junk);
        return fx;
    }();
    return *f;
}

// The largest difference in any one channel: (200, 30, 90) against (196, 41, 90) gives 11.
int channelDistance(QRgb a, QRgb b)
{
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Decoders may return different pixel formats for the same picture, so both sides are brought to
// RGB32 and compared exactly, without alpha.
bool sameImage(const QImage &a, const QImage &b)
{
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

} // namespace

class MediaExtractorTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so a missing encoder shows up
    // once with its log and not as a series of odd mismatches.
    void SetUp() override { ASSERT_TRUE(fixtures().ok) << fixtures().log.toStdString(); }
    static QUrl file(const char *name) { return QUrl::fromLocalFile(fixtures().path(name)); }
};

TEST_F(MediaExtractorTest, SongTagsYearAndArtwork)
{
    const MediaExtraction mp3 = MediaExtractor::extract(file("song.mp3"));
    ASSERT_TRUE(mp3.opened);
    EXPECT_EQ(mp3.title, QStringLiteral("Tone"));
    EXPECT_EQ(mp3.artist, QStringLiteral("Zem"));
    EXPECT_EQ(mp3.album, QStringLiteral("Album"));
    EXPECT_EQ(mp3.year, QStringLiteral("2014"));
    EXPECT_NEAR(mp3.duration, 3.0, 0.1);
    EXPECT_FALSE(mp3.hasVideo); // the cover is no video track
    // art.png is the embedded picture copied out without re-encoding, so the artwork has to match
    // it pixel for pixel.
    EXPECT_TRUE(sameImage(mp3.artwork(), QImage(fixtures().path("art.png"))));

    const MediaExtraction m4a = MediaExtractor::extract(file("song.m4a"));
    ASSERT_TRUE(m4a.opened);
    EXPECT_EQ(m4a.title, QStringLiteral("Other"));
    // The date was written as a full timestamp, so only its beginning is checked.
    EXPECT_TRUE(m4a.year.startsWith(QStringLiteral("2015"))) << m4a.year.toStdString();
    EXPECT_TRUE(sameImage(m4a.artwork(), QImage(fixtures().path("cover.jpg"))));
    EXPECT_FALSE(m4a.hasVideo);

    // A file without tags still counts as opened and leaves its fields empty. That differs from
    // the failures below, where opened itself is false.
    const MediaExtraction bare = MediaExtractor::extract(file("bare.mp3"));
    EXPECT_TRUE(bare.opened);
    EXPECT_TRUE(bare.title.isEmpty());
    EXPECT_TRUE(bare.artwork().isNull());

    // Damaged content, a missing file and an ftp URL all end the same way, with opened false and
    // no exception.
    EXPECT_FALSE(MediaExtractor::extract(file("corrupt.mp3")).opened);
    EXPECT_FALSE(MediaExtractor::extract(file("nothing-here.mp3")).opened);
    EXPECT_FALSE(MediaExtractor::extract(QUrl(QStringLiteral("ftp://127.0.0.1/a.mp3"))).opened);
}

TEST_F(MediaExtractorTest, VideoFrameAtFiftyNineOf139MatchesFfmpeg)
{
    MediaExtractor::Options options;
    // The frame has to be asked for: the last check of the container test shows that it stays null
    // without this option.
    options.grabFrame = true;
    const MediaExtraction clip = MediaExtractor::extract(file("clip.mp4"), options);
    ASSERT_TRUE(clip.opened);
    EXPECT_TRUE(clip.hasVideo);
    EXPECT_EQ(QSize(clip.width, clip.height), QSize(1920, 1080));
    EXPECT_NEAR(clip.duration, 139.0, 0.5);
    ASSERT_FALSE(clip.frame.isNull());
    // The extractor returns the frame at full size, and scaling it down is a separate step left to
    // the caller.
    EXPECT_EQ(clip.frame.size(), QSize(1920, 1080));
    const QImage frame = MediaExtractor::scaledFrame(clip.frame);
    EXPECT_EQ(frame.size(), QSize(640, 360));

    const QImage ref59(fixtures().path("ref59.png"));
    const QImage ref58(fixtures().path("ref58.png"));
    // Each frame is a single flat colour, so its centre pixel stands for the whole picture.
    const QRgb ours = frame.pixel(320, 180);
    EXPECT_LE(channelDistance(ours, ref59.pixel(320, 180)), 6);
    // The neighbouring second looks clearly different, so the match above means something.
    EXPECT_GT(channelDistance(ours, ref58.pixel(320, 180)), 12);

    // The result is in the same unit as the duration passed in: 139 gives 59 and 139000 gives
    // 59000.
    EXPECT_EQ(MediaExtractor::frameTimestamp(139), 59);
    EXPECT_EQ(MediaExtractor::frameTimestamp(139000), 59000);
    EXPECT_EQ(MediaExtractor::frameTimestamp(100), 42);
    // The longer side is limited to 640 and the proportions are kept, so 1080 x 1920 becomes 360 x
    // 640. A picture already within the limit is not enlarged.
    EXPECT_EQ(MediaExtractor::scaledFrame(QImage(300, 200, QImage::Format_RGB32)).size(), QSize(300, 200));
    EXPECT_EQ(MediaExtractor::scaledFrame(QImage(1080, 1920, QImage::Format_RGB32)).size(), QSize(360, 640));
}

// The duration and tags of each container come out as ffprobe, which reads the streams' packets
// first, reports them: whether or not the header alone settles them.
TEST_F(MediaExtractorTest, DurationAndTagsMatchFfprobeAcrossContainers)
{
    // One container per row: the encoder arguments that produce it and the title expected back. An
    // empty title also means that artist and album are not checked.
    struct Case
    {
        const char *name;
        QStringList encode;
        const char *title; // empty where the container keeps no tags
        bool allTags = true; // artist and album as well
    };
    // An ID3v1 tag: fixed fields at the very end of the file.
    const auto field = [](const char *text, int size) {
        // Short texts are padded with zero bytes to the full field width, since the tag has no
        // separators and a reader finds each field by its offset.
        QByteArray bytes(text);
        bytes.resize(size, '\0');
        return bytes;
    };
    // The parts add up to 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128 bytes, the fixed size of an ID3v1
    // tag.
    const QByteArray id3v1 = "TAG" + field("Song", 30) + field("Band", 30) + field("Record", 30) + "2014" +
        field("", 30) + QByteArray(1, char(255));
    const QStringList mp3 {"-c:a", "libmp3lame"};
    const QList<Case> cases {
        {"vbr-xing.mp3", mp3 + QStringList {"-q:a", "4"}, "Song"},
        // Without a Xing header the duration is only estimated from the bit rate of the first frames.
        {"vbr-bare.mp3", mp3 + QStringList {"-q:a", "4", "-write_xing", "0"}, "Song"},
        {"id3v1.mp3", mp3 + QStringList {"-b:a", "64k", "-id3v2_version", "0", "-map_metadata", "-1"},
            "Song"},
        {"moov-last.m4a", {"-c:a", "aac", "-b:a", "32k"}, "Song"},
        {"alac.m4a", {"-c:a", "alac"}, "Song"},
        {"vorbis.ogg", {"-c:a", "libvorbis"}, "Song"},
        {"voice.opus", {"-c:a", "libopus"}, "Song"},
        {"lossless.flac", {"-c:a", "flac"}, "Song"},
        {"pcm.wav", {"-c:a", "pcm_s16le"}, "Song"},
        {"vorbis.mka", {"-c:a", "libvorbis"}, "Song"},
        {"stream.aac", {"-c:a", "aac", "-b:a", "32k", "-f", "adts"}, ""},
        {"broadcast.ts", {"-c:a", "mp2"}, ""},
        {"flash.flv", {"-c:a", "libmp3lame", "-ar", "44100"}, "Song"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        ASSERT_TRUE(
            runFfmpeg(QStringList {"-f", "lavfi", "-i", "sine=frequency=500:duration=7.3"} + c.encode +
                QStringList {"-metadata", "title=Song", "-metadata", "artist=Band", "-metadata",
                    "album=Record", path}));
        // This file was encoded with its other tags suppressed, so the appended block is the only
        // place the title can come from. The QFile is closed at the end of this scope, which puts
        // the bytes on disk before ffprobe and the extractor read them.
        if (QLatin1String(c.name) == QLatin1String("id3v1.mp3")) {
            QFile song(path);
            ASSERT_TRUE(song.open(QIODevice::Append));
            song.write(id3v1);
        }
        QString probed;
        // The output options drop section wrappers and key names, which leaves just the number and
        // a line break, hence the trimming below.
        ASSERT_TRUE(runProgram(QStringLiteral("ffprobe"),
            {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", path}, &probed))
            << probed.toStdString();

        const MediaExtraction song = MediaExtractor::extract(QUrl::fromLocalFile(path));
        ASSERT_TRUE(song.opened);
        // ffprobe prints six decimals, so the tolerance asks for agreement to the last printed
        // digit.
        EXPECT_NEAR(song.duration, probed.trimmed().toDouble(), 1e-6) << probed.toStdString();
        // Where the container keeps no tags the title must come back empty, so this check runs for
        // every row.
        EXPECT_EQ(song.title, QLatin1String(c.title));
        if (*c.title && c.allTags) {
            EXPECT_EQ(song.artist, QStringLiteral("Band"));
            EXPECT_EQ(song.album, QStringLiteral("Record"));
        }
        EXPECT_FALSE(song.hasVideo);
    }

    // A video track is no song: its size is known without grabbing a frame.
    const QString both = dir.filePath(QStringLiteral("both.mp4"));
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=duration=2", "-f", "lavfi", "-i",
        "color=c=blue:s=320x240:r=5:d=2", "-c:a", "aac", "-c:v", "libx264", "-preset", "ultrafast", both}));
    const MediaExtraction clip = MediaExtractor::extract(QUrl::fromLocalFile(both));
    EXPECT_TRUE(clip.hasVideo);
    EXPECT_EQ(QSize(clip.width, clip.height), QSize(320, 240));
    // No options were passed, so width and height have to be known although no frame was decoded
    // for the caller.
    EXPECT_TRUE(clip.frame.isNull());
}

// Matroska writes its tag names in capitals and Vorbis comments keep whatever case the tagger
// chose: every spelling of a key is the same tag, and the key that wins a field stays the same.
TEST_F(MediaExtractorTest, TagKeysAreMatchedInAnyCase)
{
    struct Case
    {
        const char *name;
        QStringList encode; // codec and tags
        const char *title, *artist, *album, *year;
    };
    // Turns each "KEY=value" text into the pair of arguments ffmpeg expects, with the spelling of
    // the key left as it is.
    const auto tags = [](std::initializer_list<const char *> pairs) {
        QStringList args;
        for (const char *pair : pairs)
            args << QStringLiteral("-metadata") << QLatin1String(pair);
        return args;
    };
    const QStringList vorbis {"-c:a", "libvorbis"};
    const QList<Case> cases {
        // The title goes to the segment's own title; the rest become "ARTIST", "ALBUM", "DATE".
        {"tagged.mka", vorbis + tags({"title=Song", "artist=Band", "album=Record", "date=2013"}), "Song",
            "Band", "Record", "2013"},
        // The audio track's own "ARTIST" comes after the file's, so it wins.
        {"tagged.webm",
            QStringList {"-c:a", "libopus"} +
                tags({"title=Song", "artist=Band", "album=Record", "date=2013"}) +
                QStringList {"-metadata:s:a:0", "ARTIST=Soloist"},
            "Song", "Soloist", "Record", "2013"},
        {"mixed.ogg", vorbis + tags({"TITLE=Song", "Artist=Band", "ALBUM=Record", "Date=2013"}), "Song",
            "Band", "Record", "2013"},
        // Without a date the year is taken from "YEAR".
        {"upper.flac",
            QStringList {"-c:a", "flac"} + tags({"TITLE=Song", "ARTIST=Band", "ALBUM=Record", "YEAR=1999"}),
            "Song", "Band", "Record", "1999"},
        // A date wins over a year in any case, in either order.
        {"both.mka", vorbis + tags({"YEAR=1999", "DATE=2013"}), "", "", "", "2013"},
        {"both.ogg", vorbis + tags({"Date=2013", "year=1999"}), "", "", "", "2013"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        ASSERT_TRUE(
            runFfmpeg(QStringList {"-f", "lavfi", "-i", "sine=duration=1"} + c.encode + QStringList {path}));
        const MediaExtraction song = MediaExtractor::extract(QUrl::fromLocalFile(path));
        ASSERT_TRUE(song.opened);
        // The rows that set only dates expect empty texts here, so nothing may be invented for a
        // field without a tag.
        EXPECT_EQ(song.title, QLatin1String(c.title));
        EXPECT_EQ(song.artist, QLatin1String(c.artist));
        EXPECT_EQ(song.album, QLatin1String(c.album));
        EXPECT_EQ(song.year, QLatin1String(c.year));
    }
}

// Combines the generated media with the library fixture, so that files are read by the real queue
// and worker.
class MediaReadingTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        // The media are checked before the library is set up, so nothing is prepared for a test
        // that cannot run.
        ASSERT_TRUE(fixtures().ok) << fixtures().log.toStdString();
        LibraryTest::SetUp();
    }
    // Copies a fixture to a path below the documents folder and returns its URL. The parent
    // folders are created first because QFile::copy does not make them.
    QUrl place(const char *fixture, const QString &as)
    {
        QDir().mkpath(QFileInfo(docs() + as).absolutePath());
        QFile::copy(fixtures().path(fixture), docs() + as);
        return localUrl(as);
    }
    // The order matters: first the worker finishes, then the events it queued for this thread are
    // handled. Without the second step, callbacks still waiting in the event loop would be missed
    // by the checks that follow.
    void drain()
    {
        center()->waitForDownloads();
        QCoreApplication::processEvents();
    }
};

TEST_F(MediaReadingTest, WorkerReadsSongsVideosAndBrokenFiles)
{
    const QUrl song = place("song.mp3", QStringLiteral("/Music/song.mp3"));
    const QUrl clip = place("clip.mp4", QStringLiteral("/Video/clip.mp4"));
    const QUrl broken = place("corrupt.mp3", QStringLiteral("/Music/broken.tune.mp3"));
    center()->addMediaURLsToDownloadQueue({song, clip, broken});
    drain();
    // The broken file is announced too, and the announcements keep the order of the queue.
    EXPECT_EQ(cached(), QList<QUrl>({song, clip, broken}));
    const Setting *setting = Setting::sharedInstance();

    const MediaMetadataFields s = center()->metadataForURL(song)->fields();
    EXPECT_TRUE(s.updated);
    EXPECT_EQ(s.title, QStringLiteral("Tone"));
    EXPECT_EQ(s.artist, QStringLiteral("Zem"));
    EXPECT_EQ(s.album, QStringLiteral("Album"));
    EXPECT_EQ(s.year, QStringLiteral("2014"));
    EXPECT_NEAR(s.duration, 3.0, 0.1);
    EXPECT_TRUE(
        sameImage(QImage(setting->getMediaThumbnailPath(song), "PNG"), QImage(fixtures().path("art.png"))));

    const MediaMetadataFields v = center()->metadataForURL(clip)->fields();
    EXPECT_EQ(QSize(v.width, v.height), QSize(1920, 1080));
    // The clip was made without a title tag, so the title falls back to the file name without its
    // extension.
    EXPECT_EQ(v.title, QStringLiteral("clip"));
    EXPECT_EQ(QImage(setting->getMediaThumbnailPath(clip), "PNG").size(), QSize(640, 360));

    const MediaMetadataFields b = center()->metadataForURL(broken)->fields();
    // A file that cannot be opened is still marked as updated. Its title loses only the last
    // extension, so "broken.tune.mp3" becomes "broken.tune", and no thumbnail is written.
    EXPECT_TRUE(b.updated);
    EXPECT_EQ(b.title, QStringLiteral("broken.tune"));
    EXPECT_FALSE(QFileInfo::exists(setting->getMediaThumbnailPath(broken)));
    EXPECT_FALSE(setting->processingMedia);

    // Read once: queued again, nothing is read or announced.
    center()->addMediaURLsToDownloadQueue({song, clip});
    drain();
    // The count stays at the three announcements of the first round.
    EXPECT_EQ(cached().size(), 3);
}

TEST_F(MediaReadingTest, SongsWaitWhileMusicPlaysAndDeferredPlayRunsOnce)
{
    bool playing = true;
    int plays = 0;
    // The hooks hold references to the two local variables, so the test can switch the player
    // state later by assigning to playing. They have to be cleared before the function returns, as
    // the last line does.
    center()->setAudioPlayerHooks([&playing] { return playing; }, [&plays] { ++plays; });
    const QUrl song = place("song.mp3", QStringLiteral("/a.mp3"));
    center()->addMediaURLToDownloadQueue(song);
    drain();
    // While music plays the song is taken off the queue without being read or announced, so it has
    // to be queued again later to be read at all.
    EXPECT_TRUE(cached().isEmpty());
    EXPECT_FALSE(center()->metadataForURL(song)->updated());
    EXPECT_TRUE(center()->queuedURLs().isEmpty());

    EXPECT_FALSE(center()->deferPlayWhileProcessing()); // idle worker: play at once
    // This has to change before the song is queued again, or the worker would skip it once more.
    playing = false;
    Setting::sharedInstance()->processingMedia = true; // as if a read were under way
    // While a read is under way the call returns true and sets the waiting flag. When the queue
    // has been worked off, the play hook runs once and the flag is cleared.
    EXPECT_TRUE(center()->deferPlayWhileProcessing());
    EXPECT_TRUE(Setting::sharedInstance()->waitForPlayingAudio);
    center()->addMediaURLToDownloadQueue(song);
    drain();
    EXPECT_EQ(plays, 1);
    EXPECT_FALSE(Setting::sharedInstance()->waitForPlayingAudio);
    EXPECT_TRUE(center()->metadataForURL(song)->updated());
    center()->setAudioPlayerHooks({}, {});
}

TEST_F(MediaReadingTest, ReaderSongsStreamWithTheReadersCredentials)
{
    ApacheServer apache(ApacheServer::Options {QStringLiteral("admin:secret"), true});
    QFile in(fixtures().path("song.mp3"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The space in the name makes the path depend on correct URL encoding all the way to the
    // server.
    ASSERT_TRUE(apache.addFile(QStringLiteral("Music/a b.mp3"), in.readAll()));
    ASSERT_TRUE(apache.start()) << apache.error().toStdString();
    useReader(apache.baseUrl());
    const QUrl url = itemUrl(QStringLiteral("/Music/a b.mp3"));

    // Without credentials the reader refuses: no tags, the file name as title.
    const MediaExtraction refused = MediaExtractor::extract(Setting::getWebDAVURL(url));
    EXPECT_FALSE(refused.opened);

    // The credentials are filed under the key of the server's base URL. They are stored only after
    // the refused attempt, so the two reads differ in nothing else on the server side.
    CredentialCache::store(
        CredentialCache::hostKey(apache.baseUrl()), {QStringLiteral("admin"), QStringLiteral("secret")});
    center()->addMediaURLToDownloadQueue(url);
    drain();
    const MediaMetadataFields f = center()->metadataForURL(url)->fields();
    // The tags are those of the generated song, so reaching them proves that the content was read
    // and not just the file name, which would have given "a b".
    EXPECT_EQ(f.title, QStringLiteral("Tone"));
    EXPECT_EQ(f.year, QStringLiteral("2014"));
    EXPECT_NEAR(f.duration, 3.0, 0.1);
}
