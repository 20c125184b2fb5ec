/*
 * Checks the order of the download queue by itself, then the worker that empties it on a thread of
 * its own behind the media center. The worker tests place photos in the local documents folder or
 * on a test server, hand the URLs to center(), wait in drain() and compare cached() with the
 * expected order of announcements. A fake SystemInfo serves as a gate: while it is closed the
 * worker waits in its free-space query, so a test can change the queue in the middle of an item.
 * Settings are a shared singleton, so what one step sets, the worker sees.
 */
#include "LibraryFixture.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/MediaPlayer/MediaDownloadQueue.h"
#include "Shared/Setting/Setting.h"
#include "platform/AppPaths.h"
#include "platform/SystemInfo.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>

using TestSupport::waitUntil;
using TestSupport::writeFile;

namespace {

// The queue tests only compare these URLs; nothing opens one.
QUrl u(const char *name)
{
    return QUrl(QStringLiteral("webdav://10.0.0.1/%1").arg(QLatin1String(name)));
}

// Free space on demand; the first call can be held until the test lets it go.
class FakeSystemInfo : public SystemInfo
{
public:
    qint64 freeSpace(const QString &) const override
    {
        // Counted before the wait, so a test that sees calls reach 1 knows the worker is inside
        // this query and has not gone on with its item.
        ++calls;
        while (!open)
            QThread::msleep(1);
        // Read after the wait, so a value set while the gate is closed still applies to the held
        // call.
        return free;
    }
    QString machineName() const override { return QStringLiteral("x86_64"); }

    // Mutable because freeSpace() is const, atomic because the worker thread writes it while the
    // test thread polls it.
    mutable std::atomic<int> calls {0};
    std::atomic<bool> open {true};
    // 2^40 bytes is far above the low-space limit, so the caches are emptied only in the test that
    // lowers this.
    std::atomic<qint64> free {qint64(1) << 40};
};

// Gives the stored pixel size: an orientation tag is not applied, so a turned photo passes only if
// its pixels were really turned.
QSize imageSize(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return reader.size();
}

} // namespace

// A batch goes in front as one block and keeps its inner order: C, D inserted before A, B gives C,
// D, A, B and not D, C, A, B.
TEST(MediaDownloadQueueTest, BatchesStackAtTheHead)
{
    struct Case
    {
        const char *label;
        QList<QList<QUrl>> batches; // inserted in this order before anything is handled
        QList<QUrl> expected;
    };
    const QList<Case> cases = {
        {"one batch keeps its order", {{u("A"), u("B"), u("C")}}, {u("A"), u("B"), u("C")}},
        {"a later batch comes first", {{u("A"), u("B")}, {u("C"), u("D")}}, {u("C"), u("D"), u("A"), u("B")}},
        {"duplicates stay until handled", {{u("A")}, {u("A"), u("B")}}, {u("A"), u("B"), u("A")}},
        {"an empty batch changes nothing", {{u("A")}, {}}, {u("A")}},
    };
    for (const Case &c : cases) {
        MediaDownloadQueue queue;
        for (const auto &batch : c.batches)
            queue.insertAtHead(batch);
        EXPECT_EQ(queue.urls(), c.expected) << c.label;
    }

    // Handling the head removes every copy of it.
    MediaDownloadQueue queue;
    // The copies of A are spread out on purpose; removing only the first or only neighbours would
    // leave more than B, C.
    queue.insertAtHead({u("A"), u("B"), u("A"), u("C"), u("A")});
    EXPECT_EQ(queue.head(), u("A"));
    queue.removeAll(queue.head());
    EXPECT_EQ(queue.urls(), QList<QUrl>({u("B"), u("C")}));
    queue.removeAll(u("B"));
    queue.removeAll(u("C"));
    EXPECT_TRUE(queue.isEmpty());
    // An empty queue answers with an empty URL, so asking for the head needs no check beforehand.
    EXPECT_TRUE(queue.head().isEmpty());
}

class MediaWorkerTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        SystemInfo::setCurrent(&m_info);
        // The size checks below rest on this pair: it gives a cap of 1600 and a thumbnail whose
        // short side is 120.
        Setting::sharedInstance()->deviceModel = 5;
        Setting::sharedInstance()->deviceIsiPad = true;
    }
    void TearDown() override
    {
        // A failed ASSERT can end a test with the gate still closed. Opening it first lets a
        // worker waiting in freeSpace() finish before the base class tears down.
        m_info.open = true;
        LibraryTest::TearDown();
        // m_info dies with this fixture, so the global pointer to it must not outlive the test. It
        // is cleared last because the worker may still ask for free space until then.
        SystemInfo::setCurrent(nullptr);
    }
    QUrl localPhoto(const QString &name)
    {
        writeFile(docs() + QLatin1Char('/') + name, makeJpeg(QSize(8, 6)));
        return localUrl(QLatin1Char('/') + name);
    }
    // Waiting for the worker is not enough: what it posted to this thread arrives only when events
    // are processed, so the checks come after both steps.
    void drain()
    {
        center()->waitForDownloads();
        QCoreApplication::processEvents();
    }

    FakeSystemInfo m_info;
};

TEST_F(MediaWorkerTest, NewBatchesAreHandledBeforeOlderOnes)
{
    const QUrl a = localPhoto(QStringLiteral("A.jpg")), b = localPhoto(QStringLiteral("B.jpg")),
               c = localPhoto(QStringLiteral("C.jpg")), d = localPhoto(QStringLiteral("D.jpg")),
               e = localPhoto(QStringLiteral("E.jpg"));
    // Closed before the first batch is queued; otherwise the worker could finish A, B and C before
    // D and E arrive.
    m_info.open = false;
    center()->addMediaURLsToDownloadQueue({a, b, c});
    ASSERT_TRUE(waitUntil([&] { return m_info.calls >= 1; })); // the worker holds A
    center()->addMediaURLsToDownloadQueue({d, e});
    // The item in hand stays in the queue until it is finished, which is why A is still listed
    // behind D and E.
    EXPECT_EQ(center()->queuedURLs(), QList<QUrl>({d, e, a, b, c}));
    m_info.open = true;
    drain();
    // A was already in hand, so it ends first; then the newer batch D, E goes ahead of the waiting
    // B, C.
    EXPECT_EQ(cached(), QList<QUrl>({a, d, e, b, c}));
    EXPECT_TRUE(center()->queuedURLs().isEmpty());
    EXPECT_FALSE(center()->isDownloading());
}

TEST_F(MediaWorkerTest, DuplicatesAreHandledOnceAndCachedPhotosSkipped)
{
    const QUrl a = localPhoto(QStringLiteral("A.jpg")), b = localPhoto(QStringLiteral("B.jpg"));
    m_info.open = false;
    center()->addMediaURLsToDownloadQueue({a, a, b});
    ASSERT_TRUE(waitUntil([&] { return m_info.calls >= 1; }));
    // A is requested once more while the worker already holds it, and must still be announced only
    // once.
    center()->addMediaURLToDownloadQueue(a);
    m_info.open = true;
    drain();
    EXPECT_EQ(cached(), QList<QUrl>({a, b}));

    // Both files in place: nothing is read or announced again.
    center()->addMediaURLsToDownloadQueue({a, b});
    drain();
    EXPECT_EQ(cached().size(), 2);
}

TEST_F(MediaWorkerTest, FailingAndUnusableURLsLeaveTheQueueOnce)
{
    ApacheServer apache;
    ASSERT_TRUE(apache.start()) << apache.error().toStdString();
    useReader(apache.baseUrl());
    const QUrl missing = itemUrl(QStringLiteral("/DCIM/missing.jpg"));
    // A scheme the worker does not handle: it leaves the queue without an announcement, unlike the
    // missing file.
    const QUrl otherScheme(QStringLiteral("ftp://example.invalid/a.jpg"));
    const QUrl b = localPhoto(QStringLiteral("B.jpg"));
    center()->addMediaURLsToDownloadQueue({missing, otherScheme, b});
    drain();
    // An announcement means the URL was handled, not that a file exists: the failed download is
    // listed too.
    EXPECT_EQ(cached(), QList<QUrl>({missing, b}));
    EXPECT_TRUE(center()->queuedURLs().isEmpty());
    // A photo with both files in place is skipped later, so a failed download must leave neither
    // of them behind.
    EXPECT_FALSE(QFileInfo::exists(Setting::sharedInstance()->getImageCachePath(missing)));
    EXPECT_FALSE(QFileInfo::exists(Setting::sharedInstance()->getMediaThumbnailPath(missing)));
    EXPECT_FALSE(center()->metadataForURL(missing)->updated());
    // The private temporary folder holds no leftovers.
    EXPECT_TRUE(QDir(AppPaths::temporaryPath()).entryList(QDir::Files).isEmpty());
}

TEST_F(MediaWorkerTest, StopProcessingMediaKeepsSongsAndVideosOut)
{
    Setting::sharedInstance()->stopProcessingMedia = true;
    // With the gate closed the photo cannot be finished, so the queue can be examined before the
    // worker empties it.
    m_info.open = false;
    const QUrl photo = localPhoto(QStringLiteral("p.jpg"));
    center()->addMediaURLsToDownloadQueue(
        {localUrl(QStringLiteral("/s.mp3")), photo, localUrl(QStringLiteral("/v.mp4"))});
    center()->addMediaURLToDownloadQueue(localUrl(QStringLiteral("/t.mp3")));
    // Songs and videos are turned away on entry, by the batch call and the single call alike,
    // rather than skipped later by the worker.
    EXPECT_EQ(center()->queuedURLs(), QList<QUrl>({photo}));
    m_info.open = true;
    drain();
    Setting::sharedInstance()->stopProcessingMedia = false;
    EXPECT_EQ(cached(), QList<QUrl>({photo}));
}

TEST_F(MediaWorkerTest, LowSpaceEmptiesTheCachesBeforeEachItem)
{
    // The marker belongs to no queued photo, so its loss shows that the whole cache is emptied and
    // not just the entry of the current item.
    const QString marker = Setting::sharedInstance()->settingPath + QStringLiteral("/ImageCaches/old/x.jpg");
    ASSERT_TRUE(writeFile(marker, "old"));
    m_info.free = 49LL * 1024 * 1024;
    const QUrl a = localPhoto(QStringLiteral("A.jpg"));
    center()->addMediaURLToDownloadQueue(a);
    drain();
    EXPECT_FALSE(QFileInfo::exists(marker));
    // The clearing comes before the item is handled, so A's own new files survive it.
    EXPECT_EQ(cached(), QList<QUrl>({a}));
    EXPECT_GT(QFileInfo(Setting::sharedInstance()->getImageCachePath(a)).size(), 0);

    // Exactly 50 MiB is enough: the caches are emptied at 49 MiB but not here, which pins the
    // limit from both sides.
    m_info.free = 50LL * 1024 * 1024;
    ASSERT_TRUE(writeFile(marker, "old"));
    center()->addMediaURLToDownloadQueue(localPhoto(QStringLiteral("B.jpg")));
    drain();
    EXPECT_TRUE(QFileInfo::exists(marker));
}

TEST_F(MediaWorkerTest, PlayingVideoStopsTheWorkerAndKeepsTheQueue)
{
    Setting::sharedInstance()->playingVideo = true;
    const QUrl a = localPhoto(QStringLiteral("A.jpg"));
    center()->addMediaURLToDownloadQueue(a);
    // Returns although A is still queued, because the worker stops instead of waiting for the
    // video to end.
    drain();
    EXPECT_TRUE(cached().isEmpty());
    EXPECT_EQ(center()->queuedURLs(), QList<QUrl>({a}));
    Setting::sharedInstance()->playingVideo = false;
    // Adding B sets the worker going again, and it then takes the A that was kept as well, hence
    // two announcements.
    center()->addMediaURLToDownloadQueue(localPhoto(QStringLiteral("B.jpg")));
    drain();
    EXPECT_EQ(cached().size(), 2);
}

TEST_F(MediaWorkerTest, ReaderPhotosAreDownloadedCappedAndThumbnailed)
{
    TestExif exif;
    exif.make = QStringLiteral("Zembrik");
    exif.model = QStringLiteral("ZK-1");
    exif.focalNum = 415;
    exif.focalDen = 100;
    exif.fNum = 22;
    exif.fDen = 10;
    // Left unreduced on purpose: 10/1250 has to come out as 1/125.
    exif.exposureNum = 10;
    exif.exposureDen = 1250;
    exif.original = QStringLiteral("2014:05:01 10:20:30");
    const QByteArray big = makeJpeg(QSize(4000, 3000), exif);
    const QByteArray fits = makeJpeg(QSize(1600, 1200));
    TestExif turned;
    turned.orientation = 6; // stored landscape, seen portrait
    const QByteArray rotated = makeJpeg(QSize(4000, 3000), turned);

    ApacheServer apache(ApacheServer::Options {QStringLiteral("admin:secret"), true});
    ASSERT_TRUE(apache.addFile(QStringLiteral("DCIM/big.jpg"), big));
    ASSERT_TRUE(apache.addFile(QStringLiteral("DCIM/fits.jpg"), fits));
    ASSERT_TRUE(apache.addFile(QStringLiteral("DCIM/rotated.jpg"), rotated));
    ASSERT_TRUE(apache.start()) << apache.error().toStdString();
    useReader(apache.baseUrl());
    // Stored before anything is queued, since the worker's requests must be able to log in to the
    // server.
    CredentialCache::store(
        CredentialCache::hostKey(apache.baseUrl()), {QStringLiteral("admin"), QStringLiteral("secret")});

    const QUrl bigUrl = itemUrl(QStringLiteral("/DCIM/big.jpg"));
    const QUrl fitsUrl = itemUrl(QStringLiteral("/DCIM/fits.jpg"));
    const QUrl rotatedUrl = itemUrl(QStringLiteral("/DCIM/rotated.jpg"));
    center()->addMediaURLsToDownloadQueue({bigUrl, fitsUrl, rotatedUrl});
    drain();
    ASSERT_EQ(cached(), QList<QUrl>({bigUrl, fitsUrl, rotatedUrl}));

    const Setting *setting = Setting::sharedInstance();
    // The cap limits the area to 1600 x 1600 = 2,560,000 pixels. 4000 x 3000 is scaled by
    // sqrt(2,560,000 / 12,000,000), about 0.4619, and the sides 1847.5 and 1385.6 are cut to whole
    // pixels.
    EXPECT_EQ(imageSize(setting->getImageCachePath(bigUrl)), QSize(1847, 1385));
    EXPECT_EQ(imageSize(setting->getMediaThumbnailPath(bigUrl)), QSize(160, 120));
    // 1600 x 1200 is 1,920,000 pixels and fits, so the cached file must equal the original byte
    // for byte, with no second JPEG compression.
    EXPECT_EQ(TestSupport::readFile(setting->getImageCachePath(fitsUrl)), fits);
    EXPECT_EQ(imageSize(setting->getImageCachePath(rotatedUrl)), QSize(1385, 1847));
    EXPECT_EQ(imageSize(setting->getMediaThumbnailPath(rotatedUrl)), QSize(120, 160));
    // The thumbnail of the turned photo is upright: its dark quadrant is now top-right.
    const QImage thumb(setting->getMediaThumbnailPath(rotatedUrl));
    // The thumbnail is 120 x 160, so x = 100 lies in the right half and x = 20 in the left, both
    // in the upper half. The grey limits leave room for JPEG loss.
    EXPECT_LT(qGray(thumb.pixel(100, 20)), 60);
    EXPECT_GT(qGray(thumb.pixel(20, 20)), 100);

    const MediaMetadataFields f = center()->metadataForURL(bigUrl)->fields();
    EXPECT_TRUE(f.updated);
    EXPECT_TRUE(f.hasEXIF);
    // The record describes the original on the reader, not the reduced copy in the cache.
    EXPECT_EQ(f.width, 4000);
    EXPECT_EQ(f.height, 3000);
    EXPECT_EQ(f.fileSize, big.size());
    EXPECT_EQ(f.cameraManufacturer, QStringLiteral("Zembrik"));
    EXPECT_EQ(f.cameraModel, QStringLiteral("ZK-1"));
    EXPECT_EQ(f.cameraLens, QStringLiteral("4.15"));
    EXPECT_EQ(f.cameraFNumber, QStringLiteral("2.2"));
    EXPECT_EQ(f.cameraExposureTime, QStringLiteral("1/125"));
    EXPECT_EQ(f.originalTime, QStringLiteral("2014:05:01 10:20:30"));
    const MediaMetadataFields r = center()->metadataForURL(rotatedUrl)->fields();
    // Width and height are recorded as seen, so orientation 6 swaps the stored 4000 x 3000.
    EXPECT_EQ(QSize(r.width, r.height), QSize(3000, 4000));

    // The updated records reached the reader's archive.
    MediaCenter::resetForTesting();
    EXPECT_TRUE(center()->metadataForURL(bigUrl)->fields().hasEXIF);
}

TEST_F(MediaWorkerTest, SlowerDevicesUseTheSmallerCap)
{
    Setting::sharedInstance()->deviceModel = 4;
    Setting::sharedInstance()->deviceIsiPad = false;
    writeFile(docs() + QStringLiteral("/p.jpg"), makeJpeg(QSize(1600, 1200)));
    const QUrl url = localUrl(QStringLiteral("/p.jpg"));
    center()->addMediaURLToDownloadQueue(url);
    drain();
    // The cap here is 1200, an area of 1,440,000 pixels: the factor sqrt(0.75), about 0.866, gives
    // 1385 x 1039.
    EXPECT_EQ(imageSize(Setting::sharedInstance()->getImageCachePath(url)), QSize(1385, 1039));
    EXPECT_EQ(imageSize(Setting::sharedInstance()->getMediaThumbnailPath(url)), QSize(106, 80));
    // The local original stays where it is.
    EXPECT_TRUE(QFileInfo::exists(docs() + QStringLiteral("/p.jpg")));
}

TEST_F(MediaWorkerTest, SongReadCutShortAtQuitStaysUnread)
{
    // The reader never answers, so the song's read is still waiting when the application quits.
    ScriptedServer reader([](const ScriptedServer::Request &) {
        ScriptedServer::Reply reply;
        reply.silent = true;
        return reply;
    });
    ASSERT_TRUE(reader.isListening());
    useReader(reader.baseUrl());
    const QUrl song = itemUrl(QStringLiteral("/Music/a.mp3"));
    center()->addMediaURLsToDownloadQueue({song});
    // Shutdown must meet a read that is under way, so wait until the request has reached the
    // server.
    ASSERT_TRUE(waitUntil([&] { return reader.requestCount() > 0; }, 10000));

    MediaCenter::shutdown();
    const MediaMetadataPtr record = center()->metadataForURL(song);
    ASSERT_TRUE(record);
    // A read that was cut short must not count as done, or the song would pass for one without
    // tags.
    EXPECT_FALSE(record->updated());
    EXPECT_TRUE(record->fields().title.isEmpty());
    EXPECT_FALSE(cached().contains(song));
}
