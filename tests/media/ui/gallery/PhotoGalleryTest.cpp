/*
 * Runs the photo gallery in a real window over four files in a temporary folder, with recorders
 * taking the action sheets and the requests for other screens. Tests drive it through the view's
 * actions, its toolbar items and a notification, then compare the file names shown, the sheet last
 * presented and the screens asked for. Filter, sort and selection carry over from one step of a
 * test to the next, so the order of steps and of table rows matters.
 */
#include "media/ui/TransferBarCheck.h"
#include "support/RecordingRouter.h"
#include "support/RecordingSheetPresenter.h"
#include "support/ScopedServices.h"
#include "support/TestSupport.h"

#include "Shared/Setting/Setting.h"
#include "media/ui/MediaGridModel.h"
#include "media/ui/MediaGridView.h"
#include "media/ui/filter/FilterOptionButton.h"
#include "media/ui/gallery/PhotoGalleryVC.h"
#include "media/ui/gallery/PhotoGalleryView.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WindowHost.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using TestSupport::waitUntil;

namespace {

// A gallery in a window over four photos: two on a USB volume, one on the SD card, one in
// "Offline Files" (all local folders, so the download queue never reaches a network).
class PhotoGalleryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The services come first, since the documents folder used below is asked of them.
        m_services.emplace(m_root.path());
        // Sheets opened by the view land in `m_sheets`, where a test reads and answers them.
        ActionSheetPresenter::setCurrent(&m_sheets);
        const QString docs = m_services->documents();
        Setting *setting = Setting::sharedInstance();
        setting->storages = {storage(3, m_root.path() + "/usb4/"), storage(10, m_root.path() + "/sd/"),
            storage(11, docs + "/")};
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        // The library order d, b, c, a differs from the orders by name, size and date, and those
        // three differ from each other. A sort that did nothing or used the wrong field would
        // therefore show.
        m_photos = {photo(m_root.path() + "/usb4/d.jpg", 400, t0),
            photo(m_root.path() + "/sd/b.jpg", 100, t0.addSecs(3)),
            photo(docs + "/c.png", 300, t0.addSecs(1)),
            photo(m_root.path() + "/usb4/a.jpg", 200, t0.addSecs(2))};

        m_vc = new PhotoGalleryVC;
        auto *nav = new NavigationController(m_vc);
        m_host.setRootViewController(nav);
        m_host.resize(320, 480);
        m_host.show();
        ASSERT_TRUE(waitUntil([this] { return m_vc->isVisible(); }));
        view().setAllItems(m_photos);
    }
    void TearDown() override
    {
        // The window lets go of the gallery while the services still exist. The presenter is
        // cleared as well, because `m_sheets` dies with the fixture and the pointer set in SetUp
        // would be left dangling.
        m_host.setRootViewController(nullptr);
        m_services.reset();
        ActionSheetPresenter::setCurrent(nullptr);
    }

    static StorageInfoPtr storage(int type, const QString &folder)
    {
        QDir().mkpath(folder);
        auto s = std::make_shared<StorageInfo>();
        s->type = type;
        s->url = QUrl::fromLocalFile(folder);
        return s;
    }
    // Size and date are set by hand on the record: the files all hold the same 18 bytes, so the
    // expected orders come from these fields and not from the disk. The file has to exist all the
    // same, as the delete test checks that it disappears.
    static MediaMetadataPtr photo(const QString &path, qint64 size, const QDateTime &modified)
    {
        EXPECT_TRUE(TestSupport::writeFile(path, "not really a photo"));
        auto record = std::make_shared<MediaMetadata>(path);
        record->setUrl(QUrl::fromLocalFile(path));
        record->update([&](MediaMetadataFields &f) {
            f.fileSize = size;
            f.modifiedDate = modified;
        });
        return record;
    }

    PhotoGalleryView &view() { return *m_vc->photoView(); }
    // File names in the order of the model's rows, which is what filtering and sorting change.
    QStringList shown()
    {
        QStringList names;
        for (const QUrl &url : view().model()->urls())
            names << url.fileName();
        return names;
    }
    // Null when the toolbar has no such item at the moment; empty entries in its list are skipped.
    BarButtonItem *footerButton(const QString &name)
    {
        for (BarButtonItem *item : view().footer()->items()) {
            if (item && item->objectName() == name)
                return item;
        }
        return nullptr;
    }

    // Declared first and so destroyed last: the folder outlasts the members that work with files
    // in it.
    QTemporaryDir m_root;
    // Optional, so that SetUp can build it from the folder's path and TearDown can end it ahead of
    // the other members.
    std::optional<ScopedServices> m_services;
    RecordingSheetPresenter m_sheets;
    RecordingRouter m_router;
    WindowHost m_host;
    PhotoGalleryVC *m_vc = nullptr;
    MediaMetadataList m_photos;
};

TEST_F(PhotoGalleryTest, FilterBySheetAndSortTables)
{
    EXPECT_EQ(m_vc->title(), "Photos");
    EXPECT_EQ(shown(), QStringList({"d.jpg", "b.jpg", "c.png", "a.jpg"}));
    // `checked` holds option indices and `mask` the matching bits, 1 << index: {1, 2} gives 2 + 4
    // = 6, which leaves the photos on the SD card and in "Offline Files". With no bit set the grid
    // is empty, not unfiltered.
    struct FilterCase
    {
        QList<int> checked;
        int mask;
        QStringList shown;
    };
    // The last case brings all four photos back, which the sort table below needs as its start.
    const FilterCase filters[] = {
        {{0}, 1, {"d.jpg", "a.jpg"}},
        {{1, 2}, 6, {"b.jpg", "c.png"}},
        {{}, 0, {}},
        {{0, 1, 2}, 7, {"d.jpg", "b.jpg", "c.png", "a.jpg"}},
    };
    for (const FilterCase &c : filters) {
        // Through the sheet: it opens with the current mask checked and answers what is checked.
        view().filter();
        FilterSheet *sheet = view().filterSheet();
        ASSERT_TRUE(sheet);
        const QList<FilterOptionButton *> rows = sheet->optionButtons();
        ASSERT_EQ(rows.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // The mask is still the one left by the case before: in the second round it is 1, so
            // row 0 alone is checked. It changes when the sheet is confirmed, not while rows are
            // being set.
            EXPECT_EQ(rows[i]->checked(), bool(view().filterOptions() & (1 << i)));
            rows[i]->setChecked(c.checked.contains(i));
        }
        sheet->onConfirmed();
        EXPECT_EQ(view().filterOptions(), c.mask);
        EXPECT_EQ(shown(), c.shown) << c.mask;
    }

    // The codes go up by 2 for each menu entry: "Type", at index 3, is 256 + 2 * 3 = 262.
    struct SortCase
    {
        int index;
        int code;
        QStringList shown;
    };
    const SortCase sorts[] = {
        {0, 256, {"a.jpg", "b.jpg", "c.png", "d.jpg"}}, {1, 258, {"b.jpg", "a.jpg", "c.png", "d.jpg"}},
        {1, 258, {"b.jpg", "a.jpg", "c.png", "d.jpg"}}, // "Size" twice stays ascending
        {2, 260, {"d.jpg", "c.png", "a.jpg", "b.jpg"}},
        {3, 262, {"d.jpg", "a.jpg", "c.png"}}, // with the SD card filtered out: jpg before png
        {7, 262, {"d.jpg", "a.jpg", "c.png"}}, // another entry leaves the order
    };
    for (const SortCase &c : sorts) {
        // Narrows the grid once, to options 0 and 2 (mask 1 + 4 = 5). Filtering again before the
        // last case would bring back the library's order, and that case expects the sort by type
        // to be kept. The two jpgs stay in library order, d before a.
        if (c.code == 262 && view().filterOptions() == 7)
            view().filterDone({0, 2});
        view().sort();
        EXPECT_EQ(m_sheets.sheet().title, "Sort");
        EXPECT_EQ(m_sheets.sheet().buttonTitles.mid(0, 4), QStringList({"Name", "Size", "Date", "Type"}));
        if (c.index < 4) {
            ASSERT_TRUE(m_sheets.choose(c.index));
        } else {
            // Index 7 lies beyond the four entries, so the sheet is cancelled and the handler is
            // called with it directly.
            m_sheets.choose(m_sheets.sheet().cancelButtonIndex);
            view().didSelectActionItem(nullptr, c.index);
        }
        EXPECT_EQ(view().sortType(), c.code);
        EXPECT_EQ(shown(), c.shown) << c.code;
    }
    // A new filter, or coming back to the screen, shows the library's order again.
    view().filterDone({0, 1, 2});
    EXPECT_EQ(shown(), QStringList({"d.jpg", "b.jpg", "c.png", "a.jpg"}));
}

TEST_F(PhotoGalleryTest, EditModeButtonsTitlesAndShareMenuByCount)
{
    view().edit();
    BarButtonItem *selectAll = m_vc->leftBarButtonItem();
    ASSERT_TRUE(selectAll);
    EXPECT_EQ(selectAll->title(), "Select All");
    EXPECT_TRUE(m_vc->hidesBackButton());
    const QStringList selectionButtons {"tool_share", "tool_copy", "tool_trash"};
    // Looks the buttons up afresh on each call; one that is not in the toolbar counts as disabled.
    const auto enabled = [&] {
        QList<bool> states;
        for (const QString &name : selectionButtons)
            states << (footerButton(name) && footerButton(name)->isEnabled());
        return states;
    };
    EXPECT_EQ(enabled(), QList<bool>({false, false, false}));
    // One photo is enough to enable all three buttons, and a second tap on it further down takes
    // the selection back.
    view().tapped(2);
    EXPECT_EQ(enabled(), QList<bool>({true, true, true}));
    EXPECT_EQ(selectAll->title(), "Select all");
    EXPECT_EQ(m_router.count(RecordingRouter::Screen::PhotoViewer), 0); // a tap in edit mode selects
    // With one photo selected all five targets are offered. With four, below, "Facebook" is gone
    // while "Email" stays.
    view().share();
    EXPECT_EQ(m_sheets.sheet().title, "Share to");
    EXPECT_EQ(m_sheets.sheet().buttonTitles.mid(0, 5),
        QStringList({"Facebook", "Twitter", "Open in", "Email", "Camera Roll"}));
    m_sheets.choose(m_sheets.sheet().cancelButtonIndex);
    view().tapped(2);
    EXPECT_EQ(enabled(), QList<bool>({false, false, false}));

    // The title tells what the next trigger will do, so with all four selected it turns to
    // "Deselect all".
    selectAll->trigger();
    EXPECT_EQ(view().model()->selection().count(), 4);
    EXPECT_EQ(selectAll->title(), "Deselect all");
    view().share();
    EXPECT_FALSE(m_sheets.sheet().buttonTitles.contains("Facebook"));
    EXPECT_TRUE(m_sheets.sheet().buttonTitles.contains("Email"));
    m_sheets.choose(m_sheets.sheet().cancelButtonIndex);
    selectAll->trigger();
    EXPECT_TRUE(view().model()->selection().isEmpty());
    EXPECT_EQ(selectAll->title(), "Select all");

    // "EditingFinishedNotification" from anywhere ends edit mode.
    view().tapped(0);
    // Photo 0 is selected at this point, so edit mode ends with a selection still in place.
    NotificationCenter::defaultCenter()->post(QStringLiteral("EditingFinishedNotification"));
    EXPECT_FALSE(view().editingMode());
    EXPECT_FALSE(m_vc->leftBarButtonItem());
    EXPECT_FALSE(m_vc->hidesBackButton());
    EXPECT_TRUE(footerButton("tool_play"));
}

TEST_F(PhotoGalleryTest, TapsOpenTheViewerAndThePlayButtonTheSlideshow)
{
    view().didSelectActionItem(nullptr, 0); // by name: a, b, c, d
    view().tapped(2);
    ASSERT_EQ(m_router.count(RecordingRouter::Screen::PhotoViewer), 1);
    // The viewer is handed the whole list as shown, with the tapped row as an index into it. The
    // slideshow gets the same list.
    const RecordingRouter::Call call = m_router.last(RecordingRouter::Screen::PhotoViewer);
    EXPECT_EQ(call.from, m_vc);
    EXPECT_EQ(call.index, 2);
    EXPECT_EQ(call.urls, view().model()->urls());
    EXPECT_EQ(call.urls.at(2).fileName(), "c.png");

    footerButton("tool_play")->trigger();
    ASSERT_EQ(m_router.count(RecordingRouter::Screen::Slideshow), 1);
    EXPECT_EQ(m_router.last(RecordingRouter::Screen::Slideshow).urls, call.urls);
    // No option checked empties the grid, and the slideshow count below stays at 1.
    view().filterDone({});
    footerButton("tool_play")->trigger();
    EXPECT_EQ(m_router.count(RecordingRouter::Screen::Slideshow), 1); // an empty grid plays nothing
}

TEST_F(PhotoGalleryTest, DeletingTheLastPhoto)
{
    view().filterDone({2}); // only "Offline Files": c.png
    ASSERT_EQ(shown(), QStringList({"c.png"}));
    view().edit();
    view().tapped(0);
    view().trash();
    EXPECT_EQ(m_sheets.sheet().title, "Are you sure?");
    ASSERT_TRUE(m_sheets.choose("Delete"));
    // The delete finishes later, so the empty grid is awaited before the file and the edit mode
    // are checked.
    EXPECT_TRUE(waitUntil([this] { return view().model()->rowCount() == 0; }));
    EXPECT_FALSE(QFileInfo::exists(m_photos[2]->url().toLocalFile()));
    EXPECT_FALSE(view().editingMode());
    // The deleted photo does not come back with another filter; the others do.
    view().filterDone({0, 1, 2});
    EXPECT_EQ(shown(), QStringList({"d.jpg", "b.jpg", "a.jpg"}));
    footerButton("tool_play")->trigger();
    EXPECT_EQ(m_router.last(RecordingRouter::Screen::Slideshow).urls.size(), 3);
}

TEST_F(PhotoGalleryTest, TheTransferBarShowsAboveTheToolbarWhileATransferRuns)
{
    // The grid is the content that gives way to the bar. The check puts the view's size and the
    // transfer flag back before it ends.
    expectTransferBarFollowsTransfers(&view(), view().gridView(), view().footer());
}

} // namespace
