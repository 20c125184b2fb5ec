/*
 * Turns each request for a screen into an entry in a list, so that a test can ask afterwards what
 * was requested and with which arguments. Each show method calls record(), which appends an entry
 * with the kind of screen and the requesting controller, then fills in the fields that belong to
 * that screen. Folder and incoming-file requests can go on to a second router, a video request
 * also leaves its session here, and a login prompt is answered at once with the stored answer.
 */
#include "RecordingRouter.h"

RecordingRouter::RecordingRouter() = default;

RecordingRouter::~RecordingRouter() = default;

int RecordingRouter::count(Screen screen) const
{
    return int(std::count_if(
        m_calls.cbegin(), m_calls.cend(), [screen](const Call &call) { return call.screen == screen; }));
}

RecordingRouter::Call RecordingRouter::last(Screen screen) const
{
    // Walks from the newest entry back, so after Folder, Document, Folder the third entry is the
    // answer for Folder.
    for (auto it = m_calls.crbegin(); it != m_calls.crend(); ++it) {
        if (it->screen == screen)
            return *it;
    }
    return {};
}

// The answer stays in force for later prompts until it is set again; clear() does not touch it.
void RecordingRouter::setLoginAnswer(bool connect, const QString &password)
{
    m_loginConnect = connect;
    m_loginPassword = password;
}

RecordingRouter::Call &RecordingRouter::record(Screen screen, ViewController *from)
{
    Call call;
    call.screen = screen;
    call.from = from;
    // The entry is completed after it is appended, through the returned reference. A further
    // append or clear() may invalidate that reference, so callers fill it in at once.
    m_calls << call;
    return m_calls.last();
}

void RecordingRouter::showFolder(ViewController *from, const QUrl &folder, const QString &title)
{
    Call &call = record(Screen::Folder, from);
    call.url = folder;
    call.title = title;
    // Forwarding comes last: the other router may lead to more requests here, which can move the
    // list's storage and leave `call` dangling.
    if (m_folders)
        m_folders->showFolder(from, folder, title);
}

void RecordingRouter::showIncomingFile(ViewController *from, const QUrl &fileUrl)
{
    record(Screen::IncomingFile, from).url = fileUrl;
    if (m_folders)
        m_folders->showIncomingFile(from, fileUrl);
}

void RecordingRouter::showPhotoViewer(ViewController *from, const QList<QUrl> &urls, int index)
{
    Call &call = record(Screen::PhotoViewer, from);
    call.urls = urls;
    call.index = index;
}

void RecordingRouter::showSlideshow(ViewController *from, const QList<QUrl> &urls)
{
    record(Screen::Slideshow, from).urls = urls;
}

void RecordingRouter::showVideoPlayer(ViewController *from, const QList<QUrl> &urls, int index,
    const QList<QUrl> &subtitles, VideoSession session)
{
    Call &call = record(Screen::VideoPlayer, from);
    call.urls = urls;
    call.index = index;
    call.subtitles = subtitles;
    // The session is moved into a list of its own, so clear() forgets the request without ending
    // the session.
    m_sessions << std::move(session);
}

void RecordingRouter::showMusicPlayer(ViewController *from)
{
    record(Screen::MusicPlayer, from);
}

void RecordingRouter::showDocument(ViewController *from, const QUrl &url, const QString &title)
{
    Call &call = record(Screen::Document, from);
    call.url = url;
    call.title = title;
}

void RecordingRouter::showFileInfo(
    ViewController *from, const FileItemPtr &item, const QUrl &url, const PopoverAnchor &anchor)
{
    Call &call = record(Screen::FileInfo, from);
    call.item = item;
    call.url = url;
    call.anchor = anchor;
}

void RecordingRouter::showSearch(
    ViewController *from, const QUrl &folder, FileSearchDelegate *delegate, const PopoverAnchor &anchor)
{
    Call &call = record(Screen::Search, from);
    call.url = folder;
    call.searchDelegate = delegate;
    call.anchor = anchor;
}

void RecordingRouter::showSideBar(ViewController *from, const PopoverAnchor &anchor)
{
    record(Screen::SideBar, from).anchor = anchor;
}

void RecordingRouter::showSideBarRoute(ViewController *from, SideBarRoute route, const PopoverAnchor &anchor)
{
    Call &call = record(Screen::SideBarRoute, from);
    call.route = route;
    call.anchor = anchor;
}

void RecordingRouter::showNowPlaying(ViewController *from)
{
    record(Screen::NowPlaying, from);
}

void RecordingRouter::showSetupWizard(ViewController *from)
{
    record(Screen::SetupWizard, from);
}

void RecordingRouter::showFirmwareUpgrade(ViewController *from)
{
    record(Screen::FirmwareUpgrade, from);
}

void RecordingRouter::showSecuredUSBUnlock(ViewController *from)
{
    record(Screen::SecuredUSBUnlock, from);
}

void RecordingRouter::showDestinationChooser(
    ViewController *from, const FileTaskPtr &task, bool localOnly, const QString &title, const QString &)
{
    Call &call = record(Screen::DestinationChooser, from);
    call.task = task;
    call.localOnly = localOnly;
    call.title = title;
}

// Leaves no entry, so a dismissal cannot be seen in calls().
void RecordingRouter::dismissDestinationChooser(ViewController *) { }

void RecordingRouter::showLoginPrompt(
    ViewController *from, const LoginPrompt::Request &request, LoginPrompt::Answer answer)
{
    record(Screen::LoginPrompt, from).title = request.title;
    // Answers before returning, so the caller's handler runs inside its own request. The entry is
    // already in the list by then.
    answer(m_loginConnect, m_loginPassword);
}

void RecordingRouter::showPhotoImportChooser(
    ViewController *from, ImagePickerDelegate *delegate, const QVariant &imageUrls)
{
    Call &call = record(Screen::PhotoImportChooser, from);
    call.pickerDelegate = delegate;
    call.imageUrls = imageUrls;
}
