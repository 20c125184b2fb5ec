/*
 * Drives the file explorer over real folders below the documents folder: listing, selecting,
 * sorting, creating, deleting, opening and sharing. A test makes its files first, then open()
 * shows an explorer in a window of its own and waits until the listing has arrived. Taps and menu
 * choices are made by calling the view's methods, and recorders for the router, alerts and sheets
 * show what they led to. Work that runs in the background is awaited with waitUntil; checks
 * without a wait rely on the effect being there when the call returns.
 */
#include "ExplorerTestSupport.h"
#include "support/HttpTestSupport.h"
#include "support/RecordingRouter.h"

#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/Setting.h"
#include "files/ui/FileTransferView.h"
#include "files/ui/explorer/ExplorerRules.h"
#include "files/ui/explorer/NewFileExplorerVC.h"
#include "files/ui/share/DesktopShares.h"
#include "platform/NotificationCenter.h"
#include "platform/RecordingAlertPresenter.h"
#include "platform/services/ShareTargets.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WindowHost.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListView>
#include <QMimeData>

using TestSupport::waitUntil;
using TestSupport::writeFile;

// An explorer over a folder of the documents folder, with recorded alerts, menus and hand-offs.
class ExplorerLocalTest : public HttpTest
{
protected:
    void SetUp() override
    {
        HttpTest::SetUp();
        m_alerts.install();
        ActionSheetPresenter::setCurrent(&m_sheets);
        m_router = std::make_unique<RecordingRouter>();
        m_docs = Setting::sharedInstance()->docPath;
        // With an empty path the files of the tests would be made from the root of the file
        // system.
        ASSERT_FALSE(m_docs.isEmpty());
    }
    void TearDown() override
    {
        // The window goes first, and the recorders are taken down after the explorer that reports
        // to them.
        m_host.reset();
        // The explorer's workers end while the doubles they may still call are installed.
        m_services.reset();
        m_router.reset();
        ActionSheetPresenter::setCurrent(nullptr);
        AlertPresenter::setCurrent(nullptr);
        HttpTest::TearDown();
    }

    // Files (names ending "/" are folders) below the documents folder.
    void make(const QString &folder, const QStringList &names)
    {
        // Each file contains its own name, so a.txt and b.txt are both 5 bytes long, which the
        // sort test relies on for a tie. Folders on the way to a file are left to writeFile. A
        // failed assertion in here ends this helper but not the test that called it.
        for (const QString &name : names) {
            const QString path = m_docs + QLatin1Char('/') + folder + QLatin1Char('/') + name;
            if (name.endsWith(QLatin1Char('/')))
                ASSERT_TRUE(QDir().mkpath(path));
            else
                ASSERT_TRUE(writeFile(path, name.toUtf8()));
        }
    }

    // Shows an explorer of `folder` (relative to the documents folder) and waits for its listing.
    NewFileExplorerView &open(const QString &folder, const QSize &size = QSize(1024, 768))
    {
        auto *vc = new NewFileExplorerVC;
        // Cleaning the path turns a folder of "." into the documents folder itself and leaves no
        // trailing slash.
        vc->setUrl(QUrl::fromLocalFile(QDir::cleanPath(m_docs + QLatin1Char('/') + folder)));
        vc->setTitle(folder);
        m_nav = new NavigationController(vc);
        // Assigning the new window destroys the one from an earlier call, so a view returned by
        // that call must not be used any more.
        m_host = std::make_unique<WindowHost>();
        m_host->setRootViewController(m_nav);
        // Sized before it is shown, so the first layout already has the final width.
        m_host->resize(size);
        m_host->show();
        m_vc = vc;
        // The listing comes from a worker. Returning earlier would let tests look up rows in an
        // empty view.
        EXPECT_TRUE(waitUntil([vc] { return !vc->fileExplorerView()->isLoading(); }));
        return *vc->fileExplorerView();
    }

    int rowOf(const NewFileExplorerView &view, const QString &name) const
    {
        // Gives -1 for a name that is not shown. Tests go through names because the row depends on
        // the sort order.
        return int(shownNames(view).indexOf(name));
    }

    RecordingAlertPresenter m_alerts;
    RecordingSheetPresenter m_sheets;
    std::unique_ptr<RecordingRouter> m_router;
    QString m_docs;
    std::unique_ptr<WindowHost> m_host;
    // These watch the controllers without owning them and read null once they are deleted.
    QPointer<NavigationController> m_nav;
    QPointer<NewFileExplorerVC> m_vc;
};

// Inbox and .Settings are left out at the documents root, while .profile stays because hidden
// files are shown at that point. Inside Sub the same Inbox is an ordinary folder and is listed.
TEST_F(ExplorerLocalTest, DocumentsRootHidesInboxAndSettingsOnlyThere)
{
    make(QStringLiteral("."),
        {QStringLiteral("Inbox/"), QStringLiteral(".Settings/"), QStringLiteral("a.txt"),
            QStringLiteral(".profile"), QStringLiteral("Sub/")});
    make(QStringLiteral("Sub"),
        {QStringLiteral("Inbox/"), QStringLiteral(".Settings/"), QStringLiteral("b.txt")});
    NewFileExplorerView &root = open(QStringLiteral("."));
    QStringList names = shownNames(root);
    // The plain string sort goes by character code, which puts the dot first, then capitals, then
    // small letters.
    names.sort();
    EXPECT_EQ(
        names, QStringList({QStringLiteral(".profile"), QStringLiteral("Sub"), QStringLiteral("a.txt")}));

    // A file handed in at the root lists the root the same way.
    NewFileExplorerView &incoming = open(QStringLiteral("."));
    // This path fills the view without a wait, so the names are read right after the call.
    incoming.openIncomingURL(QUrl::fromLocalFile(m_docs + QStringLiteral("/a.txt")));
    names = shownNames(incoming);
    names.sort();
    EXPECT_EQ(
        names, QStringList({QStringLiteral(".profile"), QStringLiteral("Sub"), QStringLiteral("a.txt")}));

    // Set before open(), since the listing made there applies it. With the setting off, .Settings
    // in Sub is missing as a hidden file and not by the rule for the root.
    Setting::sharedInstance()->showHiddenFiles = false;
    NewFileExplorerView &sub = open(QStringLiteral("Sub"));
    names = shownNames(sub);
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("Inbox"), QStringLiteral("b.txt")}));
}

// The selection is a list in the order of the taps: rows 2 and 0 give {2, 0}, and tapping row 2
// again takes it out and leaves {0}.
TEST_F(ExplorerLocalTest, SelectionKeepsTapOrderAndSelectAllToggles)
{
    make(QStringLiteral("F"), {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
    NewFileExplorerView &view = open(QStringLiteral("F"));
    ASSERT_EQ(view.items().size(), 3);
    view.edit();
    ASSERT_TRUE(view.editingMode());
    BarButtonItem *left = m_vc->leftBarButtonItem();
    ASSERT_TRUE(left);
    // The comparison minds case: the button starts as "Select All" and reads "Select all" after
    // the first change of the selection.
    EXPECT_EQ(left->title(), QStringLiteral("Select All"));
    EXPECT_TRUE(m_vc->hidesBackButton());

    // Finds a toolbar button by its object name. A missing button is reported as a failure, since
    // the false returned for it would otherwise satisfy the checks that expect a disabled one.
    const auto toolEnabled = [&](const char *name) {
        for (BarButtonItem *item : view.footer()->items()) {
            if (item->objectName() == QLatin1String(name))
                return item->isEnabled();
        }
        ADD_FAILURE() << "no " << name;
        return false;
    };
    EXPECT_FALSE(toolEnabled("tool_trash"));
    view.toggleSelection(2);
    view.toggleSelection(0);
    EXPECT_EQ(view.selectedItems(), QList<int>({2, 0}));
    EXPECT_EQ(left->title(), QStringLiteral("Select all"));
    EXPECT_TRUE(toolEnabled("tool_share"));
    EXPECT_TRUE(toolEnabled("tool_copy"));
    view.toggleSelection(2);
    EXPECT_EQ(view.selectedItems(), QList<int>({0}));

    // Row 0 is already selected here. Select all replaces the tap order with the order of the
    // rows.
    view.selectAll();
    EXPECT_EQ(view.selectedItems(), QList<int>({0, 1, 2}));
    EXPECT_EQ(left->title(), QStringLiteral("Deselect all"));
    // With everything selected the same action clears the selection, and the toolbar is disabled
    // again.
    view.selectAll();
    EXPECT_TRUE(view.selectedItems().isEmpty());
    EXPECT_FALSE(toolEnabled("tool_trash"));

    // The notification ends selection mode from outside the view. The left button must go and the
    // back button return, or the user could not leave the folder.
    NotificationCenter::defaultCenter()->post(QStringLiteral("EditingFinishedNotification"));
    EXPECT_FALSE(view.editingMode());
    EXPECT_FALSE(m_vc->leftBarButtonItem());
    EXPECT_FALSE(m_vc->hidesBackButton());
}

// None selected out of none counts as all selected, so the title changes although nothing can be
// picked.
TEST_F(ExplorerLocalTest, SelectAllInAnEmptyFolderSaysDeselectAll)
{
    ASSERT_TRUE(QDir().mkpath(m_docs + QStringLiteral("/Empty")));
    NewFileExplorerView &view = open(QStringLiteral("Empty"));
    view.edit();
    view.selectAll();
    EXPECT_EQ(m_vc->leftBarButtonItem()->title(), QStringLiteral("Deselect all"));
}

TEST_F(ExplorerLocalTest, SortMenuTogglesDirectionOfTheSameEntry)
{
    make(QStringLiteral("S"), {QStringLiteral("b.txt"), QStringLiteral("a.txt")});
    // The one file with a different size: 100 bytes against 5 for the other two.
    ASSERT_TRUE(writeFile(m_docs + QStringLiteral("/S/c.txt"), QByteArray(100, 'x')));
    NewFileExplorerView &view = open(QStringLiteral("S"));
    EXPECT_EQ(shownNames(view), QStringList({"a.txt", "b.txt", "c.txt"}));

    // Each step starts from the sort code the step before left behind, so the order of the rows
    // matters. A newly chosen entry starts ascending, and choosing it again flips the direction:
    // Size gives 258, then 259, then 258. Name after Size starts at 256, whichever way Size was
    // sorted.
    const struct
    {
        const char *entry;
        int code;
        QStringList order;
    } steps[] = {
        {"Size", 258, {"a.txt", "b.txt", "c.txt"}},
        {"Size", 259, {"c.txt", "a.txt", "b.txt"}},
        {"Size", 258, {"a.txt", "b.txt", "c.txt"}},
        {"Size", 259, {"c.txt", "a.txt", "b.txt"}},
        {"Name", 256, {"a.txt", "b.txt", "c.txt"}},
        {"Name", 257, {"c.txt", "b.txt", "a.txt"}},
    };
    for (const auto &step : steps) {
        view.sort();
        EXPECT_EQ(m_sheets.sheet().title, QStringLiteral("Sort"));
        EXPECT_EQ(m_sheets.sheet().buttonTitles, QStringList({"Name", "Size", "Date", "Type"}));
        ASSERT_TRUE(m_sheets.choose(QString::fromUtf8(step.entry)));
        EXPECT_EQ(Setting::sharedInstance()->fileSortType, step.code) << step.entry;
        // Equal sizes keep their name order from the step before.
        EXPECT_EQ(shownNames(view), step.order) << step.entry << " " << step.code;
    }
}

// Names are trimmed before they are judged. Characters or names that cannot be used raise Error, a
// name already taken by a file or a folder raises Warning, and a name of blanks alone ends
// quietly.
TEST_F(ExplorerLocalTest, NewFolderTrimsAndRefusesBadOrTakenNames)
{
    make(QStringLiteral("N"), {QStringLiteral("a.txt"), QStringLiteral("z.txt")});
    NewFileExplorerView &view = open(QStringLiteral("N"));

    // The second "Trip" is refused because the first case has created that folder, so the cases
    // must stay in this order.
    const struct
    {
        const char *typed;
        const char *alertTitle; // nullptr: no alert
        const char *created; // nullptr: nothing created
    } cases[] = {
        {"  Trip \t", nullptr, "Trip"},
        {"a?b", "Error", nullptr},
        {"say \"hi\"", "Error", nullptr},
        {"..", "Error", nullptr},
        {"a.txt", "Warning", nullptr},
        {"Trip", "Warning", nullptr},
        {"   ", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        // Cleared for each case, so a count of 1 is the name prompt alone and 2 is the prompt plus
        // a refusal.
        m_alerts.clear();
        view.newFolder();
        ASSERT_EQ(m_alerts.count(), 1);
        EXPECT_EQ(m_alerts.last().tag, 100);
        EXPECT_EQ(m_alerts.last().title, QStringLiteral("New Folder"));
        const qsizetype before = view.items().size();
        // Button 1 confirms the prompt with the typed text; button 0, used at the end, cancels it.
        ASSERT_TRUE(m_alerts.answerLast(1, QString::fromUtf8(c.typed)));
        if (c.created) {
            // The new entry appears after the call returns, so the test waits for the list to grow
            // by one.
            ASSERT_TRUE(waitUntil([&] { return view.items().size() == before + 1; })) << c.typed;
            // Sorts a copy of the list. If the copy comes out equal, the view had already put the
            // new folder where the current sort wants it.
            FileItemList sorted = view.items();
            ExplorerRules::sortItems(sorted);
            EXPECT_EQ(sorted, view.items()) << "inserted at its sorted place";
            EXPECT_TRUE(QFileInfo(m_docs + QStringLiteral("/N/") + QString::fromUtf8(c.created)).isDir());
            EXPECT_TRUE(view.items().at(rowOf(view, QStringLiteral("Trip")))->isDirectory);
        }
        if (c.alertTitle) {
            ASSERT_EQ(m_alerts.count(), 2) << c.typed;
            EXPECT_EQ(m_alerts.last().title, QString::fromUtf8(c.alertTitle)) << c.typed;
        } else {
            EXPECT_EQ(m_alerts.count(), 1) << c.typed;
        }
        if (!c.created) {
            // Lets events already queued run, so that an entry added late would still be noticed.
            QCoreApplication::processEvents();
            EXPECT_EQ(view.items().size(), before) << c.typed;
        }
    }
    // Looks at the disk too: after all the refusals, the one accepted name is the single folder
    // there.
    EXPECT_EQ(QDir(m_docs + QStringLiteral("/N")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
        QStringList({"Trip"}));

    // Cancel creates nothing.
    view.newFolder();
    ASSERT_TRUE(m_alerts.answerLast(0, QStringLiteral("Other")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(m_docs + QStringLiteral("/N/Other")));
}

// What opens depends on the type of the tapped entry, and the screen gets the neighbours that
// belong with it. The three pictures go to the photo viewer without the other files, so p3.jpg has
// index 2 among them whatever its row in the folder.
TEST_F(ExplorerLocalTest, TapsOpenByTypeWithTheEntriesOfThatType)
{
    make(QStringLiteral("T"),
        {QStringLiteral("p1.jpg"), QStringLiteral("p2.jpg"), QStringLiteral("p3.jpg"),
            QStringLiteral("Report.final.pdf"), QStringLiteral("notes.xyz"), QStringLiteral("clip.mp4"),
            QStringLiteral("clip.srt"), QStringLiteral("Album/")});
    using Screen = RecordingRouter::Screen;
    NewFileExplorerView &view = open(QStringLiteral("T"));
    const QUrl folder = view.url();
    view.selectFileItemAtIndexPath(rowOf(view, QStringLiteral("p3.jpg")));
    const RecordingRouter::Call photos = m_router->last(Screen::PhotoViewer);
    ASSERT_EQ(photos.urls.size(), 3);
    EXPECT_EQ(photos.index, 2);
    EXPECT_EQ(photos.urls.at(2).fileName(), QStringLiteral("p3.jpg"));
    EXPECT_EQ(photos.from, m_vc);

    view.selectFileItemAtIndexPath(rowOf(view, QStringLiteral("Report.final.pdf")));
    // Just the last extension is cut from the title, so the dot inside the name stays.
    EXPECT_EQ(m_router->last(Screen::Document).title, QStringLiteral("Report.final"));

    // No viewer handles this extension, so the tap leads to the file information.
    view.selectFileItemAtIndexPath(rowOf(view, QStringLiteral("notes.xyz")));
    const RecordingRouter::Call info = m_router->last(Screen::FileInfo);
    EXPECT_EQ(info.url.fileName(), QStringLiteral("notes.xyz"));
    EXPECT_EQ(info.anchor.view, &view) << "a tablet hangs it at the cell";

    view.selectFileItemAtIndexPath(rowOf(view, QStringLiteral("clip.mp4")));
    const RecordingRouter::Call video = m_router->last(Screen::VideoPlayer);
    ASSERT_EQ(video.urls.size(), 1);
    // The subtitle file is found by its base name, which it shares with the video.
    ASSERT_EQ(video.subtitles.size(), 1);
    EXPECT_EQ(video.subtitles.first().fileName(), QStringLiteral("clip.srt"));
    EXPECT_TRUE(Setting::sharedInstance()->playingVideo);

    view.selectFileItemAtIndexPath(rowOf(view, QStringLiteral("Album")));
    auto *pushed = qobject_cast<NewFileExplorerVC *>(m_nav->topViewController());
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->title(), QStringLiteral("Album"));
    // The folder's own URL has no trailing slash, as open() cleaned it; the URL of the pushed
    // child ends in one.
    EXPECT_EQ(pushed->url().path(), folder.path() + QStringLiteral("/Album/"));
}

// Of the four entries at the top of the folder, a file and a folder are deleted, which leaves two.
// Old holds a file of its own, so the delete has to go through its contents.
TEST_F(ExplorerLocalTest, DeleteRemovesTheSelectionAndLeavesSelectionMode)
{
    make(QStringLiteral("D"),
        {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("Keep/"), QStringLiteral("Old/"),
            QStringLiteral("Old/inner.txt")});
    NewFileExplorerView &view = open(QStringLiteral("D"));
    view.edit();
    view.toggleSelection(rowOf(view, QStringLiteral("b.txt")));
    view.toggleSelection(rowOf(view, QStringLiteral("Old")));
    view.trash();
    EXPECT_EQ(m_sheets.sheet().title, QStringLiteral("Are you sure?"));
    EXPECT_EQ(m_sheets.sheet().destructiveButtonIndex, 0);
    ASSERT_TRUE(m_sheets.choose(QStringLiteral("Delete")));
    // Selection mode ends as soon as the choice is made; the entries vanish later, hence the wait
    // that follows.
    EXPECT_FALSE(view.editingMode());
    ASSERT_TRUE(waitUntil([&] { return view.items().size() == 2; }));
    QStringList names = shownNames(view);
    names.sort();
    EXPECT_EQ(names, QStringList({"Keep", "a.txt"}));
    EXPECT_FALSE(QFileInfo::exists(m_docs + QStringLiteral("/D/Old")));
    EXPECT_FALSE(QFileInfo::exists(m_docs + QStringLiteral("/D/b.txt")));
}

TEST_F(ExplorerLocalTest, IncomingFileListsItsFolderAndOpensIt)
{
    make(QStringLiteral("Inbox"),
        {QStringLiteral("x.jpg"), QStringLiteral("w.jpg"), QStringLiteral("x.jpg.txt")});
    // Built by hand instead of through open(), as the window is not shown and no earlier listing
    // is awaited. openIncomingURL() therefore has to fill the view itself before it returns.
    auto *vc = new NewFileExplorerVC;
    vc->setUrl(QUrl::fromLocalFile(m_docs + QStringLiteral("/Inbox")));
    m_host = std::make_unique<WindowHost>();
    m_host->setRootViewController(new NavigationController(vc));
    vc->openIncomingURL(QUrl::fromLocalFile(m_docs + QStringLiteral("/Inbox/x.jpg")));
    EXPECT_TRUE(vc->fileExplorerView()->openInMode());
    EXPECT_EQ(shownNames(*vc->fileExplorerView()), QStringList({"w.jpg", "x.jpg", "x.jpg.txt"}));
    // The index counts pictures: w.jpg is 0 and x.jpg is 1, while x.jpg.txt is a text file in
    // spite of its name.
    EXPECT_EQ(m_router->last(RecordingRouter::Screen::PhotoViewer).index, 1);

    // Such an explorer never keeps a listing as unchanged: every result is applied.
    int resets = 0;
    // Connected after the first listing, so just the two reloads below are counted. Nothing on
    // disk changes between them, yet each must reset the model.
    QObject::connect(vc->fileExplorerView()->model(), &QAbstractItemModel::modelReset, vc, [&] { ++resets; });
    for (int run = 0; run < 2; ++run) {
        vc->fileExplorerView()->reload();
        ASSERT_TRUE(waitForListing(*vc->fileExplorerView()));
    }
    EXPECT_EQ(resets, 2);
}

// Writes four pictures, phone and tablet each as grid and as list, for a person to look at. The
// test compares them with nothing; it checks that they could be made and saved.
TEST_F(ExplorerLocalTest, ScreenshotsOfBothLayouts)
{
    make(QStringLiteral("Shots"),
        {QStringLiteral("Holiday/"), QStringLiteral("Music/"), QStringLiteral("beach.jpg"),
            QStringLiteral("sunset.png"), QStringLiteral("song.mp3"), QStringLiteral("clip.mp4"),
            QStringLiteral("clip.srt"), QStringLiteral("report.pdf"), QStringLiteral("notes.txt"),
            QStringLiteral("sheet.xlsx"), QStringLiteral("archive.zip")});
    // ZK_BINARY_DIR has to be a string literal, since it is joined with the next one at compile
    // time.
    const QString out = QStringLiteral(ZK_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(out));
    const struct
    {
        const char *idiom;
        QSize size;
    } layouts[] = {{"phone", QSize(375, 667)}, {"tablet", QSize(1024, 768)}};
    for (const auto &layout : layouts) {
        for (bool grid : {true, false}) {
            // Set before open(), so that the new explorer starts out in this mode.
            Setting::sharedInstance()->isGridMode = grid;
            NewFileExplorerView &view = open(QStringLiteral("Shots"));
            m_host->resize(layout.size);
            // Lets the layout follow the new size before the window is grabbed.
            QCoreApplication::processEvents();
            const QString file = QStringLiteral("%1/explorer-%2-%3.png")
                                     .arg(out, QString::fromUtf8(layout.idiom),
                                         grid ? QStringLiteral("grid") : QStringLiteral("list"));
            const QImage shot = m_host->grab().toImage();
            ASSERT_FALSE(shot.isNull());
            EXPECT_TRUE(shot.save(file)) << file.toStdString();
            EXPECT_EQ(view.items().size(), 11);
        }
    }
}

TEST_F(ExplorerLocalTest, ListRowsFillTheGridFromItsTopWhenFirstShown)
{
    make(QStringLiteral("Rows"),
        {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"), QStringLiteral("d.txt")});
    Setting::sharedInstance()->isGridMode = false;
    // A window sized before it is shown, as at start-up: one row a line on a phone, three on a tablet.
    const struct
    {
        QSize window;
        int perLine;
    } layouts[] = {{QSize(375, 667), 1}, {QSize(1024, 768), 3}};
    for (const auto &layout : layouts) {
        SCOPED_TRACE(layout.perLine);
        NewFileExplorerView &view = open(QStringLiteral("Rows"), layout.window);
        ASSERT_EQ(view.items().size(), 4);
        // The viewport is measured and not the grid view, so a frame or scroll bar does not count
        // as room for rows.
        const int width = view.gridView()->viewport()->width();
        const QRect first = view.gridView()->visualRect(view.model()->index(0));
        EXPECT_EQ(first.height(), 44);
        // The division drops the remainder, and one pixel less is allowed for rounding.
        EXPECT_GE(first.width(), width / layout.perLine - 1);
        for (int row = 0; row < 4; ++row) {
            // Rows fill a line from the left and then move down by 44 pixels. Row 3 sits at (0,
            // 132) with one row a line, and at (0, 44) with three.
            EXPECT_EQ(view.gridView()->visualRect(view.model()->index(row)).topLeft(),
                QPoint(row % layout.perLine * first.width(), row / layout.perLine * 44))
                << row;
        }
    }
}

TEST_F(ExplorerLocalTest, OnlyTheTopExplorerFollowsNotificationsAndTheSideBarGoesHome)
{
    make(QStringLiteral("Top/Inner"), {QStringLiteral("a.txt")});
    NewFileExplorerView &lower = open(QStringLiteral("Top"));
    NewFileExplorerVC *root = m_vc;
    // Both explorers now live on the same stack, with the one for Inner on top.
    lower.selectFileItemAtIndexPath(rowOf(lower, QStringLiteral("Inner")));
    auto *upper = qobject_cast<NewFileExplorerVC *>(m_nav->topViewController());
    ASSERT_TRUE(upper && upper != root);
    // Both must be idle first, or a listing still running from the start would look like an answer
    // to the notification.
    ASSERT_TRUE(waitUntil([&] { return !upper->fileExplorerView()->isLoading() && !lower.isLoading(); }));

    NotificationCenter::defaultCenter()->post(QStringLiteral("RefreshContentOfDirectoryNotification"),
        QUrl(QStringLiteral("webdav://elsewhere/x/")));
    // Checked without a wait: the listing has to begin while the notification is being posted.
    EXPECT_TRUE(upper->fileExplorerView()->isLoading()) << "any folder re-lists the visible explorer";
    EXPECT_FALSE(lower.isLoading());
    ASSERT_TRUE(waitUntil([&] { return !upper->fileExplorerView()->isLoading(); }));

    NotificationCenter::defaultCenter()->post(QStringLiteral("SideBarViewActionNotification"), 1);
    // The pushed explorer is gone and the first one is on top again.
    EXPECT_EQ(m_nav->topViewController(), root);
}

// The menu depends on the selection. One song offers Open in, Copy URL, Play in VLC and Email,
// while two pictures offer Email and Camera Roll.
TEST_F(ExplorerLocalTest, ShareMenuEntriesReachTheirHandOffs)
{
    make(
        QStringLiteral("Sh"), {QStringLiteral("song.mp3"), QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    // One object plays both services and keeps what it is given.
    struct : MailService, VLCService
    {
        void mailFiles(const QList<QUrl> &urls) override { mailed = urls; }
        void playInVLC(const QUrl &url) override { vlc = url; }
        QList<QUrl> mailed;
        QUrl vlc;
    } shares;
    // Both registrations are declared after the object they point to, so they are destroyed before
    // it.
    const MailService::Scoped mail(&shares);
    const VLCService::Scoped player(&shares);
    NewFileExplorerView &view = open(QStringLiteral("Sh"));
    view.edit();
    view.toggleSelection(rowOf(view, QStringLiteral("song.mp3")));
    view.share();
    EXPECT_EQ(m_sheets.sheet().title, QStringLiteral("Share to"));
    EXPECT_EQ(m_sheets.sheet().buttonTitles, QStringList({"Open in", "Copy URL", "Play in VLC", "Email"}));
    ASSERT_TRUE(m_sheets.choose(QStringLiteral("Play in VLC")));
    EXPECT_EQ(shares.vlc.fileName(), QStringLiteral("song.mp3"));

    // Sharing has left the song selected. Adding b.jpg, taking the song out and adding a.jpg gives
    // b.jpg, a.jpg, the reverse of the order on screen, which makes the order of the mailed files
    // telling.
    view.toggleSelection(rowOf(view, QStringLiteral("b.jpg")));
    view.toggleSelection(rowOf(view, QStringLiteral("song.mp3")));
    view.toggleSelection(rowOf(view, QStringLiteral("a.jpg")));
    view.share();
    EXPECT_EQ(m_sheets.sheet().buttonTitles, QStringList({"Email", "Camera Roll"}));
    ASSERT_TRUE(m_sheets.choose(QStringLiteral("Email")));
    ASSERT_EQ(shares.mailed.size(), 2);
    EXPECT_EQ(shares.mailed.at(0).fileName(), QStringLiteral("b.jpg")) << "selection order";
    EXPECT_EQ(shares.mailed.at(1).fileName(), QStringLiteral("a.jpg"));

    // A share target that does not exist yet says so.
    m_alerts.clear();
    view.share();
    ASSERT_TRUE(m_sheets.choose(QStringLiteral("Camera Roll")));
    ASSERT_EQ(m_alerts.count(), 1);
    EXPECT_EQ(m_alerts.last().message, QStringLiteral("Not available yet."));
}

// The results mix kinds and come from a folder other than the one on screen. Entry 2 of the
// results is the second picture, so the photo viewer gets two URLs and index 1, without the song
// between them.
TEST_F(ExplorerLocalTest, SearchResultsOpenLikeTapsWithinTheirOwnKind)
{
    make(QStringLiteral("R/Deep"), {QStringLiteral("x.jpg"), QStringLiteral("y.jpg")});
    NewFileExplorerView &view = open(QStringLiteral("R"));
    // Builds an item the way a search delivers it, with the whole path as its name.
    const auto result = [](const QString &name, bool folder) {
        auto item = FileItem::itemWithName(name);
        item->isDirectory = folder;
        item->storageType = StorageTypeOffline;
        return item;
    };
    // Local results are named by their absolute paths.
    const FileItemList results {result(m_docs + QStringLiteral("/R/Deep/x.jpg"), false),
        result(m_docs + QStringLiteral("/R/Deep/song.mp3"), false),
        result(m_docs + QStringLiteral("/R/Deep/y.jpg"), false),
        result(m_docs + QStringLiteral("/R/Deep"), true)};
    view.fileSearchDidSelectFileIn(results, 2);
    const RecordingRouter::Call photos = m_router->last(RecordingRouter::Screen::PhotoViewer);
    ASSERT_EQ(photos.urls.size(), 2);
    EXPECT_EQ(photos.index, 1);
    EXPECT_EQ(photos.urls.at(1).toLocalFile(), m_docs + QStringLiteral("/R/Deep/y.jpg"));

    view.fileSearchDidSelectFileIn(results, 3);
    auto *pushed = qobject_cast<NewFileExplorerVC *>(m_nav->topViewController());
    ASSERT_TRUE(pushed && pushed != m_vc);
    // The title is the last part of the path, although the item is named by all of it.
    EXPECT_EQ(pushed->title(), QStringLiteral("Deep"));
    EXPECT_EQ(pushed->url().toLocalFile(), m_docs + QStringLiteral("/R/Deep/"));
}

TEST_F(ExplorerLocalTest, TransferBarAndCachedMediaFollowTheirNotifications)
{
    make(
        QStringLiteral("M"), {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("sub/a.jpg")});
    NewFileExplorerView &view = open(QStringLiteral("M"));
    auto *bar = view.findChild<FileTransferView *>();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isVisible());
    // Remembered so that the grid can be seen to give up room for the bar and to get exactly that
    // room back.
    const int gridHeight = view.gridView()->height();

    // The same notification shows and hides the bar. The setting decides which, so it has to be
    // changed before the post.
    Setting::sharedInstance()->inTransferring = true;
    NotificationCenter::defaultCenter()->post(QStringLiteral("FileStartTransferringNotification"));
    EXPECT_TRUE(bar->isVisible());
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the added one.
    EXPECT_EQ(bar->geometry().bottom() + 1, view.footer()->geometry().top()) << "directly above the toolbar";
    EXPECT_LT(view.gridView()->height(), gridHeight);
    Setting::sharedInstance()->inTransferring = false;
    NotificationCenter::defaultCenter()->post(QStringLiteral("FileStartTransferringNotification"));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(view.gridView()->height(), gridHeight);

    QList<int> redrawn;
    QObject::connect(view.model(), &QAbstractItemModel::dataChanged, view.model(),
        [&](const QModelIndex &first, const QModelIndex &) { redrawn << first.row(); });
    const QString folder = m_docs + QStringLiteral("/M/");
    // A row is redrawn when both folder and name match. sub/a.jpg and the a.jpg one level up share
    // a name with a row here but lie elsewhere, and missing.jpg is in the right folder but has no
    // row.
    const struct
    {
        QString path;
        bool redraws;
    } cases[] = {
        {folder + QStringLiteral("b.jpg"), true},
        {folder + QStringLiteral("sub/a.jpg"), false},
        {m_docs + QStringLiteral("/a.jpg"), false},
        {folder + QStringLiteral("missing.jpg"), false},
    };
    for (const auto &c : cases) {
        // Emptied for each case, so a redraw from the case before is not counted again.
        redrawn.clear();
        view.mediaCached(QUrl::fromLocalFile(c.path));
        if (c.redraws)
            EXPECT_EQ(redrawn, QList<int>({rowOf(view, QStringLiteral("b.jpg"))})) << c.path.toStdString();
        else
            EXPECT_TRUE(redrawn.isEmpty()) << c.path.toStdString();
    }
    view.mediaCached(QUrl(QStringLiteral("webdav://198.18.0.1/M/b.jpg")));
    EXPECT_TRUE(redrawn.isEmpty()) << "another host";
}

TEST_F(ExplorerLocalTest, ThumbnailsLoadAgainOnceTheVideoPlayerCloses)
{
    make(QStringLiteral("V"), {QStringLiteral("clip.mp4")});
    NewFileExplorerView &view = open(QStringLiteral("V"));
    view.selectFileItemAtIndexPath(rowOf(view, QStringLiteral("clip.mp4")));
    ASSERT_EQ(m_router->count(RecordingRouter::Screen::VideoPlayer), 1);
    // The router merely records the call, so a plain controller is pushed to cover the explorer;
    // popping it is what brings the explorer back.
    m_nav->pushViewController(new ViewController, false); // the player's place on the stack

    // A photo arrives while the video plays: it is queued, but the queue waits for the video.
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    // Saved after the folder was listed, so its thumbnail is asked for through the queue below.
    ASSERT_TRUE(photo.save(m_docs + QStringLiteral("/V/p.jpg"), "JPEG"));
    const QUrl photoUrl = QUrl::fromLocalFile(m_docs + QStringLiteral("/V/p.jpg"));
    // Where the thumbnail will be stored; the file appearing there is the proof that the queue
    // ran.
    const QString thumbnail = Setting::sharedInstance()->getMediaThumbnailPath(photoUrl);
    MediaCenter::defaultCenter()->addMediaURLsToDownloadQueue({photoUrl});
    EXPECT_TRUE(Setting::sharedInstance()->playingVideo);

    // Back from the player: the explorer lists again and the queue makes the thumbnail.
    m_router->endVideoSessions();
    m_nav->popViewController(false);
    EXPECT_FALSE(Setting::sharedInstance()->playingVideo);
    EXPECT_FALSE(Setting::sharedInstance()->stopProcessingMedia);
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(thumbnail); }, 10000));
}

TEST_F(ExplorerLocalTest, CopyURLFromTheShareMenuLeavesTheURLOnTheClipboard)
{
    // Has a space, a percent sign, a hash and an accented letter, each of which has to be encoded
    // in a URL.
    const QString name = QStringLiteral("a b%#\u00e9.mp3");
    make(QStringLiteral("Clip"), {name});
    // The desktop's own service is installed here in place of a recorder, so the real clipboard is
    // written.
    DesktopShares desktop;
    const CopyURLService::Scoped installed(&desktop);
    // Emptied so that content from before cannot satisfy the checks.
    QGuiApplication::clipboard()->clear();

    NewFileExplorerView &view = open(QStringLiteral("Clip"));
    view.edit();
    view.toggleSelection(rowOf(view, name));
    view.share();
    ASSERT_TRUE(m_sheets.choose(QStringLiteral("Copy URL")));

    const QUrl expected = QUrl::fromLocalFile(QDir::cleanPath(m_docs + QStringLiteral("/Clip/") + name));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl>({expected}));
    // The text form is fully encoded, so the name ends up as a%20b%25%23%C3%A9.mp3 and can be
    // pasted as one unbroken URL.
    EXPECT_EQ(data->text(), expected.toString(QUrl::FullyEncoded));
    EXPECT_EQ(m_alerts.last().title, QStringLiteral("Tip"));
    EXPECT_EQ(m_alerts.last().message,
        QStringLiteral("URL is copied into clipboard, you can paste the URL to third-party apps."));
}
