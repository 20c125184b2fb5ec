/*
 * Checks the reader protocol of Configuration at socket level: the bytes of a request, how a reply
 * becomes values, and which failures count as a network error. A TcpPeer on loopback plays the
 * reader. replies() gives it a table from command to answer, use() points the Configuration at its
 * port, and after the call the test reads what the peer recorded. The connection tests use bare
 * sockets instead, to get connects that hang or are refused. The current Clock and SetupInfo are
 * shared, so tests that change them reset them at the end.
 */
#include "DevicePeers.h"
#include "device/Configuration.h"
#include "device/SetupInfo.h"
#include "platform/Clock.h"
#include "support/LogCapture.h"

#include <QMap>
#include <arpa/inet.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// Turns a bool into text, so that each case can return its outcome as one string.
QString yesNo(bool value)
{
    return value ? q("YES") : q("NO");
}

class FixedClock : public Clock
{
public:
    // Gives `030507092024` as system time: month 03, day 05, hour 07, minute 09, year 2024. The 41
    // seconds do not appear.
    QDateTime now() const override { return QDateTime(QDate(2024, 3, 5), QTime(7, 9, 41)); }
};

// Answers by the command text; unknown commands get a reply without any key.
TcpPeer::Handler replies(QMap<QString, QByteArray> table)
{
    // The table is captured by value, because the handler runs long after this function has
    // returned.
    return [table](const QByteArray &request) {
        const QString command = QString::fromUtf8(request.mid(request.indexOf(' ') + 1));
        return PeerReply {table.value(command, "ka-vessas=\"1\""), {}, 0, false};
    };
}

class CommandTest : public ::testing::Test
{
protected:
    // May be called again within a test to move the same Configuration to another peer. The peer
    // has to live as long as commands are sent to it.
    void use(TcpPeer &peer)
    {
        config.setInterfaceName(q("lo"));
        config.setCommandPort(peer.port());
        config.setServerIP(q("127.0.0.1"), false);
    }

    // GoogleTest builds a new fixture for each test, so timeouts and error flags do not carry over
    // between tests. Within one test they do.
    Configuration config;
};

} // namespace

TEST_F(CommandTest, EveryCommandSendsItsExactRequestAndReadsItsReply)
{
    FixedClock clock;
    // Only the system time case depends on it. The clock is a local, so it is unset again at the
    // end.
    Clock::setCurrent(&clock);
    struct Case
    {
        const char *name;
        std::function<QString(Configuration &)> call;
        const char *command;
        const char *reply;
        const char *result;
    };
    // The first word of a reply is not examined: answers that begin with a plain x still succeed.
    // What a number reads as when its key is missing differs by getter, since the channel gives -1
    // and the shutdown time 0.
    const QList<Case> cases = {
        {"setSSID", [](Configuration &c) { return yesNo(c.setSSID(q("My Net"))); }, "set ssid=\"My Net\"",
            "ka-vessas=1 set ssid ok", "YES"},
        {"setSSID refused", [](Configuration &c) { return yesNo(c.setSSID(q("My Net"))); },
            "set ssid=\"My Net\"", "ka-vessas=1 set ssid fail", "NO"},
        {"setBroadcastStatus on", [](Configuration &c) { return yesNo(c.setBroadcastStatus(true)); },
            "set broadcast_status=\"on\"", "x broadcast_status ok", "YES"},
        {"setBroadcastStatus off", [](Configuration &c) { return yesNo(c.setBroadcastStatus(false)); },
            "set broadcast_status=\"off\"", "x broadcast_status ok", "YES"},
        {"setWirelessChannel", [](Configuration &c) { return yesNo(c.setWirelessChannel(11)); },
            "set wireless_channel=\"11\"", "x wireless_channel ok", "YES"},
        {"setWPA2Password", [](Configuration &c) { return yesNo(c.setWPA2Password(q("pass word"))); },
            "set wpa2_password=\"pass word\"", "x wpa2_password ok", "YES"},
        {"setAccessPoint secured",
            [](Configuration &c) {
                AccessPoint point;
                point.ssid = q("Home");
                // With security 2 the password key is sent even though no password was set. The
                // call also turns the caller's null password into an empty one, which the result
                // shows as `YES empty`.
                point.security = 2;
                const bool ok = c.setAccessPoint(point);
                return yesNo(ok) + (point.password.isNull() ? q(" null") : q(" empty"));
            },
            "set ap_environment=\"Home\" ap_environment_password=\"\"", "x ap_environment ok", "YES empty"},
        {"setAccessPoint open",
            [](Configuration &c) {
                AccessPoint point;
                point.ssid = q("Cafe");
                // Security keeps its default here, which makes the network open, so this password
                // must not appear in the command.
                point.password = q("ignored");
                return yesNo(c.setAccessPoint(point));
            },
            "set ap_environment=\"Cafe\"", "x ap_environment ok", "YES"},
        {"rebootDevice", [](Configuration &c) { return yesNo(c.rebootDevice()); }, "set reboot=\"1\"",
            "x reboot ok", "YES"},
        {"setShutdownTime", [](Configuration &c) { return yesNo(c.setShutdownTime(30)); },
            "set shutdown_time=\"30\"", "x shutdown_time ok", "YES"},
        {"setSystemTime", [](Configuration &c) { return yesNo(c.setSystemTime()); },
            "set system_time=\"030507092024\"", "x system_time ok", "YES"},
        {"removeSSID", [](Configuration &c) { return yesNo(c.removeSSID(q("Old Net"))); },
            "remove multiple_ssid=\"Old Net\"", "x multiple_ssid ok", "YES"},
        {"setMobile3GDongle",
            [](Configuration &c) {
                // The null QString for the password still goes out, as `3g_pass=""`, so the reader
                // gets the five keys each time.
                return yesNo(c.setMobile3GDongle(q("internet"), q("1234"), q("*99#"), q("bob"), QString()));
            },
            "set 3g_user=\"bob\" 3g_pass=\"\" 3g_apn=\"internet\" 3g_pin=\"1234\" 3g_dial=\"*99#\"",
            "x 3g_user 3g_pass 3g_apn 3g_pin 3g_dial ok", "YES"},
        {"doSyncOnServer", [](Configuration &c) { return yesNo(c.doSyncOnServer(q("127.0.0.1"))); },
            "set do_sync=\"1\"", "x do_sync ok", "YES"},
        {"getSSID",
            [](Configuration &c) {
                // Starts with another text, so the result proves that the reply replaced it.
                QString name = q("old");
                const bool ok = c.getSSID(name);
                return yesNo(ok) + u' ' + name;
            },
            "get ssid", "ka-vessas=1 ssid=\"My Net\"", "YES My Net"},
        {"getSSID unquoted",
            [](Configuration &c) {
                // A value without quotes is taken with its surrounding blanks and line end
                // removed: ` Plain Net \r\n` becomes `Plain Net`.
                QString name;
                const bool ok = c.getSSID(name);
                return yesNo(ok) + u' ' + name;
            },
            "get ssid", "ka-vessas=1 ssid= Plain Net \r\n", "YES Plain Net"},
        {"getSSID without key",
            [](Configuration &c) {
                // When the key is missing the call fails and must leave the caller's text alone,
                // hence `NO old`.
                QString name = q("old");
                const bool ok = c.getSSID(name);
                return yesNo(ok) + u' ' + name;
            },
            "get ssid", "ka-vessas=1", "NO old"},
        {"getBroadcastStatus",
            [](Configuration &c) {
                // Starts as false, so the second YES can only come from the reply.
                bool visible = false;
                const bool ok = c.getBroadcastStatus(visible);
                return yesNo(ok) + u' ' + yesNo(visible);
            },
            "get broadcast_status", "x broadcast_status=\"on\"", "YES YES"},
        {"getWirelessChannel", [](Configuration &c) { return QString::number(c.getWirelessChannel()); },
            "get wireless_channel", "x wireless_channel=\"11\"", "11"},
        {"getWirelessChannel without key",
            [](Configuration &c) { return QString::number(c.getWirelessChannel()); }, "get wireless_channel",
            "x channel=\"11\"", "-1"},
        {"getBattery", [](Configuration &c) { return QString::number(c.getBattery()); }, "get battery",
            "x battery=\"1\"", "1"},
        {"getWPA2Status",
            [](Configuration &c) {
                // A value that the reply must overwrite: `wpa2_mixed` maps to 4.
                int code = -7;
                const bool ok = c.getWPA2Status(code);
                return yesNo(ok) + u' ' + QString::number(code);
            },
            "get wpa2_status", "x wpa2_status=\"wpa2_mixed\"", "YES 4"},
        {"getWPA2Status unknown word",
            [](Configuration &c) {
                // For a word it does not know, such as `wpa3`, the call still returns true because
                // the key was there, but the code stays -7. A caller therefore needs a sensible
                // starting value.
                int code = -7;
                const bool ok = c.getWPA2Status(code);
                return yesNo(ok) + u' ' + QString::number(code);
            },
            "get wpa2_status", "x wpa2_status=\"wpa3\"", "YES -7"},
        {"getWPA2Password",
            [](Configuration &c) {
                // Only the outer pair of quotes is removed. From `""se cret""` the inner quotes
                // stay as part of the password.
                QString password;
                const bool ok = c.getWPA2Password(password);
                return yesNo(ok) + u' ' + password;
            },
            "get wpa2_password", "x wpa2_password=\"\"se cret\"\"", "YES \"se cret\""},
        {"getFirmwareVersion", [](Configuration &c) { return c.getFirmwareVersion().value_or(q("none")); },
            "get firmware_version", "x firmware_version=\"2.1.7\"", "2.1.7"},
        {"getShutdownTime", [](Configuration &c) { return QString::number(c.getShutdownTime()); },
            "get shutdown_time", "x shutdown_time=\"45\"", "45"},
        {"getShutdownTime without value",
            [](Configuration &c) { return QString::number(c.getShutdownTime()); }, "get shutdown_time", "x",
            "0"},
        {"getAccessPoint",
            [](Configuration &c) {
                // The word on becomes security 2, the value that the secured setAccessPoint case
                // uses, and status off means not connected.
                const auto point = c.getAccessPoint();
                return point
                    ? point->ssid + u' ' + QString::number(point->security) + u' ' + yesNo(point->connected)
                    : q("none");
            },
            "get ap_environment ap_environment_security ap_environment_status",
            "x ap_environment=\"Up\" ap_environment_security=\"on\" ap_environment_status=\"off\"",
            "Up 2 NO"},
        {"getStoredAccessPoints",
            [](Configuration &c) {
                // The reply numbers its entries, and the numbers are dropped: `1.SSID="A"
                // 2.SSID="B"` gives A and B in that order.
                return c.getStoredAccessPoints().value_or(QStringList {q("none")}).join(u'|');
            },
            "get multiple_ssid", "x multiple_ssid=1.SSID=\"A\" 2.SSID=\"B\"", "A|B"},
        {"getMobile3GDongle",
            [](Configuration &c) {
                // An absent key and an empty value differ. The reply has no 3g_pass, so `kept`
                // survives, while the empty 3g_pin is stored as empty. The call succeeds although
                // one key is absent.
                QString apn, pin, dial, user, pass = q("kept");
                const bool ok = c.getMobile3GDongle(apn, pin, dial, user, pass);
                return yesNo(ok) + u' ' + QStringList {apn, pin, dial, user, pass}.join(u'|');
            },
            "get 3g_user 3g_pass 3g_apn 3g_pin 3g_dial",
            "x 3g_user=\"u\" 3g_apn=\"a\" 3g_pin=\"\" 3g_dial=\"*99#\"", "YES a||*99#|u|kept"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh peer for each case, so its request count covers this one call. It knows only the
        // expected command, and a different request would get a reply without a key.
        TcpPeer peer(replies({{q(c.command), QByteArray(c.reply)}}));
        use(peer);
        EXPECT_EQ(c.call(config), q(c.result));
        ASSERT_EQ(peer.requests().size(), 1);
        // Compares raw bytes, so the prefix must be there and nothing may follow the command, not
        // even a line end.
        EXPECT_EQ(peer.requests().first(), QByteArray("ka-vessac=127.0.0.1 ") + QByteArray(c.command));
    }
    Clock::setCurrent(nullptr);
}

TEST_F(CommandTest, ScanUsesThreeConnectionsAndMarksStoredAndCurrentNetworks)
{
    // The scan lists Weak, Home and Cafe with signals 40, 80 and 60, which is neither the order
    // expected below nor that of the stored list.
    TcpPeer peer(replies({
        {q("get wifi_ap_environment"),
            "x wifi_ap_environment=1.SSID=\"Weak\" Security=\"WPA2\" Signal=\"40\" "
            "2.SSID=\"Home\" Security=\"WPA2\" Signal=\"80\" 3.SSID=\"Cafe\" Security=\"NONE\" "
            "Signal=\"60\""},
        {q("get multiple_ssid"), "x multiple_ssid=1.SSID=\"Home\" 2.SSID=\"Weak\""},
        {q("get ap_environment ap_environment_security ap_environment_status"),
            "x ap_environment=\"Home\" ap_environment_security=\"on\" ap_environment_status=\"on\""},
    }));
    use(peer);
    const auto points = config.listWiFiAccessPoints();
    ASSERT_TRUE(points.has_value());
    ASSERT_EQ(points->size(), 3);
    // Sorted by falling signal: Home 80, Cafe 60, Weak 40.
    EXPECT_EQ(points->at(0).ssid, q("Home"));
    // The stored mark comes from the second reply and the connected mark from the third, both
    // matched by name. Home is in both, Cafe in neither and Weak only among the stored.
    EXPECT_TRUE(points->at(0).stored);
    EXPECT_TRUE(points->at(0).connected);
    EXPECT_EQ(points->at(1).ssid, q("Cafe"));
    EXPECT_EQ(points->at(1).security, 0);
    EXPECT_FALSE(points->at(1).stored);
    EXPECT_FALSE(points->at(1).connected);
    EXPECT_TRUE(points->at(2).stored);
    EXPECT_EQ(peer.connections(), 3);

    // No networks: the stored and current networks are not asked for.
    TcpPeer empty(replies({{q("get wifi_ap_environment"), "x wifi_ap_environment="}}));
    use(empty);
    // A key with nothing after it is a valid scan that found no network, so the list exists and is
    // empty.
    EXPECT_EQ(config.listWiFiAccessPoints()->size(), 0);
    EXPECT_EQ(empty.connections(), 1);
    TcpPeer missing(replies({}));
    use(missing);
    // Without the key the scan itself failed, which callers can tell from an empty list by the
    // missing value.
    EXPECT_FALSE(config.listWiFiAccessPoints().has_value());
}

TEST_F(CommandTest, LoadRouterInfoReadsInOrderAndSurvivesOneUnansweredRead)
{
    // The battery has no entry here, because the peer below leaves that read unanswered on
    // purpose.
    const QMap<QString, QByteArray> table = {
        {q("get firmware_version"), "x firmware_version=\"2.0.3\""},
        {q("get ssid"), "x ssid=\"Reader\""},
        {q("get broadcast_status"), "x broadcast_status=\"off\""},
        {q("get wireless_channel"), "x wireless_channel=\"6\""},
        {q("get shutdown_time"), "x shutdown_time=\"15\""},
        {q("get wpa2_status"), "x wpa2_status=\"wpa2\""},
        {q("get wpa2_password"), "x wpa2_password=\"secret\""},
        {q("get ap_environment ap_environment_security ap_environment_status"),
            "x ap_environment=\"Up\" ap_environment_security=\"on\" ap_environment_status=\"on\""},
        {q("get 3g_user 3g_pass 3g_apn 3g_pin 3g_dial"), "x 3g_user=\"u\" 3g_apn=\"web\""},
    };
    // Level 1 with zkw1 skips the shutdown time and the dongle, and the other reads keep their
    // order.
    struct Case
    {
        int apiLevel;
        const char *model;
        QStringList order;
    };
    const Case cases[] = {
        {2, "zkw2",
            {q("get firmware_version"), q("get ssid"), q("get broadcast_status"), q("get wireless_channel"),
                q("get battery"), q("get shutdown_time"), q("get wpa2_status"), q("get wpa2_password"),
                q("get ap_environment ap_environment_security ap_environment_status"),
                q("get 3g_user 3g_pass 3g_apn 3g_pin 3g_dial")}},
        {1, "zkw1",
            {q("get firmware_version"), q("get ssid"), q("get broadcast_status"), q("get wireless_channel"),
                q("get battery"), q("get wpa2_status"), q("get wpa2_password"),
                q("get ap_environment ap_environment_security ap_environment_status")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        TcpPeer peer([table](const QByteArray &request) {
            const QString command = QString::fromUtf8(request.mid(request.indexOf(' ') + 1));
            // The last field set to true keeps the peer silent, so this read runs into its
            // timeout.
            if (command == q("get battery"))
                return PeerReply {{}, {}, 0, true};
            return PeerReply {table.value(command), {}, 0, false};
        });
        use(peer);
        // The silent read costs a full timeout in each case, so both limits are cut to 300 ms.
        config.setReadTimeouts(300, 300);
        config.setApiLevel(c.apiLevel);
        config.setModel(q(c.model));
        RouterInfo info;
        // A starting value no reply sends, which shows that a failed read leaves its field as it
        // was.
        info.battery = 7;
        // The result is false because of one failed read, yet the fields after it are still
        // filled. A caller must not take false to mean that nothing was loaded.
        EXPECT_FALSE(config.loadRouterInfo(info));
        EXPECT_TRUE(config.networkError());
        // The battery is asked for once and not retried, and the reads after it still go out.
        EXPECT_EQ(peer.commands(), c.order);
        EXPECT_EQ(info.battery, 7);
        EXPECT_EQ(info.firmwareVersion, q("2.0.3"));
        EXPECT_EQ(info.ssid, q("Reader"));
        EXPECT_FALSE(info.visible);
        EXPECT_EQ(info.channel, 6);
        EXPECT_EQ(info.status, SecurityModeWPA2);
        EXPECT_EQ(info.password, q("secret"));
        EXPECT_EQ(info.wifiAP, q("Up"));
        EXPECT_TRUE(info.wifiSecured);
        EXPECT_TRUE(info.wifiStatus);
        // At level 1 the time is never requested, so the 15 in the table is not seen and the field
        // stays 0.
        EXPECT_EQ(info.shutdownTime, c.apiLevel > 1 ? 15 : 0);
        EXPECT_EQ(info.apn, c.apiLevel > 1 ? q("web") : QString());
    }

    // With every read answered the load succeeds and clears an earlier error.
    QMap<QString, QByteArray> full = table;
    full.insert(q("get battery"), "x battery=\"0\"");
    // The Configuration still carries level 1 and the error flag from the last case, so the
    // success below also shows the flag being cleared.
    TcpPeer peer(replies(full));
    use(peer);
    RouterInfo info;
    EXPECT_TRUE(config.loadRouterInfo(info));
    EXPECT_FALSE(config.networkError());
}

TEST_F(CommandTest, EasySetupSendsOnlyGivenAnswersAndNeedsEachAcknowledged)
{
    struct Case
    {
        const char *ssid, *password, *apssid, *appassword;
        const char *command;
        const char *reply;
        bool result;
    };
    // A reply must confirm both the name and the password, so one ok out of two gives false. A
    // network password without a network name is dropped, which leaves the bare command `set`. In
    // the last case the reply confirms ap_environment only, and the password sent with it needs no
    // ok of its own.
    const Case cases[] = {
        {"New", "secret12", "", "", "set ssid=\"New\" wpa2_password=\"secret12\"",
            "x ssid ok wpa2_password ok", true},
        {"New", "secret12", "", "", "set ssid=\"New\" wpa2_password=\"secret12\"",
            "x ssid ok wpa2_password fail", false},
        {"", "", "Up", "", "set ap_environment=\"Up\"", "x ap_environment ok", true},
        {"", "", "", "orphan", "set", "x ok", true},
        {"N", "", "Up", "pw", "set ssid=\"N\" ap_environment=\"Up\" ap_environment_password=\"pw\"",
            "x ssid ok ap_environment ok", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // The instance is shared by the cases, so each one sets the four fields and no answer from
        // the case before remains.
        SetupInfo *setup = SetupInfo::instance();
        setup->setSsid(q(c.ssid));
        setup->setPassword(q(c.password));
        setup->setApssid(q(c.apssid));
        setup->setAppassword(q(c.appassword));
        TcpPeer peer(replies({{q(c.command), QByteArray(c.reply)}}));
        use(peer);
        EXPECT_EQ(config.easySetup(), c.result);
        EXPECT_EQ(peer.commands(), QStringList {q(c.command)});
    }
    // Cleared so that later tests do not find these answers.
    SetupInfo::instance()->clear();
}

TEST_F(CommandTest, RefusedValuesAndOversizedRequestsSendNothing)
{
    // A working peer is listening, so zero connections means that the values were refused before a
    // connect was tried.
    TcpPeer peer(replies({}));
    use(peer);
    AccessPoint point;
    point.ssid = q("Home");
    point.security = 2;
    point.password = q("pa\"ss");
    EXPECT_FALSE(config.setSSID(q("a\"b")));
    EXPECT_FALSE(config.setWPA2Password(q("line\nbreak")));
    EXPECT_FALSE(config.setAccessPoint(point));
    // The quote would end the value early and let the rest be read as another key, here reboot.
    EXPECT_FALSE(config.removeSSID(q("x\"; reboot=\"1")));
    EXPECT_FALSE(config.setMobile3GDongle(q("a"), q("b"), q("c\x01"), q("d"), q("e")));
    SetupInfo::instance()->setSsid(q("bad\"name"));
    EXPECT_FALSE(config.easySetup());
    SetupInfo::instance()->clear();
    EXPECT_FALSE(config.setSSID(QString(2100, u'x')));
    // sendCommand has no value to check, so this one is turned down for its length alone.
    EXPECT_FALSE(config.sendCommand(q("get ") + QString(2048, u'k')).has_value());
    EXPECT_EQ(peer.connections(), 0);
    // Refusing input is not a connection problem, so the error flag must stay clear.
    EXPECT_FALSE(config.networkError());

    // The longest request that fits is sent whole.
    const QString fits(2048 - int(sizeof("ka-vessac=127.0.0.1 get ") - 1), u'k');
    config.sendCommand(q("get ") + fits);
    ASSERT_EQ(peer.requests().size(), 1);
    EXPECT_EQ(peer.requests().first().size(), 2048);
}

TEST_F(CommandTest, ReplyIsTheFirstReadOnly)
{
    // The reply arrives in two pieces, `1` and then `1"`. Only the first is read, so the channel
    // is 1 and not 11, and the missing end quote does not spoil the value.
    TcpPeer peer([](const QByteArray &) { return PeerReply {"x wireless_channel=\"1", "1\"", 0, false}; });
    use(peer);
    EXPECT_EQ(config.getWirelessChannel(), 1);

    // The byte 0xff cannot occur in UTF-8, so the reply is rejected even though its key is
    // readable.
    TcpPeer invalid([](const QByteArray &) { return PeerReply {"x ssid=\"\xff\"", {}, 0, false}; });
    use(invalid);
    QString name;
    EXPECT_FALSE(config.getSSID(name));
}

TEST_F(CommandTest, SlowRepliesFailTheShortReadButNotTheLongOne)
{
    TcpPeer peer([](const QByteArray &request) {
        // Only the access point read mentions ap_environment. Both answers come after the same 3
        // seconds, so the difference in outcome comes from the limits alone.
        if (request.contains("ap_environment"))
            return PeerReply {
                "x ap_environment=\"Up\" ap_environment_security=\"off\" ap_environment_status=\"on\"", {},
                3000, false};
        return PeerReply {"x ssid=\"Late\"", {}, 3000, false};
    });
    use(peer);
    // The delay of 3,000 ms lies between the two limits: getSSID uses the short one and fails,
    // getAccessPoint the long one and succeeds.
    config.setReadTimeouts(2000, 6000);
    QString name;
    EXPECT_FALSE(config.getSSID(name));
    EXPECT_TRUE(config.networkError());
    // Cleared by hand, so the last check speaks of the second read only.
    config.clearNetworkError();
    const auto point = config.getAccessPoint();
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->ssid, q("Up"));
    EXPECT_FALSE(config.networkError());
}

TEST_F(CommandTest, ConnectTimeOutAndRefusal)
{
    // A listener whose queue is full drops further connection attempts: the connect never completes.
    const int full = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname() then reports.
    ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    // On Linux a backlog of 0 still admits one waiting connection, so one more socket is needed to
    // fill the queue.
    ASSERT_EQ(::listen(full, 0), 0);
    socklen_t length = sizeof local;
    ::getsockname(full, reinterpret_cast<sockaddr *>(&local), &length);
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    // Nothing accepts this connection, so it keeps its place in the queue until it is closed at
    // the end.
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);

    config.setInterfaceName(q("lo"));
    config.setServerIP(q("127.0.0.1"), false);
    config.setCommandPort(ntohs(local.sin_port));
    config.setConnectTimeout(500);
    EXPECT_EQ(config.getBattery(), -1);
    // A connect that runs out of time gives the failure value but does not set the error flag,
    // unlike the refusal below.
    EXPECT_FALSE(config.networkError());
    // Here -1 means that there was no reply. A reply without the value gives 0, so the two can be
    // told apart.
    EXPECT_EQ(config.getShutdownTime(), -1);

    // A bound socket that does not listen refuses: a failure at once, which is a network error.
    const int closed = ::socket(AF_INET, SOCK_STREAM, 0);
    // The address still holds the port of the first listener, so it is reset to get a new one.
    local.sin_port = 0;
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    // getsockname() writes to the length as well, so it is set again before each use.
    length = sizeof local;
    ::getsockname(closed, reinterpret_cast<sockaddr *>(&local), &length);
    config.setCommandPort(ntohs(local.sin_port));
    EXPECT_EQ(config.getBattery(), -1);
    EXPECT_TRUE(config.networkError());
    EXPECT_EQ(config.getShutdownTime(), -1);

    // Without an address nothing is tried.
    config.clearNetworkError();
    // The flag was cleared just before, so it would show an attempt that failed.
    config.setServerIP(QString(), false);
    EXPECT_EQ(config.getBattery(), -1);
    EXPECT_FALSE(config.networkError());
    ::close(closed);
    ::close(filler);
    ::close(full);
}

TEST_F(CommandTest, FailedCommandsLogTheirKeysButNeverTheirValues)
{
    // A bound socket that does not listen refuses every command.
    const int closed = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Holding the port without listening keeps other programs from taking it, so the connect is
    // reliably refused.
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    socklen_t length = sizeof local;
    ::getsockname(closed, reinterpret_cast<sockaddr *>(&local), &length);
    config.setInterfaceName(q("lo"));
    config.setServerIP(q("127.0.0.1"), false);
    config.setCommandPort(ntohs(local.sin_port));

    // Capturing starts after the setup, so the lines come from the two calls below.
    const LogCapture log;
    // This value passes the check and the command fails at the connect, so the log line must name
    // the key without the password.
    EXPECT_FALSE(config.setWPA2Password(q("Wifi-Secret-5")));
    // The quotes get this value refused before a connect. The two calls thus cover both ways to
    // fail.
    EXPECT_FALSE(config.setSSID(q("Home \"Net\" Secret-6")));
    ::close(closed);

    const QStringList lines = log.lines("zk.device");
    EXPECT_EQ(lines.filter(q("set wpa2_password")).size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(q("refused")).size(), 1) << lines.join(u'\n').toStdString();
    // Searches the whole capture and not only the zk.device lines, so a value logged under another
    // category is found too.
    EXPECT_FALSE(log.all().contains(q("Secret-5")));
    EXPECT_FALSE(log.all().contains(q("Secret-6")));
}
