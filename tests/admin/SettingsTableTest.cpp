/*
 * Checks how the settings table is laid out and what its cells show. The reader's model and the
 * number of networks decide sections and rows, a displayed row is mapped to a logical Position,
 * and the cell for that Position is built from Inputs. Inputs points at the reader's info, which
 * is null until the first answer. The remaining tests cover image thresholds, the order of
 * networks and the size of the cache folder.
 */
#include "admin/SettingsTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace SettingsTable;

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// Leaves visibility, APN, upstream link and network list at their defaults. Tests rely on that,
// for example when they expect the switch to be off and the dongle row to read "Off".
RouterInfo loaded()
{
    RouterInfo info;
    info.ssid = q("Reader");
    info.firmwareVersion = q("4.5.0");
    info.channel = 6;
    info.battery = 3;
    info.shutdownTime = 30;
    info.password = q("zembrik-1234");
    return info;
}

// The defaults describe an open network that is neither stored nor in use, the kind that offers no
// forget button.
AccessPoint network(
    const char *ssid, int signal, int security = 0, bool stored = false, bool connected = false)
{
    AccessPoint point;
    point.ssid = q(ssid);
    point.signal = signal;
    point.security = security;
    point.stored = stored;
    point.connected = connected;
    return point;
}

} // namespace

TEST(SettingsTable, TheModelDecidesTheSectionsAndTheirPositions)
{
    const QString full = q("zkw2");
    const QString other = q("zkw1");
    EXPECT_EQ(sectionCount(full), 5);
    EXPECT_EQ(sectionCount(other), 4);
    // The third argument below is the number of networks. Two networks give a section of three
    // rows, because "Other..." takes the last one.
    const QList<int> fullRows = {5, 3, 1, 3, 3};
    const QList<int> otherRows = {4, 3, 3, 3};
    for (int s = 0; s < 5; ++s)
        EXPECT_EQ(rowCount(full, s, 2), fullRows[s]) << s;
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(rowCount(other, s, 2), otherRows[s]) << s;

    struct Case
    {
        QString model;
        int section, row;
        Position expected;
    };
    // The smaller model has no shutdown row, so its displayed row 2 is logical row 3. It has no
    // dongle section either, so later sections move up by one. A row or section past the end gives
    // a default Position.
    const QList<Case> cases = {
        {full, 0, 2, {Reader, 2}},
        {full, 2, 0, {Mobile3G, 0}},
        {full, 3, 2, {Networks, 2}},
        {other, 0, 2, {Reader, 3}}, // Firmware moves up
        {other, 0, 3, {Reader, 4}},
        {other, 2, 0, {Networks, 0}}, // the networks take the dongle's place
        {other, 3, 1, {App, 1}},
        {other, 0, 4, {}},
        {full, 5, 0, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(logical(c.model, c.section, c.row, 2), c.expected)
            << c.model.toStdString() << c.section << c.row;
    // The mapping in the other direction: the same logical section is displayed at a different
    // index for each model.
    EXPECT_EQ(displayedSection(full, Networks), 3);
    EXPECT_EQ(displayedSection(other, Networks), 2);
}

TEST(SettingsTable, BeforeTheFirstAnswerReaderRowsReadLoading)
{
    // With no info set, rows that depend on the reader must show a placeholder and not default
    // values such as a channel of 0.
    Inputs in;
    for (const Position at : {Position {Reader, 0}, Position {Reader, 2}, Position {Connection, 0},
             Position {Connection, 2}, Position {Mobile3G, 0}}) {
        const Cell c = cell(in, at);
        EXPECT_EQ(c.detail, q("Loading...")) << at.section << at.row;
        EXPECT_FALSE(c.highlight || c.hasSwitch || !c.controlImage.isEmpty());
    }
    EXPECT_TRUE(cell(in, {Reader, 4}).detail.isEmpty()) << "Reboot";
    // With no networks known, "Other..." is row 0.
    const Cell other = cell(in, {Networks, 0});
    EXPECT_EQ(other.text, q("Other..."));
    EXPECT_TRUE(other.disclosure);
    EXPECT_EQ(cell(in, {App, 1}).detail, q("Unknown/Unknown"));
    // Zero is a known size and must not read as "Unknown". The free space of 2048 bytes is 2048 /
    // 1024, shown as 2.0 KB.
    in.cacheSize = 0;
    in.freeSpace = 2048;
    EXPECT_EQ(cell(in, {App, 1}).detail, q("0 B/2.0 KB"));
}

TEST(SettingsTable, LoadedRowsShowTheReadersValues)
{
    RouterInfo info = loaded();
    Inputs in;
    // Only the address is kept, so info must outlive the Inputs, and the edits further down show
    // up in the next call of cell.
    in.info = &info;
    EXPECT_EQ(cell(in, {Reader, 0}).detail, q("Reader"));
    EXPECT_EQ(cell(in, {Reader, 2}).detail, q("30 minutes"));
    EXPECT_EQ(cell(in, {Reader, 3}).detail, q("4.5.0"));
    EXPECT_EQ(cell(in, {Connection, 1}).detail, q("6"));
    // The row tells only whether a password is set, never the password itself. Clearing it below
    // turns "On" into "None".
    EXPECT_EQ(cell(in, {Connection, 2}).detail, q("On"));
    EXPECT_EQ(cell(in, {Mobile3G, 0}).detail, q("Off"));
    const Cell visibility = cell(in, {Connection, 0});
    EXPECT_TRUE(visibility.hasSwitch);
    EXPECT_FALSE(visibility.switchOn);

    info.shutdownTime = 0;
    info.password.clear();
    // A non-empty APN is what turns the dongle row from "Off" to "On".
    info.apn = q("internet");
    info.visible = true;
    EXPECT_EQ(cell(in, {Reader, 2}).detail, q("Never"));
    EXPECT_EQ(cell(in, {Connection, 2}).detail, q("None"));
    EXPECT_EQ(cell(in, {Mobile3G, 0}).detail, q("On"));
    EXPECT_TRUE(cell(in, {Connection, 0}).switchOn);
    // A read that failed to connect never shows as "-1 minutes".
    info.shutdownTime = -1;
    EXPECT_EQ(cell(in, {Reader, 2}).detail, q("Loading..."));
}

TEST(SettingsTable, BatteryAndSignalImagesFollowTheirThresholds)
{
    // Levels 3 and 4 share the full image, and 0 shares the low one with 1.
    const QList<std::pair<int, const char *>> batteries = {{4, "battery_full"}, {3, "battery_full"},
        {2, "battery_half"}, {1, "battery_low"}, {0, "battery_low"}};
    for (const auto &[level, image] : batteries)
        EXPECT_EQ(batteryImage(level), q(image)) << level;
    // Each limit belongs to the weaker image: 75 is half and 76 full, 45 is low and 46 half. Zero
    // and below show none. The underscore in the name avoids Qt's signals macro.
    const QList<std::pair<int, const char *>> signals_ = {{100, "wireless_full"}, {76, "wireless_full"},
        {75, "wireless_half"}, {46, "wireless_half"}, {45, "wireless_low"}, {1, "wireless_low"},
        {0, "wireless_none"}, {-5, "wireless_none"}};
    for (const auto &[signal, image] : signals_)
        EXPECT_EQ(signalImage(signal), q(image)) << signal;
}

TEST(SettingsTable, NetworkRowsMarkTheNetworkInUseAndWhatCanBeForgotten)
{
    RouterInfo info = loaded();
    // One network is in use but not stored, one is stored but not in use, and one is neither. The
    // first two can be forgotten, the third cannot.
    info.apList = {network("Home", 80, 3, false, true), network("Cafe", 50, 0, true), network("Street", 20)};
    Inputs in;
    in.info = &info;
    const Cell home = cell(in, {Networks, 0});
    EXPECT_EQ(home.text, q("Home"));
    EXPECT_TRUE(home.forgetButton) << "the network in use can always be forgotten";
    EXPECT_EQ(home.lockImage, q("wireless_secured"));
    EXPECT_EQ(home.image, q("item_checked_off")) << "the upstream link is off";
    // The checked image needs both the connection to this network and a working upstream link.
    // Cafe stays unchecked below because it meets only the second condition.
    info.wifiStatus = true;
    EXPECT_EQ(cell(in, {Networks, 0}).image, q("item_checked_on"));
    const Cell cafe = cell(in, {Networks, 1});
    EXPECT_TRUE(cafe.forgetButton);
    EXPECT_TRUE(cafe.lockImage.isEmpty());
    EXPECT_EQ(cafe.image, q("item_checked_off"));
    EXPECT_FALSE(cell(in, {Networks, 2}).forgetButton);
    EXPECT_EQ(cell(in, {Networks, 3}).text, q("Other..."));

    // The named network moves to the front and the one that led follows it. The call returns a new
    // list, and info.apList keeps its order for the check with an unknown name, where Home still
    // leads.
    const AccessPointList shown = withUpstreamFirst(info.apList, q("Cafe"));
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].ssid, q("Cafe"));
    EXPECT_EQ(shown[1].ssid, q("Home"));
    EXPECT_EQ(withUpstreamFirst(info.apList, q("Gone"))[0].ssid, q("Home"));
}

TEST(SettingsTable, CacheUsageSumsEveryFileBelowTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath(q("a/b")));
    // A failed ASSERT_TRUE leaves only this lambda, not the test, so the sum below would then fail
    // as well. The file is closed when it goes out of scope, which puts its bytes on disk before
    // they are counted.
    const auto write = [&](const char *name, int bytes) {
        QFile file(dir.filePath(q(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    };
    write("one", 10);
    write("a/.hidden", 5);
    write("a/b/two", 100);
    // 10 + 5 + 100: hidden files and nested folders count, and the folders themselves add nothing.
    EXPECT_EQ(calculateUsageOfPath(dir.path()), 115u);
    // A folder that does not exist counts as empty and is not an error.
    EXPECT_EQ(calculateUsageOfPath(dir.filePath(q("missing"))), 0u);
}
