/*
 * Checks the pure layout arithmetic for file cells, with no widget or font involved. Sizes of
 * icons, buttons and text lines go in as numbers, and rectangles and visibility flags come out, so
 * each expected value can be worked out by hand. The tests cover tiles, list rows, the column
 * split of wide grids, the half-way state of the selection animation and the check mark of table
 * rows.
 */
#include "files/ui/cells/FileCellGeometry.h"

#include <gtest/gtest.h>

namespace {

using namespace FileCellGeometry;

TEST(FileCellGeometryTest, Tile)
{
    struct Case
    {
        const char *what;
        QSizeF icon;
        bool editing;
        QRectF expectedIcon;
        QRectF expectedCheck;
    };
    // Name font line of 12 points: the label is 24 high at the bottom, 4 in from each side.
    const Case cases[] = {
        {"icon", {64, 64}, false, {14.5, 11, 64, 64}, {56.5, 53, 22, 22}},
        {"thumbnail", {72, 72}, true, {10.5, 7, 72, 72}, {60.5, 57, 22, 22}},
        {"wide storage icon", {80, 40}, false, {6.5, 23, 80, 40}, {64.5, 41, 22, 22}},
    };
    // A tile is 93 x 110, which leaves 86 above the label. A 64 x 64 icon is centred there at (93
    // - 64) / 2 = 14.5 and (86 - 64) / 2 = 11. The mark sits in the icon's lower right corner:
    // 14.5 + 64 - 22 = 56.5 and 11 + 64 - 22 = 53.
    for (const Case &c : cases) {
        const FileCVCLayout l = tileLayout(DefaultItemSize, c.icon, {22, 22}, 12, c.editing);
        EXPECT_EQ(l.name, QRectF(4, 86, 85, 24)) << c.what;
        EXPECT_EQ(l.icon, c.expectedIcon) << c.what;
        EXPECT_EQ(l.check, c.expectedCheck) << c.what;
        EXPECT_EQ(l.checkVisible, c.editing) << c.what;
        EXPECT_FALSE(l.detailVisible || l.subtitleVisible || l.separatorVisible) << c.what;
    }
}

TEST(FileCellGeometryTest, Row)
{
    struct Case
    {
        const char *what;
        QSizeF bounds;
        bool subtitle;
        bool editing;
        QRectF icon;
        QRectF name;
        QRectF sub;
        QRectF separator;
    };
    // Check mark and detail button 22 x 22, name line 17, subtitle line 12.
    const Case cases[] = {
        {"file row", {320, 44}, true, false, {16, 5.5, 33, 33}, {65, 3, 219, 17}, {65, 24, 219, 12},
            {16, 43, 304, 1}},
        {"folder row", {320, 44}, false, false, {16, 5.5, 33, 33}, {65, 13.5, 219, 17}, {65, 24, 219, 0},
            {16, 43, 304, 1}},
        {"file row selecting", {320, 44}, true, true, {54, 5.5, 33, 33}, {103, 3, 201, 17},
            {103, 24, 201, 12}, {54, 43, 266, 1}},
        {"wide tablet column", {384, 44}, true, false, {16, 5.5, 33, 33}, {65, 3, 283, 17}, {65, 24, 283, 12},
            {16, 43, 368, 1}},
    };
    // Reading left to right with margins of 16, the name starts at 16 + 33 + 16 = 65 and ends 8
    // before the button at 292, so it is 219 wide. Selecting moves the icon by 22 + 16 to 54, and
    // the name may then run to 304, as the button is gone. Without a subtitle the name is centred:
    // (44 - 17) / 2 = 13.5.
    for (const Case &c : cases) {
        const FileCVCLayout l = rowLayout(c.bounds, {22, 22}, {22, 22}, 17, 12, c.subtitle, c.editing);
        EXPECT_EQ(l.icon, c.icon) << c.what;
        EXPECT_EQ(l.name, c.name) << c.what;
        EXPECT_EQ(l.subtitle, c.sub) << c.what;
        EXPECT_EQ(l.separator, c.separator) << c.what;
        EXPECT_EQ(l.detail, QRectF(c.bounds.width() - 28, 11, 22, 22)) << c.what;
        EXPECT_EQ(l.check, QRectF(16, 11, 22, 22)) << c.what;
        EXPECT_EQ(l.checkVisible, c.editing) << c.what;
        EXPECT_EQ(l.detailVisible, !c.editing) << c.what;
        EXPECT_EQ(l.subtitleVisible, c.subtitle) << c.what;
    }
}

TEST(FileCellGeometryTest, ListRowsShareWideGridsAndTilesKeepTheirSize)
{
    // Above 1000 the grid takes three rows side by side, above 600 two, otherwise one. The
    // division drops the remainder, 1024 / 3 being 341, so the columns never add up to more than
    // the grid.
    const struct
    {
        int grid;
        int row;
    } cases[] = {{1024, 341}, {1001, 333}, {1000, 500}, {800, 400}, {601, 300}, {600, 600}, {320, 320}};
    for (const auto &c : cases) {
        EXPECT_EQ(FileCellGeometry::listRowWidth(c.grid), c.row) << c.grid;
        EXPECT_EQ(FileCellGeometry::itemSize(false, c.grid), QSize(c.row, 44)) << c.grid;
        EXPECT_EQ(FileCellGeometry::itemSize(true, c.grid), QSize(93, 110)) << c.grid;
    }
}

TEST(FileCellGeometryTest, SelectionModeMovesHalfWayMidAnimation)
{
    const FileCVCLayout out = rowLayout({320, 44}, {22, 22}, {22, 22}, 17, 12, true, false);
    const FileCVCLayout in = rowLayout({320, 44}, {22, 22}, {22, 22}, 17, 12, true, true);
    const FileCVCLayout half = interpolate(out, in, 0.5);
    // The icon travels from 16 to 54, so half way is 35. Mark and button are both visible in
    // between, and each end hides the one that does not belong there.
    EXPECT_EQ(half.icon.x(), 35);
    EXPECT_TRUE(half.checkVisible && half.detailVisible);
    EXPECT_FALSE(interpolate(out, in, 1).detailVisible);
    EXPECT_FALSE(interpolate(out, in, 0).checkVisible);
}

TEST(FileCellGeometryTest, TableCheckImage)
{
    EXPECT_EQ(tableCheckRect({320, 44}), QRectF(6, 7, 30, 30));
    // The mark keeps its 6 from the left and is centred again in a taller row: (60 - 30) / 2 = 15.
    EXPECT_EQ(tableCheckRect({320, 60}), QRectF(6, 15, 30, 30));
    EXPECT_EQ(tableCheckHiddenRect({320, 44}).x(), -30);
}

} // namespace
