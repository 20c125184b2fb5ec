/*
 * Tests device discovery end to end on the loopback interface: Configuration broadcasts real UDP
 * probes, and UdpPeer objects answer from other 127.x addresses as readers would. The fixture
 * gathers the resulting notifications in detected, diskEvents and ended, while a TcpPeer takes the
 * commands sent to a detected reader. Tests usually call startPass() before sending, then wait on
 * those records with waitUntil, because results arrive asynchronously. A movable clock makes
 * replies old without real waiting.
 */
#include "DevicePeers.h"
#include "Shared/Setting/Setting.h"
#include "device/Configuration.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/CredentialStore.h"
#include "platform/NotificationCenter.h"
#include "platform/RecordingAlertPresenter.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

using TestSupport::waitUntil;

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// The system time moved by a settable offset, so a reader's last reply can be made old at once.
class OffsetClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime().addMSecs(offsetMs); }
    // Atomic, so a test can move the time while another thread is calling now().
    std::atomic<qint64> offsetMs {0};
};

const QByteArray kCafeReply = "ka-vessas=\"1\" model=\"zkw2\" version=\"2.0.1\" ssid=\"Cafe-1234\"";

// Gives each test a fresh Configuration, a free discovery port and its own notification records.
// The fixture's members are installed as process-wide services in SetUp and must be uninstalled in
// TearDown, before they are destroyed.
class DiscoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        AppPaths::setDocumentsOverride(dir.filePath(q("Documents")));
        AppPaths::setTemporaryOverride(dir.filePath(q("tmp")));
        CredentialStore::setCurrent(&credentials);
        alerts.install();
        Clock::setCurrent(&clock);
        // The settings object is shared by the whole process, so a reader left by an earlier test
        // would otherwise show up in current().
        Setting::sharedInstance()->setServerItem(nullptr);

        port = freeUdpPort();
        // Created after the clock, credential store and paths have been replaced, so it does not
        // start out with the real ones.
        config = std::make_unique<Configuration>();
        config->setInterfaceName(q("lo"));
        config->setDiscoveryPort(port);
        config->setCommandPort(commandPeer.port());
        config->setReadTimeouts(500, 500);

        auto *center = NotificationCenter::defaultCenter();
        // All three observers are registered under owner, which lets TearDown remove them with one
        // call.
        center->addObserver(&owner, q("KaVessaDeviceDetectedNotification"),
            [this](const QVariant &object) { detected.append(object.value<ServerItemPtr>()); });
        center->addObserver(
            &owner, q("DeviceSearchEndedNotification"), [this](const QVariant &) { ++ended; });
        center->addObserver(&owner, q("KaVessaRemovableDiskMountedNotification"),
            [this](const QVariant &object) { diskEvents.append(object.toString()); });
    }

    void TearDown() override
    {
        // Configuration goes first, while the observers, clock and credentials it may still use
        // are in place.
        config.reset();
        NotificationCenter::defaultCenter()->removeObserver(&owner);
        Clock::setCurrent(nullptr);
        CredentialStore::setCurrent(nullptr);
    }

    // Starts a pass and returns once its first probe is out, so the listener is bound.
    void startPass()
    {
        // Bound to the loopback broadcast address before search() runs, so the first probe cannot
        // be missed. The socket closes on return, and later probes of the pass go unread.
        UdpPeer probes(q("127.255.255.255"), port);
        config->search();
        ASSERT_FALSE(probes.receive(3000).isEmpty());
    }

    // Sends `datagram` and then a disk event from the same sender; the listener handles them in
    // order, so once the disk event is seen the datagram has been dealt with.
    void deliver(UdpPeer &from, const QByteArray &datagram)
    {
        // The trailing event always adds one entry. A datagram that is itself a disk event adds
        // another, and "disconnected" also contains "connected": with no entries so far, a plain
        // reply waits for 1 and a disconnect message for 2.
        const qsizetype expected = diskEvents.size() + (datagram.contains("connected") ? 2 : 1);
        from.sendTo(q("127.0.0.1"), port, datagram);
        from.sendTo(q("127.0.0.1"), port, "ka-vessa+=\"1\" usb=\"connected\"");
        ASSERT_TRUE(waitUntil([&] { return diskEvents.size() == expected; }, 3000));
    }

    ServerItemPtr current() const { return Setting::sharedInstance()->serverItem(); }

    QTemporaryDir dir;
    MemoryCredentialStore credentials;
    RecordingAlertPresenter alerts;
    OffsetClock clock;
    // Answers every command at once: a battery query gets "0", and anything else gets the
    // confirmation for setting the time.
    TcpPeer commandPeer {[](const QByteArray &request) {
                             if (request.contains("get battery"))
                                 return PeerReply {"ka-vessas=1 battery=\"0\"", {}, 0, false};
                             return PeerReply {"ka-vessas=1 set system_time ok", {}, 0, false};
                         },
        q("127.0.0.2")};
    quint16 port = 0;
    std::unique_ptr<Configuration> config;
    QObject owner;
    // Grows by one per detection notification, so its size shows whether a reply made a new reader
    // or only refreshed a known one.
    QList<ServerItemPtr> detected;
    QStringList diskEvents;
    int ended = 0;
};

} // namespace

// A second search() during a pass must add neither probes nor an end notification. Three probes
// are read, and the later empty read proves that no fourth was queued.
TEST_F(DiscoveryTest, PassBroadcastsThreeProbesAndEndsOnce)
{
    UdpPeer probes(q("127.255.255.255"), port);
    config->search();
    config->search(); // a pass is running: nothing more happens
    for (int i = 0; i < 3; ++i) {
        QString sender;
        EXPECT_EQ(probes.receive(3000, &sender), QByteArray("ka-vessac=127.0.0.1"));
        EXPECT_EQ(sender, q("127.0.0.1"));
    }
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }, 6000));
    // Waited for separately, since the end notification can be seen before searching() turns
    // false.
    EXPECT_TRUE(waitUntil([&] { return !config->searching(); }, 1000));
    // A zero time-out only looks at what has already arrived.
    EXPECT_TRUE(probes.receive(0).isEmpty());
    EXPECT_TRUE(detected.isEmpty());

    // Once the pass is over the next call starts another.
    config->search();
    EXPECT_EQ(probes.receive(3000), QByteArray("ka-vessac=127.0.0.1"));
    EXPECT_TRUE(waitUntil([&] { return ended == 2; }, 6000));
}

// Follows one reader from its first reply through two repeats. The first reply must notify, fill
// in the record and set the reader's time once; the repeats must update the current record without
// doing either again.
TEST_F(DiscoveryTest, ReplyMakesAReaderAndRepeatsOnlyRefreshIt)
{
    startPass();
    UdpPeer cafe(q("127.0.0.2"), 0);
    cafe.sendTo(q("127.0.0.1"), port, kCafeReply);
    ASSERT_TRUE(waitUntil([&] { return detected.size() == 1; }, 3000));

    const ServerItemPtr reader = current();
    ASSERT_TRUE(reader);
    EXPECT_EQ(detected.first(), reader);
    EXPECT_EQ(reader->title, q("Cafe-1234"));
    EXPECT_EQ(reader->ip, q("127.0.0.2"));
    EXPECT_EQ(reader->name, q("127.0.0.2"));
    EXPECT_EQ(reader->host, q("http://127.0.0.2:8080"));
    EXPECT_EQ(reader->username, q("admin"));
    EXPECT_EQ(reader->serverType, 1);
    EXPECT_EQ(reader->apiLevel, 2);
    EXPECT_EQ(reader->model, q("zkw2"));
    EXPECT_EQ(config->serverIP(), q("127.0.0.2"));
    EXPECT_EQ(config->apiLevel(), 2);
    EXPECT_EQ(config->model(), q("zkw2"));
    EXPECT_TRUE(config->running());
    // The reader's clock was set on detection.
    EXPECT_TRUE(waitUntil(
        [&] {
            return reader->timestamp.isValid() &&
                commandPeer.commands().filter(q("set system_time=")).size() == 1;
        },
        3000));

    // The timestamp is kept and the clock moved on by one second, so the refreshed record must
    // compare strictly later even if the replies come within the same millisecond.
    const QDateTime first = reader->timestamp;
    clock.offsetMs = 1000;
    deliver(cafe, kCafeReply);
    // This repeat uses single quotes, leaves out the version and changes the name, so the title
    // must follow while the API level stays 2.
    deliver(cafe, "ka-vessas='1' model='zkw2' ssid='Cafe-5678'");
    EXPECT_EQ(detected.size(), 1);
    // The refresh replaces the record: one that a worker holds never changes under it.
    const ServerItemPtr refreshed = current();
    ASSERT_TRUE(refreshed);
    EXPECT_NE(refreshed, reader);
    EXPECT_EQ(refreshed->ip, q("127.0.0.2"));
    EXPECT_EQ(refreshed->apiLevel, 2);
    EXPECT_EQ(refreshed->title, q("Cafe-5678"));
    EXPECT_GT(refreshed->timestamp, first);
    EXPECT_EQ(reader->title, q("Cafe-1234"));
    EXPECT_EQ(reader->timestamp, first);
    EXPECT_EQ(commandPeer.commands().filter(q("set system_time=")).size(), 1);
}

// Covers three passes: the reader answers in the first, stays silent in the second and returns in
// the third. Absence shows as an empty title with the address kept, and the return counts as a new
// detection.
TEST_F(DiscoveryTest, SilentReaderIsMarkedAbsentAndDetectedAgain)
{
    startPass();
    UdpPeer cafe(q("127.0.0.2"), 0);
    cafe.sendTo(q("127.0.0.1"), port, kCafeReply);
    ASSERT_TRUE(waitUntil([&] { return detected.size() == 1; }, 3000));
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }, 6000));
    // Holding the old record lets the test check later that marking the reader absent leaves this
    // copy untouched.
    const ServerItemPtr held = current();
    EXPECT_EQ(held->title, q("Cafe-1234")); // replied during the pass

    // The next pass starts more than 5 s after the last reply.
    clock.offsetMs = 10 * 1000;
    // search() does nothing while a pass is running, so starting too early would leave startPass()
    // waiting for a probe that never comes.
    ASSERT_TRUE(waitUntil([&] { return !config->searching(); }, 1000));
    startPass();
    ASSERT_TRUE(waitUntil([&] { return ended == 2; }, 6000));
    EXPECT_TRUE(current()->title.isEmpty());
    EXPECT_EQ(current()->ip, q("127.0.0.2"));
    EXPECT_EQ(held->title, q("Cafe-1234"));

    startPass();
    deliver(cafe, kCafeReply);
    ASSERT_EQ(detected.size(), 2);
    // The returning reader gets a record of its own; the one from the first detection is not
    // reused.
    EXPECT_NE(detected.at(1), detected.at(0));
    EXPECT_EQ(detected.at(1)->title, q("Cafe-1234"));
    EXPECT_EQ(current()->ip, q("127.0.0.2")); // the new record, or its refresh by a later reply
    EXPECT_EQ(current()->title, q("Cafe-1234"));
}

TEST_F(DiscoveryTest, IgnoresOwnAddressForeignTextsAndNamelessReplies)
{
    startPass();
    UdpPeer self(q("127.0.0.1"), 0);
    UdpPeer other(q("127.0.0.3"), 0);
    self.sendTo(q("127.0.0.1"), port, kCafeReply);
    // The next two texts end in "connected" and would add a disk event if they were accepted. One
    // does not start with the expected key, and the other holds bytes that are not valid UTF-8.
    other.sendTo(q("127.0.0.1"), port, "hello ka-vessas=\"1\" ssid=\"Fake\" connected");
    other.sendTo(q("127.0.0.1"), port, QByteArray("ka-vessas=\"1\" ssid=\"\xff\xfe\" connected"));
    // Without a name no reader is made, however often it is said.
    deliver(other, "ka-vessas=\"1\" model=\"zkw2\" version=\"1\"");
    deliver(other, "ka-vessas=\"1\" model=\"zkw2\" version=\"1\"");
    EXPECT_TRUE(detected.isEmpty());
    EXPECT_FALSE(current());
    // Exactly two entries, one from each deliver() call, so none of the rejected texts got
    // through.
    EXPECT_EQ(diskEvents, QStringList({q("127.0.0.3"), q("127.0.0.3")}));
    EXPECT_TRUE(config->serverIP().isEmpty());
    EXPECT_FALSE(config->running());
}

// Checks that disk events stay apart from detection, and that a reply from another address makes a
// second reader, which becomes the current one while the first record keeps its values.
TEST_F(DiscoveryTest, DiskEventsAndASecondReader)
{
    startPass();
    UdpPeer cafe(q("127.0.0.2"), 0);
    UdpPeer bar(q("127.0.0.3"), 0);
    cafe.sendTo(q("127.0.0.1"), port, kCafeReply);
    ASSERT_TRUE(waitUntil([&] { return detected.size() == 1; }, 3000));

    // A disk event names its sender and changes no reader.
    deliver(cafe, "ka-vessa+=\"1\" usb=\"disconnected\"");
    EXPECT_EQ(diskEvents.first(), q("127.0.0.2"));
    EXPECT_EQ(detected.size(), 1);

    // There is no version here, and model zkw1 must give API level 1, where zkw2 gave 2.
    deliver(bar, "ka-vessas=\"1\" model=\"zkw1\" ssid=\"Bar\"");
    ASSERT_EQ(detected.size(), 2);
    EXPECT_EQ(current()->title, q("Bar"));
    EXPECT_EQ(current()->ip, q("127.0.0.3"));
    EXPECT_EQ(current()->apiLevel, 1);
    EXPECT_EQ(config->serverIP(), q("127.0.0.3"));
    EXPECT_EQ(config->apiLevel(), 1);
    EXPECT_EQ(detected.at(0)->title, q("Cafe-1234"));
}

TEST_F(DiscoveryTest, LowBatteryWarnsWithTheReaderName)
{
    TcpPeer low(
        [](const QByteArray &request) {
            if (request.contains("get battery"))
                return PeerReply {"ka-vessas=1 battery=\"1\"", {}, 0, false};
            return PeerReply {"ka-vessas=1 set system_time ok", {}, 0, false};
        },
        q("127.0.0.2"));
    // Set before the pass starts, so that the commands following detection go to this peer.
    config->setCommandPort(low.port());
    startPass();
    UdpPeer cafe(q("127.0.0.2"), 0);
    cafe.sendTo(q("127.0.0.1"), port, kCafeReply);
    // The alert comes only after a UDP reply and a TCP battery query, so the test waits for it
    // before reading last().
    ASSERT_TRUE(waitUntil([&] { return alerts.count() == 1; }, 5000));
    EXPECT_EQ(alerts.last().message, q("Battery is running out, please recharge Cafe-1234."));
    EXPECT_EQ(alerts.last().title, q("Tip"));
    EXPECT_TRUE(low.commands().contains(q("get battery")));
}
