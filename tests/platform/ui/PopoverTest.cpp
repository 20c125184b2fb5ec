/*
 * Checks popover placement as plain geometry first, then the life of a real popover in a shown
 * window. The later tests each build a Scene, open the popover from a small rectangle on the home
 * screen, and close it in different ways. Two records tell the ways apart: the log of appearance
 * calls and the count of dismissed signals, which goes up for an outside click or Escape but not
 * when code or the closing window ends the popover. Clicks and keys are sent synchronously, so
 * results are checked right after them.
 */
#include "platform/ui/Popover.h"
#include "RecordingController.h"
#include "platform/ui/GuiAlertPresenter.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WindowHost.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

TEST(Popover, PlacementFollowsTheAllowedArrowsAndStaysInBounds)
{
    const QRect bounds(0, 0, 1000, 800);
    const QSize size(320, 420);
    struct Case
    {
        const char *name;
        QRect anchor;
        PopoverArrows arrows;
        PopoverArrow arrow;
        QRect frame;
    };
    // The frame is centred on the anchor, then pushed back into the bounds. For the first case the
    // anchor's centre is x = 420, so the left edge is 420 - 160 = 260. At the right edge 980 - 160
    // = 820 would overflow, so it becomes 1000 - 320 = 680. The arrow names the popover's edge
    // that faces the anchor: Up means the popover lies below it.
    const Case cases[] = {
        {"below a top button, centred", QRect(400, 0, 40, 40), PopoverArrow::Any, PopoverArrow::Up,
            QRect(260, 40, 320, 420)},
        {"no room below: above", QRect(400, 700, 40, 40), PopoverArrow::Any, PopoverArrow::Down,
            QRect(260, 280, 320, 420)},
        {"clamped at the right edge", QRect(960, 0, 40, 40), PopoverArrow::Any, PopoverArrow::Up,
            QRect(680, 40, 320, 420)},
        {"only left allowed: to the right of the anchor", QRect(100, 300, 50, 50), PopoverArrow::Left,
            PopoverArrow::Left, QRect(150, 115, 320, 420)},
        {"only right allowed: to the left of the anchor", QRect(700, 300, 50, 50), PopoverArrow::Right,
            PopoverArrow::Right, QRect(380, 115, 320, 420)},
        {"nothing fits: the first allowed side, clamped", QRect(0, 0, 1000, 800),
            PopoverArrow::Up | PopoverArrow::Down, PopoverArrow::Up, QRect(340, 380, 320, 420)},
        {"no arrow given means any", QRect(400, 0, 40, 40), PopoverArrow::None, PopoverArrow::Up,
            QRect(260, 40, 320, 420)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PopoverPlacement placement = placePopover(c.anchor, size, bounds, c.arrows);
        EXPECT_EQ(placement.arrow, c.arrow);
        EXPECT_EQ(placement.frame, c.frame);
        EXPECT_TRUE(bounds.contains(placement.frame));
    }
}

namespace {

// The log is declared before the host and so outlives it: the controllers keep a pointer to it and
// may still write while the host is destroyed.
struct Scene
{
    QStringList log;
    WindowHost host;
    RecordingController *home = nullptr;
    RecordingController *content = nullptr;
    Popover *popover = nullptr;
    int dismissed = 0;

    Scene()
    {
        home = new RecordingController(QStringLiteral("H"), &log);
        host.setRootViewController(home);
        host.resize(800, 600);
        host.show();
        content = new RecordingController(QStringLiteral("P"), &log);
        content->setPreferredContentSize(QSize(200, 150));
        popover = new Popover(content, &host);
        QObject::connect(popover, &Popover::dismissed, &host, [this] { ++dismissed; });
    }
    void open() { popover->presentFromRect(QRect(10, 10, 30, 30), home); }
};

} // namespace

TEST(Popover, ClosesOnAnOutsideClickOnly)
{
    Scene s;
    // Drops what showing the host logged, so that the comparison below also proves that home gets
    // no appearance calls.
    s.log.clear();
    s.open();
    ASSERT_TRUE(s.popover->isVisible());
    // The window is 2 pixels larger each way than the content's preferred 200 by 150.
    EXPECT_EQ(s.popover->window()->size(), QSize(202, 152));
    EXPECT_EQ(s.log, splitLog("P:load P:willAppear P:didAppear"));
    // The presenter stays on top: a popover is no presentation.
    EXPECT_TRUE(s.home->isTopViewController());

    QTest::mouseClick(s.content, Qt::LeftButton);
    EXPECT_TRUE(s.popover->isVisible());
    EXPECT_EQ(s.dismissed, 0);

    s.log.clear();
    // The point (400, 400) is on home but well clear of the popover, which opens beside the anchor
    // in the top left corner.
    QTest::mouseClick(s.home, Qt::LeftButton, {}, QPoint(400, 400));
    EXPECT_FALSE(s.popover->isVisible());
    EXPECT_EQ(s.dismissed, 1);
    EXPECT_EQ(s.log, splitLog("P:willDisappear P:didDisappear"));

    // Once closed, later clicks are nobody's business; the popover can be shown again.
    QTest::mouseClick(s.home, Qt::LeftButton, {}, QPoint(400, 400));
    EXPECT_EQ(s.dismissed, 1);
    s.open();
    EXPECT_TRUE(s.popover->isVisible());
}

TEST(Popover, ProgrammaticCloseIsSilentAndContentCanCloseIt)
{
    Scene s;
    s.open();
    s.popover->dismiss();
    EXPECT_FALSE(s.popover->isVisible());
    s.open();
    bool completed = false;
    // The content is closed as any presented screen would be, and the completion has run by the
    // time the call returns.
    s.content->dismiss(true, [&] { completed = true; });
    EXPECT_FALSE(s.popover->isVisible());
    EXPECT_TRUE(completed);
    EXPECT_EQ(s.dismissed, 0);
}

TEST(Popover, StaysOpenWhileAnAlertFromItIsAnswered)
{
    // The alert may come from the popover's screen or from core code with no widget at hand.
    for (const bool fromContent : {true, false}) {
        SCOPED_TRACE(fromContent);
        Scene s;
        s.open();
        GuiAlertPresenter alerts;
        // No button has index -1, so an unanswered alert cannot pass for "No" (0) or "Yes" (1).
        int answered = -1;
        QObject coreContext;
        const QObject *context = fromContent ? static_cast<QObject *>(s.content) : &coreContext;
        alerts.showConfirmation(7, QStringLiteral("Tip"), QStringLiteral("Do you want to cancel?"),
            {QStringLiteral("No"), QStringLiteral("Yes")}, context,
            [&](int, int index) { answered = index; });
        QMessageBox *box = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<QMessageBox *>(w); candidate && candidate->isVisible())
                box = candidate;
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(s.popover->isVisible());

        QAbstractButton *yes = nullptr;
        for (QAbstractButton *b : box->buttons())
            if (b->text() == QStringLiteral("Yes"))
                yes = b;
        ASSERT_NE(yes, nullptr);
        QTest::mouseClick(yes, Qt::LeftButton);
        EXPECT_EQ(answered, 1);
        EXPECT_TRUE(s.popover->isVisible());
        EXPECT_EQ(s.dismissed, 0);
        // No event loop runs between the passes, so pending deleteLater() calls are carried out
        // here and the next pass starts without leftovers.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(Popover, EscapeInsideClosesItLikeAnOutsideClick)
{
    Scene s;
    s.open();
    QTest::keyClick(s.content, Qt::Key_Escape);
    EXPECT_FALSE(s.popover->isVisible());
    EXPECT_EQ(s.dismissed, 1);
}

TEST(Popover, ClosesSilentlyWithItsAnchorWindow)
{
    Scene s;
    s.open();
    // Hiding the host is not the user's dismissal, so the count stays at 0.
    s.host.hide();
    EXPECT_FALSE(s.popover->isVisible());
    EXPECT_EQ(s.dismissed, 0);
}

TEST(Popover, AnchorsAtABarButtonItem)
{
    Scene s;
    // An item that no bar shows cannot anchor anything.
    BarButtonItem loose(QStringLiteral("x"), [] {});
    s.popover->presentFromBarButtonItem(&loose);
    EXPECT_FALSE(s.popover->isVisible());
}

TEST(Popover, MayBeDestroyedFromItsOwnContent)
{
    Scene s;
    s.open();
    // Turns null when the content is destroyed, while s.content and s.popover would dangle after
    // the click; neither may be used from then on.
    QPointer<ViewController> content = s.content;
    auto *close = new BarButtonItem(
        QStringLiteral("x"), [&] { delete s.popover; }, s.content);
    // A click inside that destroys the popover's owner must not pull the window from under the click.
    auto *button = createBarButtonWidget(close, QColor(), s.content);
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(s.log.last(), QStringLiteral("P:didDisappear"));
    // The content may outlive the click handler that deleted the popover, but must be gone once
    // deferred deletions are delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(content.isNull());
}
