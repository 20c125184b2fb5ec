/*
 * Checks the media library that MediaCenter holds in memory and stores on disk, one archive for
 * each host. Looking up a media URL creates its record in a pool, keyed first by host and then by
 * a music, video or picture list. Saves, scans and shutdown write that pool to the archives, and
 * resetting the center makes the next access load them again, which is how the tests tell stored
 * state from remembered state. Tests that need a directory scan use a derived fixture, which
 * starts the scan and waits for its completion post. Readers are played by an Apache instance, by
 * a scripted WebDAV server, or by an address that no test expects to answer.
 */
#include "LibraryFixture.h"

#include "Shared/Setting/Setting.h"
#include "platform/MainThread.h"
#include "support/TestSupport.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>
#include <atomic>
#include <cmath>

using TestSupport::waitUntil;
using TestSupport::writeFile;

namespace {

// Returns full paths, not bare file names, in the order of the list. A comparison with a
// QStringList therefore checks the order of the records as well as their presence.
QStringList namesOf(const MediaMetadataList &list)
{
    QStringList names;
    for (const auto &record : list)
        names << record->path();
    return names;
}

// A port on loopback where nothing listens (bound, then released).
quint16 deadPort()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port. The number is read into the return value before the
    // local server is destroyed, and that destruction is what frees the port.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

using MediaLibraryTest = LibraryTest;

// Covers the lookup, which also creates: the first request for a media path adds a record, and
// later requests return that same object. A URL that is not media, such as a .pdf, and an empty
// URL both give a null pointer.
TEST_F(MediaLibraryTest, RecordLookupKeepsOneRecordPerMediaPath)
{
    useReader(QStringLiteral("http://127.0.0.1:1"));
    EXPECT_EQ(center()->metadataForURL(itemUrl(QStringLiteral("/docs/a.pdf"))), nullptr);
    EXPECT_EQ(center()->metadataForURL(QUrl()), nullptr);

    const auto photo = center()->metadataForURL(itemUrl(QStringLiteral("/DCIM/a.jpg")));
    ASSERT_NE(photo, nullptr);
    // Compares the pointers, not the contents, so an equal copy would fail here.
    EXPECT_EQ(photo, center()->metadataForURL(itemUrl(QStringLiteral("/DCIM/a.jpg"))));
    EXPECT_EQ(photo->path(), QStringLiteral("/DCIM/a.jpg"));
    EXPECT_FALSE(photo->updated());
    EXPECT_EQ(photo->url(), itemUrl(QStringLiteral("/DCIM/a.jpg")));

    const auto local = center()->metadataForURL(localUrl(QStringLiteral("/Music/s.mp3")));
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->path(), QStringLiteral("/Music/s.mp3"));

    const auto pool = center()->mediaItemPool();
    // Two lookups of the same photo leave one entry. The pool key is the host alone: the reader's
    // URL has port 1, yet its records are found under 127.0.0.1.
    EXPECT_EQ(pool.value(QStringLiteral("127.0.0.1")).value(MediaCenter::pictureKey).size(), 1);
    EXPECT_EQ(pool.value(QStringLiteral("localhost")).value(MediaCenter::audioKey).size(), 1);
    EXPECT_TRUE(pool.value(QStringLiteral("localhost")).value(MediaCenter::pictureKey).isEmpty());
    EXPECT_TRUE(photo->isEqual(QStringLiteral("/DCIM/a.jpg")));
}

// Covers forgetting by folder and by single file, and the fate of the cached images. Each cache
// file is written by hand first, so that its later absence can only come from the removal.
TEST_F(MediaLibraryTest, ForgettingFoldersAndFiles)
{
    useReader(QStringLiteral("http://127.0.0.1:1"));
    for (const char *path :
        {"/DCIM/a.jpg", "/DCIM/sub/b.mov", "/DCIM2/c.jpg", "/Other/d.jpg", "/a.mp3", "/a.jpg"})
        center()->metadataForURL(itemUrl(QString::fromLatin1(path)));
    const QString cacheFile =
        Setting::sharedInstance()->getImageCachePath(itemUrl(QStringLiteral("/DCIM/a.jpg")));
    const QString otherCache =
        Setting::sharedInstance()->getImageCachePath(itemUrl(QStringLiteral("/Other/d.jpg")));
    ASSERT_TRUE(writeFile(cacheFile, "x"));
    ASSERT_TRUE(writeFile(otherCache, "x"));

    center()->removeMetadataAtPath({itemUrl(QStringLiteral("/DCIM/"))});
    center()->removeMetadataAtPath({itemUrl(QStringLiteral("/a.mp3"))});

    const auto server = center()->mediaItemPool().value(QStringLiteral("127.0.0.1"));
    // Of the five pictures and videos, /DCIM/a.jpg, /DCIM/sub/b.mov and /DCIM2/c.jpg are gone: the
    // removal of /DCIM/ reaches subfolders and also the folder whose name merely starts the same
    // way. Removing /a.mp3 leaves /a.jpg alone, so a file is matched with its suffix.
    EXPECT_EQ(namesOf(server.value(MediaCenter::pictureKey)),
        QStringList({QStringLiteral("/Other/d.jpg"), QStringLiteral("/a.jpg")}));
    EXPECT_TRUE(server.value(MediaCenter::videoKey).isEmpty());
    EXPECT_TRUE(server.value(MediaCenter::audioKey).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(cacheFile));
    EXPECT_TRUE(QFileInfo::exists(otherCache));
    // A forgotten record is created anew, not found again.
    EXPECT_FALSE(center()->metadataForURL(itemUrl(QStringLiteral("/DCIM2/c.jpg")))->updated());
    // The lookup just above put /DCIM2/c.jpg back, so the two survivors have become three.
    EXPECT_EQ(
        center()->mediaItemPool().value(QStringLiteral("127.0.0.1")).value(MediaCenter::pictureKey).size(),
        3);
}

// Unforced saves are counted and only the twentieth reaches the disk. The numbers below hold only
// if the count stands at zero, or at a multiple of twenty, when the test begins.
TEST_F(MediaLibraryTest, EveryTwentiethUnforcedSaveWrites)
{
    const QUrl url = localUrl(QStringLiteral("/a.jpg"));
    center()->metadataForURL(url);
    const QString archive = archivePath(QStringLiteral("localhost"));
    // Calls 1 to 19 must leave no file; the single call after the check is number 20 and writes.
    for (int i = 0; i < 19; ++i)
        center()->saveMetadata(url, false);
    EXPECT_FALSE(QFileInfo::exists(archive));
    center()->saveMetadata(url, false);
    EXPECT_TRUE(QFileInfo::exists(archive));

    // A forced call writes at once and still advances the shared counter.
    QFile::remove(archive);
    center()->saveMetadata(url, true);
    EXPECT_TRUE(QFileInfo::exists(archive));
    QFile::remove(archive);
    // The forced save was call 1 of the new round, so these 18 bring the count to 19 and still
    // write nothing. The next call is the twentieth. If forced saves were not counted, that last
    // call would be number 19 and the final check would fail.
    for (int i = 0; i < 18; ++i)
        center()->saveMetadata(url, false);
    EXPECT_FALSE(QFileInfo::exists(archive));
    center()->saveMetadata(url, false);
    EXPECT_TRUE(QFileInfo::exists(archive));
}

TEST_F(MediaLibraryTest, LeavingTheForegroundWritesEveryServer)
{
    useReader(QStringLiteral("http://127.0.0.1:1"));
    center()->metadataForURL(localUrl(QStringLiteral("/a.jpg")));
    center()->metadataForURL(itemUrl(QStringLiteral("/b.mp3")));
    // This host is neither the local one nor the current reader, so its archive shows that saving
    // covers the whole pool and not just the servers in use.
    center()->metadataForURL(QUrl(QStringLiteral("webdav://10.0.0.9/c.mp4")));
    center()->saveAllMetadata();
    for (const char *key : {"localhost", "127.0.0.1", "10.0.0.9"})
        EXPECT_TRUE(QFileInfo::exists(archivePath(QLatin1String(key)))) << key;
    // Shutting down writes them too, after the workers are joined.
    QFile::remove(archivePath(QStringLiteral("10.0.0.9")));
    // The archive was deleted just before, so finding it again proves a second write and not a
    // leftover of the first.
    MediaCenter::shutdown();
    EXPECT_TRUE(QFileInfo::exists(archivePath(QStringLiteral("10.0.0.9"))));
}

// Checks the stored form first and the reloaded records second. Looking at the raw CBOR is needed
// because a field wrongly written as empty would look the same as an absent one after loading.
TEST_F(MediaLibraryTest, ArchiveRoundTripKeepsFieldsAndLeavesAbsentOnesOut)
{
    const QDateTime modified =
        QDateTime::fromString(QStringLiteral("2014-05-01T10:20:30.000Z"), Qt::ISODateWithMs);
    const auto song = center()->metadataForURL(localUrl(QStringLiteral("/Music/s.mp3")));
    song->update([&](MediaMetadataFields &f) {
        f.updated = true;
        f.title = QStringLiteral("Tone");
        f.artist = QStringLiteral("Zem");
        f.year = QStringLiteral("2014");
        f.fileSize = 5'000'000'123LL; // beyond 32 bits
        f.duration = 183.25;
        f.modifiedDate = modified;
    });
    const auto photo = center()->metadataForURL(localUrl(QStringLiteral("/p.jpg")));
    photo->update([](MediaMetadataFields &f) {
        f.hasEXIF = true;
        f.width = 4000;
        f.height = 3000;
        f.cameraExposureTime = QStringLiteral("1/125");
        f.cameraModel = QStringLiteral("Z1");
    });
    // The URL names the photo, but the whole archive of its host is written, so this one forced
    // save also stores the song.
    center()->saveMetadata(localUrl(QStringLiteral("/p.jpg")), true);

    const auto root = Setting::deserialize(archivePath(QStringLiteral("localhost")));
    ASSERT_TRUE(root && root->isMap());
    const QCborMap songMap = root->toMap().value(MediaCenter::audioKey).toArray().at(0).toMap();
    EXPECT_EQ(songMap.value(QStringLiteral("fileSize")).toInteger(), 5'000'000'123LL);
    // Neither album nor createdDate was set on the song, so their keys must be missing altogether.
    // The url is left out too, although the record can supply one.
    EXPECT_FALSE(songMap.contains(QStringLiteral("album")));
    EXPECT_FALSE(songMap.contains(QStringLiteral("createdDate")));
    EXPECT_FALSE(songMap.contains(QStringLiteral("url")));
    // A QCborMap keeps its entries in insertion order and does not sort them, so this requires
    // path to be written before the other fields.
    EXPECT_EQ(songMap.keys().first().toString(), QStringLiteral("path"));

    // Drops the records in memory. The next center() call has to build its pool from the archive,
    // so the checks below see what was stored and not the objects filled above.
    MediaCenter::resetForTesting();
    const auto pool = center()->mediaItemPool().value(QStringLiteral("localhost"));
    ASSERT_EQ(pool.value(MediaCenter::audioKey).size(), 1);
    ASSERT_EQ(pool.value(MediaCenter::pictureKey).size(), 1);
    const MediaMetadataFields s = pool.value(MediaCenter::audioKey).at(0)->fields();
    EXPECT_TRUE(s.updated);
    EXPECT_EQ(s.title, QStringLiteral("Tone"));
    EXPECT_EQ(s.artist, QStringLiteral("Zem"));
    EXPECT_TRUE(s.album.isEmpty());
    EXPECT_EQ(s.year, QStringLiteral("2014"));
    EXPECT_EQ(s.fileSize, 5'000'000'123LL);
    EXPECT_DOUBLE_EQ(s.duration, 183.25);
    EXPECT_EQ(s.modifiedDate, modified);
    // A date missing from the archive must come back as an invalid QDateTime, not as some default
    // day.
    EXPECT_FALSE(s.createdDate.isValid());
    const MediaMetadataFields p = pool.value(MediaCenter::pictureKey).at(0)->fields();
    EXPECT_TRUE(p.hasEXIF);
    EXPECT_FALSE(p.updated);
    EXPECT_EQ(p.width, 4000);
    EXPECT_EQ(p.height, 3000);
    EXPECT_EQ(p.cameraExposureTime, QStringLiteral("1/125"));
    EXPECT_EQ(p.cameraModel, QStringLiteral("Z1"));
    // The loaded record is the one the lookup hands out.
    EXPECT_EQ(center()->metadataForURL(localUrl(QStringLiteral("/Music/s.mp3"))),
        pool.value(MediaCenter::audioKey).at(0));
}

// Feeds the loader several kinds of bad archive, each under its own host, next to one good
// archive. Damage in one must not keep another from loading, and bad entries inside a readable
// file are skipped or reduced to defaults.
TEST_F(MediaLibraryTest, DamagedArchivesStartEmpty)
{
    center()->metadataForURL(localUrl(QStringLiteral("/keep.jpg")));
    center()->saveMetadata(localUrl(QStringLiteral("/keep.jpg")), true);
    const QByteArray good = TestSupport::readFile(archivePath(QStringLiteral("localhost")));
    ASSERT_FALSE(good.isEmpty());
    ASSERT_TRUE(writeFile(archivePath(QStringLiteral("10.0.0.1")), "\xff\x00garbage"));
    // Cutting a valid archive in half gives a file that begins correctly and then ends too early,
    // which a check of the first bytes alone would miss.
    ASSERT_TRUE(writeFile(archivePath(QStringLiteral("10.0.0.2")), good.left(good.size() / 2)));
    // The right shape at the root, wrong shapes below it.
    QCborMap odd;
    // A number stands where the list of pictures belongs. The music list is a real array, but it
    // holds a string and a map without a path, and neither can become a record.
    odd.insert(MediaCenter::pictureKey, QCborValue(12));
    QCborArray songs;
    songs.append(QCborValue(QStringLiteral("not a record")));
    QCborMap noPath;
    noPath.insert(QStringLiteral("title"), QStringLiteral("x"));
    songs.append(noPath);
    odd.insert(MediaCenter::audioKey, songs);
    ASSERT_TRUE(Setting::serialize(odd, archivePath(QStringLiteral("10.0.0.3"))));
    // Sizes written as doubles that no integer can hold.
    QCborArray hugeSongs;
    // Converting a double to an integer type that cannot hold it is undefined in C++, so the
    // loader has to test the range, and NaN, before it converts. The array grows with each pass,
    // so the paths come out as /huge0.mp3, /huge1.mp3 and /huge2.mp3.
    for (const double size : {1e300, -1e300, std::nan("")}) {
        QCborMap huge;
        huge.insert(QStringLiteral("path"), QStringLiteral("/huge%1.mp3").arg(hugeSongs.size()));
        huge.insert(QStringLiteral("fileSize"), size);
        huge.insert(QStringLiteral("width"), size);
        hugeSongs.append(huge);
    }
    QCborMap huge;
    huge.insert(MediaCenter::audioKey, hugeSongs);
    ASSERT_TRUE(Setting::serialize(huge, archivePath(QStringLiteral("10.0.0.4"))));

    MediaCenter::resetForTesting();
    const auto pool = center()->mediaItemPool();
    EXPECT_EQ(pool.value(QStringLiteral("localhost")).value(MediaCenter::pictureKey).size(), 1);
    // A file that cannot be parsed adds no entry for its host, not even an empty one.
    EXPECT_FALSE(pool.contains(QStringLiteral("10.0.0.1")));
    EXPECT_FALSE(pool.contains(QStringLiteral("10.0.0.2")));
    EXPECT_TRUE(pool.value(QStringLiteral("10.0.0.3")).value(MediaCenter::audioKey).isEmpty());
    EXPECT_TRUE(pool.value(QStringLiteral("10.0.0.3")).value(MediaCenter::pictureKey).isEmpty());
    const auto songsRead = pool.value(QStringLiteral("10.0.0.4")).value(MediaCenter::audioKey);
    EXPECT_EQ(songsRead.size(), 3);
    // An impossible size costs the record that field alone: all three songs are kept and their
    // size reads as 0.
    for (const auto &song : songsRead)
        EXPECT_EQ(song->fileSize(), 0) << song->path().toStdString();
}

// The query functions merge the local records with those of the current reader into one sorted
// list, while the pool goes on holding them apart by host.
TEST_F(MediaLibraryTest, QueriesJoinLocalAndCurrentReaderSortedByName)
{
    auto reader = useReader(QStringLiteral("http://127.0.0.1:1"));
    center()->metadataForURL(localUrl(QStringLiteral("/b.JPG")));
    center()->metadataForURL(itemUrl(QStringLiteral("/A.jpg")));
    center()->metadataForURL(itemUrl(QStringLiteral("/x/c.jpg")));
    center()->metadataForURL(localUrl(QStringLiteral("/y/c.jpg")));
    center()->metadataForURL(itemUrl(QStringLiteral("/m.mp3")));

    const MediaMetadataList photos = center()->allPhotos();
    ASSERT_EQ(photos.size(), 4);
    // The first photo comes from the reader and the second from the local side, so the lists are
    // sorted together and not simply placed one after the other. The two files named c.jpg tie, so
    // either order is accepted for them.
    EXPECT_EQ(photos.at(0)->path(), QStringLiteral("/A.jpg"));
    EXPECT_EQ(photos.at(1)->path(), QStringLiteral("/b.JPG"));
    EXPECT_EQ(photos.at(0)->url(), itemUrl(QStringLiteral("/A.jpg")));
    EXPECT_EQ(photos.at(1)->url(), localUrl(QStringLiteral("/b.JPG")));
    EXPECT_EQ(photos.at(2)->fileName(), QStringLiteral("c.jpg"));
    EXPECT_EQ(photos.at(3)->fileName(), QStringLiteral("c.jpg"));
    EXPECT_EQ(center()->allMusic().size(), 1);
    EXPECT_TRUE(center()->allVideos().isEmpty());

    // A reader that went away keeps its records in the pool, but they are not returned.
    auto gone = std::make_shared<ServerItem>(*reader);
    gone->title.clear();
    Setting::sharedInstance()->setServerItem(gone);
    EXPECT_EQ(
        namesOf(center()->allPhotos()), QStringList({QStringLiteral("/b.JPG"), QStringLiteral("/y/c.jpg")}));
    EXPECT_TRUE(center()->allMusic().isEmpty());
    EXPECT_EQ(
        center()->mediaItemPool().value(QStringLiteral("127.0.0.1")).value(MediaCenter::pictureKey).size(),
        2);
}

// Adds what the scan tests share: running one complete scan, and reading one list of the pool as
// paths.
class MediaScanTest : public LibraryTest
{
protected:
    // Starts a scan for the current reader, waits for it to end, then waits for its completion
    // post. The count is taken before the start so that posts from earlier scans do not matter. A
    // failed ASSERT here leaves only this function, and the calling test goes on.
    void scan()
    {
        const int before = loadedPosts();
        center()->prepareForServerItem(Setting::sharedInstance()->serverItem());
        center()->waitForScan();
        ASSERT_TRUE(waitUntil([&] { return loadedPosts() == before + 1; }));
    }
    QStringList poolNames(const QString &key, const QString &list) const
    {
        // An unknown host gives an empty list, just like a known host without entries, so an empty
        // result does not tell the two apart.
        return namesOf(center()->mediaItemPool().value(key).value(list));
    }
};

// One scan must fill the local side and the reader together. The hidden folder, the text file and
// the PDF are there to be ignored.
TEST_F(MediaScanTest, ScanFillsBothServersAndDropsVanishedFiles)
{
    ASSERT_TRUE(writeFile(docs() + QStringLiteral("/Photos/l.jpg"), "local"));
    ASSERT_TRUE(writeFile(docs() + QStringLiteral("/.hidden/h.jpg"), "hidden"));
    ASSERT_TRUE(writeFile(docs() + QStringLiteral("/notes.txt"), "text"));
    ApacheServer apache;
    ASSERT_TRUE(apache.addFile(QStringLiteral("DCIM/r.jpg"), "12345"));
    ASSERT_TRUE(apache.addFile(QStringLiteral("DCIM/gone.jpg"), "1"));
    ASSERT_TRUE(apache.addFile(QStringLiteral("Music/s.mp3"), "mp3"));
    ASSERT_TRUE(apache.addFile(QStringLiteral("Video/v.mp4"), "mp4"));
    ASSERT_TRUE(apache.addFile(QStringLiteral("doc.pdf"), "pdf"));
    ASSERT_TRUE(apache.start()) << apache.error().toStdString();
    useReader(apache.baseUrl());

    scan();
    EXPECT_EQ(poolNames(QStringLiteral("localhost"), MediaCenter::pictureKey),
        QStringList({QStringLiteral("/Photos/l.jpg")}));
    // Only the number is checked, as r.jpg and gone.jpg may be listed in either order.
    EXPECT_EQ(poolNames(QStringLiteral("127.0.0.1"), MediaCenter::pictureKey).size(), 2);
    EXPECT_EQ(poolNames(QStringLiteral("127.0.0.1"), MediaCenter::audioKey),
        QStringList({QStringLiteral("/Music/s.mp3")}));
    EXPECT_EQ(poolNames(QStringLiteral("127.0.0.1"), MediaCenter::videoKey),
        QStringList({QStringLiteral("/Video/v.mp4")}));
    const auto remote = center()->metadataForURL(itemUrl(QStringLiteral("/DCIM/r.jpg")));
    // The file holds "12345", so the size taken over by the scan is 5 bytes.
    EXPECT_EQ(remote->fileSize(), 5);
    EXPECT_TRUE(remote->fields().modifiedDate.isValid());
    // No save is called in this test, so both archives must have been written by the scan itself.
    EXPECT_TRUE(QFileInfo::exists(archivePath(QStringLiteral("127.0.0.1"))));
    EXPECT_TRUE(QFileInfo::exists(archivePath(QStringLiteral("localhost"))));
    EXPECT_FALSE(center()->isLoadingServer());

    QFile::remove(apache.pathOf(QStringLiteral("DCIM/gone.jpg")));
    scan();
    EXPECT_EQ(poolNames(QStringLiteral("127.0.0.1"), MediaCenter::pictureKey),
        QStringList({QStringLiteral("/DCIM/r.jpg")}));
    // Loading from disk again shows that the vanished file was dropped from the archive as well as
    // from memory.
    MediaCenter::resetForTesting();
    EXPECT_EQ(poolNames(QStringLiteral("127.0.0.1"), MediaCenter::pictureKey),
        QStringList({QStringLiteral("/DCIM/r.jpg")}));
}

// A camera can use a file name again for a new picture. The scan therefore compares size and date
// with the stored record, and on a difference discards the metadata and both cached images of the
// old file.
TEST_F(MediaScanTest, ChangedSizeOrDateMakesTheRecordReadAgain)
{
    const QString file = docs() + QStringLiteral("/DCIM/IMG_0001.JPG");
    ASSERT_TRUE(writeFile(file, "first"));
    scan();
    const QUrl url = localUrl(QStringLiteral("/DCIM/IMG_0001.JPG"));
    const auto record = center()->metadataForURL(url);
    // Plays the part of an earlier metadata read, giving the record values that must survive an
    // unchanged scan and vanish after a change.
    record->update([](MediaMetadataFields &f) {
        f.updated = true;
        f.hasEXIF = true;
        f.cameraModel = QStringLiteral("Old camera");
    });
    const QString cache = Setting::sharedInstance()->getImageCachePath(url);
    const QString thumb = Setting::sharedInstance()->getMediaThumbnailPath(url);
    ASSERT_TRUE(writeFile(cache, "old"));
    ASSERT_TRUE(writeFile(thumb, "old"));

    // Same size and date: the record is kept as it is.
    scan();
    EXPECT_TRUE(record->updated());
    EXPECT_TRUE(QFileInfo::exists(cache));

    // A reused camera file name: another size.
    ASSERT_TRUE(writeFile(file, "second, longer"));
    scan();
    // Looks the record up again instead of using the old pointer, so the check holds whether the
    // scan resets the record or replaces it. The size goes from 5 bytes for "first" to 14 for
    // "second, longer".
    const MediaMetadataFields f = center()->metadataForURL(url)->fields();
    EXPECT_FALSE(f.updated);
    EXPECT_FALSE(f.hasEXIF);
    EXPECT_TRUE(f.cameraModel.isEmpty());
    EXPECT_EQ(f.fileSize, 14);
    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_FALSE(QFileInfo::exists(thumb));

    // Same size, other date.
    center()->metadataForURL(url)->update([](MediaMetadataFields &m) { m.updated = true; });
    QFile touched(file);
    // ReadWrite does not truncate, so the size stays at 14 and the date is the sole difference.
    // The new date is older than the old one, so the scan must look for any change and not just
    // for a newer file.
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        touched.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3), QFileDevice::FileModificationTime));
    touched.close();
    scan();
    EXPECT_FALSE(center()->metadataForURL(url)->updated());
}

// A listing that fails must not be taken for an empty reader, which would wipe the records and the
// archive. The failed scan still has to post its completion, since scan() waits for it.
TEST_F(MediaScanTest, FailedReaderListingKeepsTheStoredLibrary)
{
    ApacheServer apache;
    ASSERT_TRUE(apache.addFile(QStringLiteral("DCIM/r.jpg"), "12345"));
    ASSERT_TRUE(apache.start()) << apache.error().toStdString();
    useReader(apache.baseUrl());
    scan();
    ASSERT_EQ(poolNames(QStringLiteral("127.0.0.1"), MediaCenter::pictureKey).size(), 1);
    const QByteArray archive = TestSupport::readFile(archivePath(QStringLiteral("127.0.0.1")));

    // The same reader address, now answering nothing.
    apache.stop();
    // The port changes but the host does not, so this is still the same entry in the pool and the
    // same archive.
    useReader(QStringLiteral("http://127.0.0.1:%1").arg(deadPort()));
    scan();
    EXPECT_EQ(poolNames(QStringLiteral("127.0.0.1"), MediaCenter::pictureKey),
        QStringList({QStringLiteral("/DCIM/r.jpg")}));
    EXPECT_EQ(TestSupport::readFile(archivePath(QStringLiteral("127.0.0.1"))), archive);
}

// Covers a partial failure: the root and one folder still list correctly while another answers
// with an error. The result is then incomplete, and treating it as complete would drop the
// pictures of the failed folder.
TEST_F(MediaScanTest, SubfolderFailingMidwayKeepsTheStoredLibrary)
{
    // Declared before the server, whose handler refers to it, so it is destroyed after the server.
    // Being atomic, it can be changed here even if the handler runs on another thread.
    std::atomic<bool> failB {false};
    const auto response = [](const QByteArray &href, bool folder) {
        return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:resourcetype>" +
            (folder ? QByteArray("<D:collection/>") : QByteArray()) +
            "</D:resourcetype><D:getcontentlength>1</D:getcontentlength></D:prop></D:propstat></D:response>";
    };
    // The root lists the folders /A/ and /B/, and each of these lists itself plus 1.jpg and 2.jpg,
    // which makes four pictures. The entry for the folder itself is usual in a WebDAV listing, and
    // a scanner must not descend into it again.
    ScriptedServer reader([&](const ScriptedServer::Request &request) {
        QByteArray entries;
        if (request.target == "/")
            entries = response("/", true) + response("/A/", true) + response("/B/", true);
        else if (request.target == "/B/" && failB)
            return ScriptedServer::Reply {ScriptedServer::response(500, "oops")};
        else
            entries = response(request.target, true) + response(request.target + "1.jpg", false) +
                response(request.target + "2.jpg", false);
        return ScriptedServer::Reply {ScriptedServer::response(
            207, R"(<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">)" + entries + "</D:multistatus>")};
    });
    ASSERT_TRUE(reader.isListening());
    useReader(reader.baseUrl());
    scan();
    ASSERT_EQ(poolNames(QStringLiteral("127.0.0.1"), MediaCenter::pictureKey).size(), 4);

    failB = true;
    scan();
    // /A/ alone would give two pictures, so a count of four shows that the stored list was kept
    // whole.
    EXPECT_EQ(poolNames(QStringLiteral("127.0.0.1"), MediaCenter::pictureKey).size(), 4);
}

// Runs the command line tool as a separate process on real files, so the results are judged by its
// printed text and by whether the run succeeds.
TEST_F(MediaLibraryTest, ReaderctlScanAndMetaOfLocalItems)
{
    const QString photo = docs() + QStringLiteral("/Photos/p.jpg");
    TestExif exif;
    exif.model = QStringLiteral("ZK-9");
    exif.exposureNum = 1;
    exif.exposureDen = 250;
    ASSERT_TRUE(writeFile(photo, makeJpeg(QSize(64, 48), exif)));
    ASSERT_TRUE(writeFile(docs() + QStringLiteral("/Music/a.mp3"), "not really a song"));
    ASSERT_TRUE(writeFile(docs() + QStringLiteral("/notes.txt"), "text"));
    const QString tool = TestSupport::builtTool(QStringLiteral("readerctl"));

    QString output;
    ASSERT_TRUE(runProgram(tool, {QStringLiteral("--documents"), docs(), QStringLiteral("scan")}, &output))
        << output.toStdString();
    // The .mp3 holds plain text and is still counted as music, so the scan does not need valid
    // audio content. The text file appears in none of the three counts.
    EXPECT_TRUE(output.contains(QStringLiteral("localhost music 1 videos 0 photos 1")))
        << output.toStdString();

    ASSERT_TRUE(
        runProgram(tool, {QStringLiteral("--documents"), docs(), QStringLiteral("meta"), photo}, &output))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("width\t64\n"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("cameraModel\tZK-9\n"))) << output.toStdString();
    // The numerator 1 and denominator 250 written to the EXIF data come back as the text 1/250.
    EXPECT_TRUE(output.contains(QStringLiteral("cameraExposureTime\t1/250\n"))) << output.toStdString();

    EXPECT_FALSE(runProgram(tool,
        {QStringLiteral("--documents"), docs(), QStringLiteral("meta"),
            docs() + QStringLiteral("/notes.txt")},
        &output));
}

// Proves on which thread each archive is written by holding the worker in the hook. If saving in
// the background waited for its writer, the test would hang, because the release comes only after
// the call returns.
TEST_F(MediaLibraryTest, LeavingTheForegroundWritesTheArchivesOnAWorkerThatQuitJoins)
{
    useReader(QStringLiteral("http://127.0.0.1:1"));
    center()->metadataForURL(localUrl(QStringLiteral("/a.jpg")));
    center()->metadataForURL(itemUrl(QStringLiteral("/b.mp3")));
    std::atomic<bool> release {false};
    std::atomic<int> onMain {0};
    std::atomic<int> onWorker {0};
    MediaCenter::setArchiveWriteHook([&](const QString &) {
        // The main thread must leave the hook without waiting: it is the one that sets the release
        // flag, so it would otherwise wait for itself.
        if (isMainThread()) {
            ++onMain;
            return;
        }
        while (!release)
            QThread::msleep(1);
        ++onWorker;
    });

    // Returns while the writer is held: the main thread writes nothing itself.
    center()->saveAllMetadataInBackground();
    EXPECT_EQ(onMain, 0);
    EXPECT_EQ(onWorker, 0);
    // Has to come before the shutdown, which joins the writer and would otherwise wait for a
    // thread that is still held.
    release = true;
    MediaCenter::shutdown(); // joins the writer, then writes once more on the main thread
    // The hook refers to local variables of this test, so it must be removed before they go out of
    // scope.
    MediaCenter::setArchiveWriteHook(nullptr);
    // Two hosts are in the pool, so each round writes two archives: first on the worker, then
    // again on the main thread during shutdown.
    EXPECT_EQ(onWorker, 2);
    EXPECT_EQ(onMain, 2);
    for (const char *key : {"localhost", "127.0.0.1"})
        EXPECT_TRUE(QFileInfo::exists(archivePath(QLatin1String(key)))) << key;
}
