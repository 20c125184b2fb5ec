/*
 * Tests two small header widgets. The title bar sizes itself around its label and info button and
 * reports a tap to a target after a short delay. The search header sits between a search bar and a
 * delegate: it passes the bar's calls on, returns the delegate's answers and supplies its own when
 * there is no delegate. A recording delegate writes the calls into one log, so their order can be
 * compared as a whole.
 */
#include "files/ui/cells/InfoBarView.h"
#include "files/ui/cells/SearchCRV.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

TEST(InfoBarViewTest, FitsTitleAndIcon)
{
    InfoBarView bar;
    // Moved away on purpose: setting the title must bring the bar back to 0, 0 as well as resize
    // it.
    bar.move(30, 30);
    bar.setTitle(QStringLiteral("Holiday video.mp4"));
    const QSize title = bar.labelTitle()->size();
    const QSize icon = bar.buttonInfo()->size();
    EXPECT_EQ(bar.geometry(),
        QRect(0, 0, title.width() + 2 + icon.width(), std::max(title.height(), icon.height())));
    EXPECT_EQ(bar.buttonInfo()->x(), title.width() + 2);
    EXPECT_EQ(bar.labelTitle()->x(), 0);
}

TEST(InfoBarViewTest, TapAsksTheTargetLater)
{
    InfoBarView bar;
    bar.setTitle(QStringLiteral("a.pdf"));
    bar.tapped(); // no target: nothing happens
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.rect().center());

    QObject target;
    // Stays null until the callback runs, so it shows both when the call comes and which bar it
    // names.
    InfoBarView *sender = nullptr;
    bar.addTarget(&target, [&](InfoBarView *view) { sender = view; });
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.rect().center());
    EXPECT_EQ(sender, nullptr); // not at once
    EXPECT_TRUE(TestSupport::waitUntil([&] { return sender != nullptr; }));
    EXPECT_EQ(sender, &bar);

    // A target that goes before the delay is not called.
    int calls = 0;
    auto gone = std::make_unique<QObject>();
    bar.addTarget(gone.get(), [&](InfoBarView *) { ++calls; });
    bar.tapped();
    // The target dies between the tap and the delayed call, which is the case the bar has to
    // survive.
    gone.reset();
    // Gives a call that is still pending time to arrive; without the wait the count would be 0 in
    // any case.
    QTest::qWait(400);
    EXPECT_EQ(calls, 0);
}

// Editing is always allowed, otherwise no text could be typed. Refusing just "!" gives the test
// one change that the bar must drop.
struct RecordingSearchDelegate : SearchBarDelegate
{
    bool searchBarShouldBeginEditing(SearchBar *) override
    {
        log.append(QStringLiteral("shouldBegin"));
        return true;
    }
    void searchBarTextDidChange(SearchBar *, const QString &text) override
    {
        log.append(QStringLiteral("changed ") + text);
    }
    bool searchBarShouldChangeTextInRange(SearchBar *, int location, int length, const QString &text) override
    {
        log.append(QStringLiteral("range %1 %2 %3").arg(location).arg(length).arg(text));
        return text != QStringLiteral("!");
    }
    void searchBarSearchButtonClicked(SearchBar *) override { log.append(QStringLiteral("search")); }
    void searchBarCancelButtonClicked(SearchBar *) override { log.append(QStringLiteral("cancel")); }
    void searchBarSelectedScopeButtonIndexDidChange(SearchBar *, int scope) override
    {
        log.append(QStringLiteral("scope %1").arg(scope));
    }
    QStringList log;
};

TEST(SearchCRVTest, QuestionsAnswerYesWithoutADelegate)
{
    SearchCRV header;
    SearchBar *bar = header.searchBar();
    EXPECT_TRUE(header.searchBarShouldBeginEditing(bar));
    EXPECT_TRUE(header.searchBarShouldEndEditing(bar));
    EXPECT_TRUE(header.searchBarShouldChangeTextInRange(bar, 0, 0, QStringLiteral("x")));
    // There is no answer to compare here; the call just has to return without a delegate to pass
    // it to.
    header.searchBarSearchButtonClicked(bar);

    // A delegate that implements nothing answers yes as well.
    SearchBarDelegate nothing;
    header.setDelegate(&nothing);
    EXPECT_TRUE(header.searchBarShouldChangeTextInRange(bar, 0, 0, QStringLiteral("x")));
}

TEST(SearchCRVTest, ForwardsTheBarsCallsUnchanged)
{
    SearchCRV header;
    header.resize(500, 44);
    RecordingSearchDelegate delegate;
    header.setDelegate(&delegate);
    SearchBar *bar = header.searchBar();
    bar->setShowsCancelButton(true);
    bar->setScopeButtonTitles(
        {QStringLiteral("This folder"), QStringLiteral("USB Drive"), QStringLiteral("All")});
    bar->setShowsScopeBar(true);
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    EXPECT_EQ(bar->geometry().width(), 500);
    EXPECT_EQ(bar->geometry().top(), 0);
    EXPECT_GT(bar->geometry().height(), 44); // room for the scope buttons

    QLineEdit *edit = bar->lineEdit();
    edit->setFocus();
    // Focus may arrive only after some events have been handled, so it is waited for before
    // typing.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return edit->hasFocus(); }));
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QTest::keyClick(edit, Qt::Key_Exclam);
    EXPECT_EQ(edit->text(), QStringLiteral("ab")); // refused by the delegate
    QTest::keyClick(edit, Qt::Key_Return);
    bar->scopeButton(2)->click();
    bar->cancelButton()->click();
    // A keystroke asks first and reports second: "b" is asked about at position 1 and then
    // reported as "ab". The refused "!" leaves its question at position 2 with no change after it.
    EXPECT_EQ(delegate.log,
        QStringList({"shouldBegin", "range 0 0 a", "changed a", "range 1 0 b", "changed ab", "range 2 0 !",
            "search", "scope 2", "cancel"}));
    EXPECT_EQ(bar->selectedScopeButtonIndex(), 2);
}

} // namespace
