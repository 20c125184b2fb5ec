#include "media/ui/music/MusicVC.h"

#include "Shared/MediaPlayer/MediaCenter.h"
#include "media/ui/music/MusicView.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"

MusicVC::MusicVC(QWidget *parent) : ViewController(parent)
{
    setTitle(localized("Music"));
}

MusicVC::~MusicVC()
{
    NotificationCenter::defaultCenter()->removeObserver(this);
}

void MusicVC::viewDidLoad()
{
    m_musicView = new MusicView(this);
    m_musicView->setViewController(this);
    m_musicView->setGeometry(rect());
    m_musicView->show();
}

void MusicVC::resizeEvent(QResizeEvent *)
{
    if (m_musicView)
        m_musicView->setGeometry(rect());
}

void MusicVC::viewWillAppear(bool)
{
    loadViewIfNeeded();
    NotificationCenter *center = NotificationCenter::defaultCenter();
    center->addObserver(m_musicView, Notifications::MediaCached,
        [view = m_musicView](const QVariant &object) { view->mediaCached(object.toUrl()); });
    center->addObserver(
        this, Notifications::MediaFilesIsLoadedOnServer, [this](const QVariant &) { allMediaLoaded(); });
    allMediaLoaded();
}

void MusicVC::viewWillDisappear(bool)
{
    NotificationCenter *center = NotificationCenter::defaultCenter();
    center->removeObserver(m_musicView, Notifications::MediaCached);
    center->removeObserver(this, Notifications::MediaFilesIsLoadedOnServer);
}

void MusicVC::allMediaLoaded()
{
    if (!m_musicView)
        return;
    MediaCenter *library = MediaCenter::defaultCenter();
    const MediaMetadataList songs = library->allMusic();
    QList<QUrl> urls;
    urls.reserve(songs.size());
    for (const MediaMetadataPtr &song : songs)
        urls.append(song->url());
    library->addMediaURLsToDownloadQueue(urls);
    m_musicView->setAllItems(songs);
}
