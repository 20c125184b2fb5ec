/*
 * Turns requests for a screen into pushes on a navigation stack, sheets or popovers. Pushes need
 * the asking controller's navigation stack, while sheets go over whatever that controller already
 * presents. The tablet flag in Setting chooses between the two layouts where they differ. Popovers
 * and searches that are reused are found again as named direct children of the asking screen, so
 * they live and die with it. Questions from the transfer engine and the WebDAV connection enter
 * through CoreForwarders, which hands them to the current router together with the screen that is
 * on top at that moment.
 */
#include "shell/ShellRouter.h"

#include "Shared/Setting/Setting.h"
#include "Shared/Setting/Utilities.h"
#include "admin/ui/settings/ConfigurationVC.h"
#include "admin/ui/setup/SetupVC1.h"
#include "admin/ui/unlock/UnlockView.h"
#include "admin/ui/upgrade/UpgradeVC.h"
#include "files/PhotoLibraryTransfers.h"
#include "files/ui/chooser/FileSelectHomeVC.h"
#include "files/ui/document/Phone_RichTextVC.h"
#include "files/ui/explorer/NewFileExplorerVC.h"
#include "files/ui/info/FileInfoVC.h"
#include "files/ui/search/FileSearchVC.h"
#include "media/ui/gallery/PhotoGalleryVC.h"
#include "media/ui/music/MusicVC.h"
#include "media/ui/musicplayer/Phone_AudioPlayerVC.h"
#include "media/ui/photoviewer/Phone_PhotoVC.h"
#include "media/ui/picker/ImagePickerVC.h"
#include "media/ui/videoplayer/VideoPreviewVC.h"
#include "media/ui/videos/VideoVC.h"
#include "platform/Alerts.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "shell/ui/home/MainVC.h"
#include "shell/ui/home/MainView.h"
#include "shell/ui/home/StorageCVC.h"
#include "shell/ui/login/LoginPromptDialog.h"
#include "shell/ui/sidebar/SideBarController.h"
#include "shell/ui/sidebar/SideBarVC.h"
#include "shell/ui/sidebar/SideBarView.h"

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace {

// Returns null, with nothing created, when `from` is null or has no navigation stack. Callers that
// go on to use the explorer must check for that.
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

// The screen that presents over `from`: whatever it presents already, all the way up.
ViewController *frontmost(ViewController *from)
{
    // If A presents B and B presents C, asking with A gives C. A null `from` gives null, which
    // callers treat as having nowhere to present.
    while (from && from->presentedViewController())
        from = from->presentedViewController();
    return from;
}

// A sheet's own navigation bar in the application's blue, presented as a form sheet on a tablet
// and over the whole window on a phone.
NavigationController *presentInBlueBar(ViewController *presenter, ViewController *root, const QSize &size)
{
    auto *navigation = new NavigationController(root);
    // The string and the fallback are the same colour, red 2, green 90, blue 189, so a failed
    // parse changes nothing on screen.
    const QColor accent = colorWithString(QStringLiteral("025abd")).value_or(QColor(0x02, 0x5a, 0xbd));
    navigation->setBarTintColor(accent);
    navigation->setTintColor(Qt::white);
    navigation->setTitleTextColor(Qt::white);
    navigation->setPreferredContentSize(size);
    const bool tablet = Setting::sharedInstance()->deviceIsiPad;
    presenter->present(
        navigation, tablet ? PresentationStyle::FormSheet : PresentationStyle::FullScreen, true);
    return navigation;
}

// The wizard and the upgrade exist once at a time, whatever asks for them again meanwhile.
QPointer<NavigationController> setupWizard;
QPointer<NavigationController> firmwareUpgrade;

bool stillShown(const QPointer<NavigationController> &sheet)
{
    // The pointer alone is not enough: a dismissed sheet can still exist for a while, and it must
    // not block a new request. Only a sheet that still has a presenter counts as shown.
    return sheet && sheet->presentingViewController();
}

// The picker's answer goes to the import; then the picker closes.
class PickerImport : public QObject, public ImagePickerDelegate
{
public:
    // Being a child of the picker, the delegate lives exactly as long as the picker that calls it
    // and needs no other owner.
    explicit PickerImport(ImagePickerVC *picker) : QObject(picker), m_picker(picker) { }
    void imagePickerDidSelectPhotos(QObject *level, const QVariant &imageUrls, const QUrl &url) override
    {
        PhotoLibraryTransfers::instance()->imagePickerDidSelectPhotos(level, imageUrls, url);
        // The chooser's Copy is still running: the picker closes once it has returned.
        QTimer::singleShot(0, m_picker, [picker = m_picker] {
            if (picker)
                picker->onClose();
        });
    }

private:
    QPointer<ImagePickerVC> m_picker;
};

// "Copy from Photos": the photo-library picker, in a popover on a tablet, over the screen on a phone.
void showPhotoPicker(ViewController *from, const PopoverAnchor &anchor)
{
    // Both checks come before anything is created, so a refused import leaves no picker behind.
    if (!from || !PhotoLibraryTransfers::instance()->mayImport())
        return;
    auto *picker = new ImagePickerVC;
    picker->setDelegate(new PickerImport(picker));
    auto *navigation = new NavigationController(picker);
    navigation->setBarTintColor(colorWithString(QStringLiteral("025abd")).value_or(QColor(0x02, 0x5a, 0xbd)));
    navigation->setTintColor(Qt::white);
    navigation->setTitleTextColor(Qt::white);
    navigation->setPreferredContentSize(picker->preferredContentSize());
    if (!Setting::sharedInstance()->deviceIsiPad) {
        // On a phone the picker closes by dismissing the navigation controller around it. The
        // guard covers a close request that arrives after that controller is gone.
        picker->setCloseHandler([guard = QPointer<ViewController>(navigation)] {
            if (guard)
                guard->dismiss(true);
        });
        frontmost(from)->present(navigation, PresentationStyle::FullScreen, true);
        return;
    }
    auto *popover = new Popover(navigation, from);
    // Both handlers below hold the popover weakly, because either of them may run after the other
    // has already scheduled its deletion.
    const QPointer<Popover> guard(popover);
    // Closed by its own buttons or by a tap outside: either way it is forgotten.
    picker->setCloseHandler([guard] {
        if (guard) {
            guard->dismiss(true);
            guard->deleteLater();
        }
    });
    popover->setDismissHandler([guard] {
        if (guard)
            guard->deleteLater();
    });
    // The bar button wins over a rectangle, and a rectangle counts only with a living view and a
    // non-empty area.
    if (anchor.barButton) {
        popover->presentFromBarButtonItem(anchor.barButton, PopoverArrow::Any, true);
    } else if (anchor.view && !anchor.rect.isEmpty()) {
        popover->presentFromRect(anchor.rect, anchor.view, PopoverArrow::Any, true);
    } else {
        QWidget *view = anchor.view ? anchor.view.data() : from;
        // Without a usable anchor, the arrow points at a strip across the full width of the view,
        // 40 high and starting 84 from its top. In a view 768 wide that is the rectangle from (0,
        // 84) to (767, 123).
        popover->presentFromRect(QRect(0, 84, view->width(), 40), view, PopoverArrow::Any, true);
    }
}

} // namespace

// The transfer engine and the WebDAV connection ask through their own small interfaces; these
// hand their questions to whichever router is installed, presented from the top screen.
class ShellRouter::CoreForwarders : public DestinationChooser, public LoginPrompt
{
public:
    // `top` is kept as a function and called for each question, since the top screen changes
    // during the life of the router.
    CoreForwarders(ShellRouter *router, std::function<ViewController *()> top)
        : m_router(router), m_top(std::move(top))
    { }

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
    void withdraw(const Request &request) override { m_router->withdrawLoginPrompt(request); }

private:
    ShellRouter *m_router;
    std::function<ViewController *()> m_top;
};

// CoreForwarders only stores the router pointer here, as the router is still under construction.
// The chooser and prompt registrations take raw pointers from m_forwarders, so m_forwarders has to
// be declared before them: members are initialized in declaration order, whatever the order of
// this list.
ShellRouter::ShellRouter(std::function<ViewController *()> topViewController)
    : m_forwarders(std::make_unique<CoreForwarders>(this, std::move(topViewController))),
      m_context(std::make_unique<QObject>()),
      m_asRouter(this),
      m_asChooser(m_forwarders.get()),
      m_asPrompt(m_forwarders.get())
{ }

// Defined here because destroying m_forwarders needs the complete CoreForwarders type, which
// exists only in this file.
ShellRouter::~ShellRouter() = default;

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
    // The file opens half a second after the push starts, not in the middle of it. With the
    // explorer as the timer's context, leaving that screen earlier cancels the opening.
    QTimer::singleShot(500, explorer, [target, fileUrl] {
        if (target)
            target->openIncomingURL(fileUrl);
    });
}

void ShellRouter::showPhotoViewer(ViewController *from, const QList<QUrl> &urls, int index)
{
    // An empty list pushes nothing, so the user never lands on a viewer without pictures.
    NavigationController *navigation = from ? from->navigationController() : nullptr;
    if (!navigation || urls.isEmpty())
        return;
    auto *viewer = new Phone_PhotoVC;
    navigation->pushViewController(viewer, true);
    viewer->load(urls, index);
}

void ShellRouter::showSlideshow(ViewController *from, const QList<QUrl> &urls)
{
    NavigationController *navigation = from ? from->navigationController() : nullptr;
    if (!navigation || urls.isEmpty())
        return;
    auto *viewer = new Phone_PhotoVC;
    navigation->pushViewController(viewer, true);
    viewer->slideShow(urls);
}

void ShellRouter::showVideoPlayer(ViewController *from, const QList<QUrl> &urls, int index,
    const QList<QUrl> &subtitles, VideoSession session)
{
    NavigationController *navigation = from ? from->navigationController() : nullptr;
    // With three URLs, indexes 0 to 2 pass. An empty list fails for every index, because its size
    // is 0.
    if (!navigation || index < 0 || index >= urls.size()) {
        // No player holds the session: the media queue and the remote controls run again at once.
        session.end();
        return;
    }
    // The session moves into the player, which is responsible for it from here on; `session` must
    // not be used after this line.
    auto *player = new VideoPreviewVC(std::move(session));
    navigation->pushViewController(player, true);
    player->load(urls, index, subtitles);
}

void ShellRouter::showMusicPlayer(ViewController *from)
{
    // The player screen is created only once a stack is known to take it, so nothing has to be
    // deleted otherwise.
    if (NavigationController *navigation = from ? from->navigationController() : nullptr)
        navigation->pushViewController(new Phone_AudioPlayerVC, true);
}

void ShellRouter::showDocument(ViewController *from, const QUrl &url, const QString &title)
{
    NavigationController *navigation = from ? from->navigationController() : nullptr;
    if (!navigation)
        return;
    // The title and URL are set before the push, and loading starts only after the viewer is on
    // the stack.
    auto *viewer = new Phone_RichTextVC;
    viewer->setTitle(title);
    viewer->setUrl(url);
    navigation->pushViewController(viewer, true);
    viewer->load();
}

void ShellRouter::showFileInfo(
    ViewController *from, const FileItemPtr &item, const QUrl &url, const PopoverAnchor &anchor)
{
    if (!from)
        return;
    auto *info = new FileInfoVC;
    info->setUrl(url);
    info->setFileItem(item);
    // An empty anchor gives a popover nothing to point at, so a tablet then pushes the screen as a
    // phone does. If there is no stack either, the unowned screen is deleted.
    if (!Setting::sharedInstance()->deviceIsiPad || anchor.isEmpty()) {
        if (NavigationController *navigation = from->navigationController())
            navigation->pushViewController(info, true);
        else
            delete info;
        return;
    }
    // A new one replaces the presenting screen's earlier information popover.
    const QString name = QStringLiteral("infoPopover");
    // Searching direct children only keeps a popover that belongs to a nested screen from being
    // taken for this one.
    if (auto *old = from->findChild<Popover *>(name, Qt::FindDirectChildrenOnly)) {
        old->dismiss(false);
        // deleteLater() leaves the old popover a child of `from` until the event loop runs.
        // Without clearing its name, a lookup before then could find it instead of the new one.
        old->setObjectName(QString());
        old->deleteLater();
    }
    auto *popover = new Popover(info, from);
    popover->setObjectName(name);
    if (anchor.barButton)
        popover->presentFromBarButtonItem(anchor.barButton, anchor.arrows, true);
    else
        popover->presentFromRect(anchor.rect, anchor.view ? anchor.view.data() : from, anchor.arrows, true);
}

void ShellRouter::showSearch(
    ViewController *from, const QUrl &folder, FileSearchDelegate *delegate, const PopoverAnchor &anchor)
{
    if (!from)
        return;
    // The presenting screen keeps the search, with its lists and last results, for as long as it
    // lives; the screen showing it may come and go.
    const QString name = QStringLiteral("fileSearch");
    // The first request creates the search as a child of `from`; later ones find it by name.
    // Renaming it elsewhere would start a second search and lose the earlier results.
    auto *search = from->findChild<FileSearch *>(name, Qt::FindDirectChildrenOnly);
    if (!search) {
        search = new FileSearch(from);
        search->setObjectName(name);
    }
    if (!Setting::sharedInstance()->deviceIsiPad || anchor.isEmpty()) {
        NavigationController *navigation = from->navigationController();
        if (!navigation)
            return;
        // A phone gets a new screen for each request, but each one shows the same FileSearch, so
        // the last results are there again.
        auto *screen = new FileSearchVC(search);
        screen->setUrl(folder);
        screen->setSearchDelegate(delegate);
        navigation->pushViewController(screen, true);
        return;
    }
    // One popover per presenting screen, kept as long as that screen.
    const QString popoverName = QStringLiteral("searchPopover");
    auto *popover = from->findChild<Popover *>(popoverName, Qt::FindDirectChildrenOnly);
    if (!popover) {
        popover = new Popover(new FileSearchVC(search), from);
        popover->setObjectName(popoverName);
    }
    // The cast holds because the popover with this name is created just above, with a FileSearchVC
    // as its content. Changing that content means changing this line.
    auto *screen = static_cast<FileSearchVC *>(popover->contentViewController());
    // Folder and delegate are set before the visibility check, so a popover that is already open
    // follows the new request too. It only keeps its old place on the screen.
    screen->setUrl(folder);
    screen->setSearchDelegate(delegate);
    if (popover->isVisible())
        return;
    if (anchor.barButton)
        popover->presentFromBarButtonItem(anchor.barButton, anchor.arrows, true);
    else
        popover->presentFromRect(anchor.rect, anchor.view ? anchor.view.data() : from, anchor.arrows, true);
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
    // The menu and its delivery handler are set up only when the popover is first created; later
    // requests just present it again.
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
    // Presenting is skipped while the menu is open, so a second tap on the button does not present
    // it twice.
    if (popover->isVisible())
        return;
    if (anchor.barButton)
        popover->presentFromBarButtonItem(anchor.barButton, anchor.arrows, true);
    else
        popover->presentFromRect(anchor.rect, anchor.view ? anchor.view.data() : from, anchor.arrows, true);
}

void ShellRouter::showSideBarRoute(ViewController *from, SideBarRoute route, const PopoverAnchor &anchor)
{
    // Only the photo import uses the anchor. The gallery, video and music screens need a
    // navigation stack and are not created without one.
    switch (route) {
    case SideBarRoute::Settings:
        showSettings(from);
        return;
    case SideBarRoute::Photos:
        if (NavigationController *navigation = from ? from->navigationController() : nullptr)
            navigation->pushViewController(new PhotoGalleryVC, true);
        return;
    case SideBarRoute::Videos:
        if (NavigationController *navigation = from ? from->navigationController() : nullptr)
            navigation->pushViewController(new VideoVC, true);
        return;
    case SideBarRoute::Music:
        if (NavigationController *navigation = from ? from->navigationController() : nullptr)
            navigation->pushViewController(new MusicVC, true);
        return;
    case SideBarRoute::ImportPhotos:
        showPhotoPicker(from, anchor);
        return;
    }
}

void ShellRouter::showSettings(ViewController *from)
{
    // The screen is created before its place is known, so each path that cannot show it deletes
    // it.
    auto *settings = new ConfigurationVC;
    settings->setTitle(localized("Settings"));
    if (!Setting::sharedInstance()->deviceIsiPad) {
        if (NavigationController *navigation = from ? from->navigationController() : nullptr)
            navigation->pushViewController(settings, true);
        else
            delete settings;
        return;
    }
    // Settings may be asked for while another sheet is up, so the form sheet goes over the topmost
    // one.
    ViewController *presenter = frontmost(from);
    if (!presenter) {
        delete settings;
        return;
    }
    auto *navigation = new NavigationController(settings);
    navigation->setBarTintColor(colorWithString(QStringLiteral("025abd")).value_or(QColor(0x02, 0x5a, 0xbd)));
    navigation->setTintColor(Qt::white);
    navigation->setTitleTextColor(Qt::white);
    navigation->setPreferredContentSize(QSize(540, 620));
    presenter->present(navigation, PresentationStyle::FormSheet, true);
}

void ShellRouter::showNowPlaying(ViewController *from)
{
    showMusicPlayer(from);
}

void ShellRouter::showSetupWizard(ViewController *from)
{
    ViewController *presenter = frontmost(from);
    // A repeated request while the wizard is on screen is dropped. The pointer belongs to this
    // file and not to a router, so the rule holds across router instances.
    if (!presenter || stillShown(setupWizard))
        return;
    setupWizard = presentInBlueBar(presenter, new SetupVC1, QSize(540, 620));
}

void ShellRouter::showFirmwareUpgrade(ViewController *from)
{
    ViewController *presenter = frontmost(from);
    // The upgrade has a pointer of its own, so an open wizard does not stop it: it is then
    // presented over the wizard.
    if (!presenter || stillShown(firmwareUpgrade))
        return;
    firmwareUpgrade = presentInBlueBar(presenter, new UpgradeVC, QSize(540, 620));
}

void ShellRouter::showSecuredUSBUnlock(ViewController *from)
{
    // The overlay lies on the home screen's row of the reader's volumes.
    NavigationController *navigation = from ? from->navigationController() : nullptr;
    // The home screen is looked for at the root of the stack, or is `from` itself when there is no
    // stack. Any other type makes the cast null, and the request ends there.
    auto *home = qobject_cast<MainVC *>(navigation ? navigation->rootViewController() : from);
    if (!home || !home->mainView())
        return;
    StorageCVC *row = home->mainView()->row(0);
    // The overlay is created on the first request and reused afterwards, so asking again does not
    // replace one already in use.
    if (!row->unlockOverlay())
        row->setUnlockOverlay(new UnlockView);
    // Unlock mode is switched on before the pop, so the home screen already shows the overlay as
    // it comes back into view.
    row->setUnlockMode(true);
    if (navigation && navigation->topViewController() != home)
        navigation->popToRootViewController(true);
}

void ShellRouter::showDestinationChooser(
    ViewController *from, const FileTaskPtr &, bool localOnly, const QString &title, const QString &prompt)
{
    ViewController *presenter = frontmost(from);
    if (!presenter) {
        // Nothing to present on: the transfer engine hears "cancel" once this call has returned.
        QTimer::singleShot(0, m_context.get(),
            [] { NotificationCenter::defaultCenter()->post(Notifications::FileSelectCancel); });
        return;
    }
    auto *root = new FileSelectHomeVC;
    root->setType(SelectionTypeCopyMove);
    root->setLocalOnly(localOnly);
    root->setTitle(title);
    root->setPrompt(prompt);
    // The sheet is remembered because dismissDestinationChooser() gets only a screen and could not
    // tell which sheet to close.
    m_chooser = presentInBlueBar(presenter, root, QSize(540, 620));
}

void ShellRouter::showPhotoImportChooser(
    ViewController *from, ImagePickerDelegate *delegate, const QVariant &imageUrls)
{
    NavigationController *navigation = from ? from->navigationController() : nullptr;
    // The chooser goes on the stack that `from` is already in, so going back returns to the photo
    // selection.
    if (!navigation)
        return;
    auto *root = new FileSelectHomeVC;
    root->setType(SelectionTypeImportPhotos);
    root->setImagePickerDelegate(delegate);
    root->setImageUrls(imageUrls);
    QString title;
    // The title is that of the current server; with no server, or one with an empty title, it is
    // the application's name.
    if (const ServerItemPtr server = Setting::sharedInstance()->serverItem())
        title = server->title;
    root->setTitle(title.isEmpty() ? localized("Zembrik Wireless") : title);
    root->setPrompt(localized("Choose a Destination"));
    // Taking the size of the screen before it keeps a surrounding popover from changing size
    // during the push.
    root->setPreferredContentSize(from->preferredContentSize());
    navigation->pushViewController(root, true);
}

void ShellRouter::dismissDestinationChooser(ViewController *)
{
    // The remembered chooser is closed whatever screen is passed in. Clearing it afterwards makes
    // a second dismissal do nothing.
    if (m_chooser)
        m_chooser->dismiss(true);
    m_chooser.clear();
}

void ShellRouter::showLoginPrompt(
    ViewController *from, const LoginPrompt::Request &request, LoginPrompt::Answer answer)
{
    // An open modal dialog becomes the parent, since a prompt under another window would be
    // blocked by it. Otherwise the window of the topmost presented screen is used, and with no
    // screen at all the prompt has no parent.
    QWidget *parent = QApplication::activeModalWidget();
    if (!parent && from)
        parent = frontmost(from)->window();
    auto *dialog = new LoginPromptDialog(request, std::move(answer), parent);
    // Window modality blocks only the parent's windows, so it means nothing without a parent; the
    // prompt then blocks the whole application.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // Dialogs that have been destroyed leave null pointers behind. Dropping them here keeps the
    // table from growing with every prompt.
    m_loginPrompts.removeIf([](const auto &entry) { return !entry.value(); });
    m_loginPrompts.insert(request.id, dialog);
    // open() returns at once, so the connection gets its reply later through `answer` and not from
    // this call.
    dialog->open();
}

void ShellRouter::withdrawLoginPrompt(const LoginPrompt::Request &request)
{
    // take() removes the entry before the dialog is withdrawn. An unknown id, or a dialog already
    // destroyed, gives a null pointer, so a late withdrawal is harmless.
    if (const QPointer<LoginPromptDialog> dialog = m_loginPrompts.take(request.id))
        dialog->withdraw();
}
