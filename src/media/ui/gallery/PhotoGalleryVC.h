#pragma once

#include "platform/ui/ViewController.h"

class PhotoGalleryView;

// "Photos": every photo of the media library in one grid. Each appearance loads the library's
// photos afresh (library order, no selection) and follows the library only while on screen.
class PhotoGalleryVC : public ViewController
{
    Q_OBJECT
public:
    explicit PhotoGalleryVC(QWidget *parent = nullptr);
    ~PhotoGalleryVC() override;

    PhotoGalleryView *photoView() const { return m_photoView; }
    // Queues every photo of the library for its thumbnail and shows them (also when a scan ends).
    void allMediaLoaded();

protected:
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    PhotoGalleryView *m_photoView = nullptr;
};
