/*
 * Asks the router for each kind of screen and checks what ends up on the navigation stack or is
 * presented over the root. Some requests go straight to the router, while others reach it through
 * shared objects: the file engine when a task is added, and the current login prompt. Alerts are
 * recorded and not shown, so several tests can also prove that a screen opened without one.
 * Screens that load or close later are awaited with waitUntil.
 */
#include "shell/ShellRouter.h"
#include "ShellFixture.h"
#include "files/FileHandle.h"
#include "files/FileOpener.h"
#include "files/ui/chooser/FileSelectHomeVC.h"
#include "files/ui/document/Phone_RichTextVC.h"
#include "files/ui/document/RichTextView.h"
#include "files/ui/explorer/NewFileExplorerVC.h"
#include "files/ui/info/FileInfoVC.h"
#include "media/ui/gallery/PhotoGalleryVC.h"
#include "media/ui/music/MusicVC.h"
#include "media/ui/musicplayer/Phone_AudioPlayerVC.h"
#include "media/ui/photoviewer/Phone_PhotoVC.h"
#include "media/ui/photoviewer/Phone_PhotoView.h"
#include "media/ui/picker/ImagePickerVC.h"
#include "media/ui/videoplayer/VideoPreviewVC.h"
#include "media/ui/videoplayer/VideoPreviewView.h"
#include "media/ui/videos/VideoVC.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/RecordingAlertPresenter.h"
#include "platform/ui/NavigationController.h"
#include "shell/ui/login/LoginPromptDialog.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using TestSupport::waitUntil;

class ShellRouterTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // Installed before the router exists, so that an alert raised from here on is recorded and
        // doesn't open a dialog that would stall the run.
        m_alerts.install();
        // This member hides the temporary folder of the same name in ShellFixture; docs() and
        // outside() still use the one in the base.
        m_root = new ViewController;
        m_navigation = std::make_unique<NavigationController>(m_root);
        // The router gets a function and not a pointer, so it asks for the root when it needs one.
        // Through the QPointer it gets null, not a dangling address, once the root is gone.
        m_router = std::make_unique<ShellRouter>([this] { return m_root.data(); });
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the router first, then the stack it pushes
        // onto.
        m_router.reset();
        m_navigation.reset();
        // The process objects end while the recorded alerts are still installed.
        m_services.reset();
        // The presenter is a member of this fixture, so it is taken out of use before it is
        // destroyed.
        AlertPresenter::setCurrent(nullptr);
        // The services are gone already; resetting the empty optional once more does nothing.
        ShellFixture::TearDown();
    }

    RecordingAlertPresenter m_alerts;
    // A guarded pointer, because the fixture doesn't delete the root itself.
    QPointer<ViewController> m_root;
    std::unique_ptr<NavigationController> m_navigation;
    std::unique_ptr<ShellRouter> m_router;
};

TEST_F(ShellRouterTest, FileInformationIsPushedWithoutAnAnchor)
{
    const QUrl url(QStringLiteral("file:///p/a.jpg"));
    m_router->showFileInfo(m_root, {}, url, {});
    // The cast gives null both when nothing of this type is on top and when another screen was
    // pushed, so one check covers the two.
    auto *info = qobject_cast<FileInfoVC *>(m_navigation->topViewController());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->url(), url);
    EXPECT_EQ(m_alerts.count(), 0);
}

TEST_F(ShellRouterTest, TheDocumentViewerIsPushedWithItsTitleAndShowsTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(TestSupport::writeFile(path, "first line"));
    m_router->showDocument(m_root, QUrl::fromLocalFile(path), QStringLiteral("notes"));
    auto *viewer = qobject_cast<Phone_RichTextVC *>(m_navigation->topViewController());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->title(), QStringLiteral("notes"));
    EXPECT_EQ(viewer->url(), QUrl::fromLocalFile(path));
    // The .txt file has to come out in the text renderer, which shows that the viewer loaded it
    // and didn't merely take its URL.
    EXPECT_EQ(viewer->richTextView()->shownRenderer(), DocumentRenderer::Text);
    EXPECT_EQ(m_alerts.count(), 0);
}

TEST_F(ShellRouterTest, ThePhotoViewerIsPushedAndShowsTheTappedPhoto)
{
    const QList<QUrl> photos {QUrl(QStringLiteral("file:///p/a.jpg")),
        QUrl(QStringLiteral("file:///p/b.jpg")), QUrl(QStringLiteral("file:///p/c.jpg"))};
    m_navigation->resize(320, 480);
    m_navigation->show();
    // The photo viewer is checked in a window that is really on screen, with a size of its own.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_navigation.get()));
    // Tells the stack that it has appeared, as nothing in this test hosts it and would do so.
    m_navigation->beginAppearanceTransition(true, false);
    m_navigation->endAppearanceTransition();
    m_router->showPhotoViewer(m_root, photos, 2);
    auto *viewer = qobject_cast<Phone_PhotoVC *>(m_navigation->topViewController());
    ASSERT_NE(viewer, nullptr);
    // The three items are filled in after the push, so the index and title are read once they are
    // there.
    ASSERT_TRUE(waitUntil([viewer] { return viewer->photoView()->items().size() == 3; }));
    EXPECT_EQ(viewer->photoView()->photoView()->selectedIndex(), 2);
    // The index counts from 0 and the title from 1: index 2 of three photos reads "3 of 3", after
    // the name c.jpg without its extension.
    EXPECT_EQ(viewer->title(), QStringLiteral("c(3 of 3)"));
    EXPECT_EQ(m_alerts.count(), 0);

    m_router->showPhotoViewer(m_root, {}, 0);
    // An empty list leaves the stack as it was, with the first viewer still on top.
    EXPECT_EQ(m_navigation->topViewController(), viewer) << "no photos, no viewer";

    // The slideshow opens another viewer on the first photo.
    m_router->showSlideshow(viewer, photos);
    auto *slides = qobject_cast<Phone_PhotoVC *>(m_navigation->topViewController());
    ASSERT_NE(slides, nullptr);
    // Without this check the first viewer, still on the stack, could pass for the slideshow's.
    ASSERT_NE(slides, viewer);
    ASSERT_TRUE(waitUntil([slides] { return slides->photoView()->items().size() == 3; }));
    EXPECT_EQ(slides->photoView()->photoView()->selectedIndex(), 0);
    EXPECT_EQ(m_alerts.count(), 0);
}

TEST_F(ShellRouterTest, MusicLibraryMusicPlayerAndNowPlayingArePushed)
{
    m_router->showMusicPlayer(m_root);
    m_router->showNowPlaying(m_root);
    const QList<ViewController *> stack = m_navigation->viewControllers();
    // The root and two pushed screens. Both requests give a player of the same class, so the
    // second must push another and not reuse the first.
    ASSERT_EQ(stack.size(), 3);
    EXPECT_NE(qobject_cast<Phone_AudioPlayerVC *>(stack.at(1)), nullptr);
    EXPECT_NE(qobject_cast<Phone_AudioPlayerVC *>(stack.at(2)), nullptr);
    m_router->showSideBarRoute(m_root, SideBarRoute::Music, {});
    EXPECT_NE(qobject_cast<MusicVC *>(m_navigation->topViewController()), nullptr);
}

TEST_F(ShellRouterTest, AllPhotosPushesTheGallery)
{
    m_router->showSideBarRoute(m_root, SideBarRoute::Photos, {});
    // The root and the gallery: exactly one screen was pushed.
    ASSERT_EQ(m_navigation->viewControllers().size(), 2);
    auto *gallery = qobject_cast<PhotoGalleryVC *>(m_navigation->viewControllers().last());
    ASSERT_TRUE(gallery);
    EXPECT_EQ(gallery->title(), QStringLiteral("Photos"));
    EXPECT_EQ(m_alerts.count(), 0);
}

TEST_F(ShellRouterTest, AllVideosPushesTheVideoLibrary)
{
    m_router->showSideBarRoute(m_root, SideBarRoute::Videos, {});
    auto *library = qobject_cast<VideoVC *>(m_navigation->topViewController());
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->title(), QStringLiteral("Videos"));
    EXPECT_EQ(m_alerts.count(), 0);
}

TEST_F(ShellRouterTest, AVideoPlayerHoldsItsSessionUntilItGoesAndNoPlayerEndsItAtOnce)
{
    const auto clip = FileItem::itemWithName(QStringLiteral("clip.mp4"));
    // The function turns an item into the URL to play; here it is fixed, and no such file has to
    // exist for the player to be pushed.
    const FileOpenPlan plan = FileOpener::plan(
        {clip}, clip, [](const FileItemPtr &) { return QUrl(QStringLiteral("file:///x/clip.mp4")); });
    Setting *setting = Setting::sharedInstance();

    // Nowhere to push the player: the flags clear at once.
    m_router->openFile(nullptr, plan, {});
    EXPECT_FALSE(setting->playingVideo);
    EXPECT_FALSE(setting->stopProcessingMedia);
    EXPECT_EQ(FileOpener::activeVideoSessions(), 0);

    m_router->openFile(m_root, plan, {});
    // The guarded pointer turns null when the player is destroyed, which is what the wait below
    // looks for.
    QPointer<VideoPreviewVC> player = qobject_cast<VideoPreviewVC *>(m_navigation->topViewController());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->previewView()->currentItem(), QUrl(QStringLiteral("file:///x/clip.mp4")));
    EXPECT_TRUE(setting->stopProcessingMedia);
    // The session opened with the player is still counted while the player is on the stack.
    EXPECT_EQ(FileOpener::activeVideoSessions(), 1);
    m_navigation->popViewController(false);
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        // Objects given to deleteLater aren't deleted by plain event processing at this level, so
        // their deletion events are sent by hand on each try.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return player.isNull();
    }));
    // The flags are read after the player has gone, as its end is what closes the session.
    EXPECT_FALSE(setting->playingVideo);
    EXPECT_FALSE(setting->stopProcessingMedia);
    EXPECT_EQ(FileOpener::activeVideoSessions(), 0);
}

TEST_F(ShellRouterTest, TheTransferEnginesChooserIsPresentedAndCancelled)
{
    int cancels = 0;
    QObject observer;
    // The handler counts into a local variable, so the observer is removed at the end of the test,
    // before that variable goes.
    NotificationCenter::defaultCenter()->addObserver(
        &observer, Notifications::FileSelectCancel, [&](const QVariant &) { ++cancels; });
    auto task = std::make_shared<FileTask>();
    task->action = FileTaskActionCopy;
    task->items = {QUrl::fromLocalFile(docs() + QStringLiteral("/a.txt"))};
    // Adding a copy task without a destination makes the engine ask for one. The chooser is up
    // when the call returns, so the next line can read it without waiting.
    FileHandle::instance()->addFileTask(task);
    auto *chooser = qobject_cast<NavigationController *>(m_root->presentedViewController());
    ASSERT_NE(chooser, nullptr);
    auto *home = qobject_cast<FileSelectHomeVC *>(chooser->rootViewController());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->title(), QStringLiteral("Zembrik Wireless"));
    EXPECT_EQ(home->prompt(), QStringLiteral("Choose a Destination"));
    ASSERT_NE(home->rightBarButtonItem(), nullptr);
    // The button on the right is the one that cancels; the notification it leads to is counted
    // above.
    home->rightBarButtonItem()->trigger();
    // Waits for both effects, the notification and the chooser's closing, whichever comes first.
    ASSERT_TRUE(waitUntil([&] { return cancels == 1 && !m_root->presentedViewController(); }));
    // Cancelling the chooser also drops the task that asked for it.
    EXPECT_FALSE(FileHandle::instance()->currentTask());
    NotificationCenter::defaultCenter()->removeObserver(&observer);
}

TEST_F(ShellRouterTest, CopyFromPhotosPresentsThePickerWhoseCopyPushesTheImportChooser)
{
    // Sets the phone layout for this test, in which the picker is presented over the root.
    Setting::setTabletIdiom(false);
    m_router->showSideBarRoute(m_root, SideBarRoute::ImportPhotos, {});
    auto *navigation = qobject_cast<NavigationController *>(m_root->presentedViewController());
    ASSERT_NE(navigation, nullptr);
    auto *picker = qobject_cast<ImagePickerVC *>(navigation->rootViewController());
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(picker->delegate(), nullptr);

    // A picked photo is a map with one entry, from its type to its URL.
    const QVariantList picked {
        QVariantMap {{QStringLiteral("image/jpeg"), QUrl(QStringLiteral("file:///p/a.jpg"))}}};
    // Called directly with the picker and its delegate, in place of selecting photos and pressing
    // Copy.
    m_router->showPhotoImportChooser(picker, picker->delegate(), picked);
    // The chooser goes onto the picker's own navigation stack and not onto the fixture's.
    auto *home = qobject_cast<FileSelectHomeVC *>(navigation->topViewController());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->type(), int(SelectionTypeImportPhotos));
    EXPECT_EQ(home->imageUrls(), QVariant(picked));
    // The chooser keeps the picker's delegate, so the one who asked for the photos can still be
    // reached from it.
    EXPECT_EQ(home->imagePickerDelegate(), picker->delegate());

    // The picker's Close ends it.
    picker->onClose();
    EXPECT_TRUE(waitUntil([&] { return !m_root->presentedViewController(); }));
}

TEST_F(ShellRouterTest, TheLoginPopUpIsItsOwnDialogAnsweredOnce)
{
    int answers = 0;
    bool connect = false;
    QString password;
    // The prompt is reached through its shared entry point, as a caller that knows nothing of the
    // router would do it.
    LoginPrompt::current()->askForPassword(
        LoginPrompt::standardRequest(QStringLiteral("198.18.0.1")), [&](bool yes, const QString &text) {
            ++answers;
            connect = yes;
            password = text;
        });
    // The password prompt doesn't go through the alert presenter, so nothing is recorded.
    EXPECT_EQ(m_alerts.count(), 0);
    LoginPromptDialog *dialog = nullptr;
    // The call returns no dialog, so it is looked up among the top-level widgets. Hidden ones are
    // passed over, as they may be left from an earlier prompt.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<LoginPromptDialog *>(widget); found && found->isVisible())
            dialog = found;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Login"));
    // The typed text must not be readable on screen.
    EXPECT_EQ(dialog->passwordField()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(dialog->passwordField(), QStringLiteral("secret"));
    QTest::mouseClick(dialog->connectButton(), Qt::LeftButton);
    // Lets a dialog waiting for deletion go before the count is read, so an answer given again on
    // its way out would make it 2.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(connect);
    EXPECT_EQ(password, QStringLiteral("secret"));
}

TEST_F(ShellRouterTest, FoldersAndHandedInFilesOpenTheExplorer)
{
    m_router->showFolder(
        m_root, QUrl::fromLocalFile(docs() + QStringLiteral("/Sub/")), QStringLiteral("Sub"));
    auto *explorer = qobject_cast<NewFileExplorerVC *>(m_navigation->topViewController());
    ASSERT_NE(explorer, nullptr);
    EXPECT_EQ(explorer->title(), QStringLiteral("Sub"));

    // Back to the bare root, so the explorer found next can't be the one opened for the folder.
    m_navigation->popToRootViewController(false);
    // The file is never written: the explorer opens on the folder that would hold it.
    const QUrl file = QUrl::fromLocalFile(docs() + QStringLiteral("/Inbox/x.jpg"));
    m_router->showIncomingFile(m_root, file);
    explorer = qobject_cast<NewFileExplorerVC *>(m_navigation->topViewController());
    ASSERT_NE(explorer, nullptr);
    EXPECT_EQ(explorer->title(), QStringLiteral("Offline"));
    // The file name is cut off and the slash kept: .../Inbox/x.jpg gives .../Inbox/.
    EXPECT_EQ(explorer->url(), QUrl::fromLocalFile(docs() + QStringLiteral("/Inbox/")));

    // Without a navigation stack nothing opens (and nothing fails).
    ViewController loose;
    m_router->showFolder(&loose, file, QStringLiteral("x"));
}
