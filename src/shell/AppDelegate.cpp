/*
 * Builds the home screen, the window and the process objects, and later routes opened URLs and
 * files to them. The constructor prepares everything that needs no navigation root; a subclass
 * then wraps homeVC() in a controller and passes it to finishLaunching(), which registers the
 * presenters and shows the window. A file handed in by path goes through the Inbox copy,
 * openURLHandled() and handleIncomingURL() to the home screen, while a login callback branches off
 * to SocialLogin. The presenters are owned here but reached through global current() slots, so the
 * destructor empties those slots before it frees the objects.
 */
#include "shell/AppDelegate.h"

#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/SNS/SNSClient.h"
#include "Shared/Setting/Setting.h"
#include "Shared/Setting/Utilities.h"
#include "device/Configuration.h"
#include "files/FileHandle.h"
#include "files/HandOff.h"
#include "files/JobProgressAlert.h"
#include "files/PhotoLibraryTransfers.h"
#include "files/ui/share/DesktopShares.h"
#include "files/ui/share/ProgressAlertDialog.h"
#include "platform/Localization.h"
#include "platform/ui/ActionSheetMenuPresenter.h"
#include "platform/ui/GuiAlertPresenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenLogging.h"
#include "platform/ui/WindowHost.h"
#include "services/CoreServices.h"
#include "shell/CrashHandler.h"
#include "shell/IncomingFiles.h"
#include "shell/MusicRemoteControl.h"
#include "shell/ShellRouter.h"
#include "shell/SocialLogin.h"
#include "shell/TouchWindow.h"
#include "shell/ui/home/MainVC.h"

#include <QDebug>
#include <QGuiApplication>

namespace {

AppDelegate *g_shared = nullptr;

QColor accentColor()
{
    // The fallback spells the same hex digits as the text, so the colour stays the same if the
    // text yields no value.
    return colorWithString(QStringLiteral("025abd")).value_or(QColor(0x02, 0x5a, 0xbd));
}

QColor whiteColor()
{
    return colorWithString(QStringLiteral("ffffff")).value_or(QColor(Qt::white));
}

} // namespace

AppDelegate::AppDelegate(bool tablet) : m_tablet(tablet)
{
    // Set first, so that code run by the rest of this constructor already finds the delegate
    // through shared().
    g_shared = this;

    // The home screen is constructed before the idiom is set and before CoreServices::start() has
    // run, so its constructor must not rely on either.
    m_unplacedHome = std::make_unique<MainVC>();
    // This is a QPointer beside the owner: it stays valid when ownership passes to the navigation
    // root and turns null once the screen is deleted.
    m_homeVC = m_unplacedHome.get();

    m_window = std::make_unique<TouchWindow>();
    m_window->setWindowTitle(localized("Zembrik Wireless"));
    m_window->setMinimumSize(WindowHost::minimumWindowSize(tablet));
    m_window->resize(WindowHost::defaultWindowSize(tablet));
    m_window->setBackgroundColor(accentColor());

    // The settings read the idiom while they are constructed.
    Setting::setTabletIdiom(tablet);
    // The process objects, in their fixed order; the device link starts no thread yet.
    CoreServices::start();
    Setting::save();

    CrashHandler::install();

    // Without a QGuiApplication the cast gives null, and the delegate hears of neither activation
    // nor quitting.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationDidBecomeActive();
        });
        connect(app, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
    }
}

AppDelegate::~AppDelegate()
{
    // The router's callback captures this delegate, so the router goes before the members that
    // callback reads.
    m_router.reset();
    if (m_shares) {
        // A slot is emptied only if it still holds our object; a service registered by someone
        // else in the meantime stays. The same test guards the other slots below.
        if (CopyURLService::current() == m_shares.get())
            CopyURLService::setCurrent(nullptr);
        if (VLCService::current() == m_shares.get())
            VLCService::setCurrent(nullptr);
        m_shares.reset();
    }
    if (m_handOff) {
        if (OpenInService::current() == m_handOff.get())
            OpenInService::setCurrent(nullptr);
        if (MailService::current() == m_handOff.get())
            MailService::setCurrent(nullptr);
        if (SocialShare::current() == m_handOff.get())
            SocialShare::setCurrent(nullptr);
        m_handOff.reset();
    }
    if (m_progressAlert && ProgressAlert::current() == m_progressAlert.get())
        ProgressAlert::setCurrent(nullptr);
    m_progressAlert.reset();
    // Drops the two callbacks set in finishLaunching(), which capture this delegate and would
    // outlive it in the shared client.
    SNSClient::defaultClient()->setPresenters({});
    if (m_jobAlerts) {
        // The registered object is the PhotoLibraryTransfers instance, which is not owned here, so
        // it is unregistered but not deleted.
        PhotoLibraryService::setCurrent(nullptr);
        if (JobProgressAlerts::current() == m_jobAlerts.get())
            JobProgressAlerts::setCurrent(nullptr);
        m_jobAlerts.reset();
    }
    if (m_alerts && AlertPresenter::current() == m_alerts.get())
        AlertPresenter::setCurrent(nullptr);
    // The remote control was given a raw pointer to the window and therefore has to go before it.
    m_musicRemote.reset();
    // The window owns the navigation root and, through it, the home screen.
    m_window.reset();
    // Still holds the home screen if finishLaunching() never ran; after a launch it is already
    // empty.
    m_unplacedHome.reset();
    if (g_shared == this)
        g_shared = nullptr;
}

AppDelegate *AppDelegate::shared()
{
    return g_shared;
}

// Call once, with a controller already built around homeVC(): the home screen's ownership is
// released on the first line. The subclasses ensure this by testing their own root pointer first.
void AppDelegate::finishLaunching(NavigationController *navigation)
{
    // The navigation controller owns its root from here on.
    [[maybe_unused]] MainVC *placed = m_unplacedHome.release();

    navigation->setBarTintColor(accentColor());
    navigation->setTintColor(whiteColor());
    navigation->setTitleTextColor(whiteColor());
    m_window->setRootViewController(navigation);
    m_window->setTintColor(accentColor());
    m_window->setBackgroundColor(whiteColor());

    m_alerts = std::make_unique<GuiAlertPresenter>();
    m_alerts->setFallbackParent(m_window.get());
    AlertPresenter::setCurrent(m_alerts.get());
    // Every hand-over between screens from here on.
    m_router = std::make_unique<ShellRouter>([this] { return topViewController(); });
    ActionSheetMenuPresenter::install();
    m_shares = std::make_unique<DesktopShares>();
    CopyURLService::setCurrent(m_shares.get());
    VLCService::setCurrent(m_shares.get());
    m_progressAlert = std::make_unique<ProgressAlertDialog>(m_window.get());
    ProgressAlert::setCurrent(m_progressAlert.get());
    m_handOff = std::make_unique<HandOff>();
    OpenInService::setCurrent(m_handOff.get());
    MailService::setCurrent(m_handOff.get());
    SocialShare::setCurrent(m_handOff.get());
    // Both callbacks read the members when called, so it does no harm that m_topViewController is
    // still null here; it is set on the last line.
    SNSClient::defaultClient()->setPresenters({[this]() -> QObject * { return m_topViewController.data(); },
        [this]() -> QObject * { return m_window.get(); }});
    // Writes to a reader end with its storage sync command.
    FileHandle::instance()->setServerSync(
        [](const QString &host) { Configuration::defaultConfiguration()->doSyncOnServer(host); });
    FileHandle::instance()->removeLeftovers(Setting::sharedInstance()->docPath);
    // Photo-library imports and exports, each behind a progress alert of its own.
    m_jobAlerts = std::make_unique<JobProgressAlerts>([window = QPointer<QWidget>(m_window.get())] {
        // The window is held through a QPointer, so a dialog requested after the window is gone
        // gets a null parent instead of a dangling one.
        return std::make_unique<ProgressAlertDialog>(window);
    });
    JobProgressAlerts::setCurrent(m_jobAlerts.get());
    PhotoLibraryTransfers::instance()->setServerSync(
        [](const QString &host) { Configuration::defaultConfiguration()->doSyncOnServer(host); });
    PhotoLibraryService::setCurrent(PhotoLibraryTransfers::instance());

    // Remote-control events reach the player only through the key window.
    m_musicRemote = std::make_unique<MusicRemoteControl>(AudioPlayer::sharedPlayer(), m_window.get());
    m_musicRemote->registerService();

    m_window->makeKeyAndVisible();
    // Until this line topViewController() answers null, and so does the callback given to the
    // router.
    m_topViewController = navigation;
}

unsigned AppDelegate::supportedInterfaceOrientationsForWindow(const QWidget *) const
{
    return Setting::sharedInstance()->supportedOrientation;
}

// Drops the result, so a refused file looks like success to the caller; acceptHandedInFile() calls
// openURLHandled() directly because it needs the real answer.
bool AppDelegate::openURL(const QUrl &url, const QString &)
{
    openURLHandled(url);
    return true;
}

bool AppDelegate::openURLHandled(const QUrl &url)
{
    // The scheme is lowered before the comparison, so callbackScheme() must be lower case to
    // match. A callback counts as handled whatever the verification finds.
    if (url.scheme().toLower() == SocialLogin::callbackScheme()) {
        SocialLogin::current()->verifyAuthorization(url);
        return true;
    }
    // Turned off for any URL that is not a login callback, before the file itself is checked.
    Setting::sharedInstance()->showGuide = false;
    return handleIncomingURL(url);
}

bool AppDelegate::handleIncomingURL(const QUrl &fileUrl)
{
    if (!fileUrl.isLocalFile())
        return false;
    const QString docPath = Setting::sharedInstance()->docPath;
    const QString inboxFile = fileUrl.toLocalFile();
    // Only the copies a hand-in made are moved: any other file, in the Inbox or not, is the user's.
    if (!IncomingFiles::isHandedInCopy(inboxFile, docPath))
        return false;

    // Clears any presented screen and pushed pages without animation, so the home screen is in
    // front when it receives the file. This happens before the move, hence also when the move then
    // fails.
    if (auto *root = qobject_cast<NavigationController *>(m_window->rootViewController())) {
        if (root->presentedViewController())
            root->dismiss(false);
        root->popToRootViewController(false);
    }
    const QString target = IncomingFiles::moveIntoDocuments(inboxFile, docPath);
    if (target.isEmpty())
        return false;
    // The file has been moved by now, so the answer is true even if the home screen no longer
    // exists.
    if (m_homeVC)
        m_homeVC->openIncomingURL(QUrl::fromLocalFile(target));
    return true;
}

// With free names, /tmp/a.pdf is copied to Inbox/a.pdf and recorded as a hand-in; that record lets
// it pass isHandedInCopy() and be moved to a.pdf in the documents folder.
bool AppDelegate::acceptHandedInFile(const QString &path)
{
    const IncomingFiles::CopyResult copy =
        IncomingFiles::copyIntoInbox(path, Setting::sharedInstance()->docPath);
    if (!copy.ok()) {
        qCWarning(lcShell).noquote() << "Not taken in:" << copy.error;
        return false;
    }
    return openURLHandled(QUrl::fromLocalFile(copy.inboxFile));
}

bool AppDelegate::openSessionWithAllowLoginUI(bool allowLoginUI)
{
    return SocialLogin::current()->openActiveSession(
        {QStringLiteral("email"), QStringLiteral("user_location")}, allowLoginUI);
}

void AppDelegate::sessionStateChanged(SessionState state)
{
    // ClosedLoginFailed leaves the token information alone; Closed is the one state that clears
    // it.
    if (state == SessionState::Closed)
        SocialLogin::current()->closeAndClearTokenInformation();
}

void AppDelegate::applicationDidBecomeActive()
{
    SocialLogin::current()->applicationDidBecomeActive();
}

void AppDelegate::applicationWillTerminate()
{
    // Quitting triggers this through aboutToQuit and it is public as well, so the flag keeps the
    // session from being closed twice.
    if (m_terminated)
        return;
    m_terminated = true;
    SocialLogin::current()->closeActiveSession();
}
