/*
 * Runs interface choice and discovery over veth links in a private Linux network namespace, so the
 * host's own network stays untouched. The helpers build the links with the ip tool; Configuration
 * then picks one, broadcasts its probe and listens, while UDP peers on several addresses send it
 * datagrams. What it accepts comes back through notification observers that fill local lists. The
 * second test supplies a temporary network class directory to decide which link counts as
 * wireless, then checks that a chosen name outlives a settings reset.
 */
#include "DevicePeers.h"
#include "Shared/Setting/Setting.h"
#include "device/Configuration.h"
#include "platform/AppPaths.h"
#include "platform/CredentialStore.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sched.h>

using TestSupport::waitUntil;

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// Waits up to ten seconds for the ip tool. A missing tool, a crash, a timeout or a nonzero exit
// code gives false, so callers can chain steps with &&.
bool ip(const QStringList &arguments)
{
    QProcess process;
    process.start(q("ip"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == 0;
}

// Moves this process into a network namespace of its own holding a Wi-Fi-like link "wl0"
// (198.18.5.1/24) whose other end carries one address inside that subnet and one outside it.
bool enterPrivateNetwork()
{
    // Needs the right to create namespaces; the tests skip when it is refused. The ip processes
    // started afterwards inherit the new namespace, so their changes stay inside it.
    if (::unshare(CLONE_NEWNET) != 0)
        return false;
    // A new namespace starts with lo down, and Linux carries traffic between two addresses of the
    // same host over lo. Both veth ends stay in this namespace, so the peers' datagrams depend on
    // it.
    return ip({q("link"), q("set"), q("lo"), q("up")}) &&
        ip({q("link"), q("add"), q("wl0"), q("type"), q("veth"), q("peer"), q("name"), q("peer0")}) &&
        ip({q("addr"), q("add"), q("198.18.5.1/24"), q("dev"), q("wl0")}) &&
        ip({q("addr"), q("add"), q("198.18.5.2/24"), q("dev"), q("peer0")}) &&
        ip({q("addr"), q("add"), q("198.19.0.1/24"), q("dev"), q("peer0")}) &&
        ip({q("link"), q("set"), q("wl0"), q("up")}) && ip({q("link"), q("set"), q("peer0"), q("up")});
}

} // namespace

TEST(NamespaceDiscoveryTest, ChoosesTheWiFiLinkAndAcceptsOnlyItsSubnet)
{
    if (!enterPrivateNetwork())
        GTEST_SKIP() << "cannot make a network namespace here";
    QTemporaryDir dir;
    AppPaths::setDocumentsOverride(dir.filePath(q("Documents")));
    AppPaths::setTemporaryOverride(dir.filePath(q("tmp")));
    MemoryCredentialStore credentials;
    CredentialStore::setCurrent(&credentials);
    Setting::sharedInstance()->setServerItem(nullptr);

    QObject owner;
    QList<ServerItemPtr> detected;
    QStringList diskEvents;
    auto *center = NotificationCenter::defaultCenter();
    center->addObserver(&owner, q("KaVessaDeviceDetectedNotification"),
        [&](const QVariant &object) { detected.append(object.value<ServerItemPtr>()); });
    center->addObserver(&owner, q("KaVessaRemovableDiskMountedNotification"),
        [&](const QVariant &object) { diskEvents.append(object.toString()); });

    const quint16 port = freeUdpPort();
    {
        // The inner scope ends the configuration and the peers before the observers are removed
        // and the credential store, a local of this test, is withdrawn.
        Configuration config;
        config.setDiscoveryPort(port);
        config.setCommandPort(freeUdpPort());
        const auto wifi = config.wifiInterface();
        ASSERT_TRUE(wifi.has_value());
        EXPECT_EQ(wifi->name, q("wl0"));
        EXPECT_EQ(wifi->addressText(), q("198.18.5.1"));
        EXPECT_EQ(wifi->broadcastText(), q("198.18.5.255"));

        // Created before search(), so that the broadcast probe finds its receiver already in
        // place.
        UdpPeer probes(q("198.18.5.255"), port);
        config.search();
        ASSERT_EQ(probes.receive(3000), QByteArray("ka-vessac=198.18.5.1"));

        UdpPeer outside(q("198.19.0.1"), 0);
        UdpPeer self(q("198.18.5.1"), 0);
        UdpPeer inside(q("198.18.5.2"), 0);
        outside.sendTo(q("198.18.5.1"), port, "ka-vessas=\"1\" ssid=\"Outside\" usb=\"connected\"");
        self.sendTo(q("198.18.5.1"), port, "ka-vessas=\"1\" ssid=\"Self\" usb=\"connected\"");
        inside.sendTo(q("198.18.5.1"), port, "ka-vessas=\"1\" model=\"zkw2\" ssid=\"Inside\"");
        ASSERT_TRUE(waitUntil([&] { return detected.size() == 1; }, 3000));
        inside.sendTo(q("198.18.5.1"), port, "ka-vessa+=\"1\" usb=\"connected\"");
        ASSERT_TRUE(waitUntil([&] { return diskEvents.size() == 1; }, 3000));
        EXPECT_EQ(detected.first()->title, q("Inside"));
        EXPECT_EQ(detected.first()->ip, q("198.18.5.2"));
        EXPECT_EQ(diskEvents, QStringList {q("198.18.5.2")});
    }
    center->removeObserver(&owner);
    CredentialStore::setCurrent(nullptr);
}

TEST(NamespaceDiscoveryTest, AWirelessLinkGoesBeforeAWiredOneAndTheNamedOneBeforeBoth)
{
    // A wired "enp0s1" listed before a wireless link whose name no name rule knows.
    if (::unshare(CLONE_NEWNET) != 0)
        GTEST_SKIP() << "cannot make a network namespace here";
    ASSERT_TRUE(ip({q("link"), q("set"), q("lo"), q("up")}));
    // Creating enp0s1 first puts it first in the interface list. The peer ends are brought up as
    // well, since a veth link has no carrier until both ends are up.
    for (const char *link : {"enp0s1", "radio0"}) {
        const QString name = q(link);
        ASSERT_TRUE(
            ip({q("link"), q("add"), name, q("type"), q("veth"), q("peer"), q("name"), name + q("p")}));
        ASSERT_TRUE(ip({q("link"), q("set"), name, q("up")}));
        ASSERT_TRUE(ip({q("link"), q("set"), name + q("p"), q("up")}));
    }
    ASSERT_TRUE(ip({q("addr"), q("add"), q("198.18.6.1/24"), q("dev"), q("enp0s1")}));
    ASSERT_TRUE(ip({q("addr"), q("add"), q("198.18.7.1/24"), q("dev"), q("radio0")}));
    QTemporaryDir dir;
    AppPaths::setDocumentsOverride(dir.filePath(q("Documents")));
    AppPaths::setTemporaryOverride(dir.filePath(q("tmp")));
    MemoryCredentialStore credentials;
    CredentialStore::setCurrent(&credentials);

    const QString sysfs = dir.filePath(q("net"));
    struct Case
    {
        const char *label;
        const char *marker; // what marks radio0 wireless under the class root, if anything
        const char *named; // --interface
        const char *chosen;
    } cases[] = {
        {"wireless extensions", "wireless", "", "radio0"},
        {"cfg80211 device", "phy80211", "", "radio0"},
        {"nothing wireless: the name rule", nullptr, "", "enp0s1"},
        {"the named interface first", "wireless", "enp0s1", "enp0s1"},
        {"a named interface that is missing", "wireless", "wlan9", "radio0"},
    };
    for (const Case &c : cases) {
        // Clears the marker left by the previous case; otherwise radio0 would still look wireless
        // in the case that has no marker.
        QDir(sysfs).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(sysfs + q("/enp0s1")));
        if (c.marker) {
            ASSERT_TRUE(QDir().mkpath(sysfs + q("/radio0/") + QLatin1String(c.marker)));
        }
        Configuration config;
        // veth links carry no wireless marker in the system's own class directory, so the test
        // supplies one.
        config.setNetworkClassRoot(sysfs);
        config.setInterfaceName(QLatin1String(c.named));
        const auto chosen = config.wifiInterface();
        ASSERT_TRUE(chosen.has_value()) << c.label;
        EXPECT_EQ(chosen->name, QLatin1String(c.chosen)) << c.label;
    }

    // A name given at start is remembered in the settings until another is given.
    Setting::resetForTesting();
    {
        Configuration config;
        config.useRememberedChoices(q("enp0s1"), std::nullopt);
        EXPECT_EQ(config.interfaceName(), q("enp0s1"));
    }
    Setting::resetForTesting();
    // The reset comes between writing and reading, so the name must have been stored and not just
    // held in the shared object.
    EXPECT_EQ(Setting::sharedInstance()->interfaceName, q("enp0s1"));
    {
        Configuration config;
        // An absent argument means no new choice, so the remembered enp0s1 applies. The next call
        // gives radio0, which replaces it both here and in the settings.
        config.useRememberedChoices(std::nullopt, std::nullopt);
        EXPECT_EQ(config.interfaceName(), q("enp0s1"));
        config.useRememberedChoices(q("radio0"), std::nullopt);
        EXPECT_EQ(config.interfaceName(), q("radio0"));
    }
    Setting::resetForTesting();
    EXPECT_EQ(Setting::sharedInstance()->interfaceName, q("radio0"));
    CredentialStore::setCurrent(nullptr);
}
