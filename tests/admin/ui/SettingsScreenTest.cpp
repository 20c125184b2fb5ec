/*
 * Drives the settings screens through their rows, fields and buttons, then checks the exact
 * commands the simulated reader received, the alerts shown and the passwords kept. The usual path
 * is startReader, openSettings, a tap on a row, input on the screen that opens, a wait until
 * BusyRunner is idle, and a look at the log or state file. The two table tests run their cases in
 * order against one reader and one window, so a later case sees what earlier ones left behind. The
 * last tests need no reader: they build screens directly or let the connection fail.
 */
#include "SettingsFixture.h"

#include "admin/ui/SwitchButton.h"
#include "admin/ui/settings/CFGAddNetworkVC.h"
#include "admin/ui/settings/CFGPasswordVC.h"
#include "admin/ui/settings/CFGSecurityVC.h"
#include "admin/ui/settings/Mobile3GSettingVC.h"
#include "admin/ui/settings/RouterSSIDVC.h"
#include "admin/ui/settings/SubConfigurationVC.h"
#include "platform/Background.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

using TestSupport::waitUntil;

namespace {

class SettingsScreenTest : public SettingsFixture
{ };

// The forget button of the network row named `ssid`.
QPushButton *forgetButton(ConfigurationView *view, const QString &ssid)
{
    // Gives null both when no row has this name and when the row found has no such button.
    GroupedTableView *table = view->tableView();
    // The position of the networks section depends on the model, so this name must match the one
    // SetUp configures.
    const int section = SettingsTable::displayedSection(QStringLiteral("zkw2"), SettingsTable::Networks);
    for (int row = 0; row < table->rowCount(section); ++row) {
        if (table->row(section, row)->textLabel()->text() == ssid)
            return table->row(section, row)->findChild<QPushButton *>(QStringLiteral("forgetNetwork"));
    }
    return nullptr;
}

} // namespace

// The order of the cases matters: the reboot question shows the name set by the first case,
// Home-Net is joined before it is forgotten, and security is switched off after a password was
// set.
TEST_F(SettingsScreenTest, EveryChangeSendsItsExactCommand)
{
    startReader();
    openSettings();
    struct Case
    {
        const char *name;
        std::function<void()> act;
        const char *command;
    };
    const QList<Case> cases = {
        {"name",
            [&] {
                ASSERT_TRUE(tapRow(q("Name")));
                auto *screen = top<RouterSSIDVC>();
                ASSERT_NE(screen, nullptr);
                // The field starts with the name read from the reader, which is the simulator's
                // default here.
                EXPECT_EQ(screen->textSSID()->text(), q("Zembrik-Reader"));
                // Spaces at the ends are cut and the inner one stays, so the command carries
                // `Travel Reader`.
                screen->textSSID()->setText(q("  Travel Reader "));
                screen->onReturn();
            },
            "set ssid=\"Travel Reader\""},
        {"visibility",
            [&] {
                auto *toggle = settingsView()->findChild<SwitchButton *>(q("visibilitySwitch"));
                ASSERT_NE(toggle, nullptr);
                QTest::mouseClick(toggle, Qt::LeftButton);
                ASSERT_EQ(m_alerts.last().tag, ConfigurationView::AlertTagVisibility);
                // Button 1 confirms. Alerts are answered by their position in the record, so the
                // newest is count - 1.
                m_alerts.answer(m_alerts.count() - 1, 1);
            },
            "set broadcast_status=\"off\""},
        {"channel",
            [&] {
                ASSERT_TRUE(tapRow(q("Wireless Channel")));
                auto *list = top<SubConfigurationVC>();
                ASSERT_NE(list, nullptr);
                // Rows count from 0 and channels from 1: checked row 5 is channel 6, and selecting
                // row 10 sends 11.
                EXPECT_EQ(list->checkedRow(), 5);
                list->selectRow(10);
            },
            "set wireless_channel=\"11\""},
        {"shutdown time",
            [&] {
                ASSERT_TRUE(tapRow(q("Auto Shutdown")));
                auto *list = top<SubConfigurationVC>();
                ASSERT_NE(list, nullptr);
                EXPECT_EQ(list->checkedRow(), 1);
                // Row 3 is the 120 minute entry, after never, 30 and 60.
                list->selectRow(3);
                // Polling the state file keeps the case from ending before the reader has stored
                // the value.
                ASSERT_TRUE(waitUntil([&] { return state().value(q("shutdown_time")).toInt() == 120; }));
            },
            "set shutdown_time=\"120\""},
        {"password",
            [&] {
                ASSERT_TRUE(tapRow(q("Security")));
                auto *screen = top<CFGSecurityVC>();
                ASSERT_NE(screen, nullptr);
                EXPECT_TRUE(screen->isSecured());
                screen->textPassword1()->setText(q("new-pass-123"));
                screen->textPassword2()->setText(q("new-pass-123"));
                screen->onSave();
            },
            "set wpa2_password=\"new-pass-123\""},
        {"security off",
            [&] {
                ASSERT_TRUE(tapRow(q("Security")));
                auto *screen = top<CFGSecurityVC>();
                ASSERT_NE(screen, nullptr);
                // Switching security off enables Save without a typed password, and the command
                // then carries an empty one.
                screen->toggleSecured();
                EXPECT_TRUE(screen->saveButton()->isEnabled());
                screen->onSave();
            },
            "set wpa2_password=\"\""},
        {"open network", [&] { ASSERT_TRUE(tapRow(q("Cafe Free"))); }, "set ap_environment=\"Cafe Free\""},
        {"secured network",
            [&] {
                // A tap on a secured network opens a password screen first, while the open network
                // of the case before is joined by the tap alone.
                ASSERT_TRUE(tapRow(q("Home-Net")));
                auto *screen = top<CFGPasswordVC>();
                ASSERT_NE(screen, nullptr);
                EXPECT_FALSE(screen->joinButton()->isEnabled());
                screen->textPassword()->setText(q("home-pass"));
                EXPECT_TRUE(screen->joinButton()->isEnabled());
                screen->onJoinNetwork();
            },
            "set ap_environment=\"Home-Net\" ap_environment_password=\"home-pass\""},
        {"other network",
            [&] {
                ASSERT_TRUE(tapRow(q("Other...")));
                auto *screen = top<CFGAddNetworkVC>();
                ASSERT_NE(screen, nullptr);
                // Tabs are trimmed like spaces, so ` \tLab Net\t` is sent as `Lab Net`.
                screen->textSSID()->setText(q(" \tLab Net\t"));
                EXPECT_TRUE(screen->joinButton()->isEnabled());
                // The network starts out open, so a name alone enables Join. Turning security on
                // takes that away until a password is typed.
                screen->securitySwitch()->click();
                EXPECT_FALSE(screen->joinButton()->isEnabled()) << "a secured network needs its password";
                screen->textPassword()->setText(q("lab-pass"));
                screen->onJoinNetwork();
            },
            "set ap_environment=\"Lab Net\" ap_environment_password=\"lab-pass\""},
        {"dongle",
            [&] {
                ASSERT_TRUE(tapRow(q("Mobile 3G Dongle")));
                auto *screen = top<Mobile3GSettingVC>();
                ASSERT_NE(screen, nullptr);
                // The fields are filled in another order than the keys are sent, so this also pins
                // the order user, pass, apn, pin, dial.
                screen->txtAPN()->setText(q("internet"));
                screen->txtPIN()->setText(q("1234"));
                screen->txtDialNumber()->setText(q("*99#"));
                screen->txtUsername()->setText(q("user"));
                screen->txtPassword()->setText(q("pass"));
                screen->onSave();
            },
            "set 3g_user=\"user\" 3g_pass=\"pass\" 3g_apn=\"internet\" 3g_pin=\"1234\" 3g_dial=\"*99#\""},
        {"forget",
            [&] {
                QPushButton *forget = forgetButton(settingsView(), q("Home-Net"));
                ASSERT_NE(forget, nullptr);
                forget->click();
                EXPECT_EQ(
                    m_sheets.sheet().title, q("Your device will no longer join the network 'Home-Net'."));
                // An ASSERT, because choose(0) below relies on the forget entry being the one at
                // index 0.
                ASSERT_EQ(m_sheets.sheet().buttonTitles, QStringList {q("Forget network")});
                m_sheets.choose(0);
            },
            "remove multiple_ssid=\"Home-Net\""},
        {"reboot",
            [&] {
                ASSERT_TRUE(tapRow(q("Reboot")));
                ASSERT_EQ(m_alerts.last().tag, ConfigurationView::AlertTagReboot);
                EXPECT_EQ(m_alerts.last().message, q("Do you want to reboot Travel Reader?"));
                m_alerts.answer(m_alerts.count() - 1, 1);
            },
            "set reboot=\"1\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Read before the action, so a reload that the action starts at once is still seen as
        // newer.
        const int reloads = settingsView()->reloadCount();
        // An ASSERT that fails inside act() leaves only the lambda, and the checks below still run
        // for that case.
        c.act();
        // The command must have finished before the log is read, or last() could still be the
        // previous case's command.
        ASSERT_TRUE(idle());
        ASSERT_FALSE(changes().isEmpty());
        EXPECT_EQ(changes().last(), q(c.command));
        // No reload is awaited after the reboot, which is why that case stands last.
        if (QString::fromLatin1(c.name) != q("reboot")) {
            ASSERT_TRUE(settingsReloaded(reloads));
        }
    }
    const QJsonObject s = state();
    EXPECT_EQ(s.value(q("ssid")).toString(), q("Travel Reader"));
    EXPECT_FALSE(s.value(q("visible")).toBool());
    EXPECT_EQ(s.value(q("channel")).toInt(), 11);
    // The password case secured the reader again, but the later empty password left it open.
    EXPECT_EQ(s.value(q("security")).toString(), q("none"));
    EXPECT_EQ(s.value(q("3g")).toObject().value(q("apn")).toString(), q("internet"));
    // The reader counts its reboots, so a command sent twice would show as 2.
    EXPECT_EQ(s.value(q("reboots")).toInt(), 1);
    EXPECT_FALSE(s.value(q("stored")).toArray().contains(q("Home-Net")));
    // Only the password the reader took for the scanned network is remembered; "Other" keeps none.
    EXPECT_EQ(Setting::sharedInstance()->apKeychain.value(q("Home-Net")), q("home-pass"));
    EXPECT_FALSE(Setting::sharedInstance()->apKeychain.contains(q("Lab Net")));
    // The password has to reach both places, the shared Setting and the credential store.
    EXPECT_EQ(m_keychain.networkPasswords().value(q("Home-Net")), q("home-pass"));
}

TEST_F(SettingsScreenTest, ForgettingActsOnTheNetworkNamedWhenItsButtonWasTapped)
{
    QJsonObject reader;
    // Both networks are stored, so forgetting the wrong one would show in the reader's state.
    reader.insert(q("stored"), QJsonArray {q("Home-Net"), q("Cafe Free")});
    startReader(reader);
    ConfigurationView *view = openSettings();
    QPushButton *forget = forgetButton(view, q("Cafe Free"));
    ASSERT_NE(forget, nullptr);
    forget->click();
    ASSERT_TRUE(m_sheets.hasVisibleSheet());
    // A scan lands while the menu is open and turns the rows around.
    AccessPointList turned = view->routerInfo()->apList;
    // Reversing the list puts Cafe Free first. A row index remembered from the tap would now name
    // another network, while the name itself still fits.
    std::reverse(turned.begin(), turned.end());
    view->applyNetworkList(turned);
    // Guards the premise: if the rows had not moved, the test would pass for a remembered index
    // too.
    ASSERT_EQ(view->routerInfo()->apList.first().ssid, q("Cafe Free"));
    m_sheets.choose(0);
    ASSERT_TRUE(idle());
    // The whole list is compared, so a second command would fail the test as well as a wrong name.
    EXPECT_EQ(changes(), QStringList {q("remove multiple_ssid=\"Cafe Free\"")});
    EXPECT_EQ(state().value(q("stored")).toArray(), QJsonArray {q("Home-Net")});
}

TEST_F(SettingsScreenTest, BadInputIsAnsweredAndNothingIsSent)
{
    // Builds one entry of the simulator's scan list.
    const auto scanned = [](const char *ssid, const char *security, int signal) {
        return QJsonObject {{QStringLiteral("ssid"), QString::fromUtf8(ssid)},
            {QStringLiteral("security"), QString::fromUtf8(security)}, {QStringLiteral("signal"), signal}};
    };
    // Home-Net is secured so that a tap opens the password screen. The network with quotes in its
    // name is open, so there the tap itself is the attempt to join and must be refused.
    startReader({{q("scan"),
        QJsonArray {scanned("Home-Net", "WPA2", 80), scanned("Cafe Free", "NONE", 40),
            scanned("Joe's \"Fast\" Net", "NONE", 30)}}});
    openSettings();
    struct Case
    {
        const char *name;
        std::function<void()> act;
        const char *message;
    };
    // 2,100 characters exceed the limit of 2,048 bytes on their own, whatever the other keys add.
    const QString longApn(2100, u'a');
    const QList<Case> cases = {
        {"name with a quote",
            [&] {
                tapRow(q("Name"));
                // A refusal leaves the screen open, and the next case goes on typing in it without
                // another tap.
                top<RouterSSIDVC>()->textSSID()->setText(q("My \"Reader\""));
                top<RouterSSIDVC>()->onReturn();
            },
            "SSID could not contain \" character!"},
        {"name with a control character",
            [&] {
                top<RouterSSIDVC>()->textSSID()->setText(q("My\x07Reader"));
                top<RouterSSIDVC>()->onReturn();
                // The last case on a shared screen goes back, since the next one has to find the
                // settings rows again.
                backToSettings();
            },
            "Invalid character in Name"},
        {"password with a quote",
            [&] {
                tapRow(q("Security"));
                // Both fields get the same text, so the mismatch check cannot be what refuses it.
                top<CFGSecurityVC>()->textPassword1()->setText(q("pass\"word1"));
                top<CFGSecurityVC>()->textPassword2()->setText(q("pass\"word1"));
                top<CFGSecurityVC>()->onSave();
            },
            "Invalid character in Password"},
        {"password with a tab",
            [&] {
                // A tab is refused inside a password, although the name field of the Other screen
                // trims it at the ends.
                top<CFGSecurityVC>()->textPassword1()->setText(q("pass\tword1"));
                top<CFGSecurityVC>()->textPassword2()->setText(q("pass\tword1"));
                top<CFGSecurityVC>()->onSave();
            },
            "Invalid character in Password"},
        {"64 characters that are not hexadecimal",
            [&] {
                // WPA2 takes 64 hexadecimal digits as the raw 256-bit key. A text of that length
                // is therefore checked for its digits, and z is not one.
                top<CFGSecurityVC>()->textPassword1()->setText(QString(64, u'z'));
                top<CFGSecurityVC>()->textPassword2()->setText(QString(64, u'z'));
                top<CFGSecurityVC>()->onSave();
            },
            "A password of 64 characters must consist of hexadecimal digits (0-9, A-F)."},
        {"passwords that differ",
            [&] {
                // Each password would do by itself, which leaves only the difference to complain
                // about.
                top<CFGSecurityVC>()->textPassword1()->setText(q("password-1"));
                top<CFGSecurityVC>()->textPassword2()->setText(q("password-2"));
                top<CFGSecurityVC>()->onSave();
                backToSettings();
            },
            "Password mismatch"},
        {"network password with a quote",
            [&] {
                tapRow(q("Home-Net"));
                top<CFGPasswordVC>()->textPassword()->setText(q("home\"pass"));
                top<CFGPasswordVC>()->onJoinNetwork();
                backToSettings();
            },
            "Invalid character in Password"},
        {"network name with a quote",
            [&] {
                tapRow(q("Other..."));
                top<CFGAddNetworkVC>()->textSSID()->setText(q("Lab\"Net"));
                top<CFGAddNetworkVC>()->onJoinNetwork();
                backToSettings();
            },
            "Invalid character in Name"},
        {"scanned network with a quote", [&] { tapRow(q("Joe's \"Fast\" Net")); },
            "Invalid character in Name"},
        {"dongle request over the limit",
            [&] {
                tapRow(q("Mobile 3G Dongle"));
                top<Mobile3GSettingVC>()->txtAPN()->setText(longApn);
                top<Mobile3GSettingVC>()->onSave();
            },
            "The settings are too long for the reader: it takes at most 2,048 bytes."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int alerts = m_alerts.count();
        c.act();
        ASSERT_TRUE(idle());
        // Exactly one alert per case: neither a silent refusal nor a repeated message passes.
        ASSERT_EQ(m_alerts.count(), alerts + 1);
        EXPECT_EQ(m_alerts.last().message, q(c.message));
    }
    // changes() skips reads, so the loading and reloading done by the screens does not count here.
    EXPECT_EQ(changes(), QStringList());
}

TEST_F(SettingsScreenTest, AJoinTheReaderDidNotConfirmKeepsNoPassword)
{
    // The fault is tied to a key that only the join command carries. The read of the current
    // network asks for ap_environment, its security and its status, so opening the settings is not
    // disturbed.
    startReader({}, {q("--fault-match"), q("ap_environment_password"), q("--drop")});
    openSettings();
    ASSERT_TRUE(tapRow(q("Home-Net")));
    auto *screen = top<CFGPasswordVC>();
    ASSERT_NE(screen, nullptr);
    screen->textPassword()->setText(q("home-pass"));
    screen->onJoinNetwork();
    ASSERT_TRUE(idle());
    EXPECT_EQ(m_alerts.last().message, q("The reader did not accept the change."));
    // The password may be remembered only after the reader confirmed the join, so both stores must
    // stay empty.
    EXPECT_FALSE(Setting::sharedInstance()->apKeychain.contains(q("Home-Net")));
    EXPECT_TRUE(m_keychain.networkPasswords().isEmpty());
}

TEST_F(SettingsScreenTest, TheRetriesEndWhenTheScreenGoes)
{
    // Nothing listens: every command fails at once and the reload keeps retrying.
    Configuration::defaultConfiguration()->setCommandPort(1);
    // Without a reader no network list can arrive, so the wait for it is turned off.
    ConfigurationView *view = openSettings(false);
    ASSERT_TRUE(waitUntil([&] { return view->isLoading(); }));
    // Work must be seen running first, or the later wait for a count of 0 could succeed without
    // proving anything.
    ASSERT_TRUE(waitUntil([&] { return Background::runningCount() > 0; }));
    EXPECT_EQ(view->tableView()->row(0, 0)->detailLabel()->text(), q("Loading..."));
    // Destroys the window with its screens, so `view` must not be touched after this line.
    m_host.reset();
    EXPECT_TRUE(waitUntil([] { return Background::runningCount() == 0; }, 20000));
    // Failures during the retries stay silent, both while the screen is up and after it has gone.
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
}

TEST_F(SettingsScreenTest, ListsMarkOnlyAValueTheyHold)
{
    const QStringList minutes = {
        q("Never"), q("30 min"), q("60 min"), q("120 min"), q("180 min"), q("240 min"), q("300 min")};
    // A time without an entry can still mark one: 45 marks the 30 min row. 300 marks the last row,
    // while 500 and the text x mark none.
    const QList<std::pair<const char *, int>> cases = {
        {"0", 0}, {"45", 1}, {"300", 6}, {"500", -1}, {"x", -1}};
    for (const auto &[value, row] : cases) {
        SubConfigurationVC list(q("shutdown_time"), q(value), minutes);
        EXPECT_EQ(list.checkedRow(), row) << value;
        for (int i = 0; i < list.tableView()->rowCount(0); ++i) {
            // Compares in both directions: the checked row must have the mark and the others must
            // not. With -1 no row may have it.
            EXPECT_EQ(list.tableView()->row(0, i)->accessory() == TableRow::Accessory::Checkmark, i == row)
                << value << " row " << i;
        }
    }
    // Channels do not fall back to a lower entry as the times do, so 12 leaves 11 unmarked.
    SubConfigurationVC channels(q("channel"), q("12"), {q("1"), q("2"), q("11")});
    EXPECT_EQ(channels.checkedRow(), -1);
}

// The screen is itself the root here, so settingsView() would return null and the fixture's row
// helpers cannot be used.
TEST_F(SettingsScreenTest, OtherNetworkKeepsTheKindChosenInTheSecurityList)
{
    auto *root = new CFGAddNetworkVC;
    m_navigation = new NavigationController(root);
    m_host = std::make_unique<WindowHost>();
    m_host->setRootViewController(m_navigation);
    m_host->show();
    root->textSSID()->setText(q("   "));
    EXPECT_TRUE(root->joinButton()->isEnabled()) << "spaces enable Join";
    // Join is enabled for the three spaces, but the press must end without an alert, as the count
    // at the end confirms.
    root->onJoinNetwork();
    // The secured row comes first because the network starts out open. Choosing row 0 afterwards
    // then has to undo something.
    for (const auto &[row, secured] : {std::pair {1, true}, std::pair {0, false}}) {
        root->showSecurityList();
        auto *list = top<SubConfigurationVC>();
        ASSERT_NE(list, nullptr);
        list->selectRow(row);
        m_navigation->popViewController(false);
        ASSERT_EQ(top<CFGAddNetworkVC>(), root);
        EXPECT_EQ(root->accessPoint().security, row);
        EXPECT_EQ(root->securitySwitch()->isChecked(), secured);
        // isVisibleTo() asks about the field relative to its own screen, so the state of the
        // window around it plays no part.
        EXPECT_EQ(root->textPassword()->isVisibleTo(root), secured);
    }
    EXPECT_EQ(m_alerts.count(), 0) << "a name of spaces sends nothing and says nothing";
}
