#pragma once

#include "media/ui/MediaLibraryView.h"

// The gallery's grid of square thumbnails: sorted by name, size, date or type until the next
// reload, a tap opens the photo viewer, the play button a slideshow, and its share menu offers the
// social posts.
class PhotoGalleryView : public MediaLibraryView
{
    Q_OBJECT
public:
    explicit PhotoGalleryView(QWidget *parent = nullptr);

protected:
    int sortTypeForIndex(int index) const override;
    void sortEntries(MediaMetadataList &entries) override;
    void open(int row) override;
};
