#pragma once

#include "Shared/MediaPlayer/MusicSort.h"
#include "media/ui/MediaLibraryView.h"

// The music library's rows: sorted by song, artist or album (kept across reloads), a tap plays the
// shown list from that row, a row's detail button opens the song's file information, and its edit
// mode has no sharing.
class MusicView : public MediaLibraryView
{
    Q_OBJECT
public:
    explicit MusicView(QWidget *parent = nullptr);

    // The detail button of a row: the song's file information.
    void didTapAccessory(int row);

protected:
    int sortTypeForIndex(int index) const override;
    void sortEntries(MediaMetadataList &entries) override;
    void open(int row) override;
    void allItemsChanged() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MusicSort::Sorter m_sorter;
};
