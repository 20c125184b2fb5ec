/*
 * Drives the home screen's view in a phone-sized navigation stack and checks its banner, its two
 * storage rows and what a tap on a tile opens. Row 0 holds the reader's volumes and row 1 the
 * offline files, so a selection is written {row, tile}. Files a test needs are written before the
 * search ends, because the end of a search starts the reload that lists them, and the rows can be
 * read once loading() is false. Opened screens are seen in two places: the recording router for
 * viewers and file information, the navigation stack for explorers. Storages and the tablet flag
 * live in the shared Setting, which tests change directly.
 */
#include "shell/ui/home/MainView.h"
#include "HomeFixture.h"
#include "admin/ui/unlock/UnlockView.h"
#include "files/ui/DeviceStatusView.h"
#include "files/ui/explorer/NewFileExplorerVC.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "shell/ui/home/StorageCVC.h"
#include "shell/ui/home/StorageSV.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

using TestSupport::waitUntil;
using TestSupport::writeFile;

namespace {

// Keeps the row's own order, so comparing the result checks the sorting as well as the content.
QStringList tileNames(const StorageCVC *row)
{
    QStringList names;
    for (const FileItemPtr &item : row->items())
        names << item->name;
    return names;
}

} // namespace

// The home screen view on its own: a navigation stack around a plain root screen, no network.
class MainViewTest : public HomeFixture
{
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        m_root = new ViewController;
        m_navigation = std::make_unique<NavigationController>(m_root);
        m_navigation->resize(320, 568);
        m_view = new MainView(m_root);
        m_view->setViewController(m_root);
        // The search function only counts, so no search ends by itself: a test has to call
        // deviceSearchEnded() or deviceDetected().
        m_view->setSearchFunction([this] { ++m_searches; });
        m_view->resize(320, 500);
        m_navigation->show();
    }
    void TearDown() override
    {
        // The reverse of SetUp(): the widgets go while what the base fixture prepared is still in
        // place.
        m_navigation.reset();
        HomeFixture::TearDown();
    }

    // Runs a search that ends without a reader and waits for the reload it starts.
    void endSearchWithoutReader()
    {
        // The spy is attached before the search, so a reload that finishes early is still counted.
        QSignalSpy reloaded(m_view, &MainView::storagesReloaded);
        m_view->beginSearch();
        m_view->deviceSearchEnded();
        // A failed ASSERT leaves only this helper; the calling test records the failure but goes
        // on.
        ASSERT_TRUE(waitUntil([&] { return !m_view->loading(); }));
        ASSERT_GE(reloaded.count(), 1);
    }

    // Makes the SD card and one USB volume available, as a reader's root listing would.
    void giveReaderVolumes()
    {
        // The list holds shared pointers, so these writes change Setting's own storages. Only the
        // SD entry is touched; a USB entry keeps its state, and that gives
        // ReaderTilesOpenOnlyAvailableVolumes its unavailable tile.
        for (const StorageInfoPtr &storage : Setting::sharedInstance()->storages) {
            if (storage->type == StorageTypeSD) {
                storage->available = true;
                storage->url = QUrl(QStringLiteral("webdav://127.0.0.1/sdcard"));
            }
        }
        m_view->reloadData();
    }

    // Holds the root screen from the start, so a size of 2 means that one screen was opened.
    QList<ViewController *> stack() const { return m_navigation->viewControllers(); }

    ViewController *m_root = nullptr;
    std::unique_ptr<NavigationController> m_navigation;
    MainView *m_view = nullptr;
    // Counts calls of the search function whatever caused them: beginSearch(), a tap on the banner
    // or the end of a drag.
    int m_searches = 0;
};

TEST_F(MainViewTest, WithoutAReaderTheBannerAsksToConnectAndOfflineFilesStillList)
{
    writeFile(docs() + QStringLiteral("/b.txt"), "b");
    writeFile(docs() + QStringLiteral("/a.jpg"), "a");
    writeFile(docs() + QStringLiteral("/Inbox/x.pdf"), "x");
    writeFile(docs() + QStringLiteral("/Music/song.mp3"), "m");
    m_view->beginSearch();
    EXPECT_EQ(m_searches, 1);
    // While searching the banner says it is connecting.
    EXPECT_TRUE(m_view->statusShown());
    EXPECT_FALSE(m_view->statusView()->unavailable());
    EXPECT_EQ(m_view->statusView()->height(), 102);

    endSearchWithoutReader();
    EXPECT_TRUE(m_view->statusView()->unavailable());
    EXPECT_EQ(m_view->statusView()->height(), 158);
    EXPECT_TRUE(m_view->statusView()->titleText().startsWith(
        QStringLiteral("Your iPhone is currently not connected")));
    EXPECT_TRUE(
        m_view->statusView()->messageText().contains(QStringLiteral("Wi-Fi settings on your iPhone")));
    // The grid begins where the banner ends, so its top moves with the banner's height, here 158.
    EXPECT_EQ(m_view->gridView()->y(), 158);

    const StorageCVC *reader = m_view->row(0);
    ASSERT_EQ(reader->items().size(), 2);
    // Sorted because this check is about the two icons, not about which volume comes first.
    QStringList icons {reader->iconNameAt(0), reader->iconNameAt(1)};
    icons.sort();
    EXPECT_EQ(icons, (QStringList {QStringLiteral("storage_sd_none"), QStringLiteral("storage_usb_none")}));
    // ".Settings" and "Inbox" never show; the rest in name order.
    EXPECT_EQ(tileNames(m_view->row(1)),
        (QStringList {QStringLiteral("Music"), QStringLiteral("a.jpg"), QStringLiteral("b.txt")}));
    EXPECT_EQ(m_view->header(1)->title(), QStringLiteral("OFFLINE FILES"));
    EXPECT_TRUE(m_view->header(1)->seeAllShown());
    EXPECT_FALSE(m_view->header(0)->seeAllShown());

    // A tap on the not-connected banner searches again.
    QTest::mouseClick(m_view->statusView(), Qt::LeftButton);
    // The first beginSearch() made the count 1 and the one inside endSearchWithoutReader() made it
    // 2, so the tap brings it to 3.
    EXPECT_EQ(m_searches, 3);
    // So does the end of a drag of the grid.
    m_view->scrollViewDidScroll(31);
    // The limit is exclusive: an offset of 31 shows the indicator and 30 hides it again.
    // isVisibleTo() asks about the indicator's state within the view, whether or not the view
    // itself is on screen.
    EXPECT_TRUE(m_view->indicatorView()->isVisibleTo(m_view));
    m_view->scrollViewDidScroll(30);
    EXPECT_FALSE(m_view->indicatorView()->isVisibleTo(m_view));
    m_view->scrollViewDidEndDragging();
    EXPECT_EQ(m_searches, 4);
}

TEST_F(MainViewTest, RowHeights)
{
    // With tiles 93 wide, nine need 837 and do not fit in 768, so a tablet row takes two lines: 2
    // * 110 + 24 = 244. Eight need 8 * 93 = 744, which still fits a width of exactly 744 in one
    // line: 110 + 16 = 126.
    const QSize tile(93, 110);
    struct Case
    {
        int tiles;
        int width;
        bool tablet;
        int height;
    };
    const Case cases[] = {
        {0, 320, false, 20}, {0, 768, true, 20}, {3, 320, false, tile.height() + 16},
        {10, 320, false, tile.height() + 16}, // a phone row scrolls, it never grows
        {3, 768, true, tile.height() + 16}, {9, 768, true, tile.height() * 2 + 24},
        {8, 744, true, tile.height() + 16}, // exactly as wide as the tiles
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.tiles << " tiles in " << c.width << (c.tablet ? " tablet" : " phone"));
        EXPECT_EQ(MainView::rowHeight(c.tiles, c.width, c.tablet), c.height);
    }
    // An empty Offline Files row on the screen itself.
    endSearchWithoutReader();
    // No test file was written, so the offline row has no tiles and must get the same 20 as the
    // table's empty cases.
    EXPECT_EQ(m_view->row(1)->height(), 20);
}

TEST_F(MainViewTest, TappedTilesOpenByType)
{
    // Pictures, a video, a subtitle and other files are mixed, so that each viewer has to pick its
    // own kind out of the row.
    for (const char *name : {"a.jpg", "b.png", "clip.mp4", "notes.srt", "c.jpg", "readme.txt", "odd.xyz"})
        writeFile(docs() + QLatin1Char('/') + QLatin1String(name), "x");
    writeFile(docs() + QStringLiteral("/Folder/inner.jpg"), "x");
    endSearchWithoutReader();
    const FileItemList row = m_view->row(1)->items();
    // Finds a tile by name, which keeps the taps below independent of the sort order; -1 means
    // that the row has no such tile.
    const auto rowOf = [&](const char *name) {
        for (int i = 0; i < row.size(); ++i) {
            if (row[i]->name == QLatin1String(name))
                return i;
        }
        return -1;
    };
    const QUrl docsUrl = QUrl::fromLocalFile(docs() + QLatin1Char('/'));
    const auto docUrl = [&](const char *name) { return docsUrl.resolved(QUrl(QString::fromUtf8(name))); };

    using Screen = RecordingRouter::Screen;
    m_view->selectStorageFileItem({1, rowOf("b.png")});
    const RecordingRouter::Call photos = m_router->last(Screen::PhotoViewer);
    // The viewer gets the pictures of this row and an index among them, not the tile's position:
    // b.png is 1 after a.jpg, although Folder comes before both in the row. Folder/inner.jpg is
    // not part of the list.
    EXPECT_EQ(photos.urls, (QList<QUrl> {docUrl("a.jpg"), docUrl("b.png"), docUrl("c.jpg")}));
    EXPECT_EQ(photos.index, 1);

    m_view->selectStorageFileItem({1, rowOf("clip.mp4")});
    const RecordingRouter::Call video = m_router->last(Screen::VideoPlayer);
    EXPECT_EQ(video.urls, QList<QUrl> {docUrl("clip.mp4")});
    EXPECT_EQ(video.index, 0);
    // The subtitle file does not share the video's name and is handed over all the same.
    EXPECT_EQ(video.subtitles, QList<QUrl> {docUrl("notes.srt")});
    EXPECT_TRUE(Setting::sharedInstance()->playingVideo);

    m_view->selectStorageFileItem({1, rowOf("readme.txt")});
    const RecordingRouter::Call document = m_router->last(Screen::Document);
    EXPECT_EQ(document.url, docUrl("readme.txt"));
    // The title is the file name without its extension.
    EXPECT_EQ(document.title, QStringLiteral("readme"));

    m_view->selectStorageFileItem({1, rowOf("odd.xyz")});
    const RecordingRouter::Call info = m_router->last(Screen::FileInfo);
    // An extension with no viewer of its own ends in the file information screen.
    EXPECT_EQ(info.url, docUrl("odd.xyz"));
    EXPECT_TRUE(info.anchor.isEmpty()); // pushed on a phone

    // A folder opens the explorer on it, titled with its name.
    m_view->selectStorageFileItem({1, rowOf("Folder")});
    // The four taps before went to the recording router and pushed nothing, so the explorer is the
    // second screen.
    ASSERT_EQ(stack().size(), 2);
    auto *explorer = qobject_cast<NewFileExplorerVC *>(stack().last());
    ASSERT_NE(explorer, nullptr);
    EXPECT_EQ(explorer->title(), QStringLiteral("Folder"));
    // The folder URL may or may not end in a slash; one is cut off so that both forms compare
    // equal.
    EXPECT_EQ(
        explorer->url().toLocalFile().chopped(explorer->url().path().endsWith(QLatin1Char('/')) ? 1 : 0),
        docs() + QStringLiteral("/Folder"));
}

TEST_F(MainViewTest, ReaderTilesOpenOnlyAvailableVolumes)
{
    endSearchWithoutReader();
    giveReaderVolumes();
    const StorageCVC *reader = m_view->row(0);
    ASSERT_EQ(reader->items().size(), 2);
    // The tiles are told apart by type, since their order is not assumed. With exactly two tiles,
    // the one that is not the SD card is the USB volume.
    int usb = -1, sd = -1;
    // The conditional chooses which of the two variables receives the index.
    for (int i = 0; i < 2; ++i)
        (reader->items()[i]->storageType == StorageTypeSD ? sd : usb) = i;
    EXPECT_EQ(reader->iconNameAt(sd), QStringLiteral("storage_sd"));
    EXPECT_EQ(reader->iconNameAt(usb), QStringLiteral("storage_usb_none"));

    // A real tap on the unavailable USB tile posts the selection, which opens nothing.
    QTest::mouseClick(m_view->row(0)->viewport(), Qt::LeftButton, {}, m_view->row(0)->tileRect(usb).center());
    EXPECT_EQ(stack().size(), 1);
    // The click goes to the viewport, because that is the widget of a Qt scroll area that receives
    // the mouse.
    QTest::mouseClick(m_view->row(0)->viewport(), Qt::LeftButton, {}, m_view->row(0)->tileRect(sd).center());
    ASSERT_EQ(stack().size(), 2);
    EXPECT_EQ(static_cast<NewFileExplorerVC *>(stack().last())->url(),
        QUrl(QStringLiteral("webdav://127.0.0.1/sdcard")));
}

TEST_F(MainViewTest, SeeAllOpensTheWholeStorage)
{
    endSearchWithoutReader();
    m_view->show();
    StorageSV *offline = m_view->header(1);
    // Only a touch that begins in the "SEE ALL" frame counts.
    QTest::mousePress(offline, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(offline, Qt::LeftButton, {}, QPoint(20, 20));
    // The press at (20, 20) lies outside the frame, so only the root screen is there.
    EXPECT_EQ(stack().size(), 1);
    QTest::mousePress(offline, Qt::LeftButton, {}, offline->seeAllFrame().center());
    QTest::mouseRelease(offline, Qt::LeftButton, {}, offline->seeAllFrame().center());
    ASSERT_EQ(stack().size(), 2);
    EXPECT_EQ(stack().last()->title(), QStringLiteral("Offline Files"));

    // Section 0: the volume of the first reader tile, here unavailable, so nothing opens.
    NotificationCenter::defaultCenter()->post(QStringLiteral("StorageSeeAllNotification"), 0);
    // Still the root and the Offline Files explorer from above: the post has pushed nothing.
    EXPECT_EQ(stack().size(), 2);
}

TEST_F(MainViewTest, OnlyChangesAtAStorageRootReload)
{
    endSearchWithoutReader();
    // Attached after the first reload, so the count starts at 0 for the changes below.
    QSignalSpy reloaded(m_view, &MainView::storagesReloaded);
    writeFile(docs() + QStringLiteral("/Sub/new.txt"), "n");
    // Both forms of a change below the root are tried, the subfolder itself and a file in it.
    m_view->fileInDirectoryChanged(QUrl::fromLocalFile(docs() + QStringLiteral("/Sub/")));
    m_view->fileInDirectoryChanged(QUrl::fromLocalFile(docs() + QStringLiteral("/Sub/new.txt")));
    // A count of 0 alone would also hold while a reload is still running, so loading() has to be
    // false too.
    EXPECT_FALSE(m_view->loading());
    EXPECT_EQ(reloaded.count(), 0);

    writeFile(docs() + QStringLiteral("/top.txt"), "t");
    m_view->fileInDirectoryChanged(QUrl::fromLocalFile(docs() + QLatin1Char('/')));
    // The reload runs in the background, so the new tile can be checked only after the signal.
    ASSERT_TRUE(waitUntil([&] { return reloaded.count() == 1; }));
    EXPECT_TRUE(tileNames(m_view->row(1)).contains(QStringLiteral("top.txt")));
}

TEST_F(MainViewTest, FileInformationOnATabletHangsBelowTheTitle)
{
    Setting::sharedInstance()->deviceIsiPad = true;
    m_navigation->resize(768, 1024);
    writeFile(docs() + QStringLiteral("/odd.xyz"), "x");
    endSearchWithoutReader();
    // The only file written here is odd.xyz, so it is tile 0.
    m_view->selectStorageFileItem({1, 0});
    const RecordingRouter::Call info = m_router->last(RecordingRouter::Screen::FileInfo);
    ASSERT_TRUE(info.item);
    EXPECT_EQ(info.item->name, QStringLiteral("odd.xyz"));
    QWidget *title = m_navigation->navigationBar()->titleWidget();
    // The popover is tied to the whole title widget and its arrow points up, which places it
    // underneath. On a phone the same tap leaves the anchor empty.
    EXPECT_EQ(info.anchor.view, title);
    EXPECT_EQ(info.anchor.rect, title->rect());
    EXPECT_EQ(info.anchor.arrows, PopoverArrows(PopoverArrow::Up));
}

TEST_F(MainViewTest, ALockedDrivesPasscodeFieldTakesTheFirstTapAndTypingAsTheSearchEnds)
{
    // Input is sent to the window rather than to the field, so Qt itself decides which widget gets
    // it. A click sent straight to the field would succeed even if something covered it or the
    // layout had moved. The window handle exists because SetUp() has shown the widget.
    QWindow *window = m_navigation->windowHandle();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    m_view->beginSearch();
    ASSERT_TRUE(m_view->statusShown());

    // The reader answers the search and its volumes are looked for (refused at once on loopback).
    auto reader = std::make_shared<ServerItem>();
    reader->title = QStringLiteral("ZKW-Home");
    reader->name = reader->ip = QStringLiteral("127.0.0.1");
    reader->host = QStringLiteral("http://127.0.0.1:1");
    Setting::sharedInstance()->setServerItem(reader);
    m_view->deviceDetected();
    ASSERT_TRUE(waitUntil([&] { return !m_view->loading(); }));

    // Its drive is locked: the row asks for the passcode, as the unlock hand-over lays it out.
    auto *unlock = new UnlockView;
    m_view->row(0)->setUnlockOverlay(unlock);
    m_view->row(0)->setUnlockMode(true);
    QLineEdit *field = unlock->txtPassword();
    // Taken before the search pass ends: if ending it moved the row, the tap below would miss the
    // field.
    const QPoint seen = field->mapTo(m_navigation.get(), field->rect().center());

    // The search pass ends while the user reaches for the field; one tap where it was seen and one
    // round of typing must reach it.
    m_view->deviceSearchEnded();
    // This single tap has to give the field the focus, since the keys that follow go to whichever
    // widget holds it.
    QTest::mouseClick(window, Qt::LeftButton, {}, seen);
    for (const char key : {'2', '4', '6', '8'})
        QTest::keyClick(window, key);
    EXPECT_EQ(field->text(), QStringLiteral("2468"));
    EXPECT_TRUE(unlock->btnUnlock()->isEnabled());
}
