#include "media/ui/videos/VideoVC.h"

#include "Shared/MediaPlayer/MediaCenter.h"
#include "media/ui/videos/VideoView.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"

VideoVC::VideoVC(QWidget *parent) : ViewController(parent)
{
    setTitle(localized("Videos"));
}

VideoVC::~VideoVC()
{
    NotificationCenter::defaultCenter()->removeObserver(this);
}

void VideoVC::viewDidLoad()
{
    m_videoView = new VideoView(this);
    m_videoView->setViewController(this);
    m_videoView->setGeometry(rect());
    m_videoView->show();
}

void VideoVC::resizeEvent(QResizeEvent *)
{
    if (m_videoView)
        m_videoView->setGeometry(rect());
}

void VideoVC::viewWillAppear(bool)
{
    loadViewIfNeeded();
    NotificationCenter *center = NotificationCenter::defaultCenter();
    center->addObserver(m_videoView, Notifications::MediaCached,
        [view = m_videoView](const QVariant &object) { view->mediaCached(object.toUrl()); });
    center->addObserver(
        this, Notifications::MediaFilesIsLoadedOnServer, [this](const QVariant &) { allMediaLoaded(); });
    allMediaLoaded();
}

void VideoVC::viewWillDisappear(bool)
{
    NotificationCenter *center = NotificationCenter::defaultCenter();
    center->removeObserver(m_videoView, Notifications::MediaCached);
    center->removeObserver(this, Notifications::MediaFilesIsLoadedOnServer);
}

void VideoVC::allMediaLoaded()
{
    if (!m_videoView)
        return;
    MediaCenter *library = MediaCenter::defaultCenter();
    const MediaMetadataList videos = library->allVideos();
    QList<QUrl> urls;
    urls.reserve(videos.size());
    for (const MediaMetadataPtr &video : videos)
        urls.append(video->url());
    library->addMediaURLsToDownloadQueue(urls);
    m_videoView->setAllItems(videos);
}
