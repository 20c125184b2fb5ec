#include "media/ui/gallery/PhotoGalleryVC.h"

#include "Shared/MediaPlayer/MediaCenter.h"
#include "media/ui/gallery/PhotoGalleryView.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"

#include <QVBoxLayout>

PhotoGalleryVC::PhotoGalleryVC(QWidget *parent)
    : ViewController(parent), m_photoView(new PhotoGalleryView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_photoView);
    setTitle(localized("Photos"));
}

PhotoGalleryVC::~PhotoGalleryVC()
{
    NotificationCenter::defaultCenter()->removeObserver(this);
}

void PhotoGalleryVC::allMediaLoaded()
{
    MediaCenter *center = MediaCenter::defaultCenter();
    const MediaMetadataList photos = center->allPhotos();
    QList<QUrl> urls;
    urls.reserve(photos.size());
    for (const MediaMetadataPtr &photo : photos)
        urls << photo->url();
    center->addMediaURLsToDownloadQueue(urls);
    m_photoView->setAllItems(photos);
    // What is on screen goes to the head of the queue, ahead of the rest.
    m_photoView->processCache();
}

void PhotoGalleryVC::viewWillAppear(bool animated)
{
    Q_UNUSED(animated);
    allMediaLoaded();
    NotificationCenter *center = NotificationCenter::defaultCenter();
    PhotoGalleryView *view = m_photoView;
    center->addObserver(view, Notifications::MediaCached,
        [view](const QVariant &object) { view->mediaCached(object.toUrl()); });
    center->addObserver(
        this, Notifications::MediaFilesIsLoadedOnServer, [this](const QVariant &) { allMediaLoaded(); });
}

void PhotoGalleryVC::viewWillDisappear(bool animated)
{
    Q_UNUSED(animated);
    NotificationCenter *center = NotificationCenter::defaultCenter();
    center->removeObserver(m_photoView, Notifications::MediaCached);
    center->removeObserver(this, Notifications::MediaFilesIsLoadedOnServer);
}
