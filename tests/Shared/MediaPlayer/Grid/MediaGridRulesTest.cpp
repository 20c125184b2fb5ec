/*
 * Table-driven checks of the media grid's pure rules: geometry, storage filter, sort order,
 * selection and share entries. Small builders make metadata records and storages in memory, so
 * nothing is read from disk or network, and each table row goes straight into the function under
 * test. The geometry tests build on one another: the first fixes columns, cell side and gaps, and
 * a later one uses the same 320-point layout for rectangles, hit tests and visible ranges. The
 * cases share no state, so they can run in any order.
 */
#include "Shared/MediaPlayer/MediaGridRules.h"

#include <QDateTime>
#include <cmath>
#include <gtest/gtest.h>

using namespace MediaGrid;

namespace {

// The fields are written inside the callback given to update(), and size and date default to zero
// and an invalid date for tests that look at the name or URL alone.
MediaMetadataPtr entry(const QString &url, qint64 size = 0, const QDateTime &modified = {})
{
    auto record = std::make_shared<MediaMetadata>(QUrl(url).path());
    record->setUrl(QUrl(url));
    record->update([&](MediaMetadataFields &f) {
        f.fileSize = size;
        f.modifiedDate = modified;
    });
    return record;
}

QStringList names(const MediaMetadataList &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << e->fileName();
    return out;
}

// The URL goes in as given, with or without a trailing slash, because the filter has to cope with
// both spellings.
StorageInfoPtr storage(int type, const QString &url)
{
    auto s = std::make_shared<StorageInfo>();
    s->type = type;
    s->url = QUrl(url);
    return s;
}

TEST(MediaGridGeometryTest, PhotoGalleryColumnsAndCells)
{
    struct Case
    {
        double width;
        int columns;
        double side;
        double inset;
    };
    // The gap follows from what the cells leave over: at 320 three cells take 308, so 12 points
    // remain for two gaps of 6. A single column has no gap to absorb the rest, so it is centred
    // instead: (89 - 83) / 2 = 3. Zero, negative and NaN widths must still give one column, which
    // keeps later divisions by the column count valid.
    const Case cases[] = {
        {320, 3, 308.0 / 3, 0}, // the phone
        {768, 9, 82, 0}, // the tablet, portrait
        {1024, 12, (1024 - 39) / 12.0, 0},
        {89, 1, 83, 3}, // one column, centred
        {40, 1, 34, 3}, // narrower than one unit: still one column
        {5, 1, 0, 2.5}, // too narrow for any cell
        {0, 1, 0, 0},
        {-10, 1, 0, 0},
        {NAN, 1, 0, 0},
    };
    for (const Case &c : cases) {
        const GridGeometry g = photoGalleryGeometry(c.width);
        EXPECT_EQ(g.columns, c.columns) << c.width;
        EXPECT_NEAR(g.cell.width(), c.side, 1e-9) << c.width;
        // Cells are exactly square, so width and height are compared without a tolerance.
        EXPECT_EQ(g.cell.width(), g.cell.height()) << c.width;
        EXPECT_DOUBLE_EQ(g.rowSpacing, 10) << c.width;
        EXPECT_NEAR(g.leftInset, c.inset, 1e-9) << c.width;
        if (c.columns > 1) {
            // The row fills the width exactly, with at least 3 points between cells.
            EXPECT_NEAR(c.columns * g.cell.width() + (c.columns - 1) * g.columnSpacing, c.width, 1e-9);
            EXPECT_GE(g.columnSpacing, 3) << c.width;
        }
    }
    // (320 - 308) / 2 gaps is 6, and (768 - 9 * 82) / 8 gaps is 3.75.
    EXPECT_NEAR(photoGalleryGeometry(320).columnSpacing, 6, 1e-9);
    EXPECT_NEAR(photoGalleryGeometry(768).columnSpacing, 3.75, 1e-9);
}

TEST(MediaGridGeometryTest, SquareGridAndSpreadRows)
{
    // The 15 points come off the width once, not per cell: (320 - 15) / 4 = 76.25, which is just
    // above the unit of 76.
    const GridGeometry phone = squareGridGeometry(320, 15, 76);
    EXPECT_EQ(phone.columns, 4);
    EXPECT_DOUBLE_EQ(phone.cell.width(), 76.25);
    // Nine cells of 83.67 do not fit 768 with 3 points between them: the flow wraps one.
    EXPECT_EQ(squareGridGeometry(768, 15, 76).columns, 8);
    // With a minimum gap of 0 the nine cells need only 753 of the 768 points, so the ninth column
    // stays.
    EXPECT_EQ(squareGridGeometry(768, 15, 76, 0).columns, 9);
    EXPECT_EQ(squareGridGeometry(768, 15, 0).columns, 1); // no unit: no division by zero

    // Rows of a list: three columns of 341 x 44 in 1024.
    const GridGeometry rows = spreadColumns(1024, 3, QSizeF(341, 44), 0, 0);
    EXPECT_EQ(rows.columns, 3);
    // Three cells take 1023 of 1024 points, and the one point left is split over two gaps.
    EXPECT_DOUBLE_EQ(rows.columnSpacing, 0.5);
    // Index 5 is row 1, column 2: x = 2 * (341 + 0.5) = 683, and y = 44 because the row spacing is
    // 0.
    EXPECT_EQ(rows.cellRect(5), QRectF(683, 44, 341, 44));
    // A column count of 0 is raised to 1.
    EXPECT_EQ(spreadColumns(100, 0, QSizeF(40, 40), 3, 10).columns, 1);
}

TEST(MediaGridGeometryTest, CellsHitsAndVisibleRange)
{
    const GridGeometry g = photoGalleryGeometry(320); // 3 columns of 102.67, 6 apart, 10 between rows
    const double side = 308.0 / 3;
    EXPECT_EQ(g.rowCount(0), 0);
    // Seven items fill rows of 3, 3 and 1. The height then counts three cells but only two row
    // gaps, with none after the last row.
    EXPECT_EQ(g.rowCount(7), 3);
    EXPECT_NEAR(g.contentHeight(7), 3 * side + 20, 1e-9);
    EXPECT_DOUBLE_EQ(g.contentHeight(0), 0);
    EXPECT_NEAR(g.cellRect(4).left(), side + 6, 1e-9);
    EXPECT_NEAR(g.cellRect(4).top(), side + 10, 1e-9);

    struct Hit
    {
        QPointF point;
        int count;
        int index;
    };
    // Indices are row * 3 + column, so a point in row 1, column 2 is item 5. A point in a gap,
    // outside the grid or on an empty place of the last row gives -1: with seven items, row 2
    // holds item 6 alone and its second column is empty.
    const Hit hits[] = {
        {{1, 1}, 7, 0}, {{side + 3, 5}, 7, -1}, // the gap between two cells of a row
        {{side + 7, 5}, 7, 1}, {{5, side + 5}, 7, -1}, // the gap between rows
        {{319, side + 11}, 7, 5},
        {{side + 7, 2 * (side + 10) + 1}, 7, -1}, // past the last item of a short row
        {{5, 2 * (side + 10) + 1}, 7, 6}, {{5, -1}, 7, -1}, {{400, 5}, 7, -1}, // beyond the right edge
    };
    for (const Hit &h : hits)
        EXPECT_EQ(g.indexAt(h.point, h.count), h.index) << h.point.x() << "," << h.point.y();

    // Ranges are half-open and made of whole rows, cut off at the item count. A viewport of 100
    // points ends inside the first row of 102.67, hence items 0 to 2.
    EXPECT_EQ(g.indexRange(0, 100, 10000), std::make_pair(0, 3));
    EXPECT_EQ(g.indexRange(0, 480, 10000), std::make_pair(0, 15)); // five rows meet a 480-point screen
    EXPECT_EQ(g.indexRange(0, 480, 4), std::make_pair(0, 4));
    // A viewport wholly above the content gives an empty range at the start, and one wholly below
    // gives an empty range at the end, so a loop over either does nothing.
    EXPECT_EQ(g.indexRange(-50, -1, 10), std::make_pair(0, 0));
    EXPECT_EQ(g.indexRange(5000, 5480, 10), std::make_pair(10, 10));
}

TEST(MediaGridFilterTest, StorageMaskTable)
{
    // Types 0 and 3 both answer to mask bit 1, type 10 to bit 2 and type 11 to bit 4. One URL ends
    // in a slash and one does not, which must make no difference to the match.
    const QList<StorageInfoPtr> storages {
        storage(0, "webdav://198.18.0.2/usb1/"), storage(3, "webdav://198.18.0.2/usb4"),
        storage(10, "webdav://198.18.0.2/sd/"), storage(11, "file:///home/u/Documents/"),
        storage(1, ""), // a volume without a URL matches nothing
    };
    struct Case
    {
        const char *url;
        int mask;
        bool shown;
    };
    // A file is shown when the storage that contains it has its bit in the mask: usb4 passes 7 (1
    // + 2 + 4) but not 6 (2 + 4). Containment goes by whole path segments and includes the host.
    const Case cases[] = {
        {"webdav://198.18.0.2/usb4/a.jpg", 1, true}, {"webdav://198.18.0.2/usb4/a.jpg", 6, false},
        {"webdav://198.18.0.2/usb4/a.jpg", 7, true},
        {"webdav://198.18.0.2/usb40/a.jpg", 1, false}, // not inside "usb4"
        {"webdav://198.18.0.2/usb1/x/b.png", 1, true}, {"webdav://198.18.0.2/sd/c.jpg", 2, true},
        {"webdav://198.18.0.2/sd/c.jpg", 5, false}, {"file:///home/u/Documents/d.jpg", 4, true},
        {"file:///home/u/Documents/d.jpg", 3, false}, {"file:///home/u/Documents/d.jpg", 0, false},
        {"webdav://198.18.0.9/usb1/e.jpg", 7, false}, // another reader
    };
    for (const Case &c : cases)
        EXPECT_EQ(passesStorageFilter(QUrl(QString::fromLatin1(c.url)), c.mask, storages), c.shown)
            << c.url << " mask " << c.mask;

    const MediaMetadataList all {entry("webdav://198.18.0.2/sd/1.jpg"),
        entry("file:///home/u/Documents/2.jpg"), entry("webdav://198.18.0.2/usb1/3.jpg")};
    EXPECT_EQ(names(filterByStorage(all, 7, storages)), QStringList({"1.jpg", "2.jpg", "3.jpg"}));
    // Mask 5 is 1 + 4, so the record on the sd storage drops out and the others keep their order.
    EXPECT_EQ(names(filterByStorage(all, 5, storages)), QStringList({"2.jpg", "3.jpg"}));
    EXPECT_TRUE(filterByStorage(all, 0, storages).isEmpty());

    // Index i becomes bit 1 << i, so {0, 2} gives 1 + 4 = 5. Indices outside 0 to 2 are ignored,
    // as 7 and -1 are below.
    EXPECT_EQ(storageFilterFromIndices({0, 2}), 5);
    EXPECT_EQ(storageFilterFromIndices({}), 0);
    EXPECT_EQ(storageFilterFromIndices({1, 7, -1}), 2);
    EXPECT_EQ(indicesFromStorageFilter(7), QList<int>({0, 1, 2}));
    EXPECT_EQ(indicesFromStorageFilter(6), QList<int>({1, 2}));
}

TEST(MediaGridSortTest, PhotoSortTable)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1000);
    // Name, size, date and extension each give a different order here, so sorting by the wrong
    // field cannot pass. "PNG" has to come after "jpg", which holds only when the case of
    // extensions is ignored.
    const MediaMetadataList shown {entry("file:///p/b.PNG", 30, t0.addSecs(5)),
        entry("file:///p/A.jpg", 10, t0.addSecs(9)), entry("file:///p/c.gif", 20, t0),
        entry("file:///p/d", 10, t0.addSecs(1))};
    struct Case
    {
        int menuIndex;
        QStringList order;
    };
    const Case cases[] = {
        {0, {"A.jpg", "b.PNG", "c.gif", "d"}},
        {1, {"A.jpg", "d", "c.gif", "b.PNG"}}, // equal sizes keep their order here (either is right)
        {2, {"c.gif", "d", "b.PNG", "A.jpg"}}, {3, {"d", "c.gif", "A.jpg", "b.PNG"}}, // no extension first
    };
    for (const Case &c : cases) {
        MediaMetadataList list = shown;
        const int code = photoSortTypeForIndex(c.menuIndex);
        sortPhotos(list, code);
        EXPECT_EQ(names(list), c.order) << code;
        sortPhotos(list, code); // the same choice twice stays ascending
        EXPECT_EQ(names(list), c.order) << code;
    }
    // Menu positions outside the table give -1 rather than some default order.
    EXPECT_EQ(photoSortTypeForIndex(4), -1);
    EXPECT_EQ(photoSortTypeForIndex(-1), -1);
    // The two records differ in name, size, date and extension, yet code 257 has to report them as
    // equal.
    EXPECT_EQ(comparePhotos(*shown.at(0), *shown.at(1), 257), 0);
}

TEST(MediaGridSelectionTest, OrderAndSelectAll)
{
    const QList<QUrl> all {QUrl("file:///a"), QUrl("file:///b"), QUrl("file:///c")};
    OrderedSelection selection;
    // toggle() returns the new state: true when the URL was added, false when it was removed.
    // urls() keeps the order of picking, not that of the grid.
    EXPECT_TRUE(selection.toggle(all[2]));
    EXPECT_TRUE(selection.toggle(all[0]));
    EXPECT_EQ(selection.urls(), QList<QUrl>({all[2], all[0]}));
    EXPECT_FALSE(selection.toggle(all[2]));
    EXPECT_FALSE(selection.contains(all[2]));
    EXPECT_EQ(selectAllTitle(selection.count(), 3), "Select all");

    selection.selectAllOrNone(all); // fewer than all: every one, the grid's order
    EXPECT_EQ(selection.urls(), all);
    EXPECT_EQ(selectAllTitle(selection.count(), 3), "Deselect all");
    selection.selectAllOrNone(all); // all: none
    EXPECT_TRUE(selection.isEmpty());
    // contains() and urls() must agree after every change, so the membership check is repeated
    // after clearing as well as after removing one item.
    EXPECT_FALSE(selection.contains(all[0]));

    selection.toggle(all[1]);
    selection.toggle(all[0]);
    // Only the intersection survives: the second item goes, and the third is not added merely
    // because it is in the list.
    selection.retainOnly({all[0], all[2]});
    EXPECT_EQ(selection.urls(), QList<QUrl>({all[0]}));
    EXPECT_FALSE(selection.contains(all[1]));
    EXPECT_EQ(editStartTitle(), "Select All");
}

// The limits lie at one and six items: the social entries and "Open in" need exactly one, Email
// goes up to six, and Camera Roll remains for any count tested above zero. Rows 6 and 7 pin the
// Email limit from both sides.
TEST(MediaGridShareTest, EntriesByCount)
{
    using E = ShareEntry;
    struct Case
    {
        int count;
        bool social;
        QList<ShareEntry> entries;
    };
    const Case cases[] = {
        {0, true, {}},
        {1, true, {E::Facebook, E::Twitter, E::OpenIn, E::Email, E::CameraRoll}},
        {1, false, {E::OpenIn, E::Email, E::CameraRoll}},
        {2, true, {E::Email, E::CameraRoll}},
        {6, true, {E::Email, E::CameraRoll}},
        {7, true, {E::CameraRoll}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shareEntries(c.count, c.social), c.entries) << c.count << c.social;
    EXPECT_EQ(shareEntryTitle(E::OpenIn), "Open in");
    EXPECT_EQ(shareEntryTitle(E::CameraRoll), "Camera Roll");
}

} // namespace
