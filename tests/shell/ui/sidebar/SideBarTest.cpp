/*
 * Checks the side menu as a sliding panel on a phone, as a popover on a tablet and as a bare view.
 * ShellRouter::showSideBar() opens the form that Setting's tablet flag asks for, chooseRow() picks
 * a row, and the row's action code is posted as a notification. The fixture observes that
 * notification and records the code together with what was still open at that moment, since the
 * menu must be closed before the post. A phone posts only after the panel has slid out, so those
 * tests have to wait.
 */
#include "../../ShellFixture.h"
#include "Shared/Setting/Setting.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/RecordingAlertPresenter.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "shell/ShellRouter.h"
#include "shell/ui/sidebar/SideBarController.h"
#include "shell/ui/sidebar/SideBarVC.h"
#include "shell/ui/sidebar/SideBarView.h"
#include "support/TestSupport.h"

#include <QPointer>
#include <QTest>

using TestSupport::waitUntil;

namespace {

const QString NoReader = QStringLiteral("Please connect to Zembrik Wireless Reader at first!");

class SideBarTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        // The phone idiom is set before the base fixture starts, and TearDown() puts the tablet
        // idiom back after the base has finished, so it covers the base's whole run.
        Setting::setTabletIdiom(false);
        ShellFixture::SetUp();
        m_alerts.install();
        // A reader is connected by default; the test of the missing reader disconnects it itself.
        connectReader(true);
        m_root = new ViewController;
        m_navigation = std::make_unique<NavigationController>(m_root);
        m_navigation->resize(320, 568);
        m_navigation->show();
        m_router = std::make_unique<ShellRouter>([this] { return m_root.data(); });
        // What is open is recorded inside the callback, at the moment of the post. Looking after
        // chooseRow() has returned could not tell whether the menu closed before or after it.
        NotificationCenter::defaultCenter()->addObserver(
            this->m_observer.get(), Notifications::SideBarViewAction, [this](const QVariant &object) {
                m_posted << object.toInt();
                m_phonePanelsAtPost << m_navigation->findChildren<SideBarController *>().size();
                const QList<Popover *> popovers = m_root->findChildren<Popover *>();
                m_popoverOpenAtPost << (!popovers.isEmpty() && popovers.first()->isVisible());
            });
    }
    void TearDown() override
    {
        // The callback reads m_navigation and m_root, so the observer has to go before them.
        m_observer.reset();
        m_router.reset();
        m_navigation.reset();
        m_services.reset();
        // The recording presenter is a member of the fixture and must not stay current once the
        // fixture is destroyed.
        AlertPresenter::setCurrent(nullptr);
        ShellFixture::TearDown();
        Setting::setTabletIdiom(true);
    }

    static void setTablet(bool tablet) { Setting::sharedInstance()->deviceIsiPad = tablet; }
    // Disconnecting means storing a null server item.
    static void connectReader(bool connected)
    {
        ServerItemPtr server;
        if (connected) {
            auto reader = std::make_shared<ServerItem>();
            reader->title = QStringLiteral("ZKW-Lobby");
            server = reader;
        }
        Setting::sharedInstance()->setServerItem(server);
    }

    // Null when there is no panel and also when there are several, so a non-null result proves
    // that exactly one is open.
    SideBarController *phonePanel() const
    {
        const QList<SideBarController *> panels = m_navigation->findChildren<SideBarController *>();
        return panels.size() == 1 ? panels.first() : nullptr;
    }

    RecordingAlertPresenter m_alerts;
    // Becomes null when the root screen is deleted, and the router's callback then returns null
    // instead of a dangling pointer.
    QPointer<ViewController> m_root;
    std::unique_ptr<NavigationController> m_navigation;
    std::unique_ptr<ShellRouter> m_router;
    std::unique_ptr<QObject> m_observer = std::make_unique<QObject>();
    // The three lists grow together in the callback. Tests that clear only this one must not match
    // its positions with the other two.
    QList<int> m_posted;
    QList<int> m_phonePanelsAtPost;
    QList<bool> m_popoverOpenAtPost;
};

TEST_F(SideBarTest, EveryRowHasItsTextImageAndActionCode)
{
    struct Case
    {
        int section;
        int row;
        const char *text;
        const char *image;
        int action;
    };
    const Case cases[] = {
        {0, 0, "Settings", "tab_settings", SideBarActionSettings},
        {1, 0, "Home screen", "tab_home", SideBarActionHome},
        {1, 1, "All Photos", "tab_photo", SideBarActionPhotos},
        {1, 2, "All Videos", "tab_movie", SideBarActionVideos},
        {1, 3, "All Music", "tab_music", SideBarActionMusic},
        {2, 0, "Copy from Photos", "tab_cameraroll", SideBarActionImportPhotos},
    };
    const QList<SideBarView::Section> sections = SideBarView::sections();
    ASSERT_EQ(sections.size(), 3);
    EXPECT_TRUE(sections[0].title.isEmpty());
    EXPECT_EQ(sections[1].title, QStringLiteral("Views"));
    EXPECT_EQ(sections[2].title, QStringLiteral("Import"));
    // The sections hold 1 + 4 + 1 = 6 rows; comparing the sum with the table makes a newly added
    // row fail here until it has a case.
    EXPECT_EQ(sections[0].rows.size() + sections[1].rows.size() + sections[2].rows.size(), std::size(cases));

    // A tablet menu outside any popover posts at once.
    setTablet(true);
    SideBarView menu;
    menu.resize(320, 420);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const SideBarView::Row &row = sections[c.section].rows[c.row];
        EXPECT_EQ(row.text, QString::fromUtf8(c.text));
        EXPECT_EQ(row.image, QString::fromUtf8(c.image));
        EXPECT_FALSE(imageNamed(row.image).isNull()) << "the image is drawn";
        EXPECT_EQ(SideBarView::actionForRow(c.section, c.row), c.action);
        m_posted.clear();
        // Tapped where the row is drawn.
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.rowRect(c.section, c.row).center());
        // The whole list is compared, so a second post from one tap would fail as well.
        EXPECT_EQ(m_posted, QList<int> {c.action});
        // Home is the only one of these actions without a route; the other five each have one.
        const std::optional<SideBarRoute> route = sideBarRouteForAction(c.action);
        EXPECT_EQ(route.has_value(), c.action != SideBarActionHome);
    }
    EXPECT_EQ(m_alerts.count(), 0);

    // A phone menu outside its panel posts nothing.
    setTablet(false);
    m_posted.clear();
    menu.chooseRow(1, 1);
    EXPECT_TRUE(m_posted.isEmpty());
}

TEST_F(SideBarTest, SettingsWithoutAReaderSaysSoAndPostsNone)
{
    connectReader(false);
    for (const bool tablet : {true, false}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        setTablet(tablet);
        m_posted.clear();
        // Alerts are not cleared between the two passes, so each pass compares with the count it
        // started from.
        const int alertsBefore = m_alerts.count();
        m_router->showSideBar(
            m_root, PopoverAnchor::atRect(m_root, QRect(280, 0, 40, 44), PopoverArrow::Any));
        SideBarView *menu = nullptr;
        if (tablet) {
            auto *popover = m_root->findChild<Popover *>();
            ASSERT_TRUE(popover);
            menu = qobject_cast<SideBarVC *>(popover->contentViewController())->sideBarView();
        } else {
            ASSERT_TRUE(phonePanel());
            menu = phonePanel()->sideBarView();
        }
        menu->chooseRow(0, 0);
        // The alert is there as soon as chooseRow() returns, while the post may come later and is
        // waited for.
        ASSERT_EQ(m_alerts.count(), alertsBefore + 1);
        EXPECT_EQ(m_alerts.last().message, NoReader);
        EXPECT_EQ(m_alerts.last().title, QStringLiteral("Error"));
        ASSERT_TRUE(waitUntil([&] { return !m_posted.isEmpty(); }));
        EXPECT_EQ(m_posted, QList<int> {SideBarActionNone});
    }
    // The other rows are offered without a reader.
    m_posted.clear();
    // The last pass of the loop left the phone form switched on, so this opens the panel and needs
    // no anchor.
    m_router->showSideBar(m_root, {});
    phonePanel()->sideBarView()->chooseRow(1, 2);
    ASSERT_TRUE(waitUntil([&] { return !m_posted.isEmpty(); }));
    EXPECT_EQ(m_posted, QList<int> {SideBarActionVideos});
    // Still one alert from each pass above; choosing the videos row has added none.
    EXPECT_EQ(m_alerts.count(), 2);
    EXPECT_EQ(m_navigation->viewControllers().size(), 1) << "-1 opens nothing";
}

TEST_F(SideBarTest, ThePhonePanelSlidesInAndPostsOnlyOnceItHasSlidOut)
{
    m_router->showSideBar(m_root, {});
    // The panel deletes itself after sliding out; the QPointer turns null then, and the waits
    // below rely on that.
    QPointer<SideBarController> panel = phonePanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->geometry(), m_navigation->rect()) << "the overlay covers the whole screen";
    SideBarView *menu = panel->sideBarView();
    // Where the panel rests after sliding in: a full-height strip along the right edge of the 320
    // wide screen.
    const QRect shown(320 - SideBarController::PanelWidth, 0, SideBarController::PanelWidth, 568);
    ASSERT_TRUE(waitUntil([&] { return menu->geometry() == shown; }));
    // Upright: the table starts beneath the status bar.
    EXPECT_EQ(menu->rowRect(0, 0).top(), 20 + 30);

    // The panel follows the screen's size.
    m_navigation->resize(568, 320);
    // Checked without waiting: a resize moves the overlay and the menu at once, with no slide.
    EXPECT_EQ(panel->geometry(), m_navigation->rect());
    EXPECT_EQ(
        menu->geometry(), QRect(568 - SideBarController::PanelWidth, 0, SideBarController::PanelWidth, 320));
    EXPECT_EQ(menu->rowRect(0, 0).top(), 30) << "landscape: no status bar gap";

    menu->chooseRow(1, 0);
    EXPECT_TRUE(m_posted.isEmpty()) << "nothing is posted while the panel slides out";
    // A tap outside the panel during the slide changes nothing.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 100));
    ASSERT_TRUE(waitUntil([&] { return !m_posted.isEmpty(); }));
    EXPECT_EQ(m_posted, QList<int> {SideBarActionHome});
    EXPECT_EQ(m_phonePanelsAtPost, QList<int> {0}) << "the overlay is gone before the post";
    ASSERT_TRUE(waitUntil([&] { return !panel; }));
    // Waits longer than one more slide would take, so a second post caused by the tap during the
    // slide would have arrived by now.
    QTest::qWait(SideBarController::SlideMs + 100);
    EXPECT_EQ(m_posted.size(), 1);
}

TEST_F(SideBarTest, ATapLeftOfThePhonePanelClosesItWithoutAnAction)
{
    m_router->showSideBar(m_root, {});
    QPointer<SideBarController> panel = phonePanel();
    ASSERT_TRUE(panel);
    // Just inside the panel's left edge is the panel, not outside.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(320 - SideBarController::PanelWidth, 5));
    EXPECT_FALSE(panel->isDismissing());
    // One pixel further left than the tap before, which is the first column outside the panel.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(320 - SideBarController::PanelWidth - 1, 300));
    EXPECT_TRUE(panel->isDismissing());
    // Only when the panel is gone is the slide over, and an empty list before that would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return !panel; }));
    EXPECT_TRUE(m_posted.isEmpty());
}

TEST_F(SideBarTest, TheTabletPopoverIsKeptPerScreenAndClosesBeforeThePost)
{
    setTablet(true);
    const PopoverAnchor anchor = PopoverAnchor::atRect(m_root, QRect(280, 0, 40, 44), PopoverArrow::Any);
    m_router->showSideBar(m_root, anchor);
    // Shown twice on purpose: the second call must not create another popover.
    m_router->showSideBar(m_root, anchor);
    const QList<Popover *> popovers = m_root->findChildren<Popover *>();
    ASSERT_EQ(popovers.size(), 1);
    Popover *popover = popovers.first();
    ASSERT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->contentSize(), QSize(320, 420));
    auto *menu = qobject_cast<SideBarVC *>(popover->contentViewController());
    ASSERT_TRUE(menu);

    menu->sideBarView()->chooseRow(1, 3);
    // No waiting here: the popover closes and the post arrives before chooseRow() returns.
    EXPECT_EQ(m_posted, QList<int> {SideBarActionMusic});
    EXPECT_EQ(m_popoverOpenAtPost, QList<bool> {false});

    // Shown again, it is the same popover and menu.
    m_router->showSideBar(m_root, anchor);
    // Compares pointers, so the popover was only hidden by the choice and not deleted and built
    // anew.
    EXPECT_EQ(m_root->findChildren<Popover *>(), popovers);
    EXPECT_EQ(popover->contentViewController(), menu);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(m_navigation->findChildren<SideBarController *>().isEmpty());
}

} // namespace
