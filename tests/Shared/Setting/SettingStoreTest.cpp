/*
 * Tests how the settings object is built from disk and written back: the CBOR archive, the rules
 * applied after loading it, the cache folders, the passwords kept in a credential store, and the
 * server and video lists. Tests of loading put files and fixture values in place before they call
 * sharedInstance(), because the first call builds the object and loads. resetForTesting() drops
 * the object, so the next call loads afresh like a new start. Time, free space and machine name
 * come from the fixture, so limits can be hit exactly.
 */
#include "SettingTestSupport.h"

#include <QCborArray>
#include <QFile>
#include <atomic>
#include <optional>
#include <thread>

namespace {

// The archive a previous run of the application would have left.
QCborMap storedArchive(
    const char *version, std::optional<double> interval, const std::optional<QDateTime> &clean)
{
    // An absent argument leaves its key out altogether, which is how the rules for a missing
    // version, interval or clean point are reached. The fixed values all differ from the defaults
    // checked in the first test below, so a loaded value can be told from an untouched one.
    QCborMap map;
    if (version)
        map.insert(QStringLiteral("version"), QString::fromLatin1(version));
    if (interval)
        map.insert(QStringLiteral("slideInterval"), *interval);
    map.insert(QStringLiteral("musicRepeatType"), 1);
    map.insert(QStringLiteral("musicShuffleOn"), true);
    map.insert(QStringLiteral("transitionType"), 2);
    map.insert(QStringLiteral("slideshowWithMusic"), true);
    if (clean)
        map.insert(QStringLiteral("cleanPoint"), QCborValue(*clean));
    map.insert(QStringLiteral("showGuide"), false);
    map.insert(QStringLiteral("firstUse"), false);
    map.insert(QStringLiteral("showHiddenFiles"), false);
    map.insert(QStringLiteral("performanceOptimizeNotified"), true);
    return map;
}

} // namespace

// Without an archive the object holds its defaults, and building it writes none; the file appears
// only with save().
TEST_F(SettingTest, FirstStartKeepsTheDefaultsAndSaveWritesTheArchive)
{
    Setting *s = Setting::sharedInstance();
    EXPECT_EQ(s, Setting::existingInstance());
    EXPECT_EQ(s->slideInterval, 6.0);
    EXPECT_EQ(s->musicRepeatType, 0);
    EXPECT_FALSE(s->musicShuffleOn);
    EXPECT_EQ(s->transitionType, 4);
    EXPECT_FALSE(s->slideshowWithMusic);
    // With no stored clean point the age of the caches counts from now, so a first start does not
    // look overdue for clearing.
    EXPECT_EQ(s->cleanPoint, clock.time);
    EXPECT_TRUE(s->showGuide);
    EXPECT_TRUE(s->firstUse);
    EXPECT_TRUE(s->showHiddenFiles);
    EXPECT_FALSE(s->performanceOptimizeNotified);
    EXPECT_EQ(s->supportedOrientation, 30u);
    EXPECT_EQ(s->maxAttachmentSize, 26214400u);
    EXPECT_EQ(s->fileSortType, 256);
    EXPECT_FALSE(s->isGridMode);
    EXPECT_TRUE(s->deviceIsiPad);
    EXPECT_EQ(s->deviceModel, 5);
    EXPECT_EQ(s->docPath, docs);
    EXPECT_EQ(s->settingPath, settings);
    EXPECT_EQ(s->storages.size(), 3);
    EXPECT_FALSE(s->serverItem());
    EXPECT_FALSE(QFileInfo::exists(archivePath()));

    Setting::save();
    const QCborMap archive = readArchive();
    EXPECT_EQ(archive.value(QStringLiteral("version")).toString(), QStringLiteral("4.5"));
    EXPECT_EQ(archive.value(QStringLiteral("cleanPoint")).toDateTime(), clock.time);
}

// save() must not build the object on its own: without one, not even the settings folder appears.
TEST_F(SettingTest, SaveBeforeTheObjectExistsDoesNothing)
{
    Setting::save();
    EXPECT_FALSE(QFileInfo::exists(settings));
}

// The values set here pass the load rules unchanged: an interval of 3.5 is not replaced, and a
// clean point one hour old is far from the ten day limit. slideshowWithMusic is written too but
// not compared after the reload, because loading switches it off.
TEST_F(SettingTest, ArchiveRoundTripKeepsEveryPreferenceInItsOrder)
{
    Setting *s = Setting::sharedInstance();
    s->slideInterval = 3.5;
    s->musicRepeatType = 2;
    s->musicShuffleOn = true;
    s->transitionType = 1;
    s->cleanPoint = clock.time.addSecs(-3600);
    s->showGuide = false;
    s->firstUse = false;
    s->showHiddenFiles = false;
    s->performanceOptimizeNotified = true;
    s->apKeychain.insert(QStringLiteral("Home"), QStringLiteral("pw-home-7"));
    Setting::save();

    const QStringList expectedKeys {QStringLiteral("version"), QStringLiteral("slideInterval"),
        QStringLiteral("musicRepeatType"), QStringLiteral("musicShuffleOn"), QStringLiteral("transitionType"),
        QStringLiteral("slideshowWithMusic"), QStringLiteral("cleanPoint"), QStringLiteral("showGuide"),
        QStringLiteral("firstUse"), QStringLiteral("showHiddenFiles"),
        QStringLiteral("performanceOptimizeNotified")};
    QStringList keys;
    const QCborMap archive = readArchive();
    // QCborMap keeps its entries in the order they were read instead of sorting them, so walking
    // it shows the order in the file.
    for (auto it = archive.cbegin(); it != archive.cend(); ++it)
        keys.append(it.key().toString());
    EXPECT_EQ(keys, expectedKeys);
    // CBOR stores text as plain UTF-8, so a search of the raw bytes would find the password under
    // whatever key it was written. It belongs in the credential store, from which the reload below
    // gets it back.
    EXPECT_FALSE(TestSupport::readFile(archivePath()).contains("pw-home-7"));
    EXPECT_EQ(store.networks.value(QStringLiteral("Home")), QStringLiteral("pw-home-7"));

    Setting::resetForTesting();
    s = Setting::sharedInstance();
    EXPECT_EQ(s->slideInterval, 3.5);
    EXPECT_EQ(s->musicRepeatType, 2);
    EXPECT_TRUE(s->musicShuffleOn);
    EXPECT_EQ(s->transitionType, 1);
    EXPECT_EQ(s->cleanPoint, clock.time.addSecs(-3600));
    EXPECT_FALSE(s->showGuide);
    EXPECT_FALSE(s->firstUse);
    EXPECT_FALSE(s->showHiddenFiles);
    EXPECT_TRUE(s->performanceOptimizeNotified);
    EXPECT_EQ(s->apKeychain.value(QStringLiteral("Home")), QStringLiteral("pw-home-7"));
}

// One start of the application: the archive and device it finds, followed by the settings it must
// end up with.
struct LoadCase
{
    // Becomes part of the test name, so it must be unique and free of spaces and punctuation.
    const char *label;
    const char *stored; // nullptr: no "version" key
    const char *running;
    std::optional<double> interval;
    // Age of the stored clean point; an empty value leaves the key out of the archive.
    std::optional<qint64> cleanedSecondsAgo;
    // Bytes reported as free. The value -1 stands for unknown and clears the caches just as too
    // little space does.
    qint64 freeSpace;
    bool showGuide;
    bool showHiddenFiles;
    // A stored 1.0 or a missing interval turns into 5.0, while 1.5 is kept. This fallback is not
    // the 6.0 that a start without an archive has.
    double slideInterval;
    // Whether the start empties the image and metadata caches and the video list. In the rows
    // below this follows from an older or missing stored version, from a clean point more than
    // 864000 s old, or from low or unknown free space.
    bool cleared;
};

// GoogleTest finds this function through the argument type and prints the label for a failing row
// instead of the bytes of the struct.
void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.label;
}

// Adds the row to the common fixture; GoogleTest builds a new fixture object for each row.
class LoadRulesTest : public SettingTest, public ::testing::WithParamInterface<LoadCase>
{ };

TEST_P(LoadRulesTest, AppliesTheRulesAfterLoading)
{
    const LoadCase &c = GetParam();
    // Version, free space and files must all be in place before sharedInstance() is called below,
    // since loading and its rules run inside that call.
    Setting::setBundleVersionOverride(QString::fromLatin1(c.running));
    info.free = c.freeSpace;
    std::optional<QDateTime> clean;
    if (c.cleanedSecondsAgo)
        clean = clock.time.addSecs(-*c.cleanedSecondsAgo);
    writeArchive(storedArchive(c.stored, c.interval, clean));
    const QString image = placeMarker(QStringLiteral("ImageCaches"));
    const QString meta = placeMarker(QStringLiteral("MediaMetaData"));
    ASSERT_TRUE(Setting::serialize(
        QCborArray {QStringLiteral("clip")}, settings + QStringLiteral("/videoCaches.list")));

    Setting *s = Setting::sharedInstance();
    EXPECT_EQ(s->showGuide, c.showGuide);
    EXPECT_EQ(s->showHiddenFiles, c.showHiddenFiles);
    EXPECT_EQ(s->slideInterval, c.slideInterval);
    // Stored as true, yet each start switches it off.
    EXPECT_FALSE(s->slideshowWithMusic);
    EXPECT_EQ(s->transitionType, 2);
    EXPECT_EQ(s->musicRepeatType, 1);
    EXPECT_FALSE(s->firstUse);
    EXPECT_EQ(!QFileInfo::exists(image), c.cleared);
    EXPECT_EQ(!QFileInfo::exists(meta), c.cleared);
    // Clearing removes the content only; the folder must be there afterwards in either case.
    EXPECT_TRUE(QFileInfo(settings + QStringLiteral("/ImageCaches")).isDir());
    EXPECT_EQ(s->videoCaches.isEmpty(), c.cleared);
    // The clean point moves to the present when the caches were cleared or none was stored.
    // Otherwise the stored one stays, or the age would never reach the limit.
    if (c.cleared || !clean) {
        EXPECT_EQ(s->cleanPoint, clock.time);
    } else {
        EXPECT_EQ(s->cleanPoint, *clean);
    }
    // The new clean point must already be on disk, or the next start would find the old one and
    // clear again.
    if (c.cleared) {
        EXPECT_EQ(readArchive().value(QStringLiteral("cleanPoint")).toDateTime(), clock.time);
    }
}

// Seconds in a day; ten of them make the 864000 of the boundary row.
constexpr qint64 kDay = 86400;
// 1 TiB, far above the limit, so these rows test something other than free space. The cast makes
// the shift 64 bits wide, as 1 << 40 does not fit an int.
constexpr qint64 kPlenty = qint64(1) << 40;

INSTANTIATE_TEST_SUITE_P(Setting, LoadRulesTest,
    ::testing::Values(LoadCase {"unchanged", "4.5", "4.5", 1.5, kDay, kPlenty, false, false, 1.5, false},
        LoadCase {"intervalOneSecond", "4.5", "4.5", 1.0, kDay, kPlenty, false, false, 5.0, false},
        LoadCase {"intervalMissing", "4.5", "4.5", std::nullopt, kDay, kPlenty, false, false, 5.0, false},
        LoadCase {"upgradeFrom4399", "4.3.9.9", "4.5", 6.0, kDay, kPlenty, true, false, 6.0, true},
        LoadCase {"upgradeFrom4400", "4.4.0.0", "4.5", 6.0, kDay, kPlenty, true, true, 6.0, true},
        LoadCase {"downgradeFrom410", "4.10", "4.9", 6.0, kDay, kPlenty, false, false, 6.0, false},
        LoadCase {"longerRunningVersion", "4.5", "4.5.0.0", 6.0, kDay, kPlenty, true, true, 6.0, true},
        LoadCase {"versionMissing", nullptr, "4.5", 6.0, kDay, kPlenty, true, false, 6.0, true},
        LoadCase {"exactlyTenDays", "4.5", "4.5", 6.0, 864000, kPlenty, false, false, 6.0, false},
        LoadCase {"tenDaysAndASecond", "4.5", "4.5", 6.0, 864001, kPlenty, false, false, 6.0, true},
        LoadCase {"cleanPointMissing", "4.5", "4.5", 6.0, std::nullopt, kPlenty, false, false, 6.0, false},
        LoadCase {"spaceJustBelow100MiB", "4.5", "4.5", 6.0, kDay, 104857599, false, false, 6.0, true},
        LoadCase {"spaceExactly100MiB", "4.5", "4.5", 6.0, kDay, 104857600, false, false, 6.0, false},
        LoadCase {"spaceUnknown", "4.5", "4.5", 6.0, kDay, -1, false, false, 6.0, true}),
    [](const ::testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.label); });

// The same archive on two kinds of device: the stored transition 2 survives on a tablet, while a
// phone goes back to 4.
TEST_F(SettingTest, PhoneResetsTheSlideshowTransitionAfterLoading)
{
    for (const bool tablet : {true, false}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        // The object of the previous round has to go first, or sharedInstance() would return it
        // without loading anything.
        Setting::resetForTesting();
        Setting::setTabletIdiom(tablet);
        writeArchive(storedArchive("4.5", 6.0, clock.time));
        Setting *s = Setting::sharedInstance();
        EXPECT_EQ(s->deviceIsiPad, tablet);
        EXPECT_EQ(s->transitionType, tablet ? 2 : 4);
        EXPECT_FALSE(s->slideshowWithMusic);
    }
}

// A damaged archive must act like a missing one, with nothing taken from its readable parts: the
// interval stays 6.0 although the intact archive says 2.0, even if just two bytes were added at
// the end. Nor are the caches cleared, unlike with a sound archive that only lacks its version.
TEST_F(SettingTest, DamagedArchiveLoadsAsDefaults)
{
    const QByteArray valid = storedArchive("4.5", 2.0, clock.time).toCborValue().toCbor();
    const struct
    {
        const char *label;
        QByteArray bytes;
    } cases[] = {
        {"truncated", valid.left(valid.size() / 2)},
        {"garbage", QByteArray("\xff\x13 not an archive at all", 24)},
        {"empty", QByteArray()},
        {"not a map", QCborValue(QCborArray {1, 2, 3}).toCbor()},
        {"trailing bytes", valid + QByteArray("\x01\x02", 2)},
        {"huge length", QByteArray("\xbb\x7f\xff\xff\xff\xff\xff\xff\xff", 9)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Setting::resetForTesting();
        ASSERT_TRUE(TestSupport::writeFile(archivePath(), c.bytes));
        const QString marker = placeMarker(QStringLiteral("ImageCaches"));
        Setting *s = Setting::sharedInstance();
        EXPECT_EQ(s->slideInterval, 6.0);
        EXPECT_TRUE(s->showGuide);
        EXPECT_TRUE(s->firstUse);
        EXPECT_TRUE(s->showHiddenFiles);
        EXPECT_EQ(s->musicRepeatType, 0);
        EXPECT_EQ(s->cleanPoint, clock.time);
        EXPECT_TRUE(QFileInfo::exists(marker));
    }
}

// Building the object keeps the image and metadata caches but empties FileCaches and the temporary
// folder, subfolders included. The folders themselves remain.
TEST_F(SettingTest, ConstructionPreparesTheFoldersAndEmptiesFileCachesAndTemporary)
{
    const QString image = placeMarker(QStringLiteral("ImageCaches"));
    const QString meta = placeMarker(QStringLiteral("MediaMetaData"));
    const QString cached = placeMarker(QStringLiteral("FileCaches"));
    ASSERT_TRUE(TestSupport::writeFile(settings + QStringLiteral("/FileCaches/192.168.0.10/USB/a.jpg"), "a"));
    ASSERT_TRUE(TestSupport::writeFile(temp + QStringLiteral("/leftover.tmp"), "t"));
    ASSERT_TRUE(TestSupport::writeFile(temp + QStringLiteral("/folder/inner.tmp"), "t"));
    ASSERT_TRUE(Setting::serialize(
        QCborArray {QStringLiteral("a"), 2}, settings + QStringLiteral("/videoCaches.list")));
    // This name belongs to tier 4, whereas the fixture's usual machine gives 5, so the check below
    // shows that the tier comes from the name.
    info.machine = QStringLiteral("iPad2,5");

    Setting *s = Setting::sharedInstance();
    EXPECT_TRUE(QFileInfo::exists(image));
    EXPECT_TRUE(QFileInfo::exists(meta));
    EXPECT_FALSE(QFileInfo::exists(cached));
    EXPECT_TRUE(
        QDir(settings + QStringLiteral("/FileCaches")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    // QDir leaves hidden entries out unless asked, so without the extra flag a leftover file with
    // a leading point would go unnoticed.
    EXPECT_TRUE(QDir(temp).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_EQ(s->videoCaches, (QList<QCborValue> {QStringLiteral("a"), 2}));
    EXPECT_EQ(s->deviceModel, 4);
    EXPECT_EQ(s->fileTypes.value(QStringLiteral("xls")), FileTypeExcel);
}

TEST_F(SettingTest, ConstructionCreatesMissingFolders)
{
    Setting::sharedInstance();
    // The empty string stands for the settings folder itself, which must be created before the
    // three inside it.
    for (const char *folder : {"", "/ImageCaches", "/MediaMetaData", "/FileCaches"})
        EXPECT_TRUE(QFileInfo(settings + QLatin1String(folder)).isDir()) << folder;
}

// The numbers in a name are matched whole, not by prefix: iPhone10,3 is no iPhone1 and iPod2,10 is
// no iPod2,1, so both give 5. Names that fit no lower tier, the empty one included, fall to 5 as
// well.
TEST(SettingDevice, TierFollowsTheMachineName)
{
    const struct
    {
        const char *machine;
        int tier;
    } cases[] = {
        {"iPod1,1", 1},
        {"iPhone1,2", 1},
        {"iPhone1", 1},
        {"iPod2,1", 2},
        {"iPod2,10", 5},
        {"iPhone2,1", 3},
        {"iPod2,2", 3},
        {"iPad1,1", 3},
        {"iPhone3,1", 4},
        {"iPod3,2", 4},
        {"iPad2,5", 4},
        {"iPhone10,3", 5},
        {"iPad11,1", 5},
        {"iPhone4,1", 5},
        {"x86_64", 5},
        {"", 5},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Setting::deviceTierForMachine(QString::fromLatin1(c.machine)), c.tier) << c.machine;
}

TEST(SettingVersion, NumericTextComparison)
{
    const struct
    {
        const char *a;
        const char *b;
        int order;
    } cases[] = {
        {"4.5", "4.5", 0},
        {"4.10", "4.9", 1},
        {"4.9", "4.10", -1},
        {"4.3.9.9", "4.4.0.0", -1},
        {"4.5", "4.4.0.0", 1},
        {"4.5", "4.5.0.0", -1},
        {"", "4", -1},
        {"a2", "a10", -1},
        {"4.5b", "4.5a", 1},
        {"10", "9.9", 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Setting::compareNumericText(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order)
            << c.a << " vs " << c.b;
    }
}

// Passwords found in the archive are moved to the credential store while loading, and the archive
// is rewritten without them at once. An archived password replaces the one the store already holds
// for the same network, as happens here for Home.
TEST_F(SettingTest, ArchivedPasswordsMoveIntoTheCredentialStoreOnce)
{
    store.networks.insert(QStringLiteral("Home"), QStringLiteral("old-home"));
    QCborMap archive = storedArchive("4.5", 6.0, clock.time);
    archive.insert(QStringLiteral("apKeychain"),
        QCborMap {{QStringLiteral("Cafe"), QStringLiteral("s3cret-cafe")},
            {QStringLiteral("Home"), QStringLiteral("s3cret-home")}});
    writeArchive(archive);

    Setting *s = Setting::sharedInstance();
    const QMap<QString, QString> expected {{QStringLiteral("Cafe"), QStringLiteral("s3cret-cafe")},
        {QStringLiteral("Home"), QStringLiteral("s3cret-home")}};
    EXPECT_EQ(s->apKeychain, expected);
    EXPECT_EQ(store.networks, expected);
    // One write for Cafe, which is new, and one for Home, whose value differs.
    EXPECT_EQ(store.writes, 2);
    EXPECT_FALSE(readArchive().contains(QStringLiteral("apKeychain")));
    EXPECT_FALSE(TestSupport::readFile(archivePath()).contains("s3cret"));
    // The rewrite must drop only the passwords and keep the other keys.
    EXPECT_EQ(readArchive().value(QStringLiteral("transitionType")).toInteger(), 2);

    // Only new and changed entries are written again.
    Setting::save();
    EXPECT_EQ(store.writes, 2);
    s->apKeychain.insert(QStringLiteral("Cafe"), QStringLiteral("changed"));
    s->apKeychain.insert(QStringLiteral("Office"), QStringLiteral("new"));
    Setting::save();
    // The changed Cafe and the new Office add two writes to the earlier two; Home is the same and
    // is not written.
    EXPECT_EQ(store.writes, 4);
    EXPECT_EQ(store.networks.value(QStringLiteral("Cafe")), QStringLiteral("changed"));

    Setting::resetForTesting();
    EXPECT_EQ(Setting::sharedInstance()->apKeychain, store.networks);
    // Reading the passwords back from the store must not count as a change, so no write is added.
    EXPECT_EQ(store.writes, 4);
}

// A link found in place of a cache folder must itself be replaced by a real, empty folder, while
// the other two folders are emptied in the usual way.
TEST_F(SettingTest, ClearCacheEmptiesTheCachesWithoutFollowingLinks)
{
    Setting *s = Setting::sharedInstance();
    s->cleanPoint = clock.time.addDays(-3);
    s->videoCaches = {QStringLiteral("v")};
    placeMarker(QStringLiteral("ImageCaches"));
    placeMarker(QStringLiteral("FileCaches"));
    ASSERT_TRUE(TestSupport::writeFile(settings + QStringLiteral("/MediaMetaData/h/a.jpg.thm"), "t"));
    // A link in place of a cache folder: what it points to must survive.
    const QString outside = m_root.path() + QStringLiteral("/outside");
    ASSERT_TRUE(TestSupport::writeFile(outside + QStringLiteral("/keep.txt"), "k"));
    // The real folder has to go first, since a link cannot be created over an existing entry.
    QDir(settings + QStringLiteral("/ImageCaches")).removeRecursively();
    ASSERT_TRUE(QFile::link(outside, settings + QStringLiteral("/ImageCaches")));

    s->clearCache();
    for (const char *folder : {"/ImageCaches", "/FileCaches", "/MediaMetaData"}) {
        const QFileInfo info(settings + QLatin1String(folder));
        EXPECT_TRUE(info.isDir() && !info.isSymLink()) << folder;
        EXPECT_TRUE(QDir(info.filePath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot)) << folder;
    }
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(s->videoCaches.isEmpty());
    EXPECT_EQ(s->cleanPoint, clock.time);
    // The test never calls save(), so the new clean point on disk was written by clearCache()
    // itself.
    EXPECT_EQ(readArchive().value(QStringLiteral("cleanPoint")).toDateTime(), clock.time);
}

// The work is split by thread: the files are gone when clearCache() returns on the worker, while
// the video list and the clean point change later on the main thread. That way the main thread can
// read the lists without a lock.
TEST_F(SettingTest, ClearCacheFromAWorkerChangesTheSettingsOnTheMainThreadOnly)
{
    Setting *s = Setting::sharedInstance();
    const QString marker = placeMarker(QStringLiteral("MediaMetaData"));
    s->cleanPoint = clock.time.addDays(-1);
    s->videoCaches = {QStringLiteral("v")};
    std::atomic<bool> done {false};
    std::thread worker([s, &done] {
        s->clearCache();
        Setting::save();
        done = true;
    });
    // The main thread goes on reading the lists meanwhile, as saveServers and the screens do.
    while (!done)
        Setting::saveServers();
    worker.join();
    EXPECT_FALSE(QFileInfo::exists(marker)); // the space is free before the worker's next item
    // The change is still queued, because the loop above only saved the lists and handled no
    // events. It takes effect inside the wait below.
    EXPECT_EQ(s->videoCaches.size(), 1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return s->videoCaches.isEmpty(); }));
    EXPECT_EQ(s->cleanPoint, clock.time);
    EXPECT_EQ(readArchive().value(QStringLiteral("cleanPoint")).toDateTime(), clock.time);
}

// An empty optional means that there is no usable list. An empty list that was really saved comes
// back as a value, so a caller can tell the two apart.
TEST_F(SettingTest, ListArchivesRoundTripAndRejectMissingOrDamagedFiles)
{
    const QString path = m_root.path() + QStringLiteral("/x.list");
    const QCborValue root = QCborMap {{QStringLiteral("k"), QCborArray {1, QStringLiteral("two")}}};
    ASSERT_TRUE(Setting::serialize(root, path));
    ASSERT_TRUE(Setting::deserialize(path).has_value());
    EXPECT_EQ(*Setting::deserialize(path), root);
    ASSERT_TRUE(Setting::serialize(QCborArray {}, path));
    EXPECT_EQ(*Setting::deserialize(path), QCborValue(QCborArray {}));

    // The last row is well-formed CBOR, but a map without the entry that deserialize() looks for,
    // and it is refused like the damaged ones.
    const struct
    {
        const char *label;
        std::optional<QByteArray> bytes; // none: no file
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", QByteArray()},
        {"garbage", QByteArray("\x9f\x01", 2)},
        {"no cache key", QCborMap {{QStringLiteral("other"), 1}}.toCborValue().toCbor()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Removes the file of the previous row, so that the row without bytes really finds none.
        QFile::remove(path);
        if (c.bytes) {
            ASSERT_TRUE(TestSupport::writeFile(path, *c.bytes));
        }
        EXPECT_FALSE(Setting::deserialize(path).has_value());
    }
}

// The server list must be usable without the password, which is searched for in the raw bytes of
// the file and so under whatever key.
TEST_F(SettingTest, SaveServersWritesBothListsWithoutPasswords)
{
    Setting *s = Setting::sharedInstance();
    auto server = std::make_shared<ServerItem>();
    server->name = server->ip = QStringLiteral("192.168.0.10");
    server->host = QStringLiteral("http://192.168.0.10:8080");
    server->password = QStringLiteral("pw-never-on-disk");
    s->cloudServers.append(server);
    s->videoCaches = {QStringLiteral("movie.mp4")};
    Setting::saveServers();

    const auto cloud = Setting::deserialize(settings + QStringLiteral("/cloud.list"));
    // Fatal checks, because the lines after them read into the array and its first element.
    ASSERT_TRUE(cloud && cloud->isArray());
    ASSERT_EQ(cloud->toArray().size(), 1);
    EXPECT_EQ(cloud->toArray().at(0).toMap().value(QStringLiteral("ip")).toString(), server->ip);
    EXPECT_FALSE(
        TestSupport::readFile(settings + QStringLiteral("/cloud.list")).contains("pw-never-on-disk"));

    Setting::resetForTesting();
    s = Setting::sharedInstance();
    EXPECT_EQ(s->videoCaches, (QList<QCborValue> {QStringLiteral("movie.mp4")}));
    // Although cloud.list now exists, building the object does not fill this list from it; only
    // the video list returns.
    EXPECT_TRUE(s->cloudServers.isEmpty());
}
