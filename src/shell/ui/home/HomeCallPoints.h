#pragma once

#include "Shared/Setting/FileItem.h"

#include <QList>
#include <QRect>
#include <QUrl>
#include <functional>

class QWidget;
class ViewController;

// Where the home screen hands over to screens that other parts of the application provide.
// A hook is empty until its screen exists; an empty hook does nothing. Tests record through them.
struct HomeCallPoints
{
    // Opening a tapped tile by type (the music player already holds the songs).
    std::function<void(ViewController *from)> openMusicPlayer;
    std::function<void(
        ViewController *from, const QList<QUrl> &urls, int index, const QList<QUrl> &subtitles)>
        openVideoPlayer;
    std::function<void(ViewController *from, const QList<QUrl> &urls, int index)> openPhotoViewer;
    std::function<void(ViewController *from, const QUrl &url, const QString &title)> openDocument;
    // File information (preferred size 320 x 420): pushed on a phone (`anchor` is nullptr); on a
    // tablet a popover replacing an earlier one, at `rect` of `anchor` (the bar's title) with `arrow`,
    // a PopoverArrow.
    std::function<void(ViewController *from, const FileItemPtr &item, const QUrl &url, QWidget *anchor,
        const QRect &rect, int arrow)>
        showFileInfo;

    // The first-use setup wizard and the firmware upgrade, each presented from the home screen.
    std::function<void(ViewController *from)> presentSetupWizard;
    std::function<void(ViewController *from)> presentFirmwareUpgrade;

    // The side bar and the screens it routes to: 0 settings, 2 photos, 3 videos, 4 music, 5 import.
    std::function<void(ViewController *from)> showSideBar;
    std::function<void(ViewController *from, int action)> sideBarAction;
    std::function<void(ViewController *from)> showNowPlaying;

    static HomeCallPoints &current();
    // Tests: empties every hook.
    static void reset();
};
