#include "media/ui/gallery/PhotoGalleryVC.h"

#include "Shared/MediaPlayer/MediaCenter.h"
#include "media/ui/gallery/PhotoGalleryView.h"
#include "platform/Localization.h"

PhotoGalleryVC::PhotoGalleryVC(QWidget *parent)
    : MediaLibraryVC(localized("Photos"), &MediaCenter::allPhotos, parent)
{ }

MediaLibraryView *PhotoGalleryVC::makeLibraryView()
{
    m_photoView = new PhotoGalleryView(this);
    return m_photoView;
}

void PhotoGalleryVC::allMediaLoaded()
{
    MediaLibraryVC::allMediaLoaded();
    // What is on screen goes to the head of the queue, ahead of the rest.
    if (m_photoView)
        m_photoView->processCache();
}
