/*
 * Checks the explorer's decisions as plain function calls: sort codes, filename rules, listing
 * comparison, share entries and popover placement. Most tests walk a table of inputs and expected
 * results, and the sort test also feeds each result into the next step. The two helpers build
 * FileItem objects from a name and a folder flag, so a test sets other fields only when they
 * matter. The share test alone runs on the HttpTest fixture.
 */
#include "files/ui/explorer/ExplorerRules.h"
#include "Shared/Setting/Setting.h"
#include "platform/ui/Popover.h"

#include "support/HttpTestSupport.h"

#include <gtest/gtest.h>

namespace {

FileItemPtr entry(const QString &name, bool folder = false)
{
    auto item = FileItem::itemWithName(name);
    item->isDirectory = folder;
    return item;
}

FileItemList entries(const QStringList &names, bool folder = false)
{
    FileItemList list;
    for (const QString &name : names)
        list << entry(name, folder);
    return list;
}

} // namespace

TEST(ExplorerRules, SortEntryTogglesOnlyItsOwnDirection)
{
    // The code is carried from step to step. The expected codes follow 256 + 2 * entry, plus 1 for
    // the second direction: entry 1 gives 258, then 259 when chosen again, then 258. Moving from
    // 259 to entry 0 gives 256, so the direction of the entry left behind is not taken along.
    int code = FileSortNameAscending;
    const struct
    {
        int entry;
        int expected;
    } steps[] = {{1, 258}, {1, 259}, {1, 258}, {1, 259}, {0, 256}, {0, 257}, {3, 262}, {2, 260}, {2, 261}};
    for (const auto &step : steps) {
        code = ExplorerRules::nextSortType(code, step.entry);
        EXPECT_EQ(code, step.expected) << "entry " << step.entry;
    }
    // Entries 0 to 3 have sort codes; the next index yields -1 instead of a code.
    EXPECT_EQ(ExplorerRules::nextSortType(256, 4), -1);
}

TEST(ExplorerRules, NameRuleRefusesPathCharactersAndDotNames)
{
    const struct
    {
        // Only the exact names "." and ".." are refused for their dots, so "..." and ".hidden"
        // pass. The empty name passes too, which means a caller that needs a name has to test for
        // emptiness itself.
        const char *name;
        bool valid;
    } cases[] = {{"Holiday 2014", true}, {"", true}, {"...", true}, {".hidden", true}, {"é", true},
        {".", false}, {"..", false}, {"a?b", false}, {"say \"hi\"", false}, {"a/b", false}, {"a\\b", false},
        {"c:", false}, {"*", false}, {"<x>", false}, {"a|b", false}};
    for (const auto &c : cases)
        EXPECT_EQ(ExplorerRules::filenameIsValid(QString::fromUtf8(c.name)), c.valid) << c.name;

    EXPECT_EQ(ExplorerRules::trimmedName(QStringLiteral(" \t Holiday \t")), QStringLiteral("Holiday"));
    // QString() compares equal to any empty string, so this holds for a null result as well as an
    // empty one.
    EXPECT_EQ(ExplorerRules::trimmedName(QStringLiteral("   ")), QString());
    // Only the ends are trimmed: a newline inside the name survives while the trailing space goes.
    EXPECT_EQ(ExplorerRules::trimmedName(QStringLiteral("a\nb ")), QStringLiteral("a\nb"));
    EXPECT_EQ(ExplorerRules::invalidFilenameMessage(),
        QStringLiteral(
            "A filename cannot contain any of the following characters:\r\n  \\ / : * ? \" < > |"));
}

TEST(ExplorerRules, UnchangedListingComparesNamesAndKindsOnly)
{
    FileItemList shown = entries({QStringLiteral("a.jpg"), QStringLiteral("b.txt")});
    shown << entry(QStringLiteral("Music"), true);

    FileItemList reordered = entries({QStringLiteral("b.txt"), QStringLiteral("a.jpg")});
    // Size and order both differ from the shown list here, and neither counts as a change.
    reordered.first()->size = 12345;
    reordered << entry(QStringLiteral("Music"), true);
    EXPECT_TRUE(ExplorerRules::isUnchangedListing(shown, reordered));

    // The same three names, but "Music" is now a file, so the kind alone makes the listings
    // differ.
    FileItemList kindChanged =
        entries({QStringLiteral("a.jpg"), QStringLiteral("b.txt"), QStringLiteral("Music")});
    EXPECT_FALSE(ExplorerRules::isUnchangedListing(shown, kindChanged));

    FileItemList oneMore = reordered;
    oneMore << entry(QStringLiteral("c.txt"));
    EXPECT_FALSE(ExplorerRules::isUnchangedListing(shown, oneMore));

    // Names are compared with case: "B.txt" does not match "b.txt".
    FileItemList renamed = entries({QStringLiteral("a.jpg"), QStringLiteral("B.txt")});
    renamed << entry(QStringLiteral("Music"), true);
    EXPECT_FALSE(ExplorerRules::isUnchangedListing(shown, renamed));
    EXPECT_TRUE(ExplorerRules::isUnchangedListing({}, {}));
}

// File types come from the settings' table.
class ExplorerShareRules : public HttpTest
{ };

TEST_F(ExplorerShareRules, ShareMenuDependsOnCountAndKind)
{
    using E = ShareEntry;
    QStringList sevenPhotos;
    for (int i = 0; i < 7; ++i)
        sevenPhotos << QStringLiteral("p%1.jpg").arg(i);
    const struct
    {
        const char *label;
        FileItemList selection;
        // The lists are compared in order, so this is also the sequence of the menu entries. A
        // folder among the selected items removes CameraRoll even when its name ends in ".jpg".
        QList<E> expected;
    } cases[] = {
        {"one folder", {entry(QStringLiteral("DCIM"), true)}, {E::OpenIn, E::Email}},
        {"one photo", entries({QStringLiteral("a.jpg")}),
            {E::Facebook, E::Twitter, E::OpenIn, E::Email, E::CameraRoll}},
        {"one song", entries({QStringLiteral("a.mp3")}), {E::OpenIn, E::CopyURL, E::PlayInVLC, E::Email}},
        {"one document", entries({QStringLiteral("a.pdf")}), {E::OpenIn, E::Email}},
        {"seven photos", entries(sevenPhotos), {E::CameraRoll}},
        {"photo and video", entries({QStringLiteral("a.jpg"), QStringLiteral("b.mp4")}),
            {E::Email, E::CameraRoll}},
        {"photo and folder", {entry(QStringLiteral("a.jpg")), entry(QStringLiteral("x.jpg"), true)},
            {E::Email}},
        {"nothing", {}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExplorerRules::shareEntries(c.selection), c.expected) << c.label;
}

TEST(ExplorerRules, InfoPopoverArrowPrefersBelowThenAboveThenSides)
{
    const QSize view(1024, 768);
    const QSize popover(320, 420);
    const struct
    {
        // The arrow points at the cell, so Up means the popover lies below it. With y = 100 there
        // are 768 - 210 = 558 free below, enough for 420. With y = 500 only 158 remain below, but
        // 500 above. With y = 300 neither 358 nor 300 is enough, so the sides decide: 931 free on
        // the right gives Left, while x = 700 leaves 231 there, less than 320, and gives Right.
        QRect cell;
        PopoverArrow arrow;
    } cases[] = {
        {QRect(0, 100, 93, 110), PopoverArrow::Up},
        {QRect(0, 500, 93, 110), PopoverArrow::Down},
        {QRect(0, 300, 93, 110), PopoverArrow::Left},
        {QRect(700, 300, 93, 110), PopoverArrow::Right},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExplorerRules::infoPopoverArrow(c.cell, view, popover), c.arrow) << c.cell.y();
}
