/*
 * Checks how listings of a reader's root folder turn into its list of volumes. For a successful
 * listing storagesFromRoot() picks the volumes and mergeFoundStorages() works them into the
 * existing list; for a failed one markReaderStoragesUnavailable() runs instead. After either,
 * sortAndNameStorages() orders and names the result. USB volumes have the types 0 to 9 and the SD
 * card has 10.
 */
#include "Shared/Setting/StorageRules.h"
#include "HomeFixture.h"

#include <optional>

namespace {

using Listing = std::optional<QStringList>; // nullopt: the root listing failed

// The fields that a case compares; URLs are checked separately.
struct Volume
{
    int type;
    QString name;
    bool available;
};

struct MergeCase
{
    const char *what;
    QList<Listing> listings; // applied in order to the start-up storage list
    QList<Volume> expected; // the reader's volumes in list order (Offline Files left out)
};

const QUrl root(QStringLiteral("webdav://198.18.0.2/"));

// Makes every entry a directory, so in these tests only the name decides whether it is a volume.
FileItemList rootEntries(const QStringList &names)
{
    FileItemList entries;
    for (const QString &name : names) {
        FileItemPtr entry = FileItem::itemWithName(name);
        entry->isDirectory = true;
        entries << entry;
    }
    return entries;
}

QStringList usbNames(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("usb%1").arg(i);
    return names;
}

// Types count from 0 and names from 1: usbDrives(2) gives type 0 as "USB Drive #1" and type 1 as
// "USB Drive #2".
QList<Volume> usbDrives(int count)
{
    QList<Volume> volumes;
    for (int i = 0; i < count; ++i)
        volumes << Volume {i, QStringLiteral("USB Drive #%1").arg(i + 1), true};
    return volumes;
}

} // namespace

class StorageMergeTest : public HomeFixture
{ };

TEST_F(StorageMergeTest, RootListingsGiveTheVolumes)
{
    const QStringList three = {QStringLiteral("usb1"), QStringLiteral("usb2"), QStringLiteral("sd1")};
    // Available volumes come first, then the lower type: with only an SD card, type 10 stands
    // before the unavailable type 0. Numbers appear in the names only when there is more than one
    // USB volume. With eleven USB entries, usb1 to usb10 use up the types 0 to 9, usb11 is dropped
    // and the SD card still gets 10.
    const QList<MergeCase> cases = {
        {"two USB drives and an SD card", {three},
            {{0, "USB Drive #1", true}, {1, "USB Drive #2", true}, {10, "SD Storage", true}}},
        {"a drive removed: the extra type goes, the last one is plain \"USB Drive\"",
            {three, QStringList {QStringLiteral("usb1"), QStringLiteral("sd1")}},
            {{0, "USB Drive", true}, {10, "SD Storage", true}}},
        {"only an SD card: the USB tile stays, unavailable", {QStringList {QStringLiteral("sdcard")}},
            {{10, "SD Storage", true}, {0, "USB Drive", false}}},
        {"a name holding both words is a USB volume, in any case",
            {QStringList {QStringLiteral("SDusb"), QStringLiteral("MicroSD")}},
            {{0, "USB Drive", true}, {10, "SD Storage", true}}},
        {"other root entries are ignored",
            {QStringList {QStringLiteral("config"), QStringLiteral("Movies"), QStringLiteral("USB_A")}},
            {{0, "USB Drive", true}, {10, "SD Storage", false}}},
        {"an 11th USB entry finds no type beside the SD card", {usbNames(11) << QStringLiteral("sd")},
            usbDrives(10) << Volume {10, "SD Storage", true}},
        {"a failed listing keeps the volumes, all unavailable", {three, std::nullopt},
            {{0, "USB Drive #1", false}, {1, "USB Drive #2", false}, {10, "SD Storage", false}}},
        {"a reader that comes back gets its volumes again", {three, std::nullopt, three},
            {{0, "USB Drive #1", true}, {1, "USB Drive #2", true}, {10, "SD Storage", true}}},
    };
    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins with the start-up list again, so nothing found in one reaches the next.
        Setting::sharedInstance()->initStorages();
        QList<StorageInfoPtr> list = StorageRules::copyStorages(Setting::sharedInstance()->storages);
        for (const Listing &listing : c.listings) {
            // An empty listing would count as a success that found nothing; only nullopt stands
            // for a failure.
            if (listing)
                StorageRules::mergeFoundStorages(
                    list, StorageRules::storagesFromRoot(rootEntries(*listing), root));
            else
                StorageRules::markReaderStoragesUnavailable(list);
            // Runs after each listing, not once at the end, so a later listing meets a list that
            // is already sorted and named.
            StorageRules::sortAndNameStorages(list);
        }
        QList<Volume> volumes;
        int offline = 0;
        for (const StorageInfoPtr &storage : list) {
            // Offline Files must come through every merge exactly once, available and still local,
            // so it is counted apart from the reader's volumes.
            if (storage->type == StorageTypeOffline) {
                ++offline;
                EXPECT_TRUE(storage->available);
                EXPECT_TRUE(storage->url.isLocalFile());
                continue;
            }
            volumes << Volume {storage->type, storage->name, storage->available};
            // An available volume points at its root entry; an unavailable one opens nothing.
            if (storage->available) {
                EXPECT_EQ(storage->url.scheme(), QStringLiteral("webdav"));
            }
        }
        EXPECT_EQ(offline, 1);
        // The loop below indexes both lists, so a different size has to stop the test here.
        ASSERT_EQ(volumes.size(), c.expected.size());
        for (int i = 0; i < volumes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(volumes[i].type, c.expected[i].type);
            EXPECT_EQ(volumes[i].name, c.expected[i].name);
            EXPECT_EQ(volumes[i].available, c.expected[i].available);
        }
    }
}

TEST_F(StorageMergeTest, VolumeUrlsFollowTheirRootEntries)
{
    const QList<StorageInfoPtr> found = StorageRules::storagesFromRoot(
        rootEntries({QStringLiteral("usb2"), QStringLiteral("SDcard"), QStringLiteral("usb1")}), root);
    ASSERT_EQ(found.size(), 3);
    // Types follow the listing order, not the names.
    EXPECT_EQ(found[0]->type, 0);
    // Only the start of the path is compared, which leaves room for a trailing slash.
    EXPECT_TRUE(found[0]->url.path().startsWith(QStringLiteral("/usb2")));
    EXPECT_EQ(found[1]->type, 10);
    EXPECT_TRUE(found[1]->url.path().startsWith(QStringLiteral("/SDcard")));
    // The SD card does not use up a USB type, so usb1, third in the listing, gets 1.
    EXPECT_EQ(found[2]->type, 1);
    EXPECT_EQ(found[2]->url.host(), QStringLiteral("198.18.0.2"));
}
