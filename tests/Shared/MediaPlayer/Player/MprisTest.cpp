/*
 * Puts the player's D-Bus service on the session bus and drives it from outside with the dbus-send
 * program, matching replies as printed text. The service answers from the same event loop that
 * waits for the program, so when a helper returns, the call has been handled and the tests can
 * check the player and its fake backend right away. A watcher on a second connection collects the
 * signals the service sends. Without a session bus or dbus-send the tests are skipped.
 */
#include "PlayerTestSupport.h"

#include "Shared/MediaPlayer/MprisService.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <functional>
#include <optional>

namespace {

// Calls the service the way a desktop's media keys or panel would, keeping this event loop
// turning so the service can answer.
QString dbusSend(const QString &service, const QStringList &call)
{
    QProcess process;
    QStringList arguments = {QStringLiteral("--session"), QStringLiteral("--print-reply"),
        QStringLiteral("--reply-timeout=10000"), QStringLiteral("--dest=") + service,
        MprisService::objectPath};
    arguments << call;
    process.start(QStringLiteral("dbus-send"), arguments);
    if (!process.waitForStarted())
        return QStringLiteral("<dbus-send did not start>");
    // The 20 s limit outlasts the 10 s reply timeout, so an unanswered call ends with dbus-send's
    // own error text, which is returned together with the normal output.
    TestSupport::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20000);
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

QString playerCall(const QString &service, const char *method)
{
    return dbusSend(service, {QStringLiteral("org.mpris.MediaPlayer2.Player.") + QLatin1String(method)});
}

QString playerProperty(const QString &service, const char *name)
{
    return dbusSend(service,
        {QStringLiteral("org.freedesktop.DBus.Properties.Get"),
            QStringLiteral("string:org.mpris.MediaPlayer2.Player"),
            QStringLiteral("string:") + QLatin1String(name)});
}

// Collects the property changes the service announces, on a connection of its own.
class PropertiesWatcher : public QObject
{
    Q_OBJECT
public:
    explicit PropertiesWatcher(const QString &service)
        : m_connection(QDBusConnection::connectToBus(
              QDBusConnection::SessionBus, service + QStringLiteral(".watcher")))
    {
        // QtDBus takes the receiving slot by name only.
        m_connection.connect(service, MprisService::objectPath,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
            SLOT(changed(QString, QVariantMap, QStringList)));
        m_connection.connect(service, MprisService::objectPath,
            QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Seeked"), this,
            SLOT(wasSeeked(qlonglong)));
    }
    // QtDBus keeps a named connection until it is told to drop it, so the name has to be given up
    // here.
    ~PropertiesWatcher() override { QDBusConnection::disconnectFromBus(m_connection.name()); }

    QList<QVariantMap> changes;
    QList<qlonglong> seeks;

public slots:
    // The SLOT strings in the constructor are matched against these signatures at run time, so a
    // change to a parameter list has to be made there too.
    void wasSeeked(qlonglong position) { seeks.append(position); }
    // PropertiesChanged is one signal for all interfaces of an object and names the interface in
    // its first argument; changes to other interfaces are left out.
    void changed(const QString &interface, const QVariantMap &properties, const QStringList &)
    {
        if (interface == QLatin1String("org.mpris.MediaPlayer2.Player"))
            changes.append(properties);
    }

private:
    QDBusConnection m_connection;
};

} // namespace

class MprisTest : public PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        // GTEST_SKIP returns from SetUp, so mpris stays null in a skipped test. TearDown copes
        // with that, since resetting an empty unique_ptr does nothing.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run the tests under scripts/in-session)";
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty())
            GTEST_SKIP() << "dbus-send is not installed";
        static int serial = 0;
        // A bus name has one owner at a time, so the process id and a running number, as in
        // .test4711_2, keep parallel runs and successive tests apart.
        service = MprisService::defaultServiceName +
            QStringLiteral(".test%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        mpris = std::make_unique<MprisService>(player);
        ASSERT_TRUE(mpris->registerService(QDBusConnection::sessionBus(), service));
    }

    void TearDown() override
    {
        // The service goes before the base class takes down the player it was built on. The video
        // flag lives in the shared settings and, left set, would make the next test's commands be
        // ignored.
        mpris.reset();
        Setting::sharedInstance()->playingVideo = false;
        PlayerTest::TearDown();
    }

    QString service;
    std::unique_ptr<MprisService> mpris;
};

TEST_F(MprisTest, NextAndPlayPauseDriveThePlayer)
{
    startAt(3, 0);
    // dbus-send prints strings in quotes, so matching the quotes as well compares the whole value.
    EXPECT_TRUE(playerProperty(service, "PlaybackStatus").contains(QLatin1String("\"Playing\"")));

    playerCall(service, "Next");
    EXPECT_EQ(player->playingIndex(), 1);
    EXPECT_EQ(backend->sources.last(), songs(3).at(1));

    playerCall(service, "PlayPause");
    EXPECT_TRUE(player->paused());
    EXPECT_TRUE(playerProperty(service, "PlaybackStatus").contains(QLatin1String("\"Paused\"")));
    playerCall(service, "PlayPause");
    EXPECT_FALSE(player->paused());

    playerCall(service, "Previous");
    EXPECT_EQ(player->playingIndex(), 0);
    playerCall(service, "Stop");
    EXPECT_FALSE(player->playing());
    EXPECT_TRUE(playerProperty(service, "PlaybackStatus").contains(QLatin1String("\"Stopped\"")));
    playerCall(service, "Play");
    EXPECT_TRUE(player->playing());
}

TEST_F(MprisTest, MetadataFollowsTheNowPlayingInformation)
{
    const QString identity = dbusSend(service,
        {QStringLiteral("org.freedesktop.DBus.Properties.Get"),
            QStringLiteral("string:org.mpris.MediaPlayer2"), QStringLiteral("string:Identity")});
    EXPECT_TRUE(identity.contains(QLatin1String("Zembrik Wireless"))) << identity.toStdString();
    EXPECT_TRUE(playerProperty(service, "Metadata").contains(QLatin1String("NoTrack")));
    PlayerTagSet tags;
    tags.title = QStringLiteral("Remote Tone");
    tags.artist = QStringLiteral("Zed");
    startAt(1, 0);
    backend->formats = {tags};
    backend->length = 12;
    backend->state = PlayerBackend::Status::ReadyToPlay;
    // The tags reach the service through the player's first ready tick, which fills the
    // now-playing entry. The length is 12 s x 1,000,000 = 12000000 microseconds.
    player->updateProgress();

    const QString metadata = playerProperty(service, "Metadata");
    EXPECT_TRUE(metadata.contains(QLatin1String("Remote Tone"))) << metadata.toStdString();
    EXPECT_TRUE(metadata.contains(QLatin1String("Zed")));
    EXPECT_TRUE(metadata.contains(QLatin1String("12000000"))) << "mpris:length in microseconds";
}

TEST_F(MprisTest, ChangesAreAnnouncedToTheDesktop)
{
    PropertiesWatcher watcher(service);
    // A round trip makes sure the watcher's match rule is in place before anything changes.
    playerProperty(service, "PlaybackStatus");
    startAt(2, 0);
    player->pause();
    auto announced = [&](const QString &status) {
        for (const QVariantMap &change : watcher.changes) {
            if (change.value(QStringLiteral("PlaybackStatus")).toString() == status)
                return true;
        }
        return false;
    };
    // Signals from one sender arrive in order, so once Paused is here the earlier Playing must be
    // here as well and needs no wait of its own.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return announced(QStringLiteral("Paused")); }, 10000));
    EXPECT_TRUE(announced(QStringLiteral("Playing")));
    EXPECT_TRUE(std::any_of(watcher.changes.cbegin(), watcher.changes.cend(),
        [](const QVariantMap &change) { return change.contains(QStringLiteral("Metadata")); }));
}

// In both cases the calls leave the player as it is. Once the video flag is cleared, the same Next
// works again, so nothing has to be set up anew.
TEST_F(MprisTest, IgnoredWhileAVideoPlaysOrTheListIsEmpty)
{
    playerCall(service, "Play");
    EXPECT_EQ(backend, nullptr);

    startAt(3, 0);
    Setting::sharedInstance()->playingVideo = true;
    playerCall(service, "Next");
    playerCall(service, "Pause");
    EXPECT_EQ(player->playingIndex(), 0);
    EXPECT_FALSE(player->paused());

    Setting::sharedInstance()->playingVideo = false;
    playerCall(service, "Next");
    EXPECT_EQ(player->playingIndex(), 1);
}

TEST_F(MprisTest, CallsGoThroughTheRemoteControlHandler)
{
    startAt(3, 0);
    QList<int> subtypes;
    // With a handler set, the six methods become the numbers 100 to 105 in the order of the list
    // below, and the player is left untouched even though the handler returns true.
    mpris->setRemoteControlHandler([&](int subtype) {
        subtypes.append(subtype);
        return true;
    });
    for (const char *method : {"Play", "Pause", "Stop", "PlayPause", "Next", "Previous"})
        playerCall(service, method);
    EXPECT_EQ(subtypes, QList<int>({100, 101, 102, 103, 104, 105}));
    EXPECT_EQ(player->playingIndex(), 0) << "the handler decides, not the service";
    EXPECT_TRUE(backend->seeks.isEmpty());
}

namespace {

// The offset is relative to the current position and in microseconds; a negative one goes back.
QString seekCall(const QString &service, qlonglong offsetUs)
{
    return dbusSend(service,
        {QStringLiteral("org.mpris.MediaPlayer2.Player.Seek"), QStringLiteral("int64:%1").arg(offsetUs)});
}

// Takes an absolute position and the track it is meant for, so a call that names another song than
// the playing one can be told apart and ignored.
QString setPositionCall(const QString &service, const QString &track, qlonglong positionUs)
{
    return dbusSend(service,
        {QStringLiteral("org.mpris.MediaPlayer2.Player.SetPosition"), QStringLiteral("objpath:") + track,
            QStringLiteral("int64:%1").arg(positionUs)});
}

} // namespace

TEST_F(MprisTest, SeekAndSetPositionMoveTheSongWithinItsLength)
{
    // The path ends in the index of the playing song, here 0.
    const QString track = QStringLiteral("/org/zembrik/Wireless/Track/0");
    // Nothing loaded: nothing to seek in.
    EXPECT_TRUE(playerProperty(service, "CanSeek").contains(QLatin1String("false")));
    seekCall(service, 5000000);
    EXPECT_EQ(backend, nullptr);

    PropertiesWatcher watcher(service);
    startAt(3, 0);
    backend->length = 100;
    backend->state = PlayerBackend::Status::ReadyToPlay;
    player->updateProgress();
    EXPECT_TRUE(playerProperty(service, "CanSeek").contains(QLatin1String("true")));

    struct Case
    {
        const char *what;
        double from;
        std::function<void()> call;
        std::optional<double> sought; // nothing: no seek at all
    };
    // From 10 s, 10 + 5 = 15, while 10 - 60 = -50 is held at 0. Absolute positions are not
    // clamped: one for another track, one of 101 s in a 100 s song and a negative one are ignored,
    // so no seek reaches the backend.
    const Case cases[] = {
        {"forward", 10, [&] { seekCall(service, 5000000); }, 15.0},
        {"back past the start", 10, [&] { seekCall(service, -60000000); }, 0.0},
        {"absolute", 10, [&] { setPositionCall(service, track, 42000000); }, 42.0},
        {"absolute, another track", 10,
            [&] { setPositionCall(service, QStringLiteral("/org/zembrik/Wireless/Track/2"), 42000000); },
            std::nullopt},
        {"absolute, past the end", 10, [&] { setPositionCall(service, track, 101000000); }, std::nullopt},
        {"absolute, negative", 10, [&] { setPositionCall(service, track, -1); }, std::nullopt},
    };
    for (const Case &c : cases) {
        backend->seeks.clear();
        backend->position = c.from;
        c.call();
        if (c.sought)
            EXPECT_EQ(backend->seeks, QList<double>({*c.sought})) << c.what;
        else
            EXPECT_TRUE(backend->seeks.isEmpty()) << c.what;
    }
    EXPECT_EQ(player->playingIndex(), 0);
    // Signals may arrive later than the replies to the calls, hence the wait. The three ignored
    // calls announce nothing, so three entries are expected.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return watcher.seeks.size() >= 3; }, 10000));
    EXPECT_EQ(watcher.seeks, QList<qlonglong>({15000000, 0, 42000000})) << "Seeked tells the new position";

    // A step past the end goes on to the next song.
    backend->position = 95;
    // 95 + 10 = 105 s lies beyond the 100 s length, so unlike SetPosition this step is taken as a
    // skip.
    seekCall(service, 10000000);
    EXPECT_EQ(player->playingIndex(), 1);
}

TEST_F(MprisTest, LengthLearnedLateReachesTheDesktop)
{
    startAt(1, 0);
    backend->state = PlayerBackend::Status::ReadyToPlay;
    player->updateProgress();
    EXPECT_TRUE(playerProperty(service, "Metadata").contains(QLatin1String("int64 0")));

    backend->length = 200;
    // The song was already ready on the tick before; a later tick must still notice the changed
    // length and publish it: 200 s is 200000000 microseconds.
    player->updateProgress();
    const QString metadata = playerProperty(service, "Metadata");
    EXPECT_TRUE(metadata.contains(QLatin1String("200000000"))) << metadata.toStdString();
}

#include "MprisTest.moc"
