/*
 * Drives the photo viewer inside a shown window: a test opens a list of photo files, sends keys,
 * clicks, actions and sheet choices, then checks titles, bars, pages and the files on disk.
 * Loading, paging, clicks and deletes may finish only after the event loop has run, so the tests
 * wait for a condition before they read a result. The usual path is to create the photos, open
 * them at an index and wait until that page rests, because opening waits only for the list and not
 * for the picture.
 */
#include "PhotoViewerFixture.h"
#include "files/DestinationChooser.h"
#include "files/FileHandle.h"
#include "media/ui/photoviewer/Phone_PhotoVC.h"
#include "media/ui/photoviewer/Phone_PhotoView.h"
#include "media/ui/photoviewer/PhotoView.h"
#include "media/ui/photoviewer/ScrollView.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/services/ShareTargets.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WindowHost.h"
#include "support/RecordingServices.h"
#include "support/RecordingSheetPresenter.h"

#include <QApplication>
#include <QFile>
#include <QTest>

using TestSupport::waitUntil;

namespace {

// The viewer screen pushed over a root screen in a window, opened on photos of the documents folder.
class PhotoViewerScreenTest : public PhotoViewerFixture
{
protected:
    void SetUp() override
    {
        PhotoViewerFixture::SetUp();
        // The sheets a test triggers land in m_sheets, where the test reads their entries and
        // picks one by its title.
        ActionSheetPresenter::setCurrent(&m_sheets);
        m_root = new ViewController;
        m_navigation = new NavigationController(m_root);
        // Starts from an opaque bar, so that both the viewer's switch to translucent and the
        // return on leaving can be seen.
        m_navigation->setTranslucent(false);
        m_host = std::make_unique<WindowHost>();
        m_host->setRootViewController(m_navigation);
        m_host->resize(320, 480);
        m_host->show();
        // A fatal failure here keeps the test body from running, so no test sends input to a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
    }
    void TearDown() override
    {
        // The window goes first, while the presenter and the base fixture's setup that its screens
        // may use are still in place.
        m_host.reset();
        FileHandle::resetForTesting();
        // The presenter is a member of this fixture, so the global pointer to it must be cleared
        // before the fixture is destroyed.
        ActionSheetPresenter::setCurrent(nullptr);
        PhotoViewerFixture::TearDown();
    }

    QList<QUrl> photos(int count)
    {
        QList<QUrl> urls;
        // File numbers start at one and are padded to four digits, so the number is one above the
        // list index: index 4 is IMG_0005.JPG.
        for (int i = 0; i < count; ++i)
            urls << photo(QStringLiteral("IMG_%1.JPG").arg(i + 1, 4, 10, QLatin1Char('0')));
        return urls;
    }
    // Returns once the pager's list equals the given one. The check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value, so a timeout is recorded and the test
    // goes on.
    Phone_PhotoVC *open(const QList<QUrl> &urls, int index)
    {
        auto *viewer = new Phone_PhotoVC;
        m_navigation->pushViewController(viewer, false);
        viewer->load(urls, index);
        m_viewer = viewer;
        EXPECT_TRUE(waitUntil([&] { return m_viewer && m_viewer->photoView()->items() == urls; }));
        return viewer;
    }
    Phone_PhotoView *view() const { return m_viewer->photoView(); }
    PagedPhotoView *pages() const { return view()->photoView(); }
    // True once the page is selected, its scrolling has ended and it holds the full image instead
    // of a thumbnail. The page is looked up again on every poll because it may not exist yet on
    // the first ones.
    bool restsOn(int index)
    {
        return waitUntil([&] {
            PhotoView *page = pages()->visiblePage(index);
            return pages()->selectedIndex() == index && !pages()->pagingScrollView()->isScrollAnimating() &&
                page && page->hasImage() && !page->isThumbnail();
        });
    }
    void key(Qt::Key key) { QTest::keyClick(view(), key); }

    RecordingSheetPresenter m_sheets;
    // These pointers do not own their objects and turn null when one is deleted, for example when
    // a screen is destroyed after a pop.
    QPointer<ViewController> m_root;
    QPointer<NavigationController> m_navigation;
    std::unique_ptr<WindowHost> m_host;
    QPointer<Phone_PhotoVC> m_viewer;
};

TEST_F(PhotoViewerScreenTest, TitleControlsAndKeys)
{
    open(photos(9), 4);
    ASSERT_TRUE(restsOn(4));
    // The title is the file name without its extension plus the one-based place, so index 4 of
    // nine gives 5.
    EXPECT_EQ(m_viewer->title(), QStringLiteral("IMG_0005(5 of 9)"));
    EXPECT_TRUE(view()->controlsHidden()) << "the screen opens full screen";
    EXPECT_TRUE(m_navigation->isNavigationBarHidden());
    EXPECT_TRUE(view()->toolbar()->isHidden());
    EXPECT_TRUE(m_viewer->prefersStatusBarHidden());
    EXPECT_TRUE(m_navigation->isTranslucent());

    key(Qt::Key_Right);
    ASSERT_TRUE(restsOn(5));
    EXPECT_EQ(m_viewer->title(), QStringLiteral("IMG_0006(6 of 9)"));
    key(Qt::Key_Left);
    ASSERT_TRUE(restsOn(4));

    // One click shows the controls, the next hides them; a double-click only zooms.
    PhotoView *page = pages()->visiblePage(4);
    QTest::mouseClick(page, Qt::LeftButton, {}, page->rect().center());
    ASSERT_TRUE(waitUntil([&] { return !view()->controlsHidden(); }));
    EXPECT_FALSE(m_navigation->isNavigationBarHidden());
    EXPECT_TRUE(view()->toolbar()->isVisible());
    QTest::mouseClick(page, Qt::LeftButton, {}, page->rect().center());
    ASSERT_TRUE(waitUntil([&] { return view()->controlsHidden(); }));
    const qreal zoom = page->zoomScale();
    QTest::mouseDClick(page, Qt::LeftButton, {}, page->rect().center());
    // A single click takes effect with a delay, so this waits out the double-click interval and
    // 100 ms more. Checked earlier, the controls could still be hidden only because the click had
    // not been handled yet.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_TRUE(view()->controlsHidden());
    EXPECT_GT(page->zoomScale(), zoom);

    // Space plays, Escape leaves full screen and stops the show.
    key(Qt::Key_Escape);
    EXPECT_FALSE(view()->controlsHidden());
    key(Qt::Key_Space);
    EXPECT_TRUE(pages()->playing());
    EXPECT_TRUE(view()->controlsHidden()) << "a slideshow hides the controls";
    key(Qt::Key_Escape);
    EXPECT_FALSE(pages()->playing());
    EXPECT_FALSE(view()->controlsHidden());
    key(Qt::Key_Space);
    ASSERT_TRUE(pages()->playing());
    QTest::mouseClick(pages(), Qt::LeftButton, {}, pages()->rect().center());
    ASSERT_TRUE(waitUntil([&] { return !view()->controlsHidden(); }));
    EXPECT_FALSE(pages()->playing()) << "a click stops the slideshow and shows the controls";

    m_navigation->popViewController(false);
    EXPECT_FALSE(m_navigation->isTranslucent()) << "the bar's translucency comes back";
    EXPECT_FALSE(m_navigation->isNavigationBarHidden());
}

TEST_F(PhotoViewerScreenTest, DeletingTheLastPhotoShowsTheNewLastThenLeavesWithOneLeft)
{
    const QList<QUrl> urls = photos(3);
    open(urls, 2);
    ASSERT_TRUE(restsOn(2));
    QList<QUrl> refreshed;
    QObject observer;
    NotificationCenter::defaultCenter()->addObserver(&observer, Notifications::RefreshContentOfDirectory,
        [&](const QVariant &object) { refreshed << object.toUrl(); });

    // Only asks: the file is removed after "Delete" has been chosen on the sheet.
    view()->trash();
    EXPECT_EQ(m_sheets.sheet().title, QStringLiteral("Are you sure?"));
    ASSERT_TRUE(m_sheets.choose(QStringLiteral("Delete")));
    ASSERT_TRUE(waitUntil([&] { return pages()->items().size() == 2; }));
    EXPECT_FALSE(QFile::exists(urls.at(2).toLocalFile()));
    // The notification carries the URL of the deleted photo, not of its folder. Comparing the
    // whole list also proves that it was posted exactly once.
    EXPECT_EQ(refreshed, QList<QUrl> {urls.at(2)});
    // Index 2 no longer exists in a list of two, so the selection moves back to 1, which the title
    // shows as 2 of 2.
    EXPECT_EQ(pages()->selectedIndex(), 1);
    EXPECT_TRUE(restsOn(1));
    EXPECT_EQ(m_viewer->title(), QStringLiteral("IMG_0002(2 of 2)"));
    EXPECT_EQ(m_navigation->topViewController(), m_viewer.data()) << "two photos left: the screen stays";

    // This is the step behind the sheet, called directly, so no question is asked. It deletes the
    // photo now on screen, index 1, and leaves a single one.
    view()->confimDelete(nullptr);
    EXPECT_TRUE(waitUntil([&] { return m_navigation->topViewController() == m_root.data(); }))
        << "fewer than two photos left: back to the previous screen";
    EXPECT_FALSE(QFile::exists(urls.at(1).toLocalFile()));
    EXPECT_TRUE(QFile::exists(urls.at(0).toLocalFile()));
}

TEST_F(PhotoViewerScreenTest, TheDeletedPhotoIsTheOneOnScreenWhenConfirmed)
{
    const QList<QUrl> urls = photos(3);
    open(urls, 0);
    ASSERT_TRUE(restsOn(0));
    // The photo to delete is settled by this call. No events are handled before the next load, so
    // the result arrives when index 2 is already selected.
    view()->confimDelete(nullptr);
    // The user has paged on before the delete came back.
    pages()->load(urls, 2);
    ASSERT_TRUE(waitUntil([&] { return pages()->items().size() == 2; }));
    EXPECT_FALSE(QFile::exists(urls.at(0).toLocalFile()));
    EXPECT_TRUE(QFile::exists(urls.at(2).toLocalFile()));
    EXPECT_EQ(pages()->items(), (QList<QUrl> {urls.at(1), urls.at(2)}));
    // Removing index 0 shifts the list, so the selected index has to drop from 2 to 1 for the same
    // photo to stay.
    EXPECT_EQ(view()->selectedUrl(), urls.at(2)) << "the photo on screen stays on screen";

    // A failed delete leaves the list alone.
    QFile::remove(urls.at(1).toLocalFile());
    // Puts the photo whose file was just removed on screen, which makes the next delete fail.
    pages()->load(pages()->items(), 0);
    view()->confimDelete(nullptr);
    // The expected outcome is that nothing changes, so there is no condition to wait for; a fixed
    // pause gives the failing delete time to come back.
    QTest::qWait(300);
    EXPECT_EQ(pages()->items().size(), 2);
}

TEST_F(PhotoViewerScreenTest, CopyAndShareActOnThePhotoOnScreen)
{
    // Neither recorder is handed to the viewer, yet both collect what its actions send out, so
    // they have to exist before copy() and share() are called.
    RecordingChooser chooser;
    RecordingMail mail;
    const QList<QUrl> urls = photos(3);
    open(urls, 1);
    ASSERT_TRUE(restsOn(1));
    view()->copy();
    ASSERT_EQ(chooser.tasks.size(), 1);
    EXPECT_EQ(chooser.tasks.first()->items, QList<QUrl> {urls.at(1)});
    EXPECT_EQ(chooser.tasks.first()->action, FileTaskActionCopy);
    EXPECT_EQ(chooser.localOnly, false) << "every destination is offered";

    view()->share();
    EXPECT_EQ(m_sheets.sheet().title, QStringLiteral("Share to"));
    EXPECT_EQ(m_sheets.sheet().buttonTitles,
        (QStringList {QStringLiteral("Facebook"), QStringLiteral("Twitter"), QStringLiteral("Email"),
            QStringLiteral("Camera Roll"), QStringLiteral("Open in")}));
    // The sheet was opened over index 1 and stays open while the pager moves to index 2. Sharing
    // looks up the photo when the entry is chosen, whereas a delete keeps the one that was shown
    // when it was confirmed.
    key(Qt::Key_Right);
    ASSERT_TRUE(restsOn(2));
    ASSERT_TRUE(m_sheets.choose(QStringLiteral("Email")));
    EXPECT_EQ(mail.mailed, QList<QList<QUrl>> {{urls.at(2)}})
        << "the photo on screen when the entry is chosen";
}

} // namespace
