#pragma once

#include "media/ui/MediaLibraryVC.h"

class MusicView;

// The "Music" screen: every song the media library knows, in rows.
class MusicVC : public MediaLibraryVC
{
    Q_OBJECT
public:
    explicit MusicVC(QWidget *parent = nullptr);

    MusicView *musicView() const { return m_musicView; }

protected:
    MediaLibraryView *makeLibraryView() override;

private:
    MusicView *m_musicView = nullptr;
};
