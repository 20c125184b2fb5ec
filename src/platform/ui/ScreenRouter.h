#pragma once

#include "Shared/HTTP/LoginPrompt.h"
#include "Shared/Setting/FileItem.h"
#include "files/FileOpener.h"
#include "files/FileSearch.h"
#include "files/FileTask.h"
#include "platform/Installable.h"
#include "platform/ui/Popover.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>
#include <optional>

class BarButtonItem;
class ImagePickerDelegate;
class ViewController;
class QWidget;

// Where a tablet popover hangs: a rectangle of a widget (an empty rectangle: the whole widget) or a
// bar button, with the arrow directions allowed. An empty anchor means no popover: push instead.
struct PopoverAnchor
{
    QPointer<QWidget> view;
    QRect rect;
    QPointer<BarButtonItem> barButton;
    PopoverArrows arrows = PopoverArrow::Any;

    bool isEmpty() const { return !view && !barButton; }
    static PopoverAnchor atRect(QWidget *view, const QRect &rect, PopoverArrows arrows);
    static PopoverAnchor atBarButton(BarButtonItem *button, PopoverArrows arrows = PopoverArrow::Any);
    // The navigation bar's title of `from`, with the arrow that lets a popover of `size` fit within the
    // window (up, down, left, then right); empty when `from` has no bar title.
    static PopoverAnchor atTitle(ViewController *from, const QSize &size);
    // The first right bar button of `from`, where its side-bar button sits.
    static PopoverAnchor atSideBarButton(const ViewController *from);
};

// The arrow for a popover of `popover` size next to `anchor` within `bounds` (all in one coordinate
// system): up when it fits below, else down when it fits above, else left when it fits to the right,
// else right.
PopoverArrow fittingPopoverArrow(const QRect &anchor, const QSize &bounds, const QSize &popover);

// The side bar's destinations that open a screen. (Home is a pop to the root, which every
// screen does itself; "none" opens nothing.)
enum class SideBarRoute { Settings, Photos, Videos, Music, ImportPhotos };
// The route for a side-bar action code (0, 2, 3, 4, 5); none for -1, 1 and unknown codes.
std::optional<SideBarRoute> sideBarRouteForAction(int action);

// Every hand-over from one screen to another. Screens never create each other: they ask the
// installed router, and the shell's router decides what opens and how (pushed on a phone, a popover
// or form sheet on a tablet). `from` is the presenting screen.
class ScreenRouter : public Installable<ScreenRouter>
{
public:
    virtual ~ScreenRouter() = default;

    // The file explorer on a folder, titled `title`.
    virtual void showFolder(ViewController *from, const QUrl &folder, const QString &title) = 0;
    // A file handed in by another application: the explorer of its folder, which then opens it.
    virtual void showIncomingFile(ViewController *from, const QUrl &fileUrl) = 0;

    virtual void showPhotoViewer(ViewController *from, const QList<QUrl> &urls, int index) = 0;
    // The photo viewer running a slideshow of `urls` from the first.
    virtual void showSlideshow(ViewController *from, const QList<QUrl> &urls) = 0;
    // The player keeps `session` for as long as it exists; dropping it ends what the tap started.
    virtual void showVideoPlayer(ViewController *from, const QList<QUrl> &urls, int index,
        const QList<QUrl> &subtitles, VideoSession session) = 0;
    // The music player already holds the songs.
    virtual void showMusicPlayer(ViewController *from) = 0;
    virtual void showDocument(ViewController *from, const QUrl &url, const QString &title) = 0;
    // `item` may be empty (a search result or a viewer's file). Empty anchor: pushed.
    virtual void showFileInfo(
        ViewController *from, const FileItemPtr &item, const QUrl &url, const PopoverAnchor &anchor) = 0;
    // The search below `folder`; `delegate` (not owned) hears what the user chose.
    virtual void showSearch(ViewController *from, const QUrl &folder, FileSearchDelegate *delegate,
        const PopoverAnchor &anchor) = 0;

    // The side-bar menu, from the screen's side-bar button, and the screens it leads to.
    virtual void showSideBar(ViewController *from, const PopoverAnchor &anchor) = 0;
    virtual void showSideBarRoute(ViewController *from, SideBarRoute route, const PopoverAnchor &anchor) = 0;
    virtual void showNowPlaying(ViewController *from) = 0;

    virtual void showSetupWizard(ViewController *from) = 0;
    virtual void showFirmwareUpgrade(ViewController *from) = 0;
    virtual void showSecuredUSBUnlock(ViewController *from) = 0;

    // The transfer engine's copy or move destination; the chooser answers with its notifications
    // ("FileCopyNotification", "FileMoveNotification", "FileSelectCancelNotification").
    virtual void showDestinationChooser(ViewController *from, const FileTaskPtr &task, bool localOnly,
        const QString &title, const QString &prompt) = 0;
    virtual void dismissDestinationChooser(ViewController *from) = 0;
    // The destination of a photo import, pushed on `from`'s navigation: its Copy hands `imageUrls`
    // (the picked assets' URL dictionaries) and the chosen folder to `delegate`.
    virtual void showPhotoImportChooser(
        ViewController *from, ImagePickerDelegate *delegate, const QVariant &imageUrls) = 0;
    // The reader's login pop-up; `answer` is called once.
    virtual void showLoginPrompt(
        ViewController *from, const LoginPrompt::Request &request, LoginPrompt::Answer answer) = 0;

    // Opens what a tap planned, with the plan's player and settings side effects. `infoAnchor` places
    // the file information for a file that has no viewer.
    void openFile(ViewController *from, const FileOpenPlan &plan, const PopoverAnchor &infoAnchor);
    // What every screen does with a side-bar action code: 1 pops to the home screen, the codes of a
    // route open it at the screen's side-bar button; -1 only closes the tablet's popover, which the
    // side bar's own screen owns.
    void followSideBarAction(ViewController *from, int action);
};
// Without an installed router every hand-over is logged and undone (no screen exists to show).
template<>
ScreenRouter *Installable<ScreenRouter>::fallback();
