/*
 * Turns plans, side-bar codes and anchors into calls on the installed router, and supplies a
 * stand-by router for when none is installed. openFile() and followSideBarAction() are the shared
 * decisions: they choose a screen and then call the virtual methods that a concrete router
 * implements. The PopoverAnchor factories describe where a popover hangs, and come out empty when
 * the widget or button they need is absent. The stand-by router logs the requests to show a
 * screen, ends a video session it is handed and answers a login prompt at once.
 */
#include "platform/ui/ScreenRouter.h"

#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcRouter, "zk.router")

// Used when no router is installed (tools, tests that do not record): nothing can be shown, so each
// hand-over is logged and what it started is undone at once.
class UnroutedScreens : public ScreenRouter
{
public:
    void showFolder(ViewController *, const QUrl &, const QString &) override { unrouted("file explorer"); }
    void showIncomingFile(ViewController *, const QUrl &) override { unrouted("file explorer"); }
    void showPhotoViewer(ViewController *, const QList<QUrl> &, int) override { unrouted("photo viewer"); }
    void showSlideshow(ViewController *, const QList<QUrl> &) override { unrouted("slideshow"); }
    void showVideoPlayer(
        ViewController *, const QList<QUrl> &, int, const QList<QUrl> &, VideoSession session) override
    {
        // Nobody will keep this session, so it is ended explicitly before the request is logged.
        session.end();
        unrouted("video player");
    }
    void showMusicPlayer(ViewController *) override { unrouted("music player"); }
    void showDocument(ViewController *, const QUrl &, const QString &) override { unrouted("document"); }
    void showFileInfo(ViewController *, const FileItemPtr &, const QUrl &, const PopoverAnchor &) override
    {
        unrouted("file information");
    }
    void showSearch(ViewController *, const QUrl &, FileSearchDelegate *, const PopoverAnchor &) override
    {
        unrouted("search");
    }
    void showSideBar(ViewController *, const PopoverAnchor &) override { unrouted("side bar"); }
    void showSideBarRoute(ViewController *, SideBarRoute, const PopoverAnchor &) override
    {
        unrouted("side-bar route");
    }
    void showNowPlaying(ViewController *) override { unrouted("now playing"); }
    void showSetupWizard(ViewController *) override { unrouted("setup wizard"); }
    void showFirmwareUpgrade(ViewController *) override { unrouted("firmware upgrade"); }
    void showSecuredUSBUnlock(ViewController *) override { unrouted("secured-USB unlock"); }
    void showDestinationChooser(
        ViewController *, const FileTaskPtr &, bool, const QString &, const QString &) override
    {
        unrouted("destination chooser");
    }
    // Nothing was ever shown, so there is nothing to dismiss and nothing worth logging.
    void dismissDestinationChooser(ViewController *) override { }
    void showPhotoImportChooser(ViewController *, ImagePickerDelegate *, const QVariant &) override
    {
        unrouted("photo import chooser");
    }
    void showLoginPrompt(ViewController *, const LoginPrompt::Request &, LoginPrompt::Answer answer) override
    {
        unrouted("login prompt");
        // The request must still get its one answer, or the caller would wait for a prompt that
        // never appears; false with an empty string is given right away.
        answer(false, QString());
    }

private:
    static void unrouted(const char *screen) { qCWarning(lcRouter, "no screen router for the %s", screen); }
};

} // namespace

template<>
ScreenRouter *Installable<ScreenRouter>::fallback()
{
    // Built on first use and kept until the program exits, so the returned pointer stays valid and
    // callers share one instance.
    static UnroutedScreens unrouted;
    return &unrouted;
}

PopoverAnchor PopoverAnchor::atRect(QWidget *view, const QRect &rect, PopoverArrows arrows)
{
    PopoverAnchor anchor;
    anchor.view = view;
    anchor.rect = rect;
    anchor.arrows = arrows;
    return anchor;
}

PopoverAnchor PopoverAnchor::atBarButton(BarButtonItem *button, PopoverArrows arrows)
{
    PopoverAnchor anchor;
    anchor.barButton = button;
    anchor.arrows = arrows;
    return anchor;
}

PopoverAnchor PopoverAnchor::atTitle(ViewController *from, const QSize &size)
{
    NavigationController *navigation = from ? from->navigationController() : nullptr;
    QWidget *title = navigation ? navigation->navigationBar()->titleWidget() : nullptr;
    // Covers a null `from`, a screen outside a navigation controller and a bar without a title
    // widget alike; the empty anchor tells the router to push.
    if (!title)
        return {};
    QWidget *window = title->window();
    // fittingPopoverArrow() measures against a window that starts at (0, 0), so the title's
    // position is mapped to the window first. The anchor itself keeps the title's own coordinates.
    const QRect inWindow(title->mapTo(window, QPoint(0, 0)), title->size());
    return atRect(title, title->rect(), fittingPopoverArrow(inWindow, window->size(), size));
}

PopoverArrow fittingPopoverArrow(const QRect &anchor, const QSize &bounds, const QSize &popover)
{
    // The comparisons are strict, so a popover that would exactly touch the edge counts as not
    // fitting. An anchor at y = 20 of height 44 with a 480 high popover needs 544: a window 768
    // high gives Up. At 500 high that fails, and so does the room above (20 - 480 is negative),
    // which leaves the choice to the width.
    if (anchor.y() + anchor.height() + popover.height() < bounds.height())
        return PopoverArrow::Up;
    if (anchor.y() - popover.height() > 0)
        return PopoverArrow::Down;
    if (anchor.x() + anchor.width() + popover.width() < bounds.width())
        return PopoverArrow::Left;
    // The last resort, returned without checking that there is room on the left.
    return PopoverArrow::Right;
}

// Code 1 has no route because followSideBarAction() handles it as a pop before asking here.
std::optional<SideBarRoute> sideBarRouteForAction(int action)
{
    switch (action) {
    case 0:
        return SideBarRoute::Settings;
    case 2:
        return SideBarRoute::Photos;
    case 3:
        return SideBarRoute::Videos;
    case 4:
        return SideBarRoute::Music;
    case 5:
        return SideBarRoute::ImportPhotos;
    default:
        return std::nullopt;
    }
}

void ScreenRouter::openFile(ViewController *from, const FileOpenPlan &plan, const PopoverAnchor &infoAnchor)
{
    switch (plan.kind) {
    case FileOpenPlan::Kind::Music:
        // The player must be loaded before its screen opens, since showMusicPlayer() is given no
        // songs.
        FileOpener::start(plan);
        showMusicPlayer(from);
        return;
    case FileOpenPlan::Kind::Video:
        // The session returned by start() goes straight to the router, so what was started lasts
        // as long as the player holds it. The photo, document and information cases start nothing
        // and have no session to pass on.
        showVideoPlayer(from, plan.urls, plan.index, plan.subtitles, FileOpener::start(plan));
        return;
    case FileOpenPlan::Kind::Photo:
        showPhotoViewer(from, plan.urls, plan.index);
        return;
    case FileOpenPlan::Kind::Document:
        showDocument(from, plan.url, plan.title);
        return;
    case FileOpenPlan::Kind::Information:
        showFileInfo(from, plan.item, plan.url, infoAnchor);
        return;
    case FileOpenPlan::Kind::Nothing:
        return;
    }
}

PopoverAnchor PopoverAnchor::atSideBarButton(const ViewController *from)
{
    const QList<BarButtonItem *> items = from ? from->rightBarButtonItems() : QList<BarButtonItem *>();
    // Without right items the button is null, which makes the anchor empty rather than invalid.
    return atBarButton(items.isEmpty() ? nullptr : items.first());
}

void ScreenRouter::followSideBarAction(ViewController *from, int action)
{
    if (!from)
        return;
    // Handled before the route lookup, which knows no code 1; a screen without a navigation
    // controller stays where it is.
    if (action == 1) {
        if (NavigationController *navigation = from->navigationController())
            navigation->popToRootViewController(true);
        return;
    }
    // Codes without a route, such as -1, fall through here and do nothing.
    if (const std::optional<SideBarRoute> route = sideBarRouteForAction(action))
        showSideBarRoute(from, *route, PopoverAnchor::atSideBarButton(from));
}
