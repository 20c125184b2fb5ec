/*
 * Sets up the shared library screen with the list of all videos and a VideoView to show them.
 */
#include "media/ui/videos/VideoVC.h"

#include "Shared/MediaPlayer/MediaCenter.h"
#include "media/ui/videos/VideoView.h"
#include "platform/Localization.h"

VideoVC::VideoVC(QWidget *parent) : MediaLibraryVC(localized("Videos"), &MediaCenter::allVideos, parent) { }

MediaLibraryView *VideoVC::makeLibraryView()
{
    m_videoView = new VideoView(this);
    return m_videoView;
}
