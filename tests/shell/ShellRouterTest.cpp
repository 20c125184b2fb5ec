#include "shell/ShellRouter.h"
#include "ShellFixture.h"
#include "files/FileHandle.h"
#include "files/FileOpener.h"
#include "files/ui/explorer/NewFileExplorerVC.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/RecordingAlertPresenter.h"
#include "platform/ui/NavigationController.h"
#include "support/TestSupport.h"

#include <functional>

using TestSupport::waitUntil;

class ShellRouterTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        m_alerts.install();
        m_root = new ViewController;
        m_navigation = std::make_unique<NavigationController>(m_root);
        m_router = std::make_unique<ShellRouter>([this] { return m_root.data(); });
    }
    void TearDown() override
    {
        m_router.reset();
        m_navigation.reset();
        // The process objects end while the recorded alerts are still installed.
        m_services.reset();
        AlertPresenter::setCurrent(nullptr);
        ShellFixture::TearDown();
    }

    RecordingAlertPresenter m_alerts;
    QPointer<ViewController> m_root;
    std::unique_ptr<NavigationController> m_navigation;
    std::unique_ptr<ShellRouter> m_router;
};

TEST_F(ShellRouterTest, EveryScreenNotBuiltYetSaysSo)
{
    ScreenRouter *router = ScreenRouter::current();
    ASSERT_EQ(router, m_router.get());
    ViewController *from = m_root;
    const QUrl url(QStringLiteral("webdav://198.18.0.1/a.jpg"));
    const std::function<void()> handOvers[] = {
        [&] { router->showPhotoViewer(from, {url}, 0); },
        [&] { router->showMusicPlayer(from); },
        [&] { router->showDocument(from, url, QStringLiteral("a")); },
        [&] { router->showFileInfo(from, {}, url, {}); },
        [&] { router->showSideBarRoute(from, SideBarRoute::Settings, {}); },
        [&] { router->showSideBarRoute(from, SideBarRoute::Photos, {}); },
        [&] { router->showSideBarRoute(from, SideBarRoute::Videos, {}); },
        [&] { router->showSideBarRoute(from, SideBarRoute::Music, {}); },
        [&] { router->showSideBarRoute(from, SideBarRoute::ImportPhotos, {}); },
        [&] { router->showNowPlaying(from); },
        [&] { router->showSetupWizard(from); },
        [&] { router->showFirmwareUpgrade(from); },
        [&] { router->showSecuredUSBUnlock(from); },
    };
    int shown = 0;
    for (const auto &handOver : handOvers) {
        handOver();
        ++shown;
        ASSERT_EQ(m_alerts.count(), shown);
        EXPECT_EQ(m_alerts.last().message, QStringLiteral("Not available yet."));
        EXPECT_FALSE(m_alerts.last().title.isEmpty());
    }
    EXPECT_EQ(m_navigation->viewControllers().size(), 1) << "nothing was pushed";
}

TEST_F(ShellRouterTest, AVideoWithoutAPlayerEndsItsSessionAtOnce)
{
    const auto clip = FileItem::itemWithName(QStringLiteral("clip.mp4"));
    const FileOpenPlan plan = FileOpener::plan(
        {clip}, clip, [](const FileItemPtr &) { return QUrl(QStringLiteral("file:///x/clip.mp4")); });
    m_router->openFile(m_root, plan, {});
    EXPECT_EQ(m_alerts.last().message, QStringLiteral("Not available yet."));
    EXPECT_FALSE(Setting::sharedInstance()->playingVideo);
    EXPECT_FALSE(Setting::sharedInstance()->stopProcessingMedia);
    EXPECT_EQ(FileOpener::activeVideoSessions(), 0);
}

TEST_F(ShellRouterTest, TheTransferEnginesChooserIsAnsweredWithCancel)
{
    int cancels = 0;
    QObject observer;
    NotificationCenter::defaultCenter()->addObserver(
        &observer, Notifications::FileSelectCancel, [&](const QVariant &) { ++cancels; });
    auto task = std::make_shared<FileTask>();
    task->action = FileTaskActionCopy;
    task->items = {QUrl::fromLocalFile(docs() + QStringLiteral("/a.txt"))};
    FileHandle::instance()->addFileTask(task);
    EXPECT_EQ(m_alerts.last().title, QStringLiteral("Choose a Destination"));
    ASSERT_TRUE(waitUntil([&] { return cancels == 1; }));
    NotificationCenter::defaultCenter()->removeObserver(&observer);
}

TEST_F(ShellRouterTest, TheLoginPopUpIsTheAlertsSecureInput)
{
    bool answered = false;
    bool connect = false;
    QString password;
    LoginPrompt::current()->askForPassword(
        LoginPrompt::standardRequest(QStringLiteral("198.18.0.1")), [&](bool yes, const QString &text) {
            answered = true;
            connect = yes;
            password = text;
        });
    ASSERT_EQ(m_alerts.count(), 1);
    EXPECT_TRUE(m_alerts.last().secure);
    EXPECT_EQ(m_alerts.last().title, QStringLiteral("Login"));
    ASSERT_TRUE(m_alerts.answerLast(1, QStringLiteral("secret")));
    EXPECT_TRUE(answered);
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

    m_navigation->popToRootViewController(false);
    const QUrl file = QUrl::fromLocalFile(docs() + QStringLiteral("/Inbox/x.jpg"));
    m_router->showIncomingFile(m_root, file);
    explorer = qobject_cast<NewFileExplorerVC *>(m_navigation->topViewController());
    ASSERT_NE(explorer, nullptr);
    EXPECT_EQ(explorer->title(), QStringLiteral("Offline"));
    EXPECT_EQ(explorer->url(), QUrl::fromLocalFile(docs() + QStringLiteral("/Inbox/")));

    // Without a navigation stack nothing opens (and nothing fails).
    ViewController loose;
    m_router->showFolder(&loose, file, QStringLiteral("x"));
}
