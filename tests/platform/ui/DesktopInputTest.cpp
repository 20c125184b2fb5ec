/*
 * Sends key and mouse events into a shown window and checks what they become: a step back, the
 * closing of an overlay, a request to quit or a long press. Each test builds a Scene, whose
 * DesktopInput must stay alive while events are sent, and reads the result from the navigation
 * stack, the open alerts, a signal spy or a recorded value. Several tests run one check over a
 * table of cases, so a new input or overlay is added as a row. The last test instead places
 * popovers and menus near a screen corner and checks that they stay on the screen.
 */
#include "platform/ui/DesktopInput.h"
#include "OpenAlerts.h"
#include "RecordingController.h"
#include "Shared/Setting/ActionSheetBuilder.h"
#include "platform/ui/ActionSheetMenuPresenter.h"
#include "platform/ui/GuiAlertPresenter.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "platform/ui/WindowHost.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

void flushDeletes()
{
    // deleteLater() only posts an event, and a test body does not return to an event loop that
    // would handle it. The null receiver means the pending deletions of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A window with a navigation stack two screens deep, the input mapping installed.
struct Scene
{
    // The screens write into this list through a pointer, so it is declared first: members are
    // destroyed in reverse order, and the list outlives the window.
    QStringList log;
    DesktopInput input;
    WindowHost host;
    NavigationController *nav = nullptr;
    RecordingController *root = nullptr;
    RecordingController *second = nullptr;
    QLineEdit *field = nullptr;

    Scene()
    {
        root = new RecordingController(QStringLiteral("A"), &log);
        nav = new NavigationController(root);
        host.setRootViewController(nav);
        host.resize(600, 400);
        host.show();
        second = new RecordingController(QStringLiteral("B"), &log);
        // The second screen is the field's parent and therefore deletes it.
        field = new QLineEdit(QStringLiteral("abc"), second);
        nav->pushViewController(second, false);
    }
    ~Scene()
    {
        // An alert left open would be counted by openAlerts() in the next case. The destructor
        // body runs before the members go, so the window still exists while the alerts close.
        for (QDialog *d : openAlerts())
            d->done(QDialog::Rejected);
        flushDeletes();
    }
};

} // namespace

// Each input runs in two fresh scenes. In the first, one send must lead from B to A and a second
// must change nothing; in the second the back item is hidden, and the same input must leave B on
// top.
TEST(DesktopInput, BackInputsDoWhatTheBackItemDoes)
{
    struct Case
    {
        const char *name;
        std::function<void(Scene &)> send;
    };
    const Case cases[] = {
        {"Alt+Left", [](Scene &s) { QTest::keyClick(s.second, Qt::Key_Left, Qt::AltModifier); }},
        {"Backspace", [](Scene &s) { QTest::keyClick(s.second, Qt::Key_Backspace); }},
        {"mouse back button", [](Scene &s) { QTest::mouseClick(s.second, Qt::BackButton); }},
        {"the bar's back item", [](Scene &s) { s.nav->navigationBar()->backButton()->click(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            Scene s;
            // Going back only schedules the deletion of the popped screen, so s.second can still
            // receive the second send as long as flushDeletes() has not run.
            c.send(s);
            EXPECT_EQ(s.nav->topViewController(), s.root);
            // At the root there is nothing to go back to.
            c.send(s);
            EXPECT_EQ(s.nav->viewControllers().size(), 1);
        }
        {
            // A screen that hides its back item (selection mode) keeps the stack as it is.
            Scene s;
            s.second->setHidesBackButton(true);
            // click() works on a button that is not visible, so the bar's case also checks that a
            // hidden back item does nothing.
            c.send(s);
            EXPECT_EQ(s.nav->topViewController(), s.second);
        }
    }
}

// Backspace pops a screen elsewhere, so a focused line edit has to keep the key for itself, or
// correcting a typing error would leave the screen.
TEST(DesktopInput, BackspaceInATextFieldEditsTheText)
{
    Scene s;
    s.field->setFocus();
    // Puts the cursor behind the last letter without selecting, so that one Backspace turns "abc"
    // into "ab".
    s.field->end(false);
    QTest::keyClick(s.field, Qt::Key_Backspace);
    EXPECT_EQ(s.field->text(), QStringLiteral("ab"));
    EXPECT_EQ(s.nav->topViewController(), s.second);
    // Alt+Left is back wherever the keyboard is.
    QTest::keyClick(s.field, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(s.nav->topViewController(), s.root);
}

// The sheet carries its own stack, S1 and S2, above the window's A and B. The key sent to S2 must
// pop to S1 and leave B on top below it.
TEST(DesktopInput, BackGoesBackInTheWindowThatGetsTheInput)
{
    Scene s;
    auto *sheetRoot = new RecordingController(QStringLiteral("S1"), &s.log);
    auto *sheetNav = new NavigationController(sheetRoot);
    auto *sheetNext = new RecordingController(QStringLiteral("S2"), &s.log);
    sheetNav->pushViewController(sheetNext, false);
    s.second->present(sheetNav, PresentationStyle::FormSheet, false);
    QTest::keyClick(sheetNext, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(sheetNav->topViewController(), sheetRoot);
    EXPECT_EQ(s.nav->topViewController(), s.second);
    s.second->dismiss(false);
}

TEST(DesktopInput, EscapeAnywhereDismissesTheFrontmostPopoverSheetOrAlert)
{
    struct Case
    {
        const char *name;
        // Opens the thing; answers a check that it is gone.
        std::function<std::function<bool()>(Scene &)> open;
    };
    // Shared by the callbacks and the checks, which are copied into the table. Button indexes
    // start at 0, so -1 means no answer yet; each opener resets it, so that an earlier case's
    // answer cannot satisfy a later check.
    auto answer = std::make_shared<int>(-1);
    const Case cases[] = {
        {"popover",
            [](Scene &s) {
                auto *popover = new Popover(new ViewController, &s.host);
                popover->setContentSize(QSize(200, 150));
                popover->presentFromRect(QRect(10, 10, 30, 30), s.second);
                return std::function<bool()>([popover] { return !popover->isVisible(); });
            }},
        {"form sheet",
            [](Scene &s) {
                auto *sheet = new ViewController;
                s.second->present(sheet, PresentationStyle::FormSheet, false);
                return std::function<bool()>([&s] { return s.second->presentedViewController() == nullptr; });
            }},
        {"message alert",
            [](Scene &) {
                // The presenter is a temporary that is gone after this statement; the alert has to
                // stay open without it.
                GuiAlertPresenter().showMessage(QStringLiteral("m"), QStringLiteral("t"));
                return std::function<bool()>([] { return openAlerts().isEmpty(); });
            }},
        {"confirmation, answered with the cancel button",
            [answer](Scene &s) {
                *answer = -1;
                GuiAlertPresenter().showConfirmation(1, QStringLiteral("t"), QStringLiteral("m"),
                    {QStringLiteral("Cancel"), QStringLiteral("OK")}, s.second,
                    [answer](int, int index) { *answer = index; });
                // Closing alone is not enough: a dialog that vanished without calling back would
                // leave -1 here, while Cancel gives 0.
                return std::function<bool()>([answer] { return openAlerts().isEmpty() && *answer == 0; });
            }},
        {"text input, answered with the cancel button",
            [answer](Scene &s) {
                *answer = -1;
                GuiAlertPresenter().showTextInput(1, QStringLiteral("t"), QString(), QString(), false,
                    {QStringLiteral("Cancel"), QStringLiteral("Save")}, s.second,
                    [answer](int, int index, const QString &) { *answer = index; });
                return std::function<bool()>([answer] { return openAlerts().isEmpty() && *answer == 0; });
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        const std::function<bool()> gone = c.open(s);
        // Without this, an overlay that never opened would pass the check after the key press.
        ASSERT_FALSE(gone());
        // The key reaches the window underneath, not the one it closes.
        QTest::keyClick(s.second, Qt::Key_Escape);
        EXPECT_TRUE(gone());
        // Escape closes the overlay and must not go back a screen as well.
        EXPECT_EQ(s.nav->topViewController(), s.second);
    }
}

// The popover opens first and the alert second, so the first Escape takes the alert and the next
// one the popover. One key press closes one layer.
TEST(DesktopInput, EscapeClosesTheLastShownFirst)
{
    Scene s;
    auto *popover = new Popover(new ViewController, &s.host);
    popover->setContentSize(QSize(200, 150));
    popover->presentFromRect(QRect(10, 10, 30, 30), s.second);
    GuiAlertPresenter().showMessage(QStringLiteral("over the popover"), QString());
    ASSERT_EQ(openAlerts().size(), 1);

    QTest::keyClick(s.second, Qt::Key_Escape);
    EXPECT_TRUE(openAlerts().isEmpty());
    EXPECT_TRUE(popover->isVisible());
    QTest::keyClick(s.second, Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());
    // Nothing left: Escape is the window's own again.
    QTest::keyClick(s.second, Qt::Key_Escape);
    EXPECT_EQ(s.nav->topViewController(), s.second);
}

// The count rises by exactly one for each press, in the text field, the popover's window and the
// alert, so a press that is missed or reported twice shows up.
TEST(DesktopInput, CtrlQAsksToQuitFromEveryWindow)
{
    Scene s;
    QSignalSpy quit(&s.input, &DesktopInput::quitRequested);
    QTest::keyClick(s.field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quit.count(), 1);

    auto *popover = new Popover(new ViewController, &s.host);
    popover->presentFromRect(QRect(10, 10, 30, 30), s.second);
    QTest::keyClick(popover->window(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quit.count(), 2);

    GuiAlertPresenter().showMessage(QStringLiteral("m"), QString());
    ASSERT_EQ(openAlerts().size(), 1);
    QTest::keyClick(openAlerts().first(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quit.count(), 3);
    // Plain Q is a letter.
    QTest::keyClick(s.field, Qt::Key_Q);
    EXPECT_EQ(quit.count(), 3);
}

// A left click must not reach the handler. A right click is a press and a release but must report
// once, with the point in the widget's own coordinates: (30, 40) comes back as (30, 40).
TEST(DesktopInput, RightClickIsALongPress)
{
    Scene s;
    QList<QPoint> pressed;
    DesktopInput::onLongPress(s.second, [&pressed](const QPoint &at) { pressed << at; });
    QTest::mouseClick(s.second, Qt::LeftButton, {}, QPoint(30, 40));
    EXPECT_TRUE(pressed.isEmpty());
    QTest::mouseClick(s.second, Qt::RightButton, {}, QPoint(30, 40));
    EXPECT_EQ(pressed, QList<QPoint>({QPoint(30, 40)}));
}

TEST(DesktopInput, MenusAndPopoversStayOnTheScreen)
{
    Scene s;
    const QRect area = s.host.screen()->availableGeometry();
    // The window hangs over the bottom right corner of the screen.
    s.host.move(area.right() - 200, area.bottom() - 150);
    auto *item = new BarButtonItem(
        QStringLiteral("Edge"), [] {}, s.second);
    s.second->setRightBarButtonItem(item);
    QCoreApplication::processEvents();
    ASSERT_NE(item->widget(), nullptr);

    auto *popover = new Popover(new ViewController, &s.host);
    // Larger than the part of the window left on the screen, about 200 by 150, so it cannot simply
    // open inside that part.
    popover->setContentSize(QSize(320, 420));
    popover->presentFromBarButtonItem(item);
    EXPECT_TRUE(area.contains(popover->window()->geometry())) << popover->window()->geometry().x();

    ActionSheetMenuPresenter menus;
    // The presenter is a local object, so the global pointer to it is cleared at the end of the
    // test, before the object goes.
    ActionSheetPresenter::setCurrent(&menus);
    struct Case
    {
        const char *name;
        QObject *anchor;
    };
    const Case cases[] = {{"at a bar button", item}, {"in a view", s.second}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ActionSheetSpec sheet;
        sheet.title = QStringLiteral("Sort");
        sheet.buttonTitles = {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Date")};
        sheet.cancelButtonTitle = QStringLiteral("Cancel");
        // The cancel button is counted after the three titles, which take 0 to 2.
        sheet.cancelButtonIndex = 3;
        sheet.anchor = c.anchor;
        menus.showSheet(sheet, [](int) {});
        ASSERT_NE(menus.currentMenu(), nullptr);
        EXPECT_TRUE(area.contains(menus.currentMenu()->geometry()));
        menus.dismissVisibleSheet();
        // Handles pending events from the closed menu before the next case opens its own.
        QCoreApplication::processEvents();
    }
    ActionSheetPresenter::setCurrent(nullptr);
}
