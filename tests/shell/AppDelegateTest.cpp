/*
 * Starts the phone or tablet delegate inside the test process and checks what it builds and how it
 * reacts to URLs, handed-in files, login states and remote-control events. A test has to call
 * launch() before it uses the delegate, which does not exist until then. SetUp() registers a
 * RecordingLogin as the current login, so what the delegate asks of the login ends up in its lists
 * and counters. Other results are read from the delegate, the shared Setting and the documents
 * folder.
 */
#include "Shared/MediaPlayer/MprisService.h"
#include "ShellFixture.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "shell/AppDelegate_iPad.h"
#include "shell/AppDelegate_iPhone.h"
#include "shell/IncomingFiles.h"
#include "shell/MusicRemoteControl.h"
#include "shell/RootNavigationController.h"
#include "shell/SocialLogin.h"
#include "shell/TouchWindow.h"
#include "shell/ui/home/MainVC.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <memory>

using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

class RecordingLogin : public SocialLogin
{
public:
    void verifyAuthorization(const QUrl &url) override { callbacks << url; }
    // Returns the flag it was given, so a test can produce both success and failure. The noted
    // text for permissions a and b without login UI is "a,b ui=0".
    bool openActiveSession(const QStringList &permissions, bool allowLoginUI) override
    {
        opened << QStringLiteral("%1 ui=%2")
                      .arg(permissions.join(QLatin1Char(',')), QString::number(allowLoginUI));
        return allowLoginUI;
    }
    void applicationDidBecomeActive() override { ++activations; }
    void closeActiveSession() override { ++closes; }
    void closeAndClearTokenInformation() override { ++clears; }

    QList<QUrl> callbacks;
    QStringList opened;
    int activations = 0;
    int closes = 0;
    int clears = 0;
};

const QColor accent(0x02, 0x5a, 0xbd);

} // namespace

class AppDelegateTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        SocialLogin::setCurrent(&login);
    }
    // The delegate goes first, while the login and the fixture are still in place. The login is
    // then unregistered, because it dies with this object.
    void TearDown() override
    {
        delegate.reset();
        SocialLogin::setCurrent(nullptr);
        ShellFixture::TearDown();
    }

    // Returns void because ASSERT_TRUE needs such a function. Reset the old delegate before a
    // second call, or the new one is built while the old one still lives.
    void launch(bool tablet)
    {
        if (tablet)
            delegate = std::make_unique<AppDelegate_iPad>();
        else
            delegate = std::make_unique<AppDelegate_iPhone>();
        ASSERT_TRUE(delegate->didFinishLaunching());
    }

    RecordingLogin login;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, ConstructionPreparesTheSettingsFolderAndSavesAtOnce)
{
    launch(true);
    const QString settings = docs() + QStringLiteral("/.Settings");
    for (const char *entry : {"ImageCaches", "MediaMetaData", "FileCaches"})
        EXPECT_TRUE(QFileInfo(settings + QLatin1Char('/') + QLatin1String(entry)).isDir()) << entry;
    EXPECT_TRUE(QFileInfo(settings + QStringLiteral("/.settings")).isFile());
    EXPECT_EQ(AppDelegate::shared(), delegate.get());
    EXPECT_TRUE(Setting::sharedInstance()->deviceIsiPad);
}

TEST_F(AppDelegateTest, BothIdiomsBuildTheNavigationRootAroundTheHomeScreen)
{
    for (bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        launch(tablet);
        NavigationController *root = delegate->rootViewController();
        ASSERT_NE(root, nullptr);
        // Only the phone uses a RootNavigationController: for tablet == false the cast succeeds
        // and both sides are true.
        EXPECT_EQ(qobject_cast<RootNavigationController *>(root) != nullptr, !tablet);
        EXPECT_EQ(root->rootViewController(), delegate->homeVC());
        EXPECT_EQ(delegate->topViewController(), root);
        EXPECT_EQ(delegate->window()->rootViewController(), root);
        EXPECT_EQ(root->navigationBar()->barTintColor(), accent);
        EXPECT_EQ(root->navigationBar()->tintColor(), QColor(Qt::white));
        EXPECT_EQ(root->navigationBar()->titleTextColor(), QColor(Qt::white));
        EXPECT_EQ(delegate->window()->tintColor(), accent);
        EXPECT_EQ(delegate->window()->backgroundColor(), QColor(Qt::white));
        EXPECT_TRUE(delegate->window()->isVisible());
        EXPECT_TRUE(delegate->window()->isKeyWindow());
        EXPECT_EQ(delegate->homeVC()->title(), QStringLiteral("Zembrik Wireless"));
        EXPECT_EQ(Setting::sharedInstance()->deviceIsiPad, tablet);
        EXPECT_EQ(delegate->supportedInterfaceOrientationsForWindow(delegate->window()),
            Setting::sharedInstance()->supportedOrientation);
        // The old delegate has to be gone before the services restart for the next idiom.
        delegate.reset();
        m_services->restart();
    }
}

TEST_F(AppDelegateTest, LoginCallbackGoesToTheLoginWhateverTheCaseOfItsScheme)
{
    launch(false);
    const QString scheme = SocialLogin::callbackScheme();
    const QUrl upper(scheme.toUpper() + QStringLiteral("://authorize#access_token=x"));
    const QUrl lower(scheme + QStringLiteral("://authorize"));
    EXPECT_TRUE(delegate->openURL(upper));
    EXPECT_TRUE(delegate->openURL(lower));
    EXPECT_EQ(login.callbacks, (QList<QUrl> {upper, lower}));
    // The guide flag is only cleared by a file hand-off.
    EXPECT_TRUE(Setting::sharedInstance()->showGuide);

    // This URL is accepted too, but it bypasses the login, whose count stays at two, and it clears
    // the guide flag.
    EXPECT_TRUE(delegate->openURL(QUrl(QStringLiteral("https://example.invalid/x"))));
    EXPECT_EQ(login.callbacks.size(), 2);
    EXPECT_FALSE(Setting::sharedInstance()->showGuide);
}

TEST_F(AppDelegateTest, HandedInFileReturnsHomeAndOpensTheStoredCopy)
{
    launch(false);
    // Attached after launch(), which creates the home screen that emits the signal.
    QSignalSpy opened(delegate->homeVC(), &MainVC::incomingURLOpened);
    NavigationController *root = delegate->rootViewController();
    // Puts one screen on top of home and then a sheet over it, so the hand-off has something to
    // clear away.
    root->pushViewController(new ViewController, false);
    ASSERT_EQ(root->viewControllers().size(), 2);
    root->present(new ViewController, PresentationStyle::FormSheet, false);
    ASSERT_NE(root->presentedViewController(), nullptr);

    // The name is already taken, so the copy becomes report(1).pdf and the signal carries that
    // path, not the source's.
    ASSERT_TRUE(writeFile(docs() + QStringLiteral("/report.pdf"), "old"));
    const QString source = outside(QStringLiteral("report.pdf"));
    ASSERT_TRUE(writeFile(source, "new"));
    EXPECT_TRUE(delegate->acceptHandedInFile(source));

    EXPECT_EQ(root->viewControllers().size(), 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).at(0).toUrl(), QUrl::fromLocalFile(docs() + QStringLiteral("/report(1).pdf")));
    EXPECT_EQ(readFile(docs() + QStringLiteral("/report(1).pdf")), QByteArray("new"));
    EXPECT_EQ(readFile(source), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(IncomingFiles::inboxPath(docs())));
    EXPECT_FALSE(Setting::sharedInstance()->showGuide);

    // A refused hand-in and a file outside the Inbox change nothing.
    EXPECT_FALSE(delegate->acceptHandedInFile(m_root.path()));
    const QString elsewhere = outside(QStringLiteral("keep.txt"));
    ASSERT_TRUE(writeFile(elsewhere, "mine"));
    EXPECT_FALSE(delegate->handleIncomingURL(QUrl::fromLocalFile(elsewhere)));
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(AppDelegateTest, SocialSessionFollowsTheApplication)
{
    launch(true);
    EXPECT_TRUE(delegate->openSessionWithAllowLoginUI(true));
    // The login's answer is passed back unchanged: true with login UI allowed, false without.
    EXPECT_FALSE(delegate->openSessionWithAllowLoginUI(false));
    EXPECT_EQ(login.opened,
        (QStringList {
            QStringLiteral("email,user_location ui=1"), QStringLiteral("email,user_location ui=0")}));

    // Of the three states tried, only Closed makes the delegate clear the token information.
    delegate->sessionStateChanged(AppDelegate::SessionState::Open);
    delegate->sessionStateChanged(AppDelegate::SessionState::Opening);
    EXPECT_EQ(login.clears, 0);
    delegate->sessionStateChanged(AppDelegate::SessionState::Closed);
    EXPECT_EQ(login.clears, 1);

    delegate->applicationDidBecomeActive();
    EXPECT_EQ(login.activations, 1);
    delegate->applicationWillTerminate();
    // The second call must not close the session again, so the count stays at one.
    delegate->applicationWillTerminate();
    EXPECT_EQ(login.closes, 1);
}

TEST_F(AppDelegateTest, SessionBusControlsFollowTheWindowsRules)
{
    launch(false);
    TouchWindow *window = delegate->window();
    MusicRemoteControl *music = delegate->musicRemoteControl();
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(window->remoteControlTarget(), music);
    // The real player has no songs yet: nothing happens.
    EXPECT_FALSE(music->service()->deliverRemoteControlEvent(MprisService::RemotePlay));

    RecordingTarget recording;
    // Swaps the target behind the same service, which shows that events pass through the window.
    window->setRemoteControlTarget(&recording);
    EXPECT_TRUE(music->service()->deliverRemoteControlEvent(MprisService::RemoteNextTrack));
    // Events are turned down while a video plays: the previous-track event returns false and adds
    // nothing to the one recorded call.
    Setting::sharedInstance()->playingVideo = true;
    EXPECT_FALSE(music->service()->deliverRemoteControlEvent(MprisService::RemotePreviousTrack));
    EXPECT_EQ(recording.calls, QStringList {QStringLiteral("nextSong:1")});
    // recording dies with this function, but the window lives until TearDown(), so it must not
    // keep the pointer.
    window->setRemoteControlTarget(music);
}
