/*
 * Runs the settings screens against a reader-sim child process and gives tests helpers to tap
 * rows, wait for background work and see what the reader received. SetUp points the default
 * Configuration at 127.0.0.1. A test then calls startReader before openSettings, because
 * openSettings by default waits for a network list that only an answering reader can supply.
 * Outcomes come back through the simulator's state file and its log, while alerts and menus stop
 * in the installed presenters until the test answers them.
 */
#pragma once

// The settings screens against the simulated reader on loopback (each test runs in a network
// namespace of its own), with recorded alerts and menus and a keychain in memory.

#include "Shared/Setting/ActionSheetBuilder.h"
#include "Shared/Setting/Setting.h"
#include "admin/ui/BusyRunner.h"
#include "admin/ui/GroupedTableView.h"
#include "admin/ui/settings/ConfigurationVC.h"
#include "admin/ui/settings/ConfigurationView.h"
#include "device/Configuration.h"
#include "platform/CredentialStore.h"
#include "platform/RecordingAlertPresenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WindowHost.h"
#include "support/ScopedServices.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// Keeps the menu it is shown until the test picks an entry.
class HeldSheetPresenter : public ActionSheetPresenter
{
public:
    // The pending callback is the only sign that a menu is open, so choose() has to clear it.
    bool hasVisibleSheet() const override { return bool(m_dismissed); }
    // Dismissing counts as a cancel: it takes the same path as a pick, and with no menu open
    // choose() returns false and runs nothing.
    void dismissVisibleSheet() override { choose(m_sheet.cancelButtonIndex); }
    void showSheet(const ActionSheetSpec &sheet, std::function<void(int)> dismissed) override
    {
        m_sheet = sheet;
        m_dismissed = std::move(dismissed);
    }
    bool choose(int index)
    {
        if (!m_dismissed)
            return false;
        // The callback leaves the member before it runs, so a callback that shows another menu
        // does not have the new one wiped afterwards.
        auto dismissed = std::move(m_dismissed);
        // A moved-from std::function is in an unspecified state, so it is emptied explicitly for
        // hasVisibleSheet().
        m_dismissed = nullptr;
        dismissed(index);
        return true;
    }
    // Keeps the last menu after it was answered, so its texts can still be checked.
    const ActionSheetSpec &sheet() const { return m_sheet; }

private:
    ActionSheetSpec m_sheet;
    std::function<void(int)> m_dismissed;
};

class SettingsFixture : public ::testing::Test
{
protected:
    static QString q(const char *text) { return QString::fromUtf8(text); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Built here because the directory must be known to be valid first. It receives the
        // address of m_keychain, which lets a test read back the passwords the screens saved.
        m_services.emplace(m_dir.filePath(q("app")), &m_keychain);
        m_alerts.install();
        ActionSheetPresenter::setCurrent(&m_sheets);
        Configuration *config = Configuration::defaultConfiguration();
        config->setInterfaceName(q("lo"));
        config->setServerIP(q("127.0.0.1"), false);
        // SettingsScreenTest looks up the networks section with this same model name, so the two
        // must change together.
        config->setModel(q("zkw2"));
        config->setApiLevel(2);
    }

    void TearDown() override
    {
        // The window goes first, while the services its screens use still exist. The presenters
        // are members of this fixture, so they are unset before they die.
        m_host.reset();
        m_services.reset();
        ActionSheetPresenter::setCurrent(nullptr);
        AlertPresenter::setCurrent(nullptr);
        if (m_sim) {
            m_sim->terminate();
            // The destructor of QProcess kills a process that still runs, so this wait gives the
            // simulator time to end by itself.
            m_sim->waitForFinished(15000);
        }
    }

    // The reader with the simulator's defaults under `state`, and any fault options.
    void startReader(const QJsonObject &state = {}, const QStringList &options = {})
    {
        QFile file(path("state.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(state).toJson());
        file.close();
        m_sim = std::make_unique<QProcess>();
        m_sim->start(TestSupport::builtTool(q("reader-sim")),
            QStringList {q("--address"), q("127.0.0.1"), q("--no-discovery"), q("--no-tls"),
                q("--state-file"), path("state.json"), q("--log"), path("sim.log")} +
                options);
        // Output is collected over several reads, since a pipe may split the ready line between
        // two chunks.
        QByteArray seen;
        while (!seen.contains("reader-sim ready")) {
            ASSERT_TRUE(m_sim->waitForReadyRead(30000)) << m_sim->readAllStandardError().toStdString();
            seen += m_sim->readAllStandardOutput();
        }
    }

    QString path(const char *name) const { return m_dir.filePath(q(name)); }

    // Reads the file again on each call, so it can be polled. Text that does not parse gives an
    // empty object.
    QJsonObject state() const
    {
        return QJsonDocument::fromJson(TestSupport::readFile(path("state.json"))).object();
    }

    // The commands the reader received other than reads, as sent (without "ka-vessac=<phone> ").
    QStringList changes() const
    {
        QStringList found;
        const QString marker = q(" -> 127.0.0.1 ka-vessac=127.0.0.1 ");
        const QStringList lines =
            QString::fromUtf8(TestSupport::readFile(path("sim.log"))).split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            const qsizetype at = line.indexOf(marker);
            if (at < 0 || line.section(u' ', 1, 1) != q("tcp"))
                continue;
            const QString command = line.mid(at + marker.size());
            if (!command.startsWith(q("get ")))
                found << command;
        }
        return found;
    }

    // Opens the settings and waits for the reader's values and networks.
    ConfigurationView *openSettings(bool waitForNetworks = true)
    {
        // Neither controller is deleted here. They are handed up to the window host, so once
        // m_host is reset m_navigation must not be used.
        auto *settings = new ConfigurationVC;
        settings->setTitle(q("Settings"));
        m_navigation = new NavigationController(settings);
        m_host = std::make_unique<WindowHost>();
        m_host->resize(400, 800);
        m_host->setRootViewController(m_navigation);
        m_host->show();
        ConfigurationView *view = settings->configurationView();
        if (waitForNetworks) {
            // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
            EXPECT_TRUE(TestSupport::waitUntil(
                [&] { return view->routerInfo() && !view->routerInfo()->apList.isEmpty(); }, 20000));
        }
        return view;
    }

    // Null when the root screen is of another kind, as in a test that builds its own navigation
    // stack.
    ConfigurationView *settingsView() const
    {
        auto *settings = qobject_cast<ConfigurationVC *>(m_navigation->rootViewController());
        return settings ? settings->configurationView() : nullptr;
    }

    // Waits until the settings are on top again and a reload after `reloadsBefore` has ended with
    // its network scan.
    bool settingsReloaded(int reloadsBefore) const
    {
        return TestSupport::waitUntil(
            [&] {
                // The count has to exceed a number taken before the change. Without that, a screen
                // that is idle because its reload has not begun yet would pass at once.
                ConfigurationView *view = settingsView();
                return !BusyRunner::isBusy() &&
                    m_navigation->topViewController() == m_navigation->rootViewController() &&
                    view->reloadCount() > reloadsBefore && !view->isLoading() && !view->isLoadingNetwork();
            },
            20000);
    }

    // Leaves the sub-screen on top and waits until the settings have read the reader again.
    void backToSettings()
    {
        // Taken before the pop, so a reload that starts during the pop still counts as a new one.
        const int reloads = settingsView()->reloadCount();
        m_navigation->popViewController(false);
        ASSERT_TRUE(settingsReloaded(reloads));
    }

    template<class Screen>
    Screen *top() const
    {
        return qobject_cast<Screen *>(m_navigation->topViewController());
    }

    // Taps (clicks) the settings row whose text is `text`; false when no row has it.
    bool tapRow(const QString &text)
    {
        GroupedTableView *table = settingsView()->tableView();
        for (int section = 0; section < table->sectionCount(); ++section) {
            for (int row = 0; row < table->rowCount(section); ++row) {
                if (table->row(section, row)->textLabel()->text() == text) {
                    QTest::mouseClick(table->row(section, row), Qt::LeftButton);
                    // Lets events queued by the click run before the caller looks at the top
                    // screen.
                    QCoreApplication::processEvents();
                    return true;
                }
            }
        }
        return false;
    }

    bool idle() const
    {
        return TestSupport::waitUntil([] { return !BusyRunner::isBusy(); }, 30000);
    }

    // Members die in reverse order, so the directory and the keychain outlive the services built
    // on them.
    QTemporaryDir m_dir;
    MemoryCredentialStore m_keychain;
    std::optional<ScopedServices> m_services;
    RecordingAlertPresenter m_alerts;
    HeldSheetPresenter m_sheets;
    std::unique_ptr<QProcess> m_sim;
    std::unique_ptr<WindowHost> m_host;
    NavigationController *m_navigation = nullptr;
};
