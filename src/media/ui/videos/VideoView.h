#pragma once

#include "media/ui/MediaLibraryView.h"

// The video library's grid of thumbnails with their durations: sorted by name, size, date or type
// until the next reload (which shows the library's name order again), and a tap opens the video
// player.
class VideoView : public MediaLibraryView
{
    Q_OBJECT
public:
    explicit VideoView(QWidget *parent = nullptr);

protected:
    int sortTypeForIndex(int index) const override;
    void sortEntries(MediaMetadataList &entries) override;
    void open(int row) override;
};
