/*
 * Checks a navigation stack through the callbacks its screens log and through the bars drawn
 * around them. Most tests use OnScreenStack, which shows the controller in a window, because
 * screens are loaded and told of appearing only while the controller is on screen. To compare an
 * order of callbacks, a test clears the log, acts and matches the log with a space-separated list.
 * Popped screens and replaced bar items are deleted later, so flushDeletes() must run before a
 * test can see them gone.
 */
#include "platform/ui/NavigationController.h"
#include "RecordingController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WindowHost.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

void flushDeletes()
{
    // Runs the deletions posted by deleteLater(), for which a test body has no event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A navigation controller on screen (in a shown window) with root "A" and the log of its screens.
struct OnScreenStack
{
    // Declared before the window so that it is destroyed after it, since the screens log through a
    // pointer to it.
    QStringList log;
    WindowHost host;
    NavigationController *nav = nullptr;
    RecordingController *a = nullptr;

    OnScreenStack()
    {
        a = new RecordingController(QStringLiteral("A"), &log);
        nav = new NavigationController(a);
        host.setRootViewController(nav);
        host.resize(400, 500);
        // Showing the window loads A and makes it appear, so the log already has entries when a
        // test starts.
        host.show();
    }
    // The new screen has no parent; the caller has to put it on the stack, or nothing deletes it.
    RecordingController *make(const char *name)
    {
        return new RecordingController(QString::fromLatin1(name), &log);
    }
};

} // namespace

// The order is: the old screen will disappear, the new one loads if needed and will appear, then
// the old one did disappear and the new one did appear. A pop shows no load, because the screen
// below was loaded when it was first shown.
TEST(NavigationController, AppearanceCallbacksFollowThePlatformOrder)
{
    struct Case
    {
        const char *name;
        std::function<void(OnScreenStack &)> setup;
        std::function<void(OnScreenStack &)> act;
        const char *expected;
    };
    const Case cases[] = {
        {"push", [](OnScreenStack &) {}, [](OnScreenStack &s) { s.nav->pushViewController(s.make("B")); },
            "A:willDisappear B:load B:willAppear A:didDisappear B:didAppear"},
        {"pop", [](OnScreenStack &s) { s.nav->pushViewController(s.make("B")); },
            [](OnScreenStack &s) { s.nav->popViewController(); },
            "B:willDisappear A:willAppear B:didDisappear A:didAppear"},
        {"pop to root skips the middle screen",
            [](OnScreenStack &s) {
                // B ends up between A and C. It is off screen when the stack returns to the root,
                // so it must log nothing although it is removed.
                s.nav->pushViewController(s.make("B"));
                s.nav->pushViewController(s.make("C"));
            },
            [](OnScreenStack &s) { s.nav->popToRootViewController(); },
            "C:willDisappear A:willAppear C:didDisappear A:didAppear"},
        {"set controllers replaces the top", [](OnScreenStack &) {},
            [](OnScreenStack &s) {
                // A stays in the list below D, yet it logs the same callbacks as when D is pushed,
                // because only the change of the top screen counts.
                s.nav->setViewControllers({s.a, s.make("D")});
            },
            "A:willDisappear D:load D:willAppear A:didDisappear D:didAppear"},
        {"set controllers keeping the top is silent",
            [](OnScreenStack &s) { s.nav->pushViewController(s.make("B")); },
            [](OnScreenStack &s) { s.nav->setViewControllers({s.nav->topViewController()}); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OnScreenStack s;
        c.setup(s);
        // Drops what showing the window and the setup logged, so that only the action is compared.
        s.log.clear();
        c.act(s);
        EXPECT_EQ(s.log, splitLog(c.expected));
    }
}

// This controller sits in no window, so the test itself tells it when it comes on screen.
TEST(NavigationController, LoadsLazilyOnceAndOnlyOnScreenControllersGetCallbacks)
{
    QStringList log;
    auto *a = new RecordingController(QStringLiteral("A"), &log);
    NavigationController nav(a);
    auto *b = new RecordingController(QStringLiteral("B"), &log);
    nav.pushViewController(b);
    // Not on screen yet: nothing is loaded or told.
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(b->isTopViewController());

    // Does the window's part: after the begin and end pair the controller counts as on screen.
    // Only the top screen B is then loaded; A below it stays unloaded.
    nav.beginAppearanceTransition(true, false);
    nav.endAppearanceTransition();
    EXPECT_EQ(log, splitLog("B:load B:willAppear B:didAppear"));
    EXPECT_TRUE(b->isTopViewController());
    EXPECT_FALSE(a->isTopViewController());

    // A comes on screen here for the first time and loads. C then covers it and is popped again,
    // so A appears twice but must still have loaded once.
    nav.popViewController(false);
    nav.pushViewController(new RecordingController(QStringLiteral("C"), &log), false);
    nav.popViewController(false);
    EXPECT_EQ(a->loads, 1);
    EXPECT_EQ(log.count(QStringLiteral("A:load")), 1);
    EXPECT_TRUE(a->isTopViewController());
}

TEST(NavigationController, PopReleasesTheScreenAndNeverPopsTheRoot)
{
    OnScreenStack s;
    QPointer<ViewController> b = s.make("B");
    s.nav->pushViewController(b);
    // The popped screen is returned detached but alive; it is deleted only when the posted events
    // run, so a caller can still use the pointer until then.
    EXPECT_EQ(s.nav->popViewController(), b.data());
    EXPECT_EQ(b->navigationController(), nullptr);
    flushDeletes();
    EXPECT_TRUE(b.isNull());

    // Only the root is left, so the pop returns null and changes nothing.
    EXPECT_EQ(s.nav->popViewController(), nullptr);
    EXPECT_EQ(s.nav->topViewController(), s.a);
    EXPECT_EQ(s.nav->viewControllers().size(), 1);

    // Pushing a screen twice does not duplicate it.
    auto *c = s.make("C");
    s.nav->pushViewController(c);
    s.nav->pushViewController(c);
    EXPECT_EQ(s.nav->viewControllers().size(), 2);
    ViewController *d = s.make("D");
    s.nav->pushViewController(d);
    // Returns the screens that were removed, here only D; the target C stays and becomes the top.
    EXPECT_EQ(s.nav->popToViewController(c), QList<ViewController *> {d});
    EXPECT_EQ(s.nav->topViewController(), c);
}

// The back button shows the title of the screen below. It gives way when the top screen hides it
// or sets left items, and comes back once neither holds.
TEST(NavigationController, BackButtonNamesThePreviousScreenAndPops)
{
    OnScreenStack s;
    NavigationBar *bar = s.nav->navigationBar();
    EXPECT_TRUE(bar->backButton()->isHidden());
    EXPECT_EQ(bar->titleText(), QStringLiteral("A"));

    auto *b = s.make("B");
    s.nav->pushViewController(b);
    EXPECT_FALSE(bar->backButton()->isHidden());
    EXPECT_EQ(bar->backButton()->text(), QStringLiteral("A"));
    EXPECT_EQ(bar->titleText(), QStringLiteral("B"));

    b->setHidesBackButton(true);
    EXPECT_TRUE(bar->backButton()->isHidden());
    b->setHidesBackButton(false);
    // Left items take the back button's place.
    b->setLeftBarButtonItem(new BarButtonItem(QStringLiteral("Select All"), [] {}));
    EXPECT_TRUE(bar->backButton()->isHidden());
    b->setLeftBarButtonItem(nullptr);
    ASSERT_FALSE(bar->backButton()->isHidden());

    s.log.clear();
    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    EXPECT_EQ(s.nav->topViewController(), s.a);
    // A click on the button logs the same order as a pop called from code.
    EXPECT_EQ(s.log, splitLog("B:willDisappear A:willAppear B:didDisappear A:didAppear"));
    EXPECT_TRUE(bar->backButton()->isHidden());

    // A screen without a title gives the back button the standard text.
    s.a->setTitle(QString());
    s.nav->pushViewController(s.make("C"));
    EXPECT_EQ(bar->backButton()->text(), QStringLiteral("Back"));
}

TEST(NavigationController, BarShowsTheTopScreensItemAndFollowsItsChanges)
{
    OnScreenStack s;
    NavigationBar *bar = s.nav->navigationBar();
    s.a->setPrompt(QStringLiteral("Choose a Destination"));
    EXPECT_EQ(bar->promptText(), QStringLiteral("Choose a Destination"));
    // The prompt takes a row of its own, so the bar grows by PromptHeight.
    EXPECT_EQ(bar->height(), NavigationBar::Height + NavigationBar::PromptHeight);
    s.a->setTitle(QStringLiteral("Zembrik Wireless"));
    EXPECT_EQ(bar->titleText(), QStringLiteral("Zembrik Wireless"));

    auto *label = new QLabel(QStringLiteral("custom"));
    s.a->setTitleView(label);
    EXPECT_EQ(bar->titleWidget(), label);
    auto *b = s.make("B");
    s.nav->pushViewController(b);
    EXPECT_TRUE(bar->promptText().isEmpty());
    // The bar shows the item of the top screen only, so B must inherit neither A's prompt nor its
    // title view.
    EXPECT_NE(bar->titleWidget(), label);
    // The title view went back to its screen and lives as long as it does.
    EXPECT_EQ(label->parentWidget(), s.a);

    // Right items: the first at the edge; they show as buttons and act on a click.
    int tapped = 0;
    auto *more = new BarButtonItem(QStringLiteral("more"), [&] { ++tapped; });
    auto *now = new BarButtonItem(QStringLiteral("now"), [] {});
    b->setRightBarButtonItems({more, now});
    ASSERT_NE(more->widget(), nullptr);
    ASSERT_NE(now->widget(), nullptr);
    // The list runs from the right edge inwards: "more" comes first and therefore has the larger
    // x.
    EXPECT_GT(more->widget()->x(), now->widget()->x());
    QTest::mouseClick(more->widget(), Qt::LeftButton);
    EXPECT_EQ(tapped, 1);
    // A disabled item ignores the click, so the count stays at 1.
    more->setEnabled(false);
    QTest::mouseClick(more->widget(), Qt::LeftButton);
    EXPECT_EQ(tapped, 1);

    // A button whose action replaces the bar's items must survive its own click.
    QPointer<BarButtonItem> old = now;
    // The action drops "now" from the bar while its own click is still being handled. The item may
    // therefore be deleted only afterwards; flushDeletes() runs that deletion and the guarded
    // pointer turns null.
    now->setAction([b] { b->setRightBarButtonItems({new BarButtonItem(QStringLiteral("next"), [] {})}); });
    QTest::mouseClick(now->widget(), Qt::LeftButton);
    flushDeletes();
    EXPECT_TRUE(old.isNull());
    ASSERT_EQ(b->rightBarButtonItems().size(), 1);
    EXPECT_EQ(b->rightBarButtonItem()->title(), QStringLiteral("next"));
}

TEST(NavigationController, BottomToolbarShowsTheTopScreensItems)
{
    OnScreenStack s;
    Toolbar *toolbar = s.nav->toolbar();
    EXPECT_TRUE(toolbar->isHidden());
    auto *copy = new BarButtonItem(QStringLiteral("Copy"), [] {});
    s.a->setToolbarItems({BarButtonItem::flexibleSpace(), copy});
    s.nav->setToolbarHidden(false);
    EXPECT_FALSE(toolbar->isHidden());
    EXPECT_EQ(toolbar->items().size(), 2);
    // The window is 400 by 500, so the toolbar fills the full width along the bottom edge.
    EXPECT_EQ(toolbar->geometry(), QRect(0, 500 - Toolbar::Height, 400, Toolbar::Height));
    // The flexible space pushes the button to the right edge.
    ASSERT_NE(copy->widget(), nullptr);
    EXPECT_GT(copy->widget()->x(), 200);

    auto *b = s.make("B");
    // The toolbar hides only while B is on top; the stack's own setting is kept, so the pop shows
    // it again.
    b->setHidesBottomBarWhenPushed(true);
    s.nav->pushViewController(b);
    EXPECT_TRUE(toolbar->isHidden());
    s.nav->popViewController();
    EXPECT_FALSE(toolbar->isHidden());

    // The content sits between the bars unless the bar is translucent.
    EXPECT_EQ(s.a->geometry().top(), 0);
    EXPECT_EQ(s.a->parentWidget()->geometry().top(), NavigationBar::Height);
    s.nav->setTranslucent(true);
    // When translucent, the content fills the whole window, 400 by 500, and runs underneath the
    // bars.
    EXPECT_EQ(s.a->parentWidget()->geometry(), QRect(0, 0, 400, 500));
    s.nav->setNavigationBarHidden(true);
    s.nav->setTranslucent(false);
    EXPECT_TRUE(s.nav->navigationBar()->isHidden());
    // A hidden bar takes no space even when it is not translucent, so the content starts at 0 and
    // not at the bar's height.
    EXPECT_EQ(s.a->parentWidget()->geometry().top(), 0);
}

TEST(NavigationController, WindowHostTurnsShowAndHideIntoAppearance)
{
    QStringList log;
    WindowHost host;
    // Setting the root of a window that is not shown loads nothing; show() does that.
    host.setRootViewController(new RecordingController(QStringLiteral("R"), &log));
    EXPECT_TRUE(log.isEmpty());
    host.show();
    host.hide();
    EXPECT_EQ(log, splitLog("R:load R:willAppear R:didAppear R:willDisappear R:didDisappear"));
    // The window still counts as the key one after it was hidden.
    EXPECT_EQ(WindowHost::keyRootViewController(), host.rootViewController());
}

// The screen is deleted directly, without a pop. The stack must drop its pointer and put A's title
// back in the bar, or later calls would use a dead object.
TEST(NavigationController, AScreenDeletedOnTheStackLeavesIt)
{
    OnScreenStack s;
    auto *b = s.make("B");
    s.nav->pushViewController(b);
    delete b;
    // Handles pending events before the stack is inspected.
    QCoreApplication::processEvents();
    EXPECT_EQ(s.nav->topViewController(), s.a);
    EXPECT_EQ(s.nav->navigationBar()->titleText(), QStringLiteral("A"));
    EXPECT_TRUE(s.nav->navigationBar()->backButton()->isHidden());
}
