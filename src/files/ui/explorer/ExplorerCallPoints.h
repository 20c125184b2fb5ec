#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QUrl>
#include <functional>

class NewFileExplorerVC;
class QObject;
class QWidget;

// Where the explorer hands over to screens and services that other parts of the application
// provide. Each hook is empty until its screen exists; an empty hook does nothing. Tests record
// through them.
struct ExplorerCallPoints
{
    using Playlist = std::function<void(NewFileExplorerVC *from, const QList<QUrl> &urls, int index)>;
    using One = std::function<void(NewFileExplorerVC *from, const QUrl &url)>;
    using Many = std::function<void(NewFileExplorerVC *from, const QList<QUrl> &urls)>;
    using Plain = std::function<void(NewFileExplorerVC *from)>;

    // Opening entries by type (the player has already been given the songs for openMusicPlayer).
    Plain openMusicPlayer;
    std::function<void(
        NewFileExplorerVC *from, const QList<QUrl> &urls, int index, const QList<QUrl> &subtitles)>
        openVideoPlayer;
    Playlist openPhotoViewer;
    std::function<void(NewFileExplorerVC *from, const QUrl &url, const QString &title)> openDocument;
    // File information: `anchor` and `rect` place the popover on a tablet (rect in anchor's
    // coordinates); `arrow` is the PopoverArrow the explorer chose.
    std::function<void(
        NewFileExplorerVC *from, const QUrl &url, QWidget *anchor, const QRect &rect, int arrow)>
        showFileInfo;
    // The search screen for the folder, anchored at the header's rectangle in `anchor`.
    std::function<void(NewFileExplorerVC *from, const QUrl &folder, QWidget *anchor, const QRect &rect)>
        openSearch;

    // Share entries and the transfer engine's hand-offs.
    One facebook;
    One tweet;
    std::function<void(NewFileExplorerVC *from, const QUrl &url, QObject *anchor, const QRect &rect)> openIn;
    One copyURL;
    One playInVLC;
    Many mailFiles;
    Many exportToCameraRoll;

    // The bar buttons and the side bar.
    Plain showSideBar;
    Plain showNowPlaying;
    // Side-bar codes 0 (settings), 2 (photos), 3 (videos), 4 (music), 5 (photo import).
    std::function<void(NewFileExplorerVC *from, int action)> sideBarAction;
    // A locked secured drive was found at the reader's root.
    std::function<void()> securedUSBLocked;
    // Asks the reader for its secured-USB status on the listing worker; empty: the reader's
    // secured channel (Configuration::getUSBStatus).
    std::function<int()> securedUSBStatus;

    static ExplorerCallPoints &current();
    // Tests: empties every hook.
    static void reset();
};
