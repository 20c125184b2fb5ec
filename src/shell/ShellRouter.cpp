#include "shell/ShellRouter.h"

#include "Shared/Setting/Setting.h"
#include "files/ui/explorer/NewFileExplorerVC.h"
#include "platform/Alerts.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "shell/ui/sidebar/SideBarController.h"
#include "shell/ui/sidebar/SideBarVC.h"
#include "shell/ui/sidebar/SideBarView.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace {

NewFileExplorerVC *pushExplorer(ViewController *from, const QUrl &folder, const QString &title)
{
    NavigationController *navigation = from ? from->navigationController() : nullptr;
    if (!navigation)
        return nullptr;
    auto *explorer = new NewFileExplorerVC;
    explorer->setUrl(folder);
    explorer->setTitle(title);
    navigation->pushViewController(explorer, true);
    return explorer;
}

} // namespace

// The transfer engine and the WebDAV connection ask through their own small interfaces; these
// hand their questions to whichever router is installed, presented from the top screen.
class ShellRouter::CoreForwarders : public DestinationChooser, public LoginPrompt
{
public:
    explicit CoreForwarders(std::function<ViewController *()> top) : m_top(std::move(top)) { }

    void present(
        const FileTaskPtr &task, bool localOnly, const QString &title, const QString &prompt) override
    {
        ScreenRouter::current()->showDestinationChooser(m_top(), task, localOnly, title, prompt);
    }
    void dismiss() override { ScreenRouter::current()->dismissDestinationChooser(m_top()); }
    void askForPassword(const Request &request, Answer answer) override
    {
        ScreenRouter::current()->showLoginPrompt(m_top(), request, std::move(answer));
    }

private:
    std::function<ViewController *()> m_top;
};

ShellRouter::ShellRouter(std::function<ViewController *()> topViewController)
    : m_forwarders(std::make_unique<CoreForwarders>(std::move(topViewController))),
      m_context(std::make_unique<QObject>()),
      m_asRouter(this),
      m_asChooser(m_forwarders.get()),
      m_asPrompt(m_forwarders.get())
{ }

ShellRouter::~ShellRouter() = default;

void ShellRouter::notAvailable(const QString &screen)
{
    AlertPresenter::current()->showMessage(localized("Not available yet."), screen);
}

void ShellRouter::showFolder(ViewController *from, const QUrl &folder, const QString &title)
{
    pushExplorer(from, folder, title);
}

void ShellRouter::showIncomingFile(ViewController *from, const QUrl &fileUrl)
{
    NewFileExplorerVC *explorer =
        pushExplorer(from, fileUrl.adjusted(QUrl::RemoveFilename), localized("Offline"));
    if (!explorer)
        return;
    QPointer<NewFileExplorerVC> target(explorer);
    QTimer::singleShot(500, explorer, [target, fileUrl] {
        if (target)
            target->openIncomingURL(fileUrl);
    });
}

void ShellRouter::showPhotoViewer(ViewController *, const QList<QUrl> &, int)
{
    notAvailable(localized("Photos"));
}

void ShellRouter::showVideoPlayer(
    ViewController *, const QList<QUrl> &, int, const QList<QUrl> &, VideoSession session)
{
    // No player holds the session: the media queue and the remote controls run again at once.
    session.end();
    notAvailable(localized("Video"));
}

void ShellRouter::showMusicPlayer(ViewController *)
{
    notAvailable(localized("Now Playing"));
}

void ShellRouter::showDocument(ViewController *, const QUrl &, const QString &title)
{
    notAvailable(title);
}

void ShellRouter::showFileInfo(ViewController *, const FileItemPtr &, const QUrl &, const PopoverAnchor &)
{
    notAvailable(localized("File Info"));
}

void ShellRouter::showSearch(ViewController *, const QUrl &, const PopoverAnchor &)
{
    // Until the search screen exists the header's own field takes the typing; a message here would
    // take the keyboard away from it.
}

void ShellRouter::showSideBar(ViewController *from, const PopoverAnchor &anchor)
{
    if (!from)
        return;
    if (!Setting::sharedInstance()->deviceIsiPad) {
        // The panel lives until it has slid out again; nobody holds it.
        if (NavigationController *navigation = from->navigationController())
            (new SideBarController)->showSideBar(navigation);
        return;
    }
    // One popover per presenting screen, kept as long as that screen.
    const QString name = QStringLiteral("sideBarPopover");
    auto *popover = from->findChild<Popover *>(name, Qt::FindDirectChildrenOnly);
    if (!popover) {
        auto *menu = new SideBarVC;
        menu->setPreferredContentSize(QSize(320, 420));
        popover = new Popover(menu, from);
        popover->setObjectName(name);
        // The popover closes before the presenter acts on the choice.
        menu->sideBarView()->setDeliveryHandler([guard = QPointer<Popover>(popover)](int action) {
            if (guard)
                guard->dismiss(true);
            SideBarView::post(action);
        });
    }
    if (popover->isVisible())
        return;
    if (anchor.barButton)
        popover->presentFromBarButtonItem(anchor.barButton, anchor.arrows, true);
    else
        popover->presentFromRect(anchor.rect, anchor.view ? anchor.view.data() : from, anchor.arrows, true);
}

void ShellRouter::showSideBarRoute(ViewController *, SideBarRoute route, const PopoverAnchor &)
{
    switch (route) {
    case SideBarRoute::Settings:
        notAvailable(localized("Settings"));
        return;
    case SideBarRoute::Photos:
        notAvailable(localized("All Photos"));
        return;
    case SideBarRoute::Videos:
        notAvailable(localized("All Videos"));
        return;
    case SideBarRoute::Music:
        notAvailable(localized("All Music"));
        return;
    case SideBarRoute::ImportPhotos:
        notAvailable(localized("Copy from Photos"));
        return;
    }
}

void ShellRouter::showNowPlaying(ViewController *)
{
    notAvailable(localized("Now Playing"));
}

void ShellRouter::showSetupWizard(ViewController *)
{
    notAvailable(localized("Setup"));
}

void ShellRouter::showFirmwareUpgrade(ViewController *)
{
    notAvailable(localized("Firmware Update"));
}

void ShellRouter::showSecuredUSBUnlock(ViewController *)
{
    notAvailable(localized("USB Drive"));
}

void ShellRouter::showDestinationChooser(
    ViewController *, const FileTaskPtr &, bool, const QString &, const QString &)
{
    notAvailable(localized("Choose a Destination"));
    // The transfer engine listens for the chooser's answer only once this call has returned.
    QTimer::singleShot(0, m_context.get(),
        [] { NotificationCenter::defaultCenter()->post(Notifications::FileSelectCancel); });
}

void ShellRouter::dismissDestinationChooser(ViewController *) { }

void ShellRouter::showLoginPrompt(
    ViewController *, const LoginPrompt::Request &request, LoginPrompt::Answer answer)
{
    LoginPrompt::askWithAlert(request, std::move(answer));
}
