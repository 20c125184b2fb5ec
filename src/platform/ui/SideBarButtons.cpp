/*
 * Rebuilds a controller's right bar items from the current player state. The state is read once
 * per call, so a later start or pause of the music shows only after another call.
 */
#include "platform/ui/SideBarButtons.h"

#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/Setting/Setting.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NowPlayingButton.h"
#include "platform/ui/ScreenRouter.h"
#include "platform/ui/ViewController.h"

void setSideBarButtons(ViewController *controller)
{
    auto *more = new BarButtonItem(
        iconNamed(QStringLiteral("tool_more")),
        [controller] {
            ScreenRouter::current()->showSideBar(controller, PopoverAnchor::atSideBarButton(controller));
        },
        controller);
    more->setObjectName(QStringLiteral("tool_more"));
    // The side-bar button must stay first, because atSideBarButton() anchors popovers to the first
    // right item.
    QList<BarButtonItem *> items {more};
    AudioPlayer *player = AudioPlayer::sharedPlayer();
    if (player->playing() && !player->paused() && !Setting::sharedInstance()->resumeMusic)
        items << NowPlayingButton::nowPlayingBarItem(
            [controller] { ScreenRouter::current()->showNowPlaying(controller); }, controller);
    // Deletion is deferred, so the old items still exist while the new list replaces them, even
    // when an old button's handler led here.
    for (BarButtonItem *old : controller->rightBarButtonItems())
        old->deleteLater();
    controller->setRightBarButtonItems(items);
}
