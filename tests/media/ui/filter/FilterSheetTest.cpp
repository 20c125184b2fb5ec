/*
 * Checks the filter sheet first as plain geometry, then as a live widget over a small host window.
 * The fixture opens a sheet whose callback appends each reported selection to `results`, and keeps
 * a guarded pointer that turns null once the sheet is deleted. Sliding in and going away both take
 * time, so tests wait for the resting position before they click or measure, and for the null
 * pointer before they treat the sheet as gone. An empty `results` after that means it closed
 * without reporting.
 */
#include "media/ui/filter/FilterSheet.h"
#include "media/ui/filter/FilterButton.h"
#include "media/ui/filter/FilterOptionButton.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(FilterSheetGeometryTest, ShownAndHiddenPositions)
{
    // In a 320x480 host the 290 wide panel is centred at (320 - 290) / 2 = 15. The button ends 8
    // above the lower edge, so it starts at 480 - 8 - 43 = 429, and the panel ends 8 above the
    // button. Three rows of 43 with gaps of 1 make 131, which puts the panel at 429 - 8 - 131 =
    // 290.
    struct Case
    {
        const char *what;
        QSizeF size;
        int count;
        bool shown;
        QRectF panel;
        QRectF button;
    };
    // When hidden, the panel starts at the host's lower edge and the button keeps its distance:
    // 480 + 131 + 8 = 619. Both are 190 below their shown places, so they slide as one.
    const Case cases[] = {
        {"phone, three options", {320, 480}, 3, true, {15, 290, 290, 131}, {15, 429, 290, 43}},
        {"phone, hidden below the edge", {320, 480}, 3, false, {15, 480, 290, 131}, {15, 619, 290, 43}},
        {"one option", {320, 480}, 1, true, {15, 378, 290, 43}, {15, 429, 290, 43}},
        {"tablet landscape", {1024, 768}, 3, true, {367, 578, 290, 131}, {367, 717, 290, 43}},
    };
    for (const Case &c : cases) {
        const FilterSheetGeometry g = FilterSheetGeometry::compute(c.size, c.count, c.shown);
        EXPECT_EQ(g.panel, c.panel) << c.what;
        EXPECT_EQ(g.button, c.button) << c.what;
        EXPECT_DOUBLE_EQ(g.backdropAlpha, c.shown ? 0.3 : 0.0) << c.what;
        // Fatal, because the loop below indexes `rows` up to the expected count.
        ASSERT_EQ(g.rows.size(), c.count) << c.what;
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(g.rows.at(i), QRectF(0, 44 * i, 290, 43)) << c.what;
    }
}

class FilterSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.resize(320, 480);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    // Shows a sheet over the three storages and waits until it has slid in.
    FilterSheet *show(const QList<int> &selected)
    {
        FilterSheet *sheet = FilterSheet::filterSheetWithOptions(
            titles, &target, [this](const QList<int> &indices) { results.append(indices); });
        sheet->showWithSelectedItems(selected, &host);
        // Turns null when the sheet is deleted, which is what removed() waits for. The raw pointer
        // returned here must not be used after that.
        guard = sheet;
        // 290 is the resting top of a three-row panel in a 320x480 host, so the host must have
        // that size whenever show() is called.
        const bool settled = TestSupport::waitUntil([sheet] { return sheet->contentView()->y() == 290; });
        // Not a fatal assertion: those cannot be used in a function that returns a value.
        EXPECT_TRUE(settled);
        return sheet;
    }
    QList<bool> checkedRows(FilterSheet *sheet) const
    {
        QList<bool> checked;
        for (FilterOptionButton *row : sheet->optionButtons())
            checked.append(row->checked());
        return checked;
    }
    bool removed()
    {
        return TestSupport::waitUntil([this] { return guard.isNull(); });
    }

    const QStringList titles {
        QStringLiteral("USB Drive"), QStringLiteral("SD Storage"), QStringLiteral("Offline Files")};
    QWidget host;
    QObject target;
    QList<QList<int>> results;
    QPointer<FilterSheet> guard;
};

TEST_F(FilterSheetTest, ConfirmingReturnsTheCheckedRows)
{
    // 7 and -1 match none of the three rows. They are dropped, so the answer is {0, 2}.
    FilterSheet *sheet = show({0, 2, 7, -1});
    EXPECT_EQ(sheet->geometry(), host.rect());
    EXPECT_EQ(sheet->confirmButton()->geometry(), QRect(15, 429, 290, 43));
    EXPECT_EQ(sheet->contentView()->geometry(), QRect(15, 290, 290, 131));
    EXPECT_EQ(sheet->optionButtons().at(2)->geometry(), QRect(0, 88, 290, 43));
    EXPECT_EQ(checkedRows(sheet), QList<bool>({true, false, true}));
    EXPECT_EQ(sheet->optionButtons().at(1)->title(), QStringLiteral("SD Storage"));
    // Saved beside the test for people to look at.
    EXPECT_TRUE(
        host.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/filter_sheet.png")));

    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.at(0), QList<int>({0, 2}));
    EXPECT_TRUE(removed());
}

TEST_F(FilterSheetTest, RowsToggleOnSingleTapsOnly)
{
    FilterSheet *sheet = show({0, 1, 2});
    const QList<FilterOptionButton *> rows = sheet->optionButtons();
    QTest::mouseClick(rows.at(0), Qt::LeftButton);
    QTest::mouseClick(rows.at(2), Qt::LeftButton);
    EXPECT_EQ(checkedRows(sheet), QList<bool>({false, true, false}));
    // A double tap as the window system delivers it: the second press comes as a double click.
    QTest::mousePress(rows.at(1), Qt::LeftButton);
    QTest::mouseRelease(rows.at(1), Qt::LeftButton);
    // The first tap has already unchecked the row; if this press toggled too, it would end up
    // checked again.
    QTest::mouseDClick(rows.at(1), Qt::LeftButton);
    QTest::mouseRelease(rows.at(1), Qt::LeftButton);
    EXPECT_EQ(checkedRows(sheet), QList<bool>({false, false, false}));

    // Nothing checked gives an empty list; what it means is the caller's business.
    sheet->onConfirmed();
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.at(0).isEmpty());
    EXPECT_TRUE(removed());
}

TEST_F(FilterSheetTest, TapsOnTheBackdrop)
{
    // The panel ends at y 421 and the button covers 429 to 472, so 425 and 476 miss both but stay
    // within their column, x 15 to 305.
    FilterSheet *sheet = show({1});
    // The gap between the panel and the button, and the strip below the button, keep the sheet.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(160, 425));
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(20, 476));
    EXPECT_TRUE(sheet->isShown());
    // Above the panel or beside it closes it without reporting.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 400));
    EXPECT_TRUE(removed());
    EXPECT_TRUE(results.isEmpty());

    // The first sheet is deleted by now, so a second one is needed.
    sheet = show({1});
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(160, 100));
    EXPECT_TRUE(removed());
    EXPECT_TRUE(results.isEmpty());
}

TEST_F(FilterSheetTest, WithoutTargetOkDoesNothing)
{
    FilterSheet *sheet = show({});
    // With the target cleared, the button neither reports nor closes, and the test has to dismiss
    // the sheet itself.
    sheet->addTarget(nullptr, {});
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->isShown());
    bool closed = false;
    // `closed` is captured by reference, so the removal must be awaited before the test returns.
    sheet->dismiss([&] { closed = true; });
    EXPECT_TRUE(removed());
    EXPECT_TRUE(closed);
    EXPECT_TRUE(results.isEmpty());
}

TEST_F(FilterSheetTest, StaysInPlaceWhenTheHostResizes)
{
    FilterSheet *sheet = show({0});
    // The layout is computed anew for the new size: x is (480 - 290) / 2 = 95, the button starts
    // at 320 - 8 - 43 = 269 and the panel at 269 - 8 - 131 = 130.
    host.resize(480, 320);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sheet->size() == QSize(480, 320); }));
    EXPECT_EQ(sheet->contentView()->geometry(), QRect(95, 130, 290, 131));
    EXPECT_EQ(sheet->confirmButton()->geometry(), QRect(95, 269, 290, 43));
    sheet->dismiss();
    EXPECT_TRUE(removed());
}

} // namespace
