/*
 * Drives action sheets shown as popup menus with real mouse and key events, from the builder
 * through the presenter to the chosen item's operation. The first test follows a choice: the menu
 * closes, the delegate hears title and index, and the operation runs and opens a second sheet,
 * which Escape dismisses. The second test presents twice from one button and expects the second
 * click to close the menu. Each test installs its own presenter and withdraws it at the end.
 */
#include "platform/ui/ActionSheetMenuPresenter.h"
#include "support/TestSupport.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

struct Delegate : ActionSheetBuilderDelegate
{
    void didSelectActionItem(const ActionItemPtr &item, int index) override
    {
        chosen.append(QStringLiteral("%1 %2").arg(item->title).arg(index));
    }
    QStringList chosen;
};

TEST(ActionSheetMenuTest, ChoiceIsPerformedAfterTheMenuHasClosed)
{
    ActionSheetMenuPresenter presenter;
    ActionSheetPresenter::setCurrent(&presenter);
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(QStringLiteral("Share"));
    layout->addWidget(button);
    window.resize(320, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QStringList log;
    // Starts as true, so the check further down passes only if the operation has run and found no
    // menu.
    bool menuVisibleDuringOperation = true;
    QObject target;
    const ActionItemPtr confirm = ActionItem::actionItem(
        QStringLiteral("Delete"), &target, [&](QObject *) { log.append(QStringLiteral("deleted")); }, true);
    const ActionItemPtr trash =
        ActionItem::actionItem(QStringLiteral("Trash"), &target, [&](QObject *anchor) {
            menuVisibleDuringOperation = ActionSheetMenuPresenter::findActionSheet(&window) != nullptr;
            log.append(QStringLiteral("trash from %1").arg(anchor == button ? "button" : "elsewhere"));
            // An operation may open the next sheet itself; by this time the first menu has closed
            // and is not in its way.
            builder->presentActionSheetFromAnchor(anchor, {}, {confirm});
        });
    Delegate delegate;
    builder->setActionSheetBuilderDelegate(&delegate);
    builder->presentActionSheetFromAnchor(
        button, {}, {ActionItem::actionItem(QStringLiteral("Mail"), &target, {}), trash});

    ActionSheetMenu *menu = presenter.currentMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return menu->isVisible(); }));
    EXPECT_EQ(ActionSheetMenuPresenter::findActionSheet(&window), menu);
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.last()->text(), QStringLiteral("Cancel"));
    // The items count from 0, Mail 0 and Trash 1, so Cancel takes the next index, 2.
    EXPECT_EQ(ActionSheetMenu::buttonIndex(actions.last()), 2);

    QAction *trashAction = actions.at(1);
    ASSERT_EQ(trashAction->text(), QStringLiteral("Trash"));
    // Clicking at the action's place in the menu goes through the popup's own event handling,
    // which calling trigger() on the action would bypass.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(trashAction).center());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !log.isEmpty(); }));
    EXPECT_FALSE(menuVisibleDuringOperation);
    EXPECT_EQ(delegate.chosen, QStringList({"Trash 1"}));
    EXPECT_EQ(log, QStringList({"trash from button"}));

    // The operation's own menu is up; Escape closes it as Cancel.
    ActionSheetMenu *second = presenter.currentMenu();
    ASSERT_NE(second, menu);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return second && second->isVisible(); }));
    QTest::keyClick(second, Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !builder->isShowing(); }));
    EXPECT_EQ(log, QStringList({"trash from button"}));
    // Still the one choice from the first menu: closing with Escape neither reaches the delegate
    // nor runs the confirm item.
    EXPECT_EQ(delegate.chosen.size(), 1);
    // The presenter is a local object, so it is withdrawn before it goes out of scope.
    ActionSheetPresenter::setCurrent(nullptr);
}

TEST(ActionSheetMenuTest, SecondTapOnTheControlClosesTheMenu)
{
    ActionSheetMenuPresenter presenter;
    ActionSheetPresenter::setCurrent(&presenter);
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(QStringLiteral("Share"));
    layout->addWidget(button);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QObject target;
    int performed = 0;
    const ActionItemList items {
        ActionItem::actionItem(QStringLiteral("Mail"), &target, [&](QObject *) { ++performed; })};
    // Each click presents again from the same anchor, so the choice between opening and closing
    // falls to the presenting code and not to the button.
    QObject::connect(button, &QPushButton::clicked, button,
        [&] { builder->presentActionSheetFromAnchor(button, {}, items, QStringLiteral("Share")); });

    QTest::mouseClick(button, Qt::LeftButton);
    // A QPointer turns null when the menu is deleted, which the wait near the end relies on.
    QPointer<ActionSheetMenu> menu = presenter.currentMenu();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return menu && menu->isVisible(); }));
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Share")); // the title heads the menu
    EXPECT_FALSE(menu->actions().first()->isEnabled());

    // QTest sends the click straight to the button even while the popup is open, so clicked fires
    // a second time.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !builder->isShowing(); }));
    EXPECT_EQ(presenter.currentMenu(), menu.data()); // no second menu
    // Closing and deletion are separate steps, so the deletion gets its own wait.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return menu.isNull(); }));
    EXPECT_EQ(performed, 0);
    ActionSheetPresenter::setCurrent(nullptr);
}

} // namespace
