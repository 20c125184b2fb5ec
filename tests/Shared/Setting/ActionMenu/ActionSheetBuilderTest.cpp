/*
 * Tests the menu builder against a presenter that draws nothing: it records each sheet and lets
 * the test play the user's tap. Entries become a recorded sheet, and a tap runs back as a button
 * index through the stored callback to the delegate and then to the entry's own operation. Both of
 * these write into one event list, so the order of calls can be compared as plain strings. The
 * fixture makes its presenter the current one before each test and takes it out afterwards.
 */
#include "Shared/Setting/ActionSheetBuilder.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {

// Records the sheets it is asked to show; close() plays the user's choice.
class PresenterDouble : public ActionSheetPresenter
{
public:
    bool hasVisibleSheet() const override { return m_visible; }
    // Dismissing counts as choosing Cancel, so the builder gets the same callback as for a tap on
    // that button. A sheet must have been shown before, since last() needs an element.
    void dismissVisibleSheet() override
    {
        ++dismissCalls;
        close(shown.last().cancelButtonIndex);
    }
    void showSheet(const ActionSheetSpec &sheet, std::function<void(int)> dismissed) override
    {
        shown.append(sheet);
        m_dismissed = std::move(dismissed);
        m_visible = true;
    }
    void close(int index)
    {
        m_visible = false;
        // The callback may open the next sheet at once, and showSheet() then stores a new callback
        // and raises m_visible. Lowering the flag and emptying the member therefore come before
        // the call; done afterwards, they would wipe the state of the new sheet.
        auto dismissed = std::move(m_dismissed);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly. A
        // second close() then calls nothing.
        m_dismissed = nullptr;
        if (dismissed)
            dismissed(index);
    }

    QList<ActionSheetSpec> shown;
    int dismissCalls = 0;

private:
    bool m_visible = false;
    std::function<void(int)> m_dismissed;
};

// Writes into a list held by reference, so its lines and those of the performed entries form one
// sequence. That list must outlive the delegate.
struct RecordingDelegate : ActionSheetBuilderDelegate
{
    void didSelectActionItem(const ActionItemPtr &item, int index) override
    {
        events.append(QStringLiteral("delegate %1 %2").arg(item->title).arg(index));
    }
    QStringList &events;
    explicit RecordingDelegate(QStringList &log) : events(log) { }
};

class ActionSheetBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override { ActionSheetPresenter::setCurrent(&presenter); }
    // Takes the presenter out before the fixture destroys it, so that no pointer to a dead object
    // stays current.
    void TearDown() override
    {
        ActionSheetPresenter::setCurrent(nullptr);
        ASSERT_FALSE(builder->isShowing());
    }

    // Builds an entry whose operation logs its title and the anchor's object name. Without an
    // anchor the name is empty but the space before it stays, which is why expected lines such as
    // "perform Size " end in a blank.
    ActionItemPtr entry(const QString &title, bool destructive = false)
    {
        return ActionItem::actionItem(
            title, &target,
            [this, title](QObject *anchor) {
                events.append(
                    QStringLiteral("perform %1 %2").arg(title, anchor ? anchor->objectName() : QString()));
            },
            destructive);
    }

    PresenterDouble presenter;
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();
    QObject target;
    QStringList events;
};

// At most ten entries become buttons, and Cancel takes the index right after them: twelve entries
// give buttons 0 to 9 and Cancel 10, three give Cancel 3. A destructive entry is marked when it
// comes first; in second place it is an ordinary button and the index stays -1.
TEST(ActionSheetSpecTest, EntriesTurnIntoButtons)
{
    struct Case
    {
        const char *what;
        int count;
        int destructiveEntry; // -1 for none
        int buttons;
        int destructiveButton;
    };
    const Case cases[] = {
        {"twelve entries show the first ten", 12, -1, 10, -1},
        {"exactly ten", 10, -1, 10, -1},
        {"first entry destructive", 3, 0, 3, 0},
        {"second entry destructive is a normal button", 3, 1, 3, -1},
        {"destructive eleventh entry is dropped", 11, 10, 10, -1},
    };
    for (const Case &c : cases) {
        ActionItemList items;
        for (int i = 0; i < c.count; ++i)
            items.append(ActionItem::actionItem(QString::number(i), nullptr, {}, i == c.destructiveEntry));
        const ActionSheetSpec sheet = ActionSheetBuilder::buildSheet(items, QStringLiteral("Share"));
        EXPECT_EQ(sheet.buttonTitles.size(), c.buttons) << c.what;
        EXPECT_EQ(sheet.destructiveButtonIndex, c.destructiveButton) << c.what;
        EXPECT_EQ(sheet.cancelButtonIndex, c.buttons) << c.what;
        EXPECT_EQ(sheet.cancelButtonTitle, QStringLiteral("Cancel")) << c.what;
        EXPECT_EQ(sheet.title, QStringLiteral("Share")) << c.what;
        // The titles are the entry numbers, so this also shows that the first entries are the ones
        // kept, in their order.
        for (int i = 0; i < sheet.buttonTitles.size(); ++i)
            EXPECT_EQ(sheet.buttonTitles.at(i), QString::number(i)) << c.what;
    }
}

// The delegate hears of the choice before the operation runs, and the anchor given at presentation
// is passed on to that operation. Once the sheet has closed, the builder no longer holds the
// delegate.
TEST_F(ActionSheetBuilderTest, ChoiceTellsDelegateThenPerformsWithAnchor)
{
    QObject anchor;
    anchor.setObjectName(QStringLiteral("shareButton"));
    RecordingDelegate delegate(events);
    builder->setActionSheetBuilderDelegate(&delegate);
    builder->presentActionSheetFromAnchor(&anchor, {}, {entry("Mail"), entry("Copy"), entry("Open in")});
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown[0].anchor, &anchor);
    EXPECT_TRUE(builder->isShowing());

    presenter.close(1);
    EXPECT_EQ(events, QStringList({"delegate Copy 1", "perform Copy shareButton"}));
    EXPECT_EQ(builder->actionSheetBuilderDelegate(), nullptr);
}

// Presenting while a sheet is visible works as a toggle: the open sheet is dismissed through
// Cancel and no second one is shown.
TEST_F(ActionSheetBuilderTest, SecondTapClosesTheMenuWithoutPerforming)
{
    QObject anchor;
    const ActionItemList items {entry("Mail"), entry("Copy")};
    builder->presentActionSheetFromAnchor(&anchor, {}, items);
    builder->presentActionSheetFromAnchor(&anchor, {}, items);
    EXPECT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.dismissCalls, 1);
    EXPECT_FALSE(presenter.hasVisibleSheet());
    EXPECT_TRUE(events.isEmpty());
}

// An empty list shows no sheet. Cancel, here index 1 after the single Delete button, reaches
// neither delegate nor entry, yet still clears the delegate.
TEST_F(ActionSheetBuilderTest, CancelAndEmptyListsDoNothing)
{
    RecordingDelegate delegate(events);
    builder->presentActionSheetFromAnchor(nullptr, {}, {});
    EXPECT_TRUE(presenter.shown.isEmpty());

    builder->setActionSheetBuilderDelegate(&delegate);
    builder->presentActionSheetFromAnchor(nullptr, {}, {entry("Delete", true)});
    presenter.close(presenter.shown.last().cancelButtonIndex);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(builder->actionSheetBuilderDelegate(), nullptr);
}

// The delegate is dropped even when its menu is cancelled, so the second menu, which sets none,
// logs only the performed entry.
TEST_F(ActionSheetBuilderTest, DelegateServesOnlyTheMenuItWasSetFor)
{
    RecordingDelegate delegate(events);
    builder->setActionSheetBuilderDelegate(&delegate);
    builder->presentActionSheetFromAnchor(nullptr, {}, {entry("Name")});
    presenter.close(presenter.shown.last().cancelButtonIndex);

    builder->presentActionSheetFromAnchor(nullptr, {}, {entry("Size")});
    presenter.close(0);
    EXPECT_EQ(events, QStringList({"perform Size "}));
}

TEST_F(ActionSheetBuilderTest, EntryWhoseTargetHasGoneIsNotPerformed)
{
    auto gone = std::make_unique<QObject>();
    bool performed = false;
    const ActionItemPtr item = ActionItem::actionItem(
        QStringLiteral("Play"), gone.get(), [&performed](QObject *) { performed = true; });
    builder->presentActionSheetFromAnchor(nullptr, {}, {item});
    // The owner goes while the sheet is still open, so the choice arrives for an entry that must
    // no longer run.
    gone.reset();
    presenter.close(0);
    EXPECT_FALSE(performed);
}

// Opens a menu from inside another menu's operation. The first menu must have finished its own
// clean-up before that operation runs, or it would remove the delegate just set for the second.
TEST_F(ActionSheetBuilderTest, OperationMayOpenTheNextMenuWithItsOwnDelegate)
{
    RecordingDelegate confirmDelegate(events);
    const ActionItemPtr confirm = entry("Delete 2 items", true);
    const ActionItemPtr trash =
        ActionItem::actionItem(QStringLiteral("Trash"), &target, [&](QObject *anchor) {
            builder->setActionSheetBuilderDelegate(&confirmDelegate);
            builder->presentActionSheetFromAnchor(anchor, {}, {confirm});
        });
    builder->presentActionSheetFromAnchor(nullptr, {}, {trash});
    presenter.close(0);
    ASSERT_EQ(presenter.shown.size(), 2);
    EXPECT_EQ(presenter.shown[1].destructiveButtonIndex, 0);
    EXPECT_EQ(builder->actionSheetBuilderDelegate(), &confirmDelegate);
    presenter.close(0);
    // The trash operation logs nothing and the first menu had no delegate, so only the second menu
    // leaves lines.
    EXPECT_EQ(events, QStringList({"delegate Delete 2 items 0", "perform Delete 2 items "}));
}

} // namespace
