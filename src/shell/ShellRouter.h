#pragma once

#include "files/DestinationChooser.h"
#include "platform/ui/ScreenRouter.h"

#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>

class LoginPromptDialog;
class QObject;

// The one place where the screens are wired to each other. Each hand-over opens its screen as the
// screens' own descriptions place it (pushed on a phone, a popover or form sheet on a tablet); a
// screen that does not exist yet answers with a short "not available yet" message and undoes what
// the tap started. Installed at start-up with the transfer engine's chooser and the login pop-up,
// which it serves too.
class ShellRouter : public ScreenRouter
{
public:
    // `topViewController` answers the screen that presents what core code asks for (the chooser,
    // the login pop-up).
    explicit ShellRouter(std::function<ViewController *()> topViewController);
    ~ShellRouter() override;
    ShellRouter(const ShellRouter &) = delete;
    ShellRouter &operator=(const ShellRouter &) = delete;

    void showFolder(ViewController *from, const QUrl &folder, const QString &title) override;
    void showIncomingFile(ViewController *from, const QUrl &fileUrl) override;
    void showPhotoViewer(ViewController *from, const QList<QUrl> &urls, int index) override;
    void showSlideshow(ViewController *from, const QList<QUrl> &urls) override;
    void showVideoPlayer(ViewController *from, const QList<QUrl> &urls, int index,
        const QList<QUrl> &subtitles, VideoSession session) override;
    void showMusicPlayer(ViewController *from) override;
    void showDocument(ViewController *from, const QUrl &url, const QString &title) override;
    void showFileInfo(
        ViewController *from, const FileItemPtr &item, const QUrl &url, const PopoverAnchor &anchor) override;
    void showSearch(ViewController *from, const QUrl &folder, FileSearchDelegate *delegate,
        const PopoverAnchor &anchor) override;
    void showSideBar(ViewController *from, const PopoverAnchor &anchor) override;
    void showSideBarRoute(ViewController *from, SideBarRoute route, const PopoverAnchor &anchor) override;
    void showNowPlaying(ViewController *from) override;
    void showSetupWizard(ViewController *from) override;
    void showFirmwareUpgrade(ViewController *from) override;
    void showSecuredUSBUnlock(ViewController *from) override;
    void showDestinationChooser(ViewController *from, const FileTaskPtr &task, bool localOnly,
        const QString &title, const QString &prompt) override;
    void dismissDestinationChooser(ViewController *from) override;
    void showPhotoImportChooser(
        ViewController *from, ImagePickerDelegate *delegate, const QVariant &imageUrls) override;
    void showLoginPrompt(
        ViewController *from, const LoginPrompt::Request &request, LoginPrompt::Answer answer) override;

    // Closes the login pop-up of `request` unanswered: its request stopped waiting.
    void withdrawLoginPrompt(const LoginPrompt::Request &request);

    // The device settings: pushed on a phone, a form sheet on a tablet.
    static void showSettings(ViewController *from);

private:
    class CoreForwarders;
    std::unique_ptr<CoreForwarders> m_forwarders;
    std::unique_ptr<QObject> m_context;
    QPointer<ViewController> m_chooser; // the presented chooser, while it is shown
    QHash<quint64, QPointer<LoginPromptDialog>> m_loginPrompts; // open pop-ups by request id
    // Installed for the router's life; whatever was installed before comes back after it.
    ScreenRouter::Scoped m_asRouter;
    DestinationChooser::Scoped m_asChooser;
    LoginPrompt::Scoped m_asPrompt;
};
