#pragma once

#include "platform/ui/ViewController.h"
#include "shell/ui/home/MainVC.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <memory>

class GuiAlertPresenter;
class ShellRouter;
class DesktopShares;
class HandOff;
class ProgressAlertDialog;
class JobProgressAlerts;
class MusicRemoteControl;
class NavigationController;
class TouchWindow;

// The application delegate: builds the home screen, the main window and the core singletons,
// receives the URLs and files opened in the application and keeps the social login informed.
// One exists for the whole process; AppDelegate_iPhone and AppDelegate_iPad finish the launch.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    ~AppDelegate() override;

    // The running delegate, or nullptr.
    static AppDelegate *shared();

    // Builds the navigation root and shows the window; answers true.
    virtual bool didFinishLaunching() = 0;
    // The navigation controller whose root is the home screen (after the launch).
    virtual NavigationController *rootViewController() const = 0;

    bool isTablet() const { return m_tablet; }
    TouchWindow *window() const { return m_window.get(); }
    MainVC *homeVC() const { return m_homeVC; }
    // Where sheets and composers are presented; the navigation root once launched.
    ViewController *topViewController() const { return m_topViewController; }

    // The music player's remote controls (after the launch).
    MusicRemoteControl *musicRemoteControl() const { return m_musicRemote.get(); }

    // Kept here for the social sharing between its steps; only held by the delegate.
    QVariant accountStore;
    QVariant facebookAccount;

    // The orientations allowed for any window: Setting's supportedOrientation.
    unsigned supportedInterfaceOrientationsForWindow(const QWidget *window) const;

    // A URL opened in the application: the social login's callback, or a file in the Inbox.
    // Always answers true.
    bool openURL(const QUrl &url, const QString &sourceApplication = {});
    // Moves the Inbox file at `fileUrl` into the documents folder and shows it on the home
    // screen; answers false (silently) when that is not possible.
    bool handleIncomingURL(const QUrl &fileUrl);
    // A file handed in by path: copied into the Inbox, then opened as a URL. False when refused.
    bool acceptHandedInFile(const QString &path);

    // Opens the social session with the read permissions "email" and "user_location".
    bool openSessionWithAllowLoginUI(bool allowLoginUI);
    enum class SessionState { Created, Opening, Open, OpenTokenExtended, ClosedLoginFailed, Closed };
    void sessionStateChanged(SessionState state);

    void applicationDidBecomeActive();
    void applicationWillTerminate();

protected:
    explicit AppDelegate(bool tablet);
    // The common part of the launch: colours of `navigation`, the window's root, key and visible.
    void finishLaunching(NavigationController *navigation);

private:
    bool openURLHandled(const QUrl &url);

    bool m_tablet;
    QPointer<MainVC> m_homeVC;
    // The home screen until the navigation root takes it over.
    std::unique_ptr<MainVC> m_unplacedHome;
    std::unique_ptr<TouchWindow> m_window;
    std::unique_ptr<GuiAlertPresenter> m_alerts;
    std::unique_ptr<ShellRouter> m_router;
    std::unique_ptr<DesktopShares> m_shares;
    std::unique_ptr<ProgressAlertDialog> m_progressAlert;
    std::unique_ptr<HandOff> m_handOff;
    std::unique_ptr<JobProgressAlerts> m_jobAlerts;
    std::unique_ptr<MusicRemoteControl> m_musicRemote;
    QPointer<ViewController> m_topViewController;
    bool m_terminated = false;
};
