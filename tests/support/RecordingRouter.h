/*
 * Declares a router for tests that remembers requests. Code under test asks for a screen through
 * the ScreenRouter interface, and the test reads the result back with count(), last() or calls().
 * Forwarding, the login answer and the kept video sessions are separate state, which clear()
 * leaves alone.
 */
#pragma once

#include "platform/ui/ScreenRouter.h"

#include <QList>
#include <QPointer>

// Records every hand-over instead of opening a screen. Installs itself while it lives. A video
// player's session is kept until endVideoSessions() (the player closing), as a real player would.
class RecordingRouter : public ScreenRouter
{
public:
    // One value for each show method; dismissDestinationChooser() has none.
    enum class Screen {
        Folder,
        IncomingFile,
        PhotoViewer,
        Slideshow,
        VideoPlayer,
        MusicPlayer,
        Document,
        FileInfo,
        Search,
        SideBar,
        SideBarRoute,
        NowPlaying,
        SetupWizard,
        FirmwareUpgrade,
        SecuredUSBUnlock,
        DestinationChooser,
        LoginPrompt,
        PhotoImportChooser,
    };

    // One type serves all screens: a show method sets just the fields it has arguments for, and
    // the others keep the defaults below.
    struct Call
    {
        // Folder is also the default, so this field cannot tell an empty answer of last() from a
        // folder request; count() can.
        Screen screen = Screen::Folder;
        // Becomes null when the controller is deleted, so an old entry never holds a dangling
        // pointer here.
        QPointer<ViewController> from;
        QList<QUrl> urls;
        // Set for the photo viewer and the video player; -1 elsewhere.
        int index = -1;
        QList<QUrl> subtitles;
        QUrl url;
        QString title;
        FileItemPtr item;
        PopoverAnchor anchor;
        // Not owned, and not cleared when the delegate goes away: use it only while the requester
        // is alive. The same holds for `pickerDelegate`.
        FileSearchDelegate *searchDelegate = nullptr;
        SideBarRoute route = SideBarRoute::Settings;
        FileTaskPtr task;
        bool localOnly = false;
        ImagePickerDelegate *pickerDelegate = nullptr;
        QVariant imageUrls;
    };

    RecordingRouter();
    ~RecordingRouter() override;
    // Not copyable, since `m_installed` is bound to this very object.
    RecordingRouter(const RecordingRouter &) = delete;
    RecordingRouter &operator=(const RecordingRouter &) = delete;

    QList<Call> calls() const { return m_calls; }
    int count(Screen screen) const;
    // The latest call to `screen`; a default Call (screen unset, index -1) when there was none.
    Call last(Screen screen) const;
    void clear() { m_calls.clear(); }

    // Ends the sessions the recorded video players hold.
    void endVideoSessions() { m_sessions.clear(); }
    // Also hands folder and incoming-file requests to `router` (the shell's), so that explorers open.
    void forwardFoldersTo(ScreenRouter *router) { m_folders = router; }
    // What a login prompt answers (cancel by default).
    void setLoginAnswer(bool connect, const QString &password);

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

private:
    Call &record(Screen screen, ViewController *from);

    QList<Call> m_calls;
    QList<VideoSession> m_sessions;
    // Not owned: it must outlive its use here, or be set back to null, which turns forwarding off.
    ScreenRouter *m_folders = nullptr;
    bool m_loginConnect = false;
    QString m_loginPassword;
    // Declared last, so it is built after the lists are ready and destroyed before they go.
    ScreenRouter::Scoped m_installed {this};
};
