/*
 * Tests the music library on top of the player fixture, whose documents folder, player and backend
 * it reuses. Songs are records with chosen tags, and no files are created for them. The view sorts
 * them, and a tap on the grid goes through the view to the player, whose queue and current index
 * are then compared with the rows shown. Screens opened on the way are read from a recording
 * router, and the sort menu is answered through the recorded sheet.
 */
#include "Shared/MediaPlayer/Player/PlayerTestSupport.h"
#include "files/ui/explorer/ExplorerTestSupport.h"
#include "media/ui/MediaGridModel.h"
#include "media/ui/MediaGridView.h"
#include "media/ui/TransferBarCheck.h"
#include "media/ui/music/MusicCVC.h"
#include "media/ui/music/MusicVC.h"
#include "media/ui/music/MusicView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Toolbar.h"
#include "support/RecordingRouter.h"

#include <QTest>

namespace {

// An empty field is a missing tag, as for a song without an artist.
struct Song
{
    QString title;
    QString artist;
    QString album;
};

} // namespace

class MusicLibraryTest : public PlayerTest
{
protected:
    void SetUp() override
    {
        // The base goes first, since it sets up the folder and the player that the tests work
        // with.
        PlayerTest::SetUp();
        ActionSheetPresenter::setCurrent(&sheets);
        view = std::make_unique<MusicView>();
        view->resize(320, 480);
        view->show();
    }
    void TearDown() override
    {
        // The view goes while the base's player is still there. The presenter is cleared before
        // `sheets` is destroyed, so that it is not left pointing at a dead object.
        view.reset();
        ActionSheetPresenter::setCurrent(nullptr);
        PlayerTest::TearDown();
    }

    // Local songs "s<i>.mp3" in the documents folder (the "Offline Files" storage).
    MediaMetadataList library(const QList<Song> &songs) const
    {
        MediaMetadataList records;
        for (int i = 0; i < songs.size(); ++i) {
            // The number is the song's place in the given list, which need not be its row, as the
            // view sorts by tag.
            const QString path = docs + QStringLiteral("/s%1.mp3").arg(i);
            auto record = std::make_shared<MediaMetadata>(path);
            record->setUrl(QUrl::fromLocalFile(path));
            record->update([&](MediaMetadataFields &fields) {
                fields.title = songs.at(i).title;
                fields.artist = songs.at(i).artist;
                fields.album = songs.at(i).album;
            });
            records.append(record);
        }
        return records;
    }
    QStringList shownTitles() const
    {
        QStringList titles;
        for (const MediaMetadataPtr &entry : view->model()->entries())
            titles.append(entry->title());
        return titles;
    }
    // Null when the toolbar lacks the item, which is how the edit mode test shows that sharing is
    // not offered.
    BarButtonItem *tool(const char *name) const
    {
        for (BarButtonItem *item : view->footer()->items())
            if (item->objectName() == QLatin1String(name))
                return item;
        return nullptr;
    }

    RecordingSheetPresenter sheets;
    std::unique_ptr<MusicView> view;
};

TEST_F(MusicLibraryTest, TheChosenSortHoldsAcrossReloads)
{
    // Given as b, a, c with the artists Y, Z and none. By song that becomes a, b, c and by artist
    // c, b, a, so the two sorts cannot be mistaken for each other or for the input.
    view->setAllItems(library({{QStringLiteral("b"), QStringLiteral("Y"), {}},
        {QStringLiteral("a"), QStringLiteral("Z"), {}}, {QStringLiteral("c"), {}, {}}}));
    EXPECT_EQ(shownTitles(), QStringList({"a", "b", "c"}));

    tool("tool_sort")->trigger();
    EXPECT_EQ(sheets.sheet().title, QStringLiteral("Sort"));
    EXPECT_EQ(sheets.sheet().buttonTitles, QStringList({"Song", "Artist", "Album"}));
    ASSERT_TRUE(sheets.choose(QStringLiteral("Artist")));
    EXPECT_EQ(shownTitles(), QStringList({"c", "b", "a"})) << "no artist first";
    // A reload sorts by the chosen entry again and does not fall back to the first one.
    view->reload();
    EXPECT_EQ(shownTitles(), QStringList({"c", "b", "a"}));
    // A position beyond the menu keeps the order.
    view->didSelectActionItem({}, 5);
    // 1 is the position of "Artist" in the menu, which the 5 has not replaced.
    EXPECT_EQ(view->sortType(), 1);
}

TEST_F(MusicLibraryTest, ATapPlaysTheShownListFromThatRowAndOpensThePlayer)
{
    RecordingRouter router;
    QList<Song> songs;
    // Titles run backwards, from "Song L" for s0.mp3 to "Song A" for s11.mp3, so the grid shows
    // the list reversed. Row 4 is "Song E", which is s7.mp3; a player given the unsorted list
    // would start with s4.mp3.
    for (int i = 0; i < 12; ++i)
        songs.append({QStringLiteral("Song %1").arg(QChar(u'A' + 11 - i)), {}, {}});
    view->setAllItems(library(songs));
    // Starts as false, so that the true expected below has to come from the tap.
    Setting::sharedInstance()->stopProcessingMedia = false;
    Setting::sharedInstance()->deviceIsiPad = false;

    // The centre of the row is clear of the detail button near its right end, where a tap does
    // something else.
    const QRect fifth = view->gridView()->visualRect(view->model()->index(4));
    QTest::mouseClick(view->gridView()->viewport(), Qt::LeftButton, {}, fifth.center());
    EXPECT_EQ(player->items(), view->model()->urls()) << "the whole list, in display order";
    EXPECT_EQ(player->items().size(), 12);
    EXPECT_EQ(player->playingIndex(), 4);
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(backend->sources.last(), view->model()->urlAt(4));
    EXPECT_TRUE(Setting::sharedInstance()->stopProcessingMedia);
    EXPECT_EQ(router.count(RecordingRouter::Screen::MusicPlayer), 1);

    // The detail button opens the song's information instead (pushed on a phone).
    const QRect detail = MusicCVC::layout(fifth, false, false).detail.toRect();
    // The same row with another target: the count of player screens stays at 1, and the
    // information screen gets the URL of row 4.
    QTest::mouseClick(view->gridView()->viewport(), Qt::LeftButton, {}, detail.center());
    EXPECT_EQ(router.count(RecordingRouter::Screen::MusicPlayer), 1);
    ASSERT_EQ(router.count(RecordingRouter::Screen::FileInfo), 1);
    EXPECT_EQ(router.last(RecordingRouter::Screen::FileInfo).url, view->model()->urlAt(4));
    EXPECT_TRUE(router.last(RecordingRouter::Screen::FileInfo).anchor.isEmpty());

    // On a tablet a popover: a row in the middle of a short view opens to its right.
    Setting::sharedInstance()->deviceIsiPad = true;
    view->resize(800, 480);
    const QRect row = view->gridView()->visualRect(view->model()->index(4));
    EXPECT_EQ(row.topLeft(), QPoint(0, 88)) << "two columns: the fifth row starts the third line";
    QTest::mouseClick(view->gridView()->viewport(), Qt::LeftButton, {},
        MusicCVC::layout(row, false, false).detail.toRect().center());
    const PopoverAnchor anchor = router.last(RecordingRouter::Screen::FileInfo).anchor;
    // The popover is anchored in the whole music view, not in the grid inside it, and the arrow on
    // its left side points back at the row.
    EXPECT_EQ(anchor.view, view.get());
    EXPECT_EQ(anchor.arrows, PopoverArrows(PopoverArrow::Left));
}

TEST_F(MusicLibraryTest, EditModeHasNoShareAndCopyAndDeleteWaitForASelection)
{
    RecordingRouter router;
    view->setAllItems(library({{QStringLiteral("a"), {}, {}}, {QStringLiteral("b"), {}, {}}}));
    tool("tool_select")->trigger();
    EXPECT_TRUE(view->editingMode());
    EXPECT_EQ(tool("tool_share"), nullptr);
    ASSERT_NE(tool("tool_copy"), nullptr);
    EXPECT_FALSE(tool("tool_copy")->isEnabled());
    EXPECT_FALSE(tool("tool_trash")->isEnabled());

    // One selected row is enough to enable both buttons.
    view->tapped(1);
    EXPECT_TRUE(tool("tool_copy")->isEnabled());
    EXPECT_TRUE(tool("tool_trash")->isEnabled());
    EXPECT_EQ(router.count(RecordingRouter::Screen::MusicPlayer), 0) << "a tap in edit mode selects";
    tool("tool_cancel")->trigger();
    EXPECT_FALSE(view->editingMode());
    // The filter button shows that the normal toolbar is back after cancelling.
    EXPECT_NE(tool("tool_filter"), nullptr);
}

TEST_F(MusicLibraryTest, RowsShowNameSubtitleAndMakeRoomForTheCheckMark)
{
    MediaMetadataFields fields;
    // The artist stands alone until there is an album; then " - " joins the two.
    fields.artist = QStringLiteral("Zed");
    EXPECT_EQ(MusicCVC::subtitle(fields), QStringLiteral("Zed"));
    fields.album = QStringLiteral("Tones");
    EXPECT_EQ(MusicCVC::subtitle(fields), QStringLiteral("Zed - Tones"));

    // The cell starts at y 44 and not at 0, so a layout that left out the cell's own offset would
    // fail.
    const QRectF cell(0, 44, 320, 44);
    const MusicCVC::Layout normal = MusicCVC::layout(cell, false, true);
    // The cover is centred by (44 - 33) / 2 = 5.5, and the name starts at 16 + 33 + 16 = 65.
    EXPECT_EQ(normal.cover, QRectF(16, 44 + 5.5, 33, 33));
    EXPECT_EQ(normal.name.left(), 65);
    EXPECT_EQ(normal.name.right(), normal.detail.left() - 8);
    EXPECT_EQ(normal.detail.right(), 320 - 6);
    // The two lines of text keep 2 each from the middle of the cell, 44 + 22 = 66: the name ends
    // at 64 and the subtitle starts at 68.
    EXPECT_EQ(normal.name.bottom(), 44 + 22 - 2);
    EXPECT_EQ(normal.subtitle.top(), 44 + 22 + 2);
    EXPECT_TRUE(normal.check.isEmpty());

    // Read from the image, so that the expected offsets follow its size.
    const double checkWidth = imagePointSize(imageNamed(QStringLiteral("file_check_off"))).width();
    const MusicCVC::Layout editing = MusicCVC::layout(cell, true, false);
    // The check mark takes the left margin and moves the cover, the name and the border's start
    // right by its width plus 16. There is no detail button in edit mode, so the name runs on to
    // 320 - 16 = 304.
    const double c = 16 + checkWidth + 16;
    EXPECT_EQ(editing.check.left(), 16);
    EXPECT_EQ(editing.cover.left(), c);
    EXPECT_EQ(editing.name.left(), c + 33 + 16);
    EXPECT_EQ(editing.name.right(), 320 - 16);
    EXPECT_EQ(editing.border.p1().x(), c);
    EXPECT_TRUE(editing.detail.isEmpty());
    EXPECT_DOUBLE_EQ(editing.name.center().y(), 44 + 22) << "a name alone is centred";
}

TEST_F(MusicLibraryTest, TheTransferBarShowsAboveTheToolbarWhileATransferRuns)
{
    // In edit mode too: the toolbar's items change, its place does not.
    view->setAllItems(library({{QStringLiteral("a"), {}, {}}}));
    tool("tool_select")->trigger();
    // The check expects the grid to reach down to the toolbar before the transfer and again after
    // it, with the edit items in place throughout.
    expectTransferBarFollowsTransfers(view.get(), view->gridView(), view->footer());
}
