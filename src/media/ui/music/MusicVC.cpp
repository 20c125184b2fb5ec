/*
 * Builds the music screen on the shared library controller, giving it a title, a song source and a
 * MusicView.
 */
#include "media/ui/music/MusicVC.h"

#include "Shared/MediaPlayer/MediaCenter.h"
#include "media/ui/music/MusicView.h"
#include "platform/Localization.h"

MusicVC::MusicVC(QWidget *parent) : MediaLibraryVC(localized("Music"), &MediaCenter::allMusic, parent) { }

MediaLibraryView *MusicVC::makeLibraryView()
{
    m_musicView = new MusicView(this);
    return m_musicView;
}
