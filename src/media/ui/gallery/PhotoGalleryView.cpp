/*
 * Sets the shared library view up for photos and fills in its hooks: turning a sort title's index
 * into a sort type, ordering entries by the current sort type, and opening a row.
 */
#include "media/ui/gallery/PhotoGalleryView.h"

#include "Shared/MediaPlayer/MediaGridRules.h"
#include "Shared/Setting/Setting.h"
#include "media/ui/MediaGridModel.h"
#include "media/ui/MediaGridView.h"
#include "platform/ui/ScreenRouter.h"
#include "platform/ui/SortMenu.h"

PhotoGalleryView::PhotoGalleryView(QWidget *parent)
    : MediaLibraryView({.fileType = FileTypePhoto,
                           .sortTitles = fileSortTitles(),
                           .sortType = 256,
                           .slideshow = true,
                           .share = true,
                           .socialShare = true},
          parent)
{
    gridView()->setGeometryRule(&MediaGrid::photoGalleryGeometry);
}

int PhotoGalleryView::sortTypeForIndex(int index) const
{
    return MediaGrid::photoSortTypeForIndex(index);
}

void PhotoGalleryView::sortEntries(MediaMetadataList &entries)
{
    MediaGrid::sortPhotos(entries, sortType());
}

void PhotoGalleryView::open(int row)
{
    // The row is handed over as an index into this list, so both must come from the same state of
    // the model.
    ScreenRouter::current()->showPhotoViewer(viewController(), model()->urls(), row);
}
