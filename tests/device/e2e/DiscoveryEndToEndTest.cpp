// Discovery end to end: readerctl's search pass against simulated readers.

#include "ReaderFixture.h"

TEST_F(ReaderEndToEnd, DiscoveryFindsReaderAndSetsItsClock)
{
    startSimulator({QStringLiteral("--ssid"), QStringLiteral("Cafe-1234"), QStringLiteral("--model"),
        QStringLiteral("zkw2")});
    const auto r = readerctl({QStringLiteral("discover")}, false);
    ASSERT_EQ(r.exitCode, 0) << show(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("ip=198.18.0.2\n"))) << show(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("title=Cafe-1234\n"))) << show(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("model=zkw2\n"))) << show(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("apiLevel=2\n"))) << show(r);
    EXPECT_EQ(r.out.count(QStringLiteral("detected ")), 1) << show(r);

    // Three probes per pass, each carrying the phone's address, sent from the phone's interface.
    const QStringList probes = logged(QStringLiteral("udp"));
    EXPECT_EQ(probes.size(), 3) << simLog().toStdString();
    for (const QString &probe : probes)
        EXPECT_TRUE(probe.endsWith(QStringLiteral("198.18.0.1 -> 198.18.0.2 ka-vessac=198.18.0.1")))
            << probe.toStdString();

    // A first detection sets the reader's clock: MMDDhhmmYYYY.
    EXPECT_TRUE(waitUntilClockSet()) << simLog().toStdString();
}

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
    EXPECT_TRUE(
        simLog().contains(QStringLiteral("198.18.0.1 -> 198.18.0.2 ka-vessac=198.18.0.1 get battery\n")))
        << simLog().toStdString();
}

TEST_F(ReaderEndToEnd, ReplyFromOutsideThePhonesSubnetIsIgnored)
{
    // The reader answers from 198.18.5.2 on the same link; the phone would accept the datagram
    // (no reverse-path filter) but it does not come from the Wi-Fi subnet.
    QString error;
    ASSERT_TRUE(
        m_net->shell(TestNetwork::Reader, QStringLiteral("ip addr add 198.18.5.2/24 dev rdzk0"), &error))
        << error.toStdString();
    ASSERT_TRUE(m_net->shell(TestNetwork::Phone,
        QStringLiteral("for f in all wlzk0; do echo 0 > /proc/sys/net/ipv4/conf/$f/rp_filter; done"), &error))
        << error.toStdString();
    startSimulator({QStringLiteral("--address"), QStringLiteral("198.18.5.2")});
    const auto r = readerctl({QStringLiteral("discover")}, false);
    EXPECT_EQ(r.exitCode, 1) << show(r);
    EXPECT_EQ(logged(QStringLiteral("udp")).size(), 3) << simLog().toStdString();
}

TEST_F(ReaderEndToEnd, ConfiguredInterfaceWinsOverTheNameRule)
{
    // An "en" interface comes first by the name rule, but the reader is not on it.
    QString error;
    ASSERT_TRUE(m_net->addPhoneDeadEnd(QStringLiteral("enzk1"), QStringLiteral("198.18.1.1"), &error))
        << error.toStdString();
    startSimulator({QStringLiteral("--ssid"), QStringLiteral("Cafe-1234")});
    const auto elsewhere = readerctl({QStringLiteral("discover")}, false);
    EXPECT_EQ(elsewhere.exitCode, 1) << show(elsewhere);
    EXPECT_TRUE(logged(QStringLiteral("udp")).isEmpty()) << simLog().toStdString();

    const auto chosen = readerctl(
        {QStringLiteral("--interface"), QStringLiteral("wlzk0"), QStringLiteral("discover")}, false);
    EXPECT_EQ(chosen.exitCode, 0) << show(chosen);
    EXPECT_TRUE(chosen.out.contains(QStringLiteral("title=Cafe-1234\n"))) << show(chosen);
}

TEST_F(ReaderEndToEnd, AbsentReaderThenDetection)
{
    const auto none = readerctl({QStringLiteral("discover")}, false);
    EXPECT_EQ(none.exitCode, 1) << show(none);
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
    for (const Case &c : {Case {"500", 0}, Case {"4500", 1}}) {
        SCOPED_TRACE(c.delayMs);
        startSimulator(
            {QStringLiteral("--fault-discovery"), QStringLiteral("--delay-ms"), QLatin1String(c.delayMs)});
        const auto r = readerctl({QStringLiteral("discover")}, false);
        EXPECT_EQ(r.exitCode, c.exitCode) << show(r);
        stopSimulators();
    }
}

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
    EXPECT_EQ(r.out.count(QStringLiteral("disk-event ip=198.18.0.2\n")), 3) << show(r);
    EXPECT_EQ(r.out.count(QStringLiteral("detected ")), 1) << show(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("title=Cafe-1234\n"))) << show(r);
}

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
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("\nip=198\\.18\\.0\\.[23]\n")))) << show(r);
}
