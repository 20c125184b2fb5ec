/*
 * Drives the home screen controller with the device search swapped for a counter, notifications
 * posted by hand, and a recording router and alert presenter that capture what it opens or shows.
 * The fixture places the controller at the root of a navigation stack and makes it appear, which
 * starts the first search. The tests then push, pop, post or call the controller directly, and
 * read the outcome from the title, the stack depth and the recorded counts. Outcomes that may need
 * the event loop are waited for.
 */
#include "shell/ui/home/MainVC.h"
#include "HomeFixture.h"
#include "files/ui/explorer/NewFileExplorerVC.h"
#include "platform/NotificationCenter.h"
#include "platform/RecordingAlertPresenter.h"
#include "platform/ui/NavigationController.h"
#include "shell/ui/home/MainView.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

using TestSupport::waitUntil;

// The home screen controller at the root of a navigation stack, searching nowhere.
class MainVCTest : public HomeFixture
{
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        m_alerts.install();
        // Plenty of free space (1 << 40 bytes), so the low space warning does not mix with the
        // alerts a test looks at.
        MainVC::setFreeSpaceForTesting(qint64(1) << 40);
        m_home = new MainVC;
        m_home->loadViewIfNeeded();
        // The view has to be loaded before it can take the function, and the function has to be in
        // place before the appearance below, or the first search would be a real one.
        m_home->mainView()->setSearchFunction([this] { ++m_searches; });
        m_navigation = std::make_unique<NavigationController>(m_home);
        m_navigation->resize(320, 568);
        m_navigation->show();
        m_navigation->beginAppearanceTransition(true, false);
        m_navigation->endAppearanceTransition();
    }
    void TearDown() override
    {
        // The screens go first, while the settings and the other shared objects that the base
        // fixture tears down still exist.
        m_navigation.reset();
        MainVC::setFreeSpaceForTesting(std::nullopt);
        HomeFixture::TearDown();
    }

    // A reader on loopback whose requests are refused at once.
    static ServerItemPtr loopbackReader(const QString &title)
    {
        auto server = std::make_shared<ServerItem>();
        server->title = title;
        server->name = server->ip = QStringLiteral("127.0.0.1");
        server->host = QStringLiteral("http://127.0.0.1:1");
        return server;
    }

    RecordingAlertPresenter m_alerts;
    // Handed to the navigation controller and not deleted separately here, so it is for use only
    // until TearDown resets m_navigation.
    MainVC *m_home = nullptr;
    std::unique_ptr<NavigationController> m_navigation;
    int m_searches = 0;
};

TEST_F(MainVCTest, ReaderNotificationsCountOnlyWhileOnTop)
{
    // This one search comes from the appearance in SetUp.
    EXPECT_EQ(m_searches, 1);
    EXPECT_EQ(m_home->title(), QStringLiteral("Zembrik Wireless"));
    const auto wizards = [this] { return m_router->count(RecordingRouter::Screen::SetupWizard); };
    NotificationCenter *center = NotificationCenter::defaultCenter();

    auto *cover = new ViewController;
    m_navigation->pushViewController(cover, false);
    const ServerItemPtr reader = loopbackReader(QStringLiteral("ZKW-Lobby"));
    Setting::sharedInstance()->setServerItem(reader);
    // The same reader is announced now and again after the pop, so the only difference between the
    // two outcomes is whether the home screen is on top.
    center->post(QStringLiteral("KaVessaDeviceDetectedNotification"), QVariant::fromValue(reader));
    center->post(QStringLiteral("DeviceSearchEndedNotification"));
    EXPECT_EQ(m_home->title(), QStringLiteral("Zembrik Wireless"));
    EXPECT_EQ(wizards(), 0);
    EXPECT_FALSE(m_home->mainView()->loading());

    // Back on top: a search starts and the detection reaches the screen.
    m_navigation->popViewController(false);
    // The pop makes the home screen appear again, and that alone takes the count from 1 to 2.
    EXPECT_EQ(m_searches, 2);
    center->post(QStringLiteral("KaVessaDeviceDetectedNotification"), QVariant::fromValue(reader));
    EXPECT_EQ(m_home->title(), QStringLiteral("ZKW-Lobby"));
    EXPECT_EQ(wizards(), 1); // first use: the wizard, and no firmware check
    EXPECT_TRUE(m_home->needUpgrade());
    EXPECT_TRUE(m_home->mainView()->foundDevice());
    // The reader refuses every request, and loading must still come to an end.
    EXPECT_TRUE(waitUntil([&] { return !m_home->mainView()->loading(); }, 20000));
}

TEST_F(MainVCTest, FirmwareOfferAnswers)
{
    const auto upgrades = [this] { return m_router->count(RecordingRouter::Screen::FirmwareUpgrade); };
    m_home->alertDismissed(MainVC::AlertTagFirmwareUpdate, 0); // "Later"
    // The button index is the one that accepts the offer, so only the tag keeps this answer from
    // opening the upgrade.
    m_home->alertDismissed(4096, 1); // another alert of the screen
    EXPECT_EQ(upgrades(), 0);
    m_home->alertDismissed(MainVC::AlertTagFirmwareUpdate, 1); // "Update Now"
    EXPECT_EQ(upgrades(), 1);
}

TEST_F(MainVCTest, LowSpaceWarnsWhenTheScreenLoads)
{
    // Tries both sides of the limit: one byte below it warns, exactly at it does not.
    for (const qint64 bytes : {MainVC::LowSpaceBytes - 1, MainVC::LowSpaceBytes}) {
        SCOPED_TRACE(bytes);
        m_alerts.clear();
        MainVC::setFreeSpaceForTesting(bytes);
        // A controller of its own, because the fixture's one loaded its view before this amount of
        // free space was set.
        MainVC home;
        home.loadViewIfNeeded();
        // Lets a warning that is queued during loading arrive, which matters for the case that
        // expects none as well.
        QCoreApplication::processEvents();
        if (bytes < MainVC::LowSpaceBytes) {
            ASSERT_EQ(m_alerts.count(), 1);
            EXPECT_EQ(m_alerts.last().title, QStringLiteral("Warning"));
            EXPECT_EQ(m_alerts.last().message,
                QStringLiteral("Space is running low. Please go into \"Settings\" to clear cache."));
        } else {
            EXPECT_EQ(m_alerts.count(), 0);
        }
    }
}

TEST_F(MainVCTest, SideBarRebootAndIncomingFiles)
{
    NotificationCenter *center = NotificationCenter::defaultCenter();
    center->post(QStringLiteral("SideBarViewActionNotification"), 3);
    // Action code 3 reaches the router as the Videos route. The count stays at 1 after the next
    // post, which shows that -1 is not forwarded.
    ASSERT_EQ(m_router->count(RecordingRouter::Screen::SideBarRoute), 1);
    EXPECT_EQ(m_router->last(RecordingRouter::Screen::SideBarRoute).route, SideBarRoute::Videos);
    center->post(QStringLiteral("SideBarViewActionNotification"), -1);
    EXPECT_EQ(m_router->count(RecordingRouter::Screen::SideBarRoute), 1) << "-1 opens nothing";

    // Code 1 from a pushed screen returns home (the home screen still hears it: it is the
    // explorer's notification too, so post it the way the side bar does while home is on top).
    m_navigation->pushViewController(new ViewController, false);
    // A size of 1 means that only the home screen is left on the stack.
    m_home->sideBarActionChanged(1);
    EXPECT_EQ(m_navigation->viewControllers().size(), 1);

    // A reboot announcement on a phone pops whatever was pushed.
    m_navigation->pushViewController(new ViewController, false);
    // Two screens are pushed so that popping just the top one would leave a size of 2 and fail the
    // check.
    m_navigation->pushViewController(new ViewController, false);
    center->post(QStringLiteral("ZKWRebootingNotification"));
    EXPECT_EQ(m_navigation->viewControllers().size(), 1);

    const QUrl file = QUrl::fromLocalFile(docs() + QStringLiteral("/song.mp3"));
    m_home->openIncomingURL(file);
    ASSERT_TRUE(waitUntil([&] { return m_navigation->viewControllers().size() == 2; }));
    auto *explorer = qobject_cast<NewFileExplorerVC *>(m_navigation->topViewController());
    ASSERT_NE(explorer, nullptr);
    EXPECT_EQ(explorer->title(), QStringLiteral("Offline"));
    // The explorer opens on the folder that holds the file, not on the file itself, and the URL
    // ends with a slash.
    EXPECT_EQ(explorer->url(), QUrl::fromLocalFile(docs() + QLatin1Char('/')));
}

TEST_F(MainVCTest, RebootOnATabletDismissesWhatIsPresented)
{
    // Set on the live settings object, because the fixture has already built everything as a
    // phone.
    Setting::sharedInstance()->deviceIsiPad = true;
    m_navigation->pushViewController(new ViewController, false);
    // One screen is pushed and another presented, so the test can tell dismissing from popping:
    // the first must stay and the second must go.
    m_navigation->present(new NavigationController(new ViewController), PresentationStyle::FormSheet, false);
    ASSERT_NE(m_navigation->presentedViewController(), nullptr);
    NotificationCenter::defaultCenter()->post(QStringLiteral("ZKWRebootingNotification"));
    EXPECT_TRUE(waitUntil([&] { return m_navigation->presentedViewController() == nullptr; }));
    // A tablet keeps its pushed screens.
    EXPECT_EQ(m_navigation->viewControllers().size(), 2);
}

// The application shows the navigation root first; the home screen's view is loaded on screen.
TEST_F(HomeFixture, HomeViewIsShownWhenTheScreenLoadsOnScreen)
{
    MainVC::setFreeSpaceForTesting(qint64(1) << 40);
    auto *home = new MainVC;
    {
        // The inner scope destroys the navigation controller before the free space override is
        // lifted.
        NavigationController navigation(home);
        navigation.resize(320, 568);
        navigation.show();
        navigation.beginAppearanceTransition(true, false);
        navigation.endAppearanceTransition();
        // Nothing here calls loadViewIfNeeded, so the view can exist only because showing the
        // navigation controller loaded it.
        ASSERT_NE(home->mainView(), nullptr);
        EXPECT_TRUE(home->mainView()->isVisible());
    }
    MainVC::setFreeSpaceForTesting(std::nullopt);
}
