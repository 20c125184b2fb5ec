/*
 * Sets the shared library view up for videos: square cells painted by VideoCVC, ordering left to
 * VideoLibraryRules and playback left to the screen router.
 */
#include "media/ui/videos/VideoView.h"

#include "Shared/MediaPlayer/MediaGridRules.h"
#include "Shared/Setting/Setting.h"
#include "files/FileOpener.h"
#include "media/ui/MediaGridDelegate.h"
#include "media/ui/MediaGridModel.h"
#include "media/ui/MediaGridView.h"
#include "media/ui/videos/VideoCVC.h"
#include "media/ui/videos/VideoLibraryRules.h"
#include "platform/ui/ScreenRouter.h"
#include "platform/ui/SortMenu.h"

// The starting code 256 is the file name order, the same one sortTypeForIndex gives for position
// 0.
VideoView::VideoView(QWidget *parent)
    : MediaLibraryView(
          {.fileType = FileTypeVideo, .sortTitles = fileSortTitles(), .sortType = 256, .share = true}, parent)
{
    gridView()->setGeometryRule([](double width) { return MediaGrid::squareGridGeometry(width, 15, 76); });
    gridView()->gridDelegate()->setCellPainter(std::make_unique<VideoCVC>());
}

int VideoView::sortTypeForIndex(int index) const
{
    return VideoLibraryRules::sortTypeForIndex(index);
}

void VideoView::sortEntries(MediaMetadataList &entries)
{
    VideoLibraryRules::sortVideos(entries, sortType());
}

// The player receives the model's whole url list together with the row, not just the one video's
// url.
void VideoView::open(int row)
{
    // The library leaves the music player alone.
    ScreenRouter::current()->showVideoPlayer(
        viewController(), model()->urls(), row, {}, FileOpener::holdForVideo());
}
