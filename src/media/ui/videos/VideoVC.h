#pragma once

#include "media/ui/MediaLibraryVC.h"

class VideoView;

// The "Videos" screen: every video the media library knows.
class VideoVC : public MediaLibraryVC
{
    Q_OBJECT
public:
    explicit VideoVC(QWidget *parent = nullptr);

    VideoView *videoView() const { return m_videoView; }

protected:
    MediaLibraryView *makeLibraryView() override;

private:
    VideoView *m_videoView = nullptr;
};
