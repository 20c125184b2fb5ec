// The command protocol end to end: set and get round trips, refusals, slow, split and lost replies.

#include "ReaderFixture.h"

#include <QProcess>

// Each row sets one value through the tool, looks it up in the simulator's own state and reads it
// back with get, so a loss on the way in can be told from one on the way out.
TEST_F(ReaderEndToEnd, SetThenGetRoundTripsChangeTheReader)
{
    startSimulator({});
    struct Case
    {
        QString assignment;
        QString key;
        // The value as get prints it, without the quotes it has inside a command.
        QString printed;
        // The state has names and types of its own: broadcast_status=off is kept there as
        // visible=false, and wireless_channel as a number called channel.
        QString stateKey;
        // A QJsonValue compares by type as well as by value, so the number 11 does not match the
        // text "11".
        QJsonValue stateValue;
    };
    const QList<Case> cases = {
        {QStringLiteral("ssid=My Net"), QStringLiteral("ssid"), QStringLiteral("My Net"),
            QStringLiteral("ssid"), QStringLiteral("My Net")},
        {QStringLiteral("broadcast_status=off"), QStringLiteral("broadcast_status"), QStringLiteral("off"),
            QStringLiteral("visible"), false},
        {QStringLiteral("wireless_channel=11"), QStringLiteral("wireless_channel"), QStringLiteral("11"),
            QStringLiteral("channel"), 11},
        {QStringLiteral("shutdown_time=45"), QStringLiteral("shutdown_time"), QStringLiteral("45"),
            QStringLiteral("shutdown_time"), 45},
        // Quotes at the ends of a password are the reader's to keep, and "=" inside is plain text.
        {QStringLiteral("wpa2_password=a=b c'd!'"), QStringLiteral("wpa2_password"),
            QStringLiteral("a=b c'd!'"), QStringLiteral("wpa2_password"), QStringLiteral("a=b c'd!'")},
    };
    // All rows share one simulator and change it in turn, which works because no two of them touch
    // the same key.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.assignment.toStdString());
        const auto set = readerctl({QStringLiteral("set"), c.assignment});
        ASSERT_EQ(set.exitCode, 0) << show(set);
        EXPECT_EQ(state().value(c.stateKey), c.stateValue);
        const auto get = readerctl({QStringLiteral("get"), c.key});
        ASSERT_EQ(get.exitCode, 0) << show(get);
        // The whole output is compared, so one "key=value" line must come out and nothing else.
        EXPECT_EQ(get.out, c.key + QLatin1Char('=') + c.printed + QLatin1Char('\n'));
    }

    // The dongle's settings travel together; keys not given keep their values.
    ASSERT_EQ(readerctl({QStringLiteral("set"), QStringLiteral("3g_apn=internet"),
                            QStringLiteral("3g_dial=*99#"), QStringLiteral("3g_user=me")})
                  .exitCode,
        0);
    // Sent by itself after the other three, so the get that follows shows whether a lone pin wipes
    // the access point name, the dial number or the user.
    ASSERT_EQ(readerctl({QStringLiteral("set"), QStringLiteral("3g_pin=1234")}).exitCode, 0);
    const auto dongle = readerctl({QStringLiteral("get"), QStringLiteral("3g_apn"), QStringLiteral("3g_pin"),
        QStringLiteral("3g_dial"), QStringLiteral("3g_user"), QStringLiteral("3g_pass")});
    ASSERT_EQ(dongle.exitCode, 0) << show(dongle);
    // The lines follow the order of the keys in get, not the order in which they were set. 3g_pass
    // was not set here and comes out as an empty value instead of making the command fail.
    EXPECT_EQ(
        dongle.out, QStringLiteral("3g_apn=internet\n3g_pin=1234\n3g_dial=*99#\n3g_user=me\n3g_pass=\n"));

    // Reboot and sync are plain set commands the reader counts.
    ASSERT_EQ(
        readerctl({QStringLiteral("set"), QStringLiteral("reboot=1"), QStringLiteral("do_sync=1")}).exitCode,
        0);
    // Exactly 1 for each count shows that a command with two keys carries out both, and each of
    // them once.
    EXPECT_EQ(state().value(QStringLiteral("reboots")).toInt(), 1);
    EXPECT_EQ(state().value(QStringLiteral("syncs")).toInt(), 1);
}

// Both kinds of failure end with exit code 1, so the code alone cannot tell who refused. The state
// and the number of logged requests can: the reader turns down channel 99 itself, while the tool
// holds back the bad names.
TEST_F(ReaderEndToEnd, RefusedSetsAndUnsafeValuesFail)
{
    startSimulator({});
    // The reader answers "fail": nothing changes and the tool says so.
    const auto refused = readerctl({QStringLiteral("set"), QStringLiteral("wireless_channel=99")});
    EXPECT_EQ(refused.exitCode, 1) << show(refused);
    // 6 is the channel the simulator starts with.
    EXPECT_EQ(state().value(QStringLiteral("channel")).toInt(), 6);

    // A quote or a control character would change the command: it is never sent.
    const qsizetype before = logged(QStringLiteral("tcp")).size();
    // Values travel between double quotes, so a quote inside the name would end it early. Apart
    // from the one bad character both names are ordinary, which leaves that character as the
    // reason for the refusal.
    for (const QString &bad : {QStringLiteral("ssid=Bad\"Name"), QStringLiteral("ssid=Line\nBreak")}) {
        const auto r = readerctl({QStringLiteral("set"), bad});
        EXPECT_EQ(r.exitCode, 1) << show(r);
    }
    // The count was taken after the refused channel had been logged, so any growth could only come
    // from the two bad names.
    EXPECT_EQ(logged(QStringLiteral("tcp")).size(), before) << simLog().toStdString();
    EXPECT_EQ(state().value(QStringLiteral("ssid")).toString(), QStringLiteral("Zembrik-Reader"));
}

// The steps build on each other: the join changes what the second scan and the stored list show,
// and forgetting Home-Net changes the list again. Moving a step changes the texts expected after
// it.
TEST_F(ReaderEndToEnd, SettingsAndNetworks)
{
    startSimulator({QStringLiteral("--battery"), QStringLiteral("1")});
    // The model is named on the command line because the shutdown time is read only for "zkw2";
    // without it the line shutdownTime=30 would be missing.
    const auto settings =
        readerctl({QStringLiteral("--model"), QStringLiteral("zkw2"), QStringLiteral("settings")});
    ASSERT_EQ(settings.exitCode, 0) << show(settings);
    // The line break at the end of each text keeps a longer value from matching, as channel=60
    // would match a bare channel=6. An empty wifiAP means that no upstream network has been joined
    // yet.
    for (const char *line : {"firmwareVersion=4.5.0\n", "ssid=Zembrik-Reader\n", "visible=yes\n",
             "channel=6\n", "battery=1\n", "shutdownTime=30\n", "status=wpa2\n", "wifiAP=\n"})
        EXPECT_TRUE(settings.out.contains(QLatin1String(line))) << line << "\n" << show(settings);

    // The scan lists the stronger network first and marks what the reader stores and uses.
    auto networks = readerctl({QStringLiteral("networks")});
    ASSERT_EQ(networks.exitCode, 0) << show(networks);
    // The whole text is compared, so the order counts: signal 80 comes before 40. Home-Net is
    // stored from the start without being connected.
    EXPECT_EQ(networks.out,
        QStringLiteral("Home-Net\tsignal=80\tsecurity=3\tstored=yes\tconnected=no\n"
                       "Cafe Free\tsignal=40\tsecurity=0\tstored=no\tconnected=no\n"));

    // The scan shows security=0 for this network, so its name is enough and no password goes
    // along.
    const auto join = readerctl({QStringLiteral("set"), QStringLiteral("ap_environment=Cafe Free")});
    ASSERT_EQ(join.exitCode, 0) << show(join);
    networks = readerctl({QStringLiteral("networks")});
    // One join turns both marks from no to yes: the reader stores the network and connects to it.
    EXPECT_TRUE(
        networks.out.contains(QStringLiteral("Cafe Free\tsignal=40\tsecurity=0\tstored=yes\tconnected=yes")))
        << show(networks);
    auto stored = readerctl({QStringLiteral("stored-networks")});
    // The joined network is added behind the one that was already stored.
    EXPECT_EQ(stored.out, QStringLiteral("Home-Net\nCafe Free\n")) << show(stored);

    ASSERT_EQ(readerctl({QStringLiteral("forget"), QStringLiteral("Home-Net")}).exitCode, 0);
    stored = readerctl({QStringLiteral("stored-networks")});
    EXPECT_EQ(stored.out, QStringLiteral("Cafe Free\n")) << show(stored);
    // The name left the list a moment ago, so forgetting it a second time is an error and not a
    // silent success.
    EXPECT_EQ(readerctl({QStringLiteral("forget"), QStringLiteral("Home-Net")}).exitCode, 1);
}

// The same settings command runs twice against one simulator, first without a model and then as
// "zkw2". Both the requests and the printed lines are checked, and the exit code must be 0 both
// times: a setting the model lacks does not make the result incomplete.
TEST_F(ReaderEndToEnd, SettingsReadOnlyWhatTheModelHas)
{
    // Written before the simulator starts, so the first request already finds these values. The
    // pin is left empty to show that an empty value still gets its line, apn_pin=.
    ASSERT_TRUE(TestSupport::writeFile(path(QStringLiteral("state.json")),
        R"({"3g": {"apn": "internet", "user": "me", "pass": "pw", "pin": "", "dial": "*99#"}})"));
    startSimulator({});
    struct Case
    {
        QStringList model;
        // The answer expected from every contains() below, so the first round demands that the
        // texts are absent and the second that they are present.
        bool secondGeneration;
    };
    for (const Case &c :
        {Case {{}, false}, Case {{QStringLiteral("--model"), QStringLiteral("zkw2")}, true}}) {
        SCOPED_TRACE(c.model.join(QLatin1Char(' ')).toStdString());
        // The log keeps growing over both rounds; this mark cuts off what earlier rounds sent.
        const qsizetype before = logged(QStringLiteral("tcp")).size();
        const auto r = readerctl(c.model + QStringList {QStringLiteral("settings")});
        ASSERT_EQ(r.exitCode, 0) << show(r);
        const QString requests = logged(QStringLiteral("tcp")).mid(before).join(QLatin1Char('\n'));
        // The shutdown time needs API level 2, the dongle the "zkw2" model.
        EXPECT_EQ(requests.contains(QStringLiteral("get shutdown_time")), c.secondGeneration);
        // All five keys must go in a single request and in this order.
        EXPECT_EQ(requests.contains(QStringLiteral("get 3g_user 3g_pass 3g_apn 3g_pin 3g_dial")),
            c.secondGeneration);
        EXPECT_EQ(r.out.contains(QStringLiteral("shutdownTime=30\n")), c.secondGeneration) << show(r);
        // Printed names and order differ from those of the request: 3g_user is asked first but
        // comes third, as apn_username, and 3g_pass comes last, as apn_password.
        EXPECT_EQ(
            r.out.contains(QStringLiteral("apn=internet\napn_pin=\napn_username=me\napn_dial_number=*99#\n"
                                          "apn_password=pw\n")),
            c.secondGeneration)
            << show(r);
    }
}

// A reader may report a name that the tool cannot send back, because its quotes would break the
// quoted value of a set command. Listing must still show such a name unchanged, while joining has
// to fail without a request.
TEST_F(ReaderEndToEnd, NetworkWithAQuoteInItsNameIsListedButNotJoined)
{
    // In a raw string the backslashes reach the file as they are, where JSON reads each pair as a
    // plain quote. The empty stored list is why the network is expected with stored=no.
    ASSERT_TRUE(TestSupport::writeFile(path(QStringLiteral("state.json")),
        R"({"scan": [{"ssid": "Joe's \"Fast\" Net", "security": "NONE", "signal": 70}], "stored": []})"));
    startSimulator({});
    const auto networks = readerctl({QStringLiteral("networks")});
    ASSERT_EQ(networks.exitCode, 0) << show(networks);
    // This one line is the whole output, so the scan list from the file takes the place of the
    // usual two networks.
    EXPECT_EQ(
        networks.out, QStringLiteral("Joe's \"Fast\" Net\tsignal=70\tsecurity=0\tstored=no\tconnected=no\n"));

    const qsizetype before = logged(QStringLiteral("tcp")).size();
    const auto join = readerctl({QStringLiteral("set"), QStringLiteral("ap_environment=Joe's \"Fast\" Net")});
    EXPECT_EQ(join.exitCode, 1) << show(join);
    // The requests of the scan were logged before the mark was taken, so they do not count here.
    EXPECT_EQ(logged(QStringLiteral("tcp")).size(), before) << simLog().toStdString();
}

// Checks how answers become keys: password turns into wpa2_password, apssid into ap_environment
// and appassword into ap_environment_password. The order of the answers is kept in each row that
// has two.
TEST_F(ReaderEndToEnd, SetupSendsTheWizardsAnswersInOneRequest)
{
    startSimulator({});
    struct Case
    {
        QStringList answers;
        QString request; // what the reader receives after "ka-vessac=198.18.0.1 "
    };
    const QList<Case> cases = {
        {{QStringLiteral("ssid=New Reader"), QStringLiteral("password=new-pass-1")},
            QStringLiteral("set ssid=\"New Reader\" wpa2_password=\"new-pass-1\"")},
        // A password for the upstream network goes only with its name.
        {{QStringLiteral("apssid=Cafe Free")}, QStringLiteral("set ap_environment=\"Cafe Free\"")},
        {{QStringLiteral("appassword=lonely")}, QStringLiteral("set")},
        {{QStringLiteral("apssid=Home-Net"), QStringLiteral("appassword=home-pass")},
            QStringLiteral("set ap_environment=\"Home-Net\" ap_environment_password=\"home-pass\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answers.join(QLatin1Char(' ')).toStdString());
        const qsizetype before = logged(QStringLiteral("tcp")).size();
        const auto r = readerctl(QStringList {QStringLiteral("setup")} + c.answers);
        const QStringList requests = logged(QStringLiteral("tcp")).mid(before);
        // Must stop the test on failure, since first() below may not be called on an empty list.
        ASSERT_EQ(requests.size(), 1) << simLog().toStdString();
        // A log line begins with other fields, so only its end is compared. Because the text must
        // reach the very end, an extra key after the expected ones would fail too.
        EXPECT_TRUE(requests.first().endsWith(QStringLiteral(" ka-vessac=198.18.0.1 ") + c.request))
            << requests.first().toStdString();
        // The bare "set" has nothing to answer "ok" to.
        EXPECT_EQ(r.exitCode, c.request == QLatin1String("set") ? 1 : 0) << show(r);
    }
    // This is what all rows leave behind together: the name and password of the first row,
    // untouched by the later ones, and the upstream network of the last, joined with the password
    // it accepts.
    const QJsonObject s = state();
    EXPECT_EQ(s.value(QStringLiteral("ssid")).toString(), QStringLiteral("New Reader"));
    EXPECT_EQ(s.value(QStringLiteral("wpa2_password")).toString(), QStringLiteral("new-pass-1"));
    EXPECT_TRUE(s.value(QStringLiteral("upstream")).toObject().value(QStringLiteral("connected")).toBool());
}

TEST_F(ReaderEndToEnd, JoiningASecuredNetworkSendsItsPassword)
{
    // The simulated "Home-Net" takes only "home-pass"; the reader says ok either way but stays off-line.
    startSimulator({});
    const QStringList settings = {QStringLiteral("settings")};
    struct Case
    {
        QString password;
        const char *status;
    };
    // The wrong password goes first, so the reader is off-line until the right one arrives and
    // wifiStatus=yes can only be the work of the second round.
    for (const Case &c : {Case {QStringLiteral("wrong-pass"), "wifiStatus=no\n"},
             Case {QStringLiteral("home-pass"), "wifiStatus=yes\n"}}) {
        SCOPED_TRACE(c.password.toStdString());
        const auto join = readerctl({QStringLiteral("set"), QStringLiteral("ap_environment=Home-Net"),
            QStringLiteral("ap_environment_password=") + c.password});
        ASSERT_EQ(join.exitCode, 0) << show(join);
        // The reader keeps even the wrong password, which lets the test see that each one arrived
        // exactly as typed.
        EXPECT_EQ(
            state().value(QStringLiteral("upstream")).toObject().value(QStringLiteral("password")).toString(),
            c.password);
        const auto r = readerctl(settings);
        EXPECT_TRUE(r.out.contains(QStringLiteral("wifiAP=Home-Net\nwifiSecured=yes\n"))) << show(r);
        EXPECT_TRUE(r.out.contains(QLatin1String(c.status))) << show(r);
    }
}

TEST_F(ReaderEndToEnd, ReplyLateBeyondTheShortReadFails)
{
    // 3 s is past the 2 s read of ordinary commands but well within the long read of "ap_environment".
    ASSERT_TRUE(TestSupport::writeFile(path(QStringLiteral("state.json")),
        R"({"upstream": {"ssid": "Home-Net", "secured": true, "connected": true}})"));
    // The delay holds for both commands below; only the time the tool is ready to wait differs.
    startSimulator({QStringLiteral("--delay-ms"), QStringLiteral("3000")});
    const auto late = readerctl({QStringLiteral("get"), QStringLiteral("ssid")});
    EXPECT_EQ(late.exitCode, 1) << show(late);
    // A command that timed out prints nothing, not even the key with an empty value.
    EXPECT_TRUE(late.out.isEmpty()) << show(late);

    const auto patient = readerctl({QStringLiteral("get"), QStringLiteral("ap_environment")});
    EXPECT_EQ(patient.exitCode, 0) << show(patient);
    EXPECT_EQ(patient.out, QStringLiteral("ap_environment=Home-Net\n"));
}

TEST_F(ReaderEndToEnd, SplitReplyIsReadUpToItsFirstPart)
{
    // "ka-vessas=get shutdown_time=" is 28 bytes: the first part ends inside the quoted "30".
    startSimulator({QStringLiteral("--split"), QStringLiteral("30"), QStringLiteral("--fault-match"),
        QStringLiteral("shutdown_time")});
    // After the 28 bytes the opening quote is the 29th and the 3 is the 30th. The tool takes this
    // first part as the reply, so the 3 of "30" is printed and the exit code is 0.
    const auto cut = readerctl({QStringLiteral("get"), QStringLiteral("shutdown_time")});
    ASSERT_EQ(cut.exitCode, 0) << show(cut);
    EXPECT_EQ(cut.out, QStringLiteral("shutdown_time=3\n"));

    // Commands the fault does not match come whole.
    const auto whole = readerctl({QStringLiteral("get"), QStringLiteral("firmware_version")});
    EXPECT_EQ(whole.out, QStringLiteral("firmware_version=4.5.0\n")) << show(whole);
}

TEST_F(ReaderEndToEnd, SplitBeforeTheKeyFails)
{
    // Without --fault-match the split applies to set as well as get. A get reply of the form shown
    // above is cut after "ka-vessas=ge", before any key or value.
    startSimulator({QStringLiteral("--split"), QStringLiteral("12")});
    const auto r = readerctl({QStringLiteral("get"), QStringLiteral("wireless_channel")});
    EXPECT_EQ(r.exitCode, 1) << show(r);
    const auto set = readerctl({QStringLiteral("set"), QStringLiteral("ssid=Other")});
    EXPECT_EQ(set.exitCode, 1) << show(set);
}

TEST_F(ReaderEndToEnd, DroppedReplyFails)
{
    // Only commands that hold the word "battery" go unanswered, so the same simulator serves both
    // the single get and the settings.
    startSimulator({QStringLiteral("--drop"), QStringLiteral("--fault-match"), QStringLiteral("battery")});
    const auto dropped = readerctl({QStringLiteral("get"), QStringLiteral("battery")});
    EXPECT_EQ(dropped.exitCode, 1) << show(dropped);
    // Without the battery level the settings are incomplete, yet the rest is read.
    const auto settings = readerctl({QStringLiteral("settings")});
    EXPECT_EQ(settings.exitCode, 1) << show(settings);
    EXPECT_TRUE(settings.out.contains(QStringLiteral("ssid=Zembrik-Reader\n"))) << show(settings);
    EXPECT_TRUE(settings.out.contains(QStringLiteral("channel=6\n"))) << show(settings);
}

// A plain TEST without the fixture, since no simulator or network of its own is needed. Exit code
// 2 stands for wrong usage, apart from the 1 of a command that was tried and failed.
TEST(Readerctl, BadArgumentsExitWithUsage)
{
    QTemporaryDir dir;
    const QString docs = dir.filePath(QStringLiteral("docs"));
    // Every case is refused before anything is sent; the address is a test address that no test serves.
    const QList<QStringList> cases = {
        {},
        {QStringLiteral("no-such-command")},
        {QStringLiteral("--no-such-option"), QStringLiteral("x"), QStringLiteral("discover")},
        {QStringLiteral("get"), QStringLiteral("ssid")},
        {QStringLiteral("--reader"), QStringLiteral("198.19.255.254"), QStringLiteral("get")},
        {QStringLiteral("--reader"), QStringLiteral("198.19.255.254"), QStringLiteral("get"),
            QStringLiteral("no_such_key")},
        {QStringLiteral("--reader"), QStringLiteral("198.19.255.254"), QStringLiteral("set"),
            QStringLiteral("ssid")},
        {QStringLiteral("--reader"), QStringLiteral("198.19.255.254"), QStringLiteral("set"),
            QStringLiteral("wireless_channel=eleven")},
        {QStringLiteral("--reader"), QStringLiteral("198.19.255.254"), QStringLiteral("usb-unlock")},
        {QStringLiteral("--reader"), QStringLiteral("198.19.255.254"), QStringLiteral("discover"),
            QStringLiteral("extra")},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        QProcess p;
        // The documents option comes before every case, so the empty list tests a call that has an
        // option but no command.
        p.start(TestSupport::builtTool(QStringLiteral("readerctl")),
            QStringList {QStringLiteral("--documents"), docs} + args);
        // The exit code means something only once the process has ended, hence the ASSERT; it also
        // catches a tool that could not be started.
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_TRUE(p.readAllStandardError().contains("usage: readerctl"));
    }
}
