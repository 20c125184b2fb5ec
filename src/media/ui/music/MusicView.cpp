/*
 * Adapts the shared library view to songs. The constructor gives the grid its row geometry and
 * cell painter and puts an event filter on the viewport. That filter picks out releases on a
 * detail button, which lead to the file information, and passes other events to the base class.
 * Opening a row hands the model's list to the shared player and shows the player screen.
 */
#include "media/ui/music/MusicView.h"

#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/Setting/Setting.h"
#include "media/ui/MediaGridDelegate.h"
#include "media/ui/MediaGridModel.h"
#include "media/ui/MediaGridView.h"
#include "media/ui/music/MusicCVC.h"
#include "platform/Localization.h"
#include "platform/ui/ScreenRouter.h"

#include <QMouseEvent>

MusicView::MusicView(QWidget *parent)
    : MediaLibraryView({.fileType = FileTypeMusic,
                           .sortTitles = {localized("Song"), localized("Artist"), localized("Album")},
                           .sortType = MusicSort::BySong,
                           .sortOnReload = true},
          parent)
{
    gridView()->setGeometryRule(&MusicSort::rowGeometry);
    gridView()->gridDelegate()->setCellPainter(std::make_unique<MusicCVC>());
    gridView()->viewport()->installEventFilter(this);
}

void MusicView::allItemsChanged()
{
    // The sorter lives as long as the view, so it is told here which items remain.
    m_sorter.retainOnly(allItems());
}

int MusicView::sortTypeForIndex(int index) const
{
    // The index is itself the sort type, so the titles given in the constructor must keep the
    // order of the MusicSort values. An index outside the range gives -1.
    return index >= MusicSort::BySong && index <= MusicSort::ByAlbum ? index : -1;
}

void MusicView::sortEntries(MediaMetadataList &entries)
{
    m_sorter.sort(entries, sortType());
}

bool MusicView::eventFilter(QObject *watched, QEvent *event)
{
    // A click on a row's detail button opens its information instead of playing the song.
    if (watched == gridView()->viewport() && event->type() == QEvent::MouseButtonRelease && !editingMode()) {
        const QPoint point = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QModelIndex index = gridView()->indexAt(point);
        if (index.isValid()) {
            // This must be the layout the row was painted with. Edit mode is ruled out above, and
            // the subtitle flag does not move the detail rectangle.
            const MusicCVC::Layout parts = MusicCVC::layout(gridView()->visualRect(index), false, false);
            // The image ends 6 before the row's right edge, so a margin of 6 takes the touch area
            // right up to that edge.
            if (parts.detail.adjusted(-6, -6, 6, 6).contains(point)) {
                didTapAccessory(index.row());
                return true;
            }
        }
    }
    return MediaLibraryView::eventFilter(watched, event);
}

void MusicView::open(int row)
{
    Setting::sharedInstance()->stopProcessingMedia = true;
    AudioPlayer *player = AudioPlayer::sharedPlayer();
    // The list goes in before the index, which counts into it.
    player->setItems(model()->urls());
    player->setPlayingIndex(row);
    player->play();
    ScreenRouter::current()->showMusicPlayer(viewController());
}

void MusicView::didTapAccessory(int row)
{
    const QUrl url = model()->urlAt(row);
    if (url.isEmpty())
        return;
    PopoverAnchor anchor;
    if (Setting::sharedInstance()->deviceIsiPad) {
        const QRect cell = gridView()->visualRect(model()->index(row));
        // visualRect answers in viewport coordinates, while the popover is anchored to this view.
        const QRect inView(gridView()->viewport()->mapTo(this, cell.topLeft()), cell.size());
        anchor = PopoverAnchor::atRect(this, inView, fittingPopoverArrow(inView, size(), QSize(320, 420)));
    }
    ScreenRouter::current()->showFileInfo(viewController(), {}, url, anchor);
}
