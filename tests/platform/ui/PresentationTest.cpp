/*
 * Checks how one screen is shown over another and taken away again, by comparing the order in
 * which both log their appearance callbacks. Presenter puts a home screen inside a navigation
 * controller into a visible window; a typical test then presents a second screen, clears the
 * shared log, closes the sheet by some route and compares what was logged. sheetOf() finds the
 * dialog, so a test can close it as a user would. Deletion is deferred, so flushDeletes() must run
 * before a test checks that a controller is gone.
 */
#include "RecordingController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WindowHost.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// No test here enters an event loop, so deferred deletions would stay pending. The null receiver
// delivers them for every object.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Presenter
{
    // Declared before host and so destroyed after it: the screens keep a pointer to this list.
    QStringList log;
    WindowHost host;
    NavigationController *nav = nullptr;
    RecordingController *home = nullptr;

    Presenter()
    {
        home = new RecordingController(QStringLiteral("H"), &log);
        nav = new NavigationController(home);
        host.setRootViewController(nav);
        host.resize(600, 400);
        host.show();
    }
};

// Starts at the controller itself and climbs to the nearest dialog. Gives nullptr when there is
// none, as for full screen straight over the host window.
QDialog *sheetOf(ViewController *controller)
{
    for (QWidget *w = controller; w; w = w->parentWidget())
        if (auto *dialog = qobject_cast<QDialog *>(w))
            return dialog;
    return nullptr;
}

} // namespace

// H starts to leave before S arrives and finishes before S does; closing runs the same pattern
// with the roles swapped. S loads only when it is presented.
TEST(Presentation, PresenterDisappearsAndReappearsAroundTheSheet)
{
    struct Case
    {
        const char *name;
        PresentationStyle style;
        // How the sheet goes away: by dismiss() from a screen inside it, or by the user closing it.
        std::function<void(ViewController *inner)> close;
    };
    const Case cases[] = {
        {"form sheet, dismissed from inside", PresentationStyle::FormSheet,
            [](ViewController *inner) { inner->dismiss(); }},
        {"form sheet, closed by the user", PresentationStyle::FormSheet,
            [](ViewController *inner) { sheetOf(inner)->reject(); }},
        {"form sheet, window closed", PresentationStyle::FormSheet,
            [](ViewController *inner) { sheetOf(inner)->close(); }},
        {"full screen", PresentationStyle::FullScreen, [](ViewController *inner) { inner->dismiss(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Presenter p;
        auto *inner = new RecordingController(QStringLiteral("S"), &p.log);
        QPointer<NavigationController> sheet = new NavigationController(inner);
        p.log.clear();
        // present() returns at once: no nested event loop runs the sheet.
        p.home->present(sheet, c.style);
        EXPECT_EQ(p.log, splitLog("H:willDisappear S:load S:willAppear H:didDisappear S:didAppear"));
        EXPECT_EQ(p.home->presentedViewController(), sheet.data());
        // home made the call, but the presenter on record is the navigation controller around it.
        EXPECT_EQ(inner->presentingViewController(), p.nav);
        EXPECT_FALSE(p.home->isTopViewController());
        EXPECT_TRUE(inner->isTopViewController());
        if (c.style == PresentationStyle::FormSheet) {
            ASSERT_NE(sheetOf(inner), nullptr);
            EXPECT_TRUE(sheetOf(inner)->isVisible());
        } else {
            // Full screen is a child of the host's window, not a dialog, and has to follow its
            // resizing.
            EXPECT_EQ(sheet->parentWidget(), p.host.window());
            EXPECT_EQ(sheet->geometry(), p.host.rect());
            p.host.resize(700, 450);
            EXPECT_EQ(sheet->geometry(), QRect(0, 0, 700, 450));
        }

        p.log.clear();
        c.close(inner);
        EXPECT_EQ(p.log, splitLog("S:willDisappear H:willAppear S:didDisappear H:didAppear"));
        EXPECT_EQ(p.home->presentedViewController(), nullptr);
        EXPECT_TRUE(p.home->isTopViewController());
        flushDeletes();
        EXPECT_TRUE(sheet.isNull());
    }
}

TEST(Presentation, DismissRunsItsCompletionAndASecondPresentationWaits)
{
    Presenter p;
    auto *first = new RecordingController(QStringLiteral("F"), &p.log);
    p.home->present(first, PresentationStyle::FormSheet);
    QPointer<ViewController> second = new RecordingController(QStringLiteral("X"), &p.log);
    p.log.clear();
    // A presenter that already shows something drops the newcomer instead of queueing it: nothing
    // is logged, and the refused controller is deleted.
    p.home->present(second, PresentationStyle::FormSheet);
    EXPECT_TRUE(p.log.isEmpty());
    EXPECT_EQ(p.home->presentedViewController(), first);
    flushDeletes();
    EXPECT_TRUE(second.isNull());

    bool completed = false;
    // The presenter itself may dismiss what it presents.
    p.nav->dismiss(true, [&] {
        completed = true;
        EXPECT_TRUE(p.home->isTopViewController());
    });
    EXPECT_TRUE(completed);
    // Dismissing twice is harmless.
    p.home->dismiss();
    EXPECT_EQ(p.home->presentedViewController(), nullptr);
}

TEST(Presentation, NestedSheetsCloseWithTheirPresenter)
{
    Presenter p;
    auto *outer = new RecordingController(QStringLiteral("O"), &p.log);
    auto *outerNav = new NavigationController(outer);
    p.home->present(outerNav, PresentationStyle::FormSheet);
    QPointer<ViewController> inner = new RecordingController(QStringLiteral("I"), &p.log);
    outer->present(inner, PresentationStyle::FullScreen);
    // Full screen from within a sheet belongs to that sheet's dialog, not to the host window.
    EXPECT_EQ(inner->parentWidget(), sheetOf(outer));

    p.log.clear();
    p.home->dismiss();
    // Only the ends are fixed: the innermost screen starts leaving first, and home finishes
    // appearing last.
    EXPECT_EQ(p.log.first(), QStringLiteral("I:willDisappear"));
    EXPECT_EQ(p.log.last(), QStringLiteral("H:didAppear"));
    EXPECT_TRUE(p.home->isTopViewController());
    flushDeletes();
    EXPECT_TRUE(inner.isNull());
}

TEST(Presentation, ClosingThePresenterTakesTheSheetAlong)
{
    QStringList log;
    // On the heap, so that it can be destroyed while the sheet is still up; the log outlives both.
    auto *host = new WindowHost;
    auto *home = new RecordingController(QStringLiteral("H"), &log);
    host->setRootViewController(home);
    host->show();
    QPointer<ViewController> sheet = new RecordingController(QStringLiteral("S"), &log);
    home->present(sheet, PresentationStyle::FormSheet);
    QPointer<QDialog> dialog = sheetOf(sheet);
    delete host;
    flushDeletes();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(sheet.isNull());
}

TEST(Presentation, ClosingASheetWithAHandlerRunsItInsteadOfDismissing)
{
    Presenter p;
    auto *level = new RecordingController(QStringLiteral("L"), &p.log);
    auto *sheet = new NavigationController(level);
    int cancels = 0;
    // The screen's Cancel action: tell the owner, then dismiss.
    level->setCloseRequestHandler([&] {
        ++cancels;
        level->dismiss();
    });
    p.home->present(sheet, PresentationStyle::FormSheet);
    QPointer<QDialog> dialog = sheetOf(level);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("L"));

    p.log.clear();
    dialog->close();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(p.log, splitLog("L:willDisappear H:willAppear L:didDisappear H:didAppear"));
    EXPECT_EQ(p.home->presentedViewController(), nullptr);

    // A handler that does not dismiss keeps the sheet up.
    auto *stubborn = new RecordingController(QStringLiteral("S"), &p.log);
    stubborn->setCloseRequestHandler([&] { ++cancels; });
    p.home->present(stubborn, PresentationStyle::FormSheet);
    sheetOf(stubborn)->reject();
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(sheetOf(stubborn)->isVisible());
    EXPECT_EQ(p.home->presentedViewController(), stubborn);
}

TEST(Presentation, AnOffScreenPresenterStaysOffScreen)
{
    QStringList log;
    auto *home = new RecordingController(QStringLiteral("H"), &log);
    // Without a WindowHost nav is never shown: the sheet gets its full set of callbacks and home
    // gets none.
    NavigationController nav(home);
    auto *sheet = new RecordingController(QStringLiteral("S"), &log);
    nav.present(sheet, PresentationStyle::FormSheet);
    sheet->dismiss();
    EXPECT_EQ(log, splitLog("S:load S:willAppear S:didAppear S:willDisappear S:didDisappear"));
    EXPECT_FALSE(home->isAppearing());
}
