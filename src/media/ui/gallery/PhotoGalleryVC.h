#pragma once

#include "media/ui/MediaLibraryVC.h"

class PhotoGalleryView;

// "Photos": every photo of the media library in one grid; what is on screen is fetched first.
class PhotoGalleryVC : public MediaLibraryVC
{
    Q_OBJECT
public:
    explicit PhotoGalleryVC(QWidget *parent = nullptr);

    PhotoGalleryView *photoView() const { return m_photoView; }
    void allMediaLoaded() override;

protected:
    MediaLibraryView *makeLibraryView() override;

private:
    PhotoGalleryView *m_photoView = nullptr;
};
