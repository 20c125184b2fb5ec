// readerctl against the simulated reader, each test in namespaces of its own.

#include "TestNetwork.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives each test its own phone and reader networks and a temporary directory for the state, the
// log, the authority and the tool's documents. The simulator runs on the reader's side and
// readerctl on the phone's. Tests act through readerctl and judge by its output and exit code, by
// state() and by the logged requests. Where namespaces cannot be made, tests are skipped and do
// not fail.
class ReaderEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure or a skip in SetUp keeps the test body from running, so bodies may use
        // m_dir and m_net without checking them.
        ASSERT_TRUE(m_dir.isValid());
        QString whyNot;
        // The virtual readerAddresses() is asked here and not in a constructor, where the override
        // in a derived fixture would not be reached yet.
        m_net = TestNetwork::create(readerAddresses(), &whyNot);
        if (!m_net)
            GTEST_SKIP() << "network namespaces unavailable: " << whyNot.toStdString();
    }

    // The simulators run inside the network and so have to end before it goes. GoogleTest calls
    // this after a skipped SetUp too; then the list is empty and m_net is null, and both steps do
    // nothing.
    void TearDown() override
    {
        stopSimulators();
        m_net.reset();
    }

    // Called by TearDown, and by a test that needs a fresh simulator for each round.
    void stopSimulators()
    {
        // A simulator that crashed (or tripped a sanitizer) fails the test.
        for (auto &sim : m_sims) {
            // The checks below expect a simulator that ends by itself with code 0 when asked to.
            // Each one gets up to 15 seconds for that before it is killed.
            sim->terminate();
            if (!sim->waitForFinished(15000))
                sim->kill();
            EXPECT_EQ(sim->exitStatus(), QProcess::NormalExit) << sim->readAllStandardError().toStdString();
            EXPECT_EQ(sim->exitCode(), 0);
        }
        // Leaves nothing behind for TearDown to stop and check a second time.
        m_sims.clear();
    }

    // How many addresses SetUp asks for on the reader's side. A fixture with more readers
    // overrides it.
    virtual int readerAddresses() const { return 1; }

    // All files of a test live in this one directory, which is removed together with the fixture.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Starts the simulator in the reader namespace and waits until every reader is bound.
    void startSimulator(const QStringList &args, int readers = 1)
    {
        // The first reader block gets the first address and "state.json"; later blocks bring their own.
        QStringList all = {QStringLiteral("--log"), path(QStringLiteral("sim.log")),
            QStringLiteral("--tls-ca-dir"), path(QStringLiteral("ca")), QStringLiteral("--address"),
            TestNetwork::readerAddress(), QStringLiteral("--state-file"), path(QStringLiteral("state.json"))};
        // The test's arguments come after the defaults, so an --address among them can replace the
        // default one, and a --reader among them opens the block of a further reader.
        all += args;
        auto sim =
            m_net->start(TestNetwork::Reader, TestSupport::builtTool(QStringLiteral("reader-sim")), all);
        // Output arrives in pieces of any size. It is gathered here and counted as a whole,
        // because a "ready" message cut between two pieces would be missed if each piece were
        // searched alone.
        QByteArray seen;
        while (seen.count("reader-sim ready") < readers) {
            // The wait also ends with false when the process dies early. The function then returns
            // with sim still local, and the destructor of QProcess kills whatever is running.
            ASSERT_TRUE(sim->waitForReadyRead(30000))
                << "the simulator did not start: " << sim->readAllStandardError().toStdString();
            seen += sim->readAllStandardOutput();
        }
        // Handed over only when every reader is ready; from here on stopSimulators() ends the
        // process and checks how it ended.
        m_sims.push_back(std::move(sim));
    }

    // Runs the tool on the phone's side and returns its exit code and output. The reader's address
    // is given by default; discovery passes false, since it has to find the address itself. All
    // runs of one test share the same documents directory.
    TestNetwork::Result readerctl(const QStringList &args, bool withReader = true) const
    {
        QStringList all = {QStringLiteral("--documents"), path(QStringLiteral("docs"))};
        if (withReader)
            all << QStringLiteral("--reader") << TestNetwork::readerAddress();
        return m_net->run(
            TestNetwork::Phone, TestSupport::builtTool(QStringLiteral("readerctl")), all + args);
    }

    // Reads the file anew on each call, so a change shows up only in a call made after it. Text
    // that is not a JSON object gives an empty object, whose values read as 0, false or empty
    // text.
    QJsonObject state() const
    {
        return QJsonDocument::fromJson(TestSupport::readFile(path(QStringLiteral("state.json")))).object();
    }

    // The reader's clock was set, as MMDDhhmmYYYY.
    bool waitUntilClockSet() const
    {
        // Checks the range of each part: months 01 to 12, days 01 to 31, hours 00 to 23, minutes
        // 00 to 59 and years that begin with 20. Length is checked too, as both ends are anchored.
        // The pattern is built once and shared by later calls.
        static const QRegularExpression clock(QStringLiteral(
            "^(0[1-9]|1[0-2])(0[1-9]|[12][0-9]|3[01])([01][0-9]|2[0-3])[0-5][0-9]20[0-9]{2}$"));
        // Polls for up to 10 seconds and loads the state again each time, as the clock need not be
        // set by the time the tool has ended.
        return TestSupport::waitUntil(
            [&] { return clock.match(state().value(QStringLiteral("system_time")).toString()).hasMatch(); },
            10000);
    }

    // The whole log, both for searching and as the text added to failure messages.
    QString simLog() const
    {
        return QString::fromUtf8(TestSupport::readFile(path(QStringLiteral("sim.log"))));
    }

    // Requests of one channel ("udp", "tcp", "tls") the simulator logged.
    QStringList logged(const QString &channel) const
    {
        QStringList lines;
        // Without SkipEmptyParts the line break at the end of the log would give one more, empty
        // line.
        const QStringList all = simLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : all) {
            // The channel is the second word of a log line. Comparing that word alone keeps a line
            // from being counted because "tcp" or "tls" appears further on in its command.
            if (line.section(QLatin1Char(' '), 1, 1) == channel)
                lines << line;
        }
        return lines;
    }

    // Members are destroyed in reverse order, so even without TearDown the processes would go
    // first, then the network and last the directory that holds their files.
    QTemporaryDir m_dir;
    // Null when the namespaces could not be made and the test was skipped.
    std::unique_ptr<TestNetwork> m_net;
    std::vector<std::unique_ptr<QProcess>> m_sims;
};

// The same fixture with a second address on the reader's side, for tests where two readers answer
// on one link.
class TwoReaders : public ReaderEndToEnd
{
protected:
    int readerAddresses() const override { return 2; }
};

// Builds the text for failure messages. Output and errors are filled in by one arg() call on
// purpose: with two calls in a row, a "%3" inside the output would be replaced by the error text.
std::string show(const TestNetwork::Result &r)
{
    return QStringLiteral("exit %1\nout: %2\nerr: %3").arg(r.exitCode).arg(r.out, r.err).toStdString();
}

} // namespace

// Follows a whole pass from both ends: what the tool prints about the reader, and what the reader
// received. No address is given to the tool, so the one it prints must come from the search.
TEST_F(ReaderEndToEnd, DiscoveryFindsReaderAndSetsItsClock)
{
    startSimulator({QStringLiteral("--ssid"), QStringLiteral("Cafe-1234"), QStringLiteral("--model"),
        QStringLiteral("zkw2")});
    const auto r = readerctl({QStringLiteral("discover")}, false);
    ASSERT_EQ(r.exitCode, 0) << show(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("ip=198.18.0.2\n"))) << show(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("title=Cafe-1234\n"))) << show(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("model=zkw2\n"))) << show(r);
    // The level goes with the model: "zkw2" gives 2 here, while a later test gets 1 for "zkw1".
    EXPECT_TRUE(r.out.contains(QStringLiteral("apiLevel=2\n"))) << show(r);
    // The reader answers each probe, yet repeated answers from one reader make a single detection.
    EXPECT_EQ(r.out.count(QStringLiteral("detected ")), 1) << show(r);

    // Three probes per pass, each carrying the phone's address, sent from the phone's interface.
    const QStringList probes = logged(QStringLiteral("udp"));
    // An early answer does not cut the pass short; the later probes still go out.
    EXPECT_EQ(probes.size(), 3) << simLog().toStdString();
    for (const QString &probe : probes)
        EXPECT_TRUE(probe.endsWith(QStringLiteral("198.18.0.1 -> 198.18.0.2 ka-vessac=198.18.0.1")))
            << probe.toStdString();

    // A first detection sets the reader's clock: MMDDhhmmYYYY.
    EXPECT_TRUE(waitUntilClockSet()) << simLog().toStdString();
}

// Only discover is asked for, so the request for the battery level and the alert about it must
// both come from the watch that a detection starts.
TEST_F(ReaderEndToEnd, DetectionStartsTheBatteryWatch)
{
    startSimulator({QStringLiteral("--ssid"), QStringLiteral("Cafe-1234"), QStringLiteral("--battery"),
        QStringLiteral("1")});
    const auto r = readerctl({QStringLiteral("discover")}, false);
    ASSERT_EQ(r.exitCode, 0) << show(r);
    // The first check runs at once, long before the pass ends.
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("alert: Tip: Battery is running out, please recharge Cafe-1234.\n")))
        << show(r);
    // Shows that the level was asked from the reader over the network and was not taken from the
    // discovery reply.
    EXPECT_TRUE(
        simLog().contains(QStringLiteral("198.18.0.1 -> 198.18.0.2 ka-vessac=198.18.0.1 get battery\n")))
        << simLog().toStdString();
}

// The address differs from the phone's network in its third number, and with a /24 mask that puts
// it outside.
TEST_F(ReaderEndToEnd, ReplyFromOutsideThePhonesSubnetIsIgnored)
{
    // The reader answers from 198.18.5.2 on the same link; the phone would accept the datagram
    // (no reverse-path filter) but it does not come from the Wi-Fi subnet.
    QString error;
    ASSERT_TRUE(
        m_net->shell(TestNetwork::Reader, QStringLiteral("ip addr add 198.18.5.2/24 dev rdzk0"), &error))
        << error.toStdString();
    // Linux applies the larger of the "all" and the interface value, so both have to be 0.
    // Otherwise the kernel would drop the reply itself and the test would pass without the tool
    // having judged anything.
    ASSERT_TRUE(m_net->shell(TestNetwork::Phone,
        QStringLiteral("for f in all wlzk0; do echo 0 > /proc/sys/net/ipv4/conf/$f/rp_filter; done"), &error))
        << error.toStdString();
    // This address follows the default one on the command line and takes its place.
    startSimulator({QStringLiteral("--address"), QStringLiteral("198.18.5.2")});
    const auto r = readerctl({QStringLiteral("discover")}, false);
    EXPECT_EQ(r.exitCode, 1) << show(r);
    // The probes did arrive, so the tool failed because it passed over the reply and not because
    // the search never reached the reader.
    EXPECT_EQ(logged(QStringLiteral("udp")).size(), 3) << simLog().toStdString();
}

// The two runs differ only in the --interface option. The first finds nothing because it searches
// on the wrong interface, the second finds the same reader at once.
TEST_F(ReaderEndToEnd, ConfiguredInterfaceWinsOverTheNameRule)
{
    // An "en" interface comes first by the name rule, but the reader is not on it.
    QString error;
    ASSERT_TRUE(m_net->addPhoneDeadEnd(QStringLiteral("enzk1"), QStringLiteral("198.18.1.1"), &error))
        << error.toStdString();
    startSimulator({QStringLiteral("--ssid"), QStringLiteral("Cafe-1234")});
    const auto elsewhere = readerctl({QStringLiteral("discover")}, false);
    EXPECT_EQ(elsewhere.exitCode, 1) << show(elsewhere);
    // Not one probe came through to the reader, which shows that the search really went out on the
    // other interface.
    EXPECT_TRUE(logged(QStringLiteral("udp")).isEmpty()) << simLog().toStdString();

    const auto chosen = readerctl(
        {QStringLiteral("--interface"), QStringLiteral("wlzk0"), QStringLiteral("discover")}, false);
    EXPECT_EQ(chosen.exitCode, 0) << show(chosen);
    EXPECT_TRUE(chosen.out.contains(QStringLiteral("title=Cafe-1234\n"))) << show(chosen);
}

// The first run has no simulator at all. Running the tool again with the same documents directory
// shows that a failed pass does not stand in the way of the next one.
TEST_F(ReaderEndToEnd, AbsentReaderThenDetection)
{
    const auto none = readerctl({QStringLiteral("discover")}, false);
    EXPECT_EQ(none.exitCode, 1) << show(none);
    // The exit code says that nothing was found; this makes sure that no half-filled reader is
    // printed beside it.
    EXPECT_FALSE(none.out.contains(QStringLiteral("ip="))) << show(none);

    startSimulator({QStringLiteral("--ssid"), QStringLiteral("Late Reader"), QStringLiteral("--model"),
        QStringLiteral("zkw1")});
    const auto found = readerctl({QStringLiteral("discover")}, false);
    ASSERT_EQ(found.exitCode, 0) << show(found);
    EXPECT_TRUE(found.out.contains(QStringLiteral("title=Late Reader\n"))) << show(found);
    EXPECT_TRUE(found.out.contains(QStringLiteral("apiLevel=1\n"))) << show(found);
}

TEST_F(ReaderEndToEnd, LateDiscoveryRepliesMissTheListener)
{
    // The listener stops 3 s after the pass began; the probes leave at about 0.1, 0.6 and 1.1 s.
    struct Case
    {
        const char *delayMs;
        int exitCode;
    };
    // With a delay of 500 ms the answers come at about 0.6, 1.1 and 1.6 s, all before the listener
    // stops at 3 s. With 4500 ms the first comes at about 4.6 s, too late by more than a second.
    for (const Case &c : {Case {"500", 0}, Case {"4500", 1}}) {
        SCOPED_TRACE(c.delayMs);
        startSimulator(
            {QStringLiteral("--fault-discovery"), QStringLiteral("--delay-ms"), QLatin1String(c.delayMs)});
        const auto r = readerctl({QStringLiteral("discover")}, false);
        EXPECT_EQ(r.exitCode, c.exitCode) << show(r);
        // The next round starts a simulator on the same address and with the same files, so this
        // one has to be gone first.
        stopSimulators();
    }
}

// To the tool a silent reader looks like an absent one, with the same exit code 1. Only the log
// tells them apart: here all three probes were received.
TEST_F(ReaderEndToEnd, ReaderSilentOnDiscoveryIsNotFound)
{
    startSimulator({QStringLiteral("--drop"), QStringLiteral("--fault-discovery")});
    const auto r = readerctl({QStringLiteral("discover")}, false);
    EXPECT_EQ(r.exitCode, 1) << show(r);
    EXPECT_EQ(logged(QStringLiteral("udp")).size(), 3) << simLog().toStdString();
}

TEST_F(ReaderEndToEnd, DiskEventIsReportedWithoutChangingTheReader)
{
    // After each reply the reader sends "ka-vessa+= usb1=\"disconnected\"", which carries no ssid.
    startSimulator({QStringLiteral("--ssid"), QStringLiteral("Cafe-1234"), QStringLiteral("--disk-event"),
        QStringLiteral("usb1=\"disconnected\"")});
    const auto r = readerctl({QStringLiteral("discover")}, false);
    ASSERT_EQ(r.exitCode, 0) << show(r);
    // One event follows each of the three replies, and each is reported, since events are not
    // merged the way repeated replies are.
    EXPECT_EQ(r.out.count(QStringLiteral("disk-event ip=198.18.0.2\n")), 3) << show(r);
    // An event counts neither as a second detection nor as news about the reader, whose title
    // stays as the replies gave it.
    EXPECT_EQ(r.out.count(QStringLiteral("detected ")), 1) << show(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("title=Cafe-1234\n"))) << show(r);
}

// Both readers share one simulator process, which is why the start waits for two "ready" messages.
// The second reader needs its own state file to keep its name apart from the first.
TEST_F(TwoReaders, BothAnswerAndEachIsDetected)
{
    // The second reader answers with the "ka-vessa+=" prefix, which counts as a reply too.
    startSimulator({QStringLiteral("--ssid"), QStringLiteral("Reader-A"), QStringLiteral("--reader"),
                       QStringLiteral("--address"), TestNetwork::readerAddress(1), QStringLiteral("--ssid"),
                       QStringLiteral("Reader-B"), QStringLiteral("--plus"), QStringLiteral("--state-file"),
                       path(QStringLiteral("state-b.json"))},
        2);
    const auto r = readerctl({QStringLiteral("discover")}, false);
    ASSERT_EQ(r.exitCode, 0) << show(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("detected ip=198.18.0.2 title=Reader-A"))) << show(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("detected ip=198.18.0.3 title=Reader-B"))) << show(r);
    // Either reader may end up as the one printed in full, so both addresses are accepted. The
    // line breaks around the pattern demand a line of its own; the "detected ip=" lines cannot
    // match.
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("\nip=198\\.18\\.0\\.[23]\n")))) << show(r);
}

// Every row goes the full way: the tool writes a value, the state file shows what the reader made
// of it, and get brings it back as text. The middle step catches an error that set and get would
// both make and so hide.
TEST_F(ReaderEndToEnd, SetThenGetRoundTripsChangeTheReader)
{
    startSimulator({});
    struct Case
    {
        QString assignment;
        QString key;
        QString printed;
        // Name of the value in the state file, which differs from the command's key for the
        // channel and the visibility.
        QString stateKey;
        // Text, number or truth value as the file holds it; the comparison is strict about which
        // of them it is.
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.assignment.toStdString());
        const auto set = readerctl({QStringLiteral("set"), c.assignment});
        // Ends the test at the first failed set, as the checks after it would only report the same
        // failure again.
        ASSERT_EQ(set.exitCode, 0) << show(set);
        EXPECT_EQ(state().value(c.stateKey), c.stateValue);
        const auto get = readerctl({QStringLiteral("get"), c.key});
        ASSERT_EQ(get.exitCode, 0) << show(get);
        EXPECT_EQ(get.out, c.key + QLatin1Char('=') + c.printed + QLatin1Char('\n'));
    }

    // The dongle's settings travel together; keys not given keep their values.
    ASSERT_EQ(readerctl({QStringLiteral("set"), QStringLiteral("3g_apn=internet"),
                            QStringLiteral("3g_dial=*99#"), QStringLiteral("3g_user=me")})
                  .exitCode,
        0);
    // A second command with nothing but the pin. If the tool filled in the other dongle keys as
    // empty, the values set before it would be lost in the get below.
    ASSERT_EQ(readerctl({QStringLiteral("set"), QStringLiteral("3g_pin=1234")}).exitCode, 0);
    const auto dongle = readerctl({QStringLiteral("get"), QStringLiteral("3g_apn"), QStringLiteral("3g_pin"),
        QStringLiteral("3g_dial"), QStringLiteral("3g_user"), QStringLiteral("3g_pass")});
    ASSERT_EQ(dongle.exitCode, 0) << show(dongle);
    // Five keys give five lines in the order asked, the pin second although it was set last. The
    // password was left unset and shows as an empty value.
    EXPECT_EQ(
        dongle.out, QStringLiteral("3g_apn=internet\n3g_pin=1234\n3g_dial=*99#\n3g_user=me\n3g_pass=\n"));

    // Reboot and sync are plain set commands the reader counts.
    ASSERT_EQ(
        readerctl({QStringLiteral("set"), QStringLiteral("reboot=1"), QStringLiteral("do_sync=1")}).exitCode,
        0);
    // A count of 2 would mean that the command was sent again, and 0 that one of its two keys was
    // lost.
    EXPECT_EQ(state().value(QStringLiteral("reboots")).toInt(), 1);
    EXPECT_EQ(state().value(QStringLiteral("syncs")).toInt(), 1);
}

// First the reader refuses a value that the tool lets through, then the tool refuses values that
// the reader never sees. Exit code 1 is the same for both.
TEST_F(ReaderEndToEnd, RefusedSetsAndUnsafeValuesFail)
{
    startSimulator({});
    // The reader answers "fail": nothing changes and the tool says so.
    const auto refused = readerctl({QStringLiteral("set"), QStringLiteral("wireless_channel=99")});
    EXPECT_EQ(refused.exitCode, 1) << show(refused);
    // The channel from before the refused command, which is also the one the simulator starts
    // with.
    EXPECT_EQ(state().value(QStringLiteral("channel")).toInt(), 6);

    // A quote or a control character would change the command: it is never sent.
    const qsizetype before = logged(QStringLiteral("tcp")).size();
    for (const QString &bad : {QStringLiteral("ssid=Bad\"Name"), QStringLiteral("ssid=Line\nBreak")}) {
        const auto r = readerctl({QStringLiteral("set"), bad});
        EXPECT_EQ(r.exitCode, 1) << show(r);
    }
    // Counting from after the refused channel leaves the two bad names as the only possible source
    // of a new request.
    EXPECT_EQ(logged(QStringLiteral("tcp")).size(), before) << simLog().toStdString();
    EXPECT_EQ(state().value(QStringLiteral("ssid")).toString(), QStringLiteral("Zembrik-Reader"));
}

// One simulator is carried through reading, scanning, joining and forgetting. Each expected list
// includes the effect of the steps before it, so the steps cannot be reordered alone.
TEST_F(ReaderEndToEnd, SettingsAndNetworks)
{
    startSimulator({QStringLiteral("--battery"), QStringLiteral("1")});
    // Naming "zkw2" makes the tool ask for the shutdown time, which it leaves out for a reader
    // whose model it does not know.
    const auto settings =
        readerctl({QStringLiteral("--model"), QStringLiteral("zkw2"), QStringLiteral("settings")});
    ASSERT_EQ(settings.exitCode, 0) << show(settings);
    // Looks for each line separately, so the order of the settings and any further lines do not
    // matter. The closing line break makes sure that a value is complete.
    for (const char *line : {"firmwareVersion=4.5.0\n", "ssid=Zembrik-Reader\n", "visible=yes\n",
             "channel=6\n", "battery=1\n", "shutdownTime=30\n", "status=wpa2\n", "wifiAP=\n"})
        EXPECT_TRUE(settings.out.contains(QLatin1String(line))) << line << "\n" << show(settings);

    // The scan lists the stronger network first and marks what the reader stores and uses.
    auto networks = readerctl({QStringLiteral("networks")});
    ASSERT_EQ(networks.exitCode, 0) << show(networks);
    // Here the order does matter, and the exact text fixes the tabs between the fields as well.
    EXPECT_EQ(networks.out,
        QStringLiteral("Home-Net\tsignal=80\tsecurity=3\tstored=yes\tconnected=no\n"
                       "Cafe Free\tsignal=40\tsecurity=0\tstored=no\tconnected=no\n"));

    // An open network, security=0 in the scan, is joined by its name alone.
    const auto join = readerctl({QStringLiteral("set"), QStringLiteral("ap_environment=Cafe Free")});
    ASSERT_EQ(join.exitCode, 0) << show(join);
    networks = readerctl({QStringLiteral("networks")});
    EXPECT_TRUE(
        networks.out.contains(QStringLiteral("Cafe Free\tsignal=40\tsecurity=0\tstored=yes\tconnected=yes")))
        << show(networks);
    auto stored = readerctl({QStringLiteral("stored-networks")});
    // Joining stored the network as a side effect; it stands last because it came last, not
    // because its signal is weaker.
    EXPECT_EQ(stored.out, QStringLiteral("Home-Net\nCafe Free\n")) << show(stored);

    ASSERT_EQ(readerctl({QStringLiteral("forget"), QStringLiteral("Home-Net")}).exitCode, 0);
    stored = readerctl({QStringLiteral("stored-networks")});
    EXPECT_EQ(stored.out, QStringLiteral("Cafe Free\n")) << show(stored);
    // Home-Net is no longer stored, and forgetting what is not there counts as a failure.
    EXPECT_EQ(readerctl({QStringLiteral("forget"), QStringLiteral("Home-Net")}).exitCode, 1);
}

// The wizard's answers have short names of their own. The rows show which command key each turns
// into and that one run of setup sends one request, however many answers it is given.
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
        // The log spans all rows; what lies beyond this count belongs to the current one.
        const qsizetype before = logged(QStringLiteral("tcp")).size();
        const auto r = readerctl(QStringList {QStringLiteral("setup")} + c.answers);
        const QStringList requests = logged(QStringLiteral("tcp")).mid(before);
        // Guards the call of first() below, which needs a list with something in it.
        ASSERT_EQ(requests.size(), 1) << simLog().toStdString();
        // Time, channel and addresses stand in front and are left out of the comparison. Reaching
        // the end of the line exactly rules out further keys.
        EXPECT_TRUE(requests.first().endsWith(QStringLiteral(" ka-vessac=198.18.0.1 ") + c.request))
            << requests.first().toStdString();
        // The bare "set" has nothing to answer "ok" to.
        EXPECT_EQ(r.exitCode, c.request == QLatin1String("set") ? 1 : 0) << show(r);
    }
    // Checked after the last row, so it also shows that later requests without an ssid leave the
    // name and password from the first one alone.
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
    // Starting with the wrong password proves that the second round is what brings the reader
    // on-line; in the other order the reader could still be connected from before.
    for (const Case &c : {Case {QStringLiteral("wrong-pass"), "wifiStatus=no\n"},
             Case {QStringLiteral("home-pass"), "wifiStatus=yes\n"}}) {
        SCOPED_TRACE(c.password.toStdString());
        const auto join = readerctl({QStringLiteral("set"), QStringLiteral("ap_environment=Home-Net"),
            QStringLiteral("ap_environment_password=") + c.password});
        ASSERT_EQ(join.exitCode, 0) << show(join);
        // What the reader stored is compared with what was typed, since the "ok" it sends says
        // nothing about whether the password is right.
        EXPECT_EQ(
            state().value(QStringLiteral("upstream")).toObject().value(QStringLiteral("password")).toString(),
            c.password);
        const auto r = readerctl(settings);
        // These two lines are the same in both rounds. Only the wifiStatus line checked next
        // depends on the password.
        EXPECT_TRUE(r.out.contains(QStringLiteral("wifiAP=Home-Net\nwifiSecured=yes\n"))) << show(r);
        EXPECT_TRUE(r.out.contains(QLatin1String(c.status))) << show(r);
    }
}

TEST_F(ReaderEndToEnd, ReplyLateBeyondTheShortReadFails)
{
    // 3 s is past the 2 s read of ordinary commands but well within the long read of "ap_environment".
    ASSERT_TRUE(TestSupport::writeFile(path(QStringLiteral("state.json")),
        R"({"upstream": {"ssid": "Home-Net", "secured": true, "connected": true}})"));
    // Applies to every command, so the two below meet the same delay and differ only in how long
    // the tool waits.
    startSimulator({QStringLiteral("--delay-ms"), QStringLiteral("3000")});
    const auto late = readerctl({QStringLiteral("get"), QStringLiteral("ssid")});
    EXPECT_EQ(late.exitCode, 1) << show(late);
    // The late reply is not printed afterwards, and no line with an empty value is either.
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
    // Of the 30 bytes the first 28 are the text before the value, then come the opening quote and
    // the digit 3. What has arrived by then is used as the reply, hence 3 for a stored 30.
    const auto cut = readerctl({QStringLiteral("get"), QStringLiteral("shutdown_time")});
    ASSERT_EQ(cut.exitCode, 0) << show(cut);
    EXPECT_EQ(cut.out, QStringLiteral("shutdown_time=3\n"));

    // Commands the fault does not match come whole.
    const auto whole = readerctl({QStringLiteral("get"), QStringLiteral("firmware_version")});
    EXPECT_EQ(whole.out, QStringLiteral("firmware_version=4.5.0\n")) << show(whole);
}

TEST_F(ReaderEndToEnd, SplitBeforeTheKeyFails)
{
    // No --fault-match, so every reply is cut. Twelve bytes reach just past "ka-vessas=", too few
    // to name a key, and both get and set must report failure.
    startSimulator({QStringLiteral("--split"), QStringLiteral("12")});
    const auto r = readerctl({QStringLiteral("get"), QStringLiteral("wireless_channel")});
    EXPECT_EQ(r.exitCode, 1) << show(r);
    const auto set = readerctl({QStringLiteral("set"), QStringLiteral("ssid=Other")});
    EXPECT_EQ(set.exitCode, 1) << show(set);
}

TEST_F(ReaderEndToEnd, DroppedReplyFails)
{
    // The match picks out the battery command. In the settings run the commands for the name and
    // the channel are still answered.
    startSimulator({QStringLiteral("--drop"), QStringLiteral("--fault-match"), QStringLiteral("battery")});
    const auto dropped = readerctl({QStringLiteral("get"), QStringLiteral("battery")});
    EXPECT_EQ(dropped.exitCode, 1) << show(dropped);
    // Without the battery level the settings are incomplete, yet the rest is read.
    const auto settings = readerctl({QStringLiteral("settings")});
    // Exit code 1 means here that something is missing, not that there is nothing to show: the
    // lines that could be read are printed all the same.
    EXPECT_EQ(settings.exitCode, 1) << show(settings);
    EXPECT_TRUE(settings.out.contains(QStringLiteral("ssid=Zembrik-Reader\n"))) << show(settings);
    EXPECT_TRUE(settings.out.contains(QStringLiteral("channel=6\n"))) << show(settings);
}

// Status 1 is printed before the unlock and 2 after it. The wrong passcode is tried first, while
// the status is still 1, so a change caused by it would be seen.
TEST_F(ReaderEndToEnd, UsbUnlockOverTlsWithTheReadersAuthority)
{
    startSimulator({QStringLiteral("--usb-password"), QStringLiteral("2468")});
    // The simulator was told to use this directory for its authority, so the tool gets the
    // certificate that belongs to this very run.
    const QStringList ca = {QStringLiteral("--reader-ca"), path(QStringLiteral("ca/ca.pem"))};

    auto status = readerctl(ca + QStringList {QStringLiteral("usb-status")});
    ASSERT_EQ(status.exitCode, 0) << show(status);
    EXPECT_EQ(status.out, QStringLiteral("1\n"));

    const auto wrong = readerctl(ca + QStringList {QStringLiteral("usb-unlock"), QStringLiteral("1111")});
    EXPECT_EQ(wrong.exitCode, 1) << show(wrong);
    // Read from the state file and not through the tool, so the check adds no request to the count
    // at the end.
    EXPECT_EQ(state().value(QStringLiteral("usb")).toObject().value(QStringLiteral("status")).toInt(), 1);

    const auto right = readerctl(ca + QStringList {QStringLiteral("usb-unlock"), QStringLiteral("2468")});
    EXPECT_EQ(right.exitCode, 0) << show(right);
    status = readerctl(ca + QStringList {QStringLiteral("usb-status")});
    EXPECT_EQ(status.out, QStringLiteral("2\n")) << show(status);
    // The secured commands went over TLS only.
    EXPECT_EQ(logged(QStringLiteral("tls")).size(), 4) << simLog().toStdString();
    // The four TLS entries are the two status queries and the two attempts to unlock. An entry
    // here would mean that one of them had gone over the plain channel.
    EXPECT_TRUE(logged(QStringLiteral("tcp")).isEmpty()) << simLog().toStdString();
}

// The passcode is the right one, so the missing authority is the only thing that can make the
// unlock fail.
TEST_F(ReaderEndToEnd, UntrustedOrMissingTlsServiceFails)
{
    startSimulator({QStringLiteral("--usb-password"), QStringLiteral("2468")});
    // Without the reader's authority the certificate is not trusted and the passcode is never sent.
    const auto untrusted = readerctl({QStringLiteral("usb-unlock"), QStringLiteral("2468")});
    EXPECT_EQ(untrusted.exitCode, 1) << show(untrusted);
    const auto status = readerctl({QStringLiteral("usb-status")});
    EXPECT_EQ(status.exitCode, 1) << show(status);
    // A status that could not be read prints as -1 beside the failing exit code, which keeps it
    // apart from the 1 and 2 of a reader that answered.
    EXPECT_EQ(status.out, QStringLiteral("-1\n"));
    // No command was logged at all, neither the unlock nor the status query: the tool gave up
    // before sending one.
    EXPECT_TRUE(logged(QStringLiteral("tls")).isEmpty()) << simLog().toStdString();
    EXPECT_EQ(state().value(QStringLiteral("usb")).toObject().value(QStringLiteral("status")).toInt(), 1);
}

// The TLS counterpart of the split replies above. The key alone is 19 characters long, so 20 bytes
// of a reply that names it after "ka-vessas=" end before the value.
TEST_F(ReaderEndToEnd, SplitTlsReplyIsReadUpToItsFirstRecord)
{
    startSimulator({QStringLiteral("--usb-password"), QStringLiteral("2468"), QStringLiteral("--split"),
        QStringLiteral("20"), QStringLiteral("--fault-match"), QStringLiteral("security_usb_status")});
    const auto r = readerctl(
        {QStringLiteral("--reader-ca"), path(QStringLiteral("ca/ca.pem")), QStringLiteral("usb-status")});
    EXPECT_EQ(r.exitCode, 1) << show(r);
    EXPECT_EQ(r.out, QStringLiteral("-1\n"));
    // The request did arrive, and once only: the failure lies in the shortened reply, and the tool
    // does not ask again.
    EXPECT_EQ(logged(QStringLiteral("tls")).size(), 1) << simLog().toStdString();
}

// The command line is the one that unlocks a reader further up. Here the reader offers no TLS
// service, and the tool has to report that as an ordinary failure with exit code 1.
TEST_F(ReaderEndToEnd, ReaderWithoutTlsService)
{
    startSimulator({QStringLiteral("--no-tls")});
    const auto r = readerctl({QStringLiteral("--reader-ca"), path(QStringLiteral("ca/ca.pem")),
        QStringLiteral("usb-unlock"), QStringLiteral("2468")});
    EXPECT_EQ(r.exitCode, 1) << show(r);
}

// Reads one file three times, without a login, with a wrong one and with the right one. No
// readerctl is involved: the test is about the storage the simulator offers.
TEST_F(ReaderEndToEnd, StorageIsServedOverWebDavWithBasicAuthentication)
{
    if (m_net->usesUserNamespace())
        GTEST_SKIP() << "Apache serves the reader's storage only when the test runs as the host's root";
    const QString root = path(QStringLiteral("storage"));
    // The folder below the root becomes the first part of the URL path, so this file is fetched as
    // /usb1/hello.txt.
    ASSERT_TRUE(TestSupport::writeFile(root + QStringLiteral("/usb1/hello.txt"), "hello reader"));
    startSimulator({QStringLiteral("--webdav-root"), root, QStringLiteral("--webdav-user"),
        QStringLiteral("admin"), QStringLiteral("--webdav-password"), QStringLiteral("s3cret"),
        QStringLiteral("--webdav-state"), path(QStringLiteral("apache"))});
    // The options make curl print the body, then a line break and the status code, so one output
    // holds both. --noproxy with "*" keeps a proxy set in the environment from taking the request.
    auto curl = [&](const QStringList &extra) {
        return m_net->run(TestNetwork::Phone, QStringLiteral("curl"),
            QStringList {QStringLiteral("-s"), QStringLiteral("--noproxy"), QStringLiteral("*"),
                QStringLiteral("-w"), QStringLiteral("\n%{http_code}")} +
                extra + QStringList {QStringLiteral("http://198.18.0.2:8080/usb1/hello.txt")});
    };
    const auto anonymous = curl({});
    // An error page may come before the code, so only the end is compared. The successful fetch
    // below is compared in full, body and code.
    EXPECT_TRUE(anonymous.out.endsWith(QStringLiteral("\n401"))) << show(anonymous);
    const auto wrong = curl({QStringLiteral("-u"), QStringLiteral("admin:nope")});
    EXPECT_TRUE(wrong.out.endsWith(QStringLiteral("\n401"))) << show(wrong);
    const auto good = curl({QStringLiteral("-u"), QStringLiteral("admin:s3cret")});
    EXPECT_EQ(good.out, QStringLiteral("hello reader\n200")) << show(good);
    // Apache's requests join the simulator's log.
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        // The log entry may come after curl has finished, hence the waiting. It names the user and
        // ends in 200, so the two refused requests do not count, and there must be exactly one.
        return logged(QStringLiteral("http"))
                   .filter(
                       QStringLiteral("198.18.0.1 -> 198.18.0.2 admin \"GET /usb1/hello.txt HTTP/1.1\" 200"))
                   .size() == 1;
    })) << simLog().toStdString();
}

// Covers the whole update: upload to a volume, no change until the reboot, then the new version
// and a cleaned-up volume.
TEST_F(ReaderEndToEnd, FirmwareImageUploadedToAVolumeIsInstalledAtReboot)
{
    if (m_net->usesUserNamespace())
        GTEST_SKIP() << "Apache serves the reader's storage only when the test runs as the host's root";
    const QString root = path(QStringLiteral("storage"));
    // The volume's folder has to exist beforehand, as an upload does not create its parent folder.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/usb1")));
    ASSERT_TRUE(TestSupport::writeFile(path(QStringLiteral("zkwG2_v2.0.0.6.bin")), "stand-in image"));
    // Starts with a lower version than that of the image. No WebDAV user is set, which is why curl
    // sends no login.
    startSimulator({QStringLiteral("--version"), QStringLiteral("2.0.0.1"), QStringLiteral("--webdav-root"),
        root, QStringLiteral("--webdav-state"), path(QStringLiteral("apache"))});

    // -T uploads the file with PUT. The body of the answer goes to /dev/null, which leaves the
    // status code as the only output.
    const auto put = m_net->run(TestNetwork::Phone, QStringLiteral("curl"),
        {QStringLiteral("-s"), QStringLiteral("--noproxy"), QStringLiteral("*"), QStringLiteral("-o"),
            QStringLiteral("/dev/null"), QStringLiteral("-w"), QStringLiteral("%{http_code}"),
            QStringLiteral("-T"), path(QStringLiteral("zkwG2_v2.0.0.6.bin")),
            QStringLiteral("http://198.18.0.2:8080/usb1/zkwG2_v2.0.0.6.bin")});
    // 201 is the HTTP code for a newly created file.
    ASSERT_EQ(put.out, QStringLiteral("201")) << show(put);
    // The upload by itself must not change the version; without this check an early installation
    // would go unnoticed.
    EXPECT_EQ(readerctl({QStringLiteral("get"), QStringLiteral("firmware_version")}).out,
        QStringLiteral("firmware_version=2.0.0.1\n"));

    // The reply must still arrive although the command reboots the reader, and the next command
    // needs the reader to be back.
    ASSERT_EQ(readerctl({QStringLiteral("set"), QStringLiteral("reboot=1")}).exitCode, 0);
    const auto after = readerctl({QStringLiteral("get"), QStringLiteral("firmware_version")});
    EXPECT_EQ(after.out, QStringLiteral("firmware_version=2.0.0.6\n")) << show(after);
    // The image is removed once installed, so the next reboot finds nothing to install.
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/usb1/zkwG2_v2.0.0.6.bin")));
}

// Uses neither the fixture nor its namespaces, so it runs even where the other tests are skipped.
TEST(Readerctl, BadArgumentsExitWithUsage)
{
    QTemporaryDir dir;
    // Points the tool to a directory that disappears with the test, away from the user's own
    // documents.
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
        // Started directly and not through readerctl() of the fixture, which would add a reader's
        // address that some of the cases must do without.
        p.start(TestSupport::builtTool(QStringLiteral("readerctl")),
            QStringList {QStringLiteral("--documents"), docs} + args);
        ASSERT_TRUE(p.waitForFinished(30000));
        // 2 means that the arguments were wrong. A command that was understood but failed gives 1,
        // so a case that got as far as trying to connect would be noticed here.
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_TRUE(p.readAllStandardError().contains("usage: readerctl"));
    }
}
