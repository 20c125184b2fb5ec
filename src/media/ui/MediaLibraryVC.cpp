/*
 * Feeds a library view from the shared media center while its screen is showing. Appearing
 * registers two observers and reads the library at once; disappearing removes them, so changes
 * missed in between are picked up by the read at the next appearance.
 */
#include "media/ui/MediaLibraryVC.h"

#include "Shared/MediaPlayer/MediaCenter.h"
#include "media/ui/MediaLibraryView.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"

MediaLibraryVC::MediaLibraryVC(const QString &title, Library library, QWidget *parent)
    : ViewController(parent), m_library(library)
{
    setTitle(title);
}

MediaLibraryVC::~MediaLibraryVC()
{
    NotificationCenter::defaultCenter()->removeObserver(this);
}

void MediaLibraryVC::viewDidLoad()
{
    m_view = makeLibraryView();
    m_view->setViewController(this);
    m_view->setGeometry(rect());
    m_view->show();
}

void MediaLibraryVC::resizeEvent(QResizeEvent *)
{
    // A resize can arrive before viewDidLoad has made the view.
    if (m_view)
        m_view->setGeometry(rect());
}

void MediaLibraryVC::viewWillAppear(bool)
{
    // The view must exist first: it is both the observer and the captured pointer below.
    loadViewIfNeeded();
    NotificationCenter *center = NotificationCenter::defaultCenter();
    center->addObserver(m_view, Notifications::MediaCached,
        [view = m_view](const QVariant &object) { view->mediaCached(object.toUrl()); });
    center->addObserver(
        this, Notifications::MediaFilesIsLoadedOnServer, [this](const QVariant &) { allMediaLoaded(); });
    allMediaLoaded();
}

void MediaLibraryVC::viewWillDisappear(bool)
{
    NotificationCenter *center = NotificationCenter::defaultCenter();
    // Removed by name, because the view also observes EditingFinished under its own pointer and
    // must keep doing so off screen.
    center->removeObserver(m_view, Notifications::MediaCached);
    center->removeObserver(this, Notifications::MediaFilesIsLoadedOnServer);
}

void MediaLibraryVC::allMediaLoaded()
{
    if (!m_view)
        return;
    MediaCenter *library = MediaCenter::defaultCenter();
    // The subclass chose which list to read by passing a MediaCenter member function to the
    // constructor.
    const MediaMetadataList entries = (library->*m_library)();
    QList<QUrl> urls;
    urls.reserve(entries.size());
    for (const MediaMetadataPtr &entry : entries)
        urls.append(entry->url());
    library->addMediaURLsToDownloadQueue(urls);
    m_view->setAllItems(entries);
}
