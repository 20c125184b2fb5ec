/*
 * Keeps the library of songs, videos and photos as shared records, grouped by server and then by
 * media type, with a path index beside them for quick lookup. Archives fill the pool at
 * construction; a background scan then lists the documents folder and the current reader, reuses
 * known records through metadataForURL and replaces each server's lists in one step. Queries merge
 * both sources into one sorted list, and saveMetadata writes one archive per server.
 * m_downloadLocker guards pool and index together, while separate locks cover writing, worker
 * threads, the active client and the play hand-off. Workers use this object directly, so
 * stopWorkers must join them before it goes away.
 */
#include "Shared/MediaPlayer/MediaCenter.h"

#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/Setting/Setting.h"
#include "platform/AppServices.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/NotificationNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QThread>
#include <algorithm>

namespace {

// Guards just the hook below; saveMetadata copies the hook under it and calls the copy after
// releasing it.
std::mutex g_hookMutex;
std::function<void(const QString &)> g_archiveWriteHook;

// The table is built on the first call, not during static initialisation, when the key constants
// of another source file might not exist yet. `i` must be 0 to 2; it is not checked.
const QString &listKeyAt(int i)
{
    static const QString keys[3] = {MediaCenter::audioKey, MediaCenter::videoKey, MediaCenter::pictureKey};
    return keys[i];
}

QString metadataFolder()
{
    return Setting::sharedInstance()->settingPath + QStringLiteral("/MediaMetaData");
}

QUrl documentsUrl()
{
    return QUrl::fromLocalFile(Setting::sharedInstance()->docPath);
}

// scanPass files a reader's lists under server.name while saveMetadata takes the key from this
// URL's host, so the two must agree.
QUrl readerUrl(const ServerItem &server)
{
    QUrl url;
    url.setScheme(QStringLiteral("webdav"));
    url.setHost(server.name);
    url.setPath(QStringLiteral("/"));
    return url;
}

} // namespace

// Lives on the main thread and writes the archives when the application leaves the foreground (at quit
// the process objects' root writes them, after every worker is joined).
class MediaCenterLifecycle : public QObject
{
public:
    explicit MediaCenterLifecycle(MediaCenter *center)
    {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        // The centre may first be created on a worker; as the connection's receiver, this object
        // has to live on the main thread for the slot to run there.
        moveToThread(app->thread());
        if (auto *gui = qobject_cast<QGuiApplication *>(app)) {
            connect(
                gui, &QGuiApplication::applicationStateChanged, this, [center](Qt::ApplicationState state) {
                    // Several state changes in a row may each land here;
                    // saveAllMetadataInBackground folds them together.
                    if (state != Qt::ApplicationActive)
                        center->saveAllMetadataInBackground();
                });
        }
    }
};

const AppServices::Recipe<MediaCenter> MediaCenter::serviceRecipe {
    .create = [] { return std::unique_ptr<MediaCenter>(new MediaCenter()); },
    .stop = [](MediaCenter &center) { center.stopWorkers(); },
    .save = [](MediaCenter &center) { center.saveAllMetadata(); },
};

MediaCenter *MediaCenter::defaultCenter()
{
    return AppServices::obtain(AppServices::MediaLibrary, serviceRecipe);
}

void MediaCenter::resetForTesting()
{
    AppServices::reset(AppServices::MediaLibrary);
}

void MediaCenter::shutdown()
{
    // Uses existing() rather than obtain(), so quitting does not create a library just to save it.
    MediaCenter *center = AppServices::existing<MediaCenter>(AppServices::MediaLibrary);
    if (!center)
        return;
    center->stopWorkers();
    center->saveAllMetadata();
}

MediaCenter::MediaCenter()
{
    // Runs without m_downloadLocker, which is fine as long as nothing else can reach the object
    // yet: keep it ahead of the watcher.
    loadArchives();
    m_lifecycleWatcher = std::make_unique<MediaCenterLifecycle>(this);
}

MediaCenter::~MediaCenter()
{
    // The worker threads hold `this`, so they have to end before any member is destroyed. Nothing
    // is saved here; that is left to shutdown or the service recipe.
    stopWorkers();
    // The watcher lives on the main thread; hand its deletion there when needed.
    if (m_lifecycleWatcher && !isMainThread())
        m_lifecycleWatcher.release()->deleteLater();
}

void MediaCenter::stopWorkers()
{
    // Set before the client is cancelled, so the scan thread sees it when its listing returns and
    // does not start another pass.
    m_stopping = true;
    {
        // Holding the lock during cancel() keeps the client alive: loadServerThread clears the
        // pointer under this lock before the client goes out of scope.
        std::lock_guard lock(m_clientMutex);
        if (m_activeClient)
            m_activeClient->cancel();
    }
    std::unique_ptr<QThread> scan;
    std::unique_ptr<QThread> download;
    std::unique_ptr<QThread> archives;
    {
        // The threads are moved out under the lock but joined without it, because the archive
        // thread needs m_threadMutex to finish and would otherwise deadlock with the join.
        std::lock_guard lock(m_threadMutex);
        scan = std::move(m_scanThread);
        download = std::move(m_downloadThread);
        archives = std::move(m_archiveThread);
    }
    // On the main thread keep its queue turning: a worker may be handing the deferred play to it.
    const auto join = [](QThread *thread) {
        if (!thread)
            return;
        if (!isMainThread()) {
            thread->wait();
            return;
        }
        while (!thread->wait(10))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    join(scan.get());
    join(download.get());
    join(archives.get());
    // Cleared once the workers are gone, so the centre can start new ones afterwards.
    m_stopping = false;
}

// Local files and URLs without a host share the key "localhost"; for the rest the decoded host is
// the key.
QString MediaCenter::serverKey(const QUrl &itemUrl)
{
    if (itemUrl.isLocalFile())
        return QStringLiteral("localhost");
    const QString host = itemUrl.host(QUrl::FullyDecoded);
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

// Paths under the documents folder are stored relative to it, and query puts the folder back. With
// docPath /data/docs, /data/docs/Music/a.mp3 becomes /Music/a.mp3, while /data/docs2/a.mp3 stays
// whole because of the "/" test. docPath is expected without a trailing slash.
QString MediaCenter::itemPath(const QUrl &itemUrl)
{
    QString path = itemUrl.path(QUrl::FullyDecoded);
    if (itemUrl.isLocalFile()) {
        const QString docs = Setting::sharedInstance()->docPath;
        if (path.startsWith(docs) && (path.size() == docs.size() || path.at(docs.size()) == QLatin1Char('/')))
            path = path.mid(docs.size());
    }
    return path;
}

// An empty result means the file is not media; callers then leave it out of the library.
QString MediaCenter::listKeyForType(int fileType)
{
    switch (fileType) {
    case FileTypeMusic:
        return audioKey;
    case FileTypeVideo:
        return videoKey;
    case FileTypePhoto:
        return pictureKey;
    default:
        return {};
    }
}

void MediaCenter::loadArchives()
{
    const QDir folder(metadataFolder());
    const QStringList files = folder.entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        auto map = MetadataArchive::read(folder.filePath(file));
        if (!map)
            continue; // a damaged archive leaves its server empty
        // The file name without ".mdb" is the server key, the reverse of the name saveMetadata
        // builds: localhost.mdb gives localhost.
        const QString key = file.chopped(4);
        m_mediaItemPool.insert(key, std::move(*map));
        rebuildIndexLocked(key);
    }
}

// Call with m_downloadLocker held once the object is shared. A record is indexed just when its
// file type matches the list it sits in, and of two records with the same path the later one wins.
// A key missing from the pool gets an empty entry.
void MediaCenter::rebuildIndexLocked(const QString &key)
{
    auto &index = m_index[key];
    index.clear();
    const MediaServerMap &map = m_mediaItemPool[key];
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        for (const MediaMetadataPtr &record : it.value()) {
            if (listKeyForType(Setting::detectFileType(record->path())) == it.key())
                index.insert(record->path(), record);
        }
    }
}

// Finds the record of an item or creates it, so a null result means an empty URL or a file that is
// not media. Lookup and insertion share one lock: two threads asking for the same path get the
// same record, and changes made through it are visible in the pool.
MediaMetadataPtr MediaCenter::metadataForURL(const QUrl &itemUrl)
{
    if (itemUrl.isEmpty())
        return nullptr;
    const QString path = itemPath(itemUrl);
    const QString listKey = listKeyForType(Setting::detectFileType(path));
    if (listKey.isEmpty())
        return nullptr;
    const QString key = serverKey(itemUrl);
    std::lock_guard lock(m_downloadLocker);
    MediaServerMap &map = m_mediaItemPool[key];
    auto &index = m_index[key];
    if (const MediaMetadataPtr found = index.value(path)) {
        // A record that has a URL keeps it; just a missing one is filled in.
        if (found->url().isEmpty())
            found->setUrl(itemUrl);
        return found;
    }
    // List and index must both receive the new record, or the next call for this path would append
    // a duplicate.
    auto record = std::make_shared<MediaMetadata>(path);
    record->setUrl(itemUrl);
    map[listKey].append(record);
    index.insert(path, record);
    return record;
}

// Drops records from pool and index, then deletes their cached images. A URL ending in "/" stands
// for a folder and everything under it. The archives on disk are not touched here.
void MediaCenter::removeMetadataAtPath(const QList<QUrl> &itemUrls)
{
    QStringList cacheFolders;
    QStringList cacheFiles;
    {
        // The lock covers the record changes; cache paths are merely collected under it, so file
        // deletion does not hold up other users of the pool.
        std::lock_guard lock(m_downloadLocker);
        for (const QUrl &url : itemUrls) {
            const QString key = serverKey(url);
            QString path = itemPath(url);
            auto poolIt = m_mediaItemPool.find(key);
            const bool folder = url.toString(QUrl::FullyEncoded).endsWith(QLatin1Char('/'));
            if (folder) {
                // The prefix has no trailing "/": a folder /DCIM takes /DCIM2 records too.
                while (path.endsWith(QLatin1Char('/')))
                    path.chop(1);
                // For the root "/" the path is now empty, and an empty prefix matches every record
                // of the server.
                if (poolIt != m_mediaItemPool.end()) {
                    for (auto listIt = poolIt->begin(); listIt != poolIt->end(); ++listIt) {
                        listIt->removeIf(
                            [&path](const MediaMetadataPtr &r) { return r->path().startsWith(path); });
                    }
                    rebuildIndexLocked(key);
                }
                cacheFolders << Setting::sharedInstance()->getImageCachePath(url);
            } else {
                const QString listKey = listKeyForType(Setting::detectFileType(path));
                if (poolIt != m_mediaItemPool.end() && !listKey.isEmpty()) {
                    (*poolIt)[listKey].removeIf(
                        [&path](const MediaMetadataPtr &r) { return r->path() == path; });
                    m_index[key].remove(path);
                }
                cacheFiles << Setting::sharedInstance()->getImageCachePath(url);
            }
        }
    }
    for (const QString &folder : std::as_const(cacheFolders)) {
        // QDir with an empty path means the current directory, so without this test its contents
        // would be deleted.
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
    }
    for (const QString &file : std::as_const(cacheFiles)) {
        if (!file.isEmpty())
            QFile::remove(file);
    }
}

// Writes the archive of the item's server, at once with `force`, otherwise just on one call in
// twenty. Lock order is m_writeMutex, then m_downloadLocker; taking them the other way round
// elsewhere could deadlock.
void MediaCenter::saveMetadata(const QUrl &itemUrl, bool force)
{
    std::lock_guard writeLock(m_writeMutex);
    QHash<QString, MediaServerMap> archives;
    {
        std::lock_guard lock(m_downloadLocker);
        // Counts 0 to 19 and wraps, so an unforced call gets through when it is the twentieth of a
        // round. Forced calls advance the counter too.
        const int counter = m_saveCounter;
        m_saveCounter = (m_saveCounter + 1) % 20;
        if (!force && counter != 19)
            return;
        m_serverToBeCached.insert(serverKey(itemUrl));
        for (const QString &key : std::as_const(m_serverToBeCached)) {
            const auto it = m_mediaItemPool.constFind(key);
            // A server without an entry in the pool is skipped, so no archive is made for it.
            if (it != m_mediaItemPool.cend())
                archives.insert(key, *it);
        }
        m_serverToBeCached.clear();
    }
    // The lists are copied under the lock and written after it, in call order (the write lock).
    const QString folder = metadataFolder();
    QDir().mkpath(folder);
    std::function<void(const QString &)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_archiveWriteHook;
    }
    for (auto it = archives.cbegin(); it != archives.cend(); ++it) {
        if (it.key().contains(QLatin1Char('/')) || it.key().startsWith(QLatin1Char('.')))
            continue; // a key must stay one file inside the folder
        // Runs with m_writeMutex held, so the hook must not call saveMetadata itself.
        if (hook)
            hook(it.key());
        MetadataArchive::write(folder + QLatin1Char('/') + it.key() + QStringLiteral(".mdb"), it.value());
    }
}

void MediaCenter::saveAllMetadata()
{
    QStringList keys;
    {
        // Released before the loop, because saveMetadata takes the same lock.
        std::lock_guard lock(m_downloadLocker);
        keys = m_mediaItemPool.keys();
    }
    for (const QString &key : std::as_const(keys)) {
        QUrl url;
        url.setScheme(QStringLiteral("webdav"));
        url.setHost(key);
        url.setPath(QStringLiteral("/"));
        if (key == QLatin1String("localhost"))
            url = documentsUrl();
        saveMetadata(url, true);
    }
}

// Starts one archive pass on a low-priority thread. Calls made while it writes just set
// m_archiveAgain, so however many arrive, they lead to a single further pass.
void MediaCenter::saveAllMetadataInBackground()
{
    std::lock_guard lock(m_threadMutex);
    if (m_stopping)
        return;
    if (m_archiveWriting) {
        m_archiveAgain = true;
        return;
    }
    if (m_archiveThread)
        m_archiveThread->wait(); // it has cleared m_archiveWriting and is returning
    m_archiveWriting = true;
    // saveMetadata copies the lists under the pool's lock and writes the copies (QSaveFile).
    m_archiveThread.reset(QThread::create([this] {
        for (;;) {
            saveAllMetadata();
            // The check for another request and the clearing of m_archiveWriting happen under one
            // lock. A caller therefore either gets its request seen here or finds the flag cleared
            // and starts a new thread; none is lost.
            std::lock_guard lock(m_threadMutex);
            if (!m_archiveAgain || m_stopping) {
                m_archiveWriting = false;
                return;
            }
            m_archiveAgain = false;
        }
    }));
    m_archiveThread->start(QThread::LowPriority);
}

void MediaCenter::setArchiveWriteHook(std::function<void(const QString &key)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_archiveWriteHook = std::move(hook);
}

// The returned lists are a snapshot, but the records in them are the live, shared ones.
QHash<QString, MediaServerMap> MediaCenter::mediaItemPool() const
{
    std::lock_guard lock(m_downloadLocker);
    return m_mediaItemPool;
}

void MediaCenter::prepareForServerItem(const ServerItemPtr &server)
{
    Q_UNUSED(server); // the scan always covers the reader that is current when it runs
    // The flag is raised here and not in the thread, so a second call returns at once and
    // waitForScan sees the scan even before the thread runs.
    if (m_loadingServer.exchange(true))
        return;
    std::lock_guard lock(m_threadMutex);
    // The previous scan has cleared the flag, but its thread may still be returning; it must end
    // before its QThread is destroyed.
    if (m_scanThread) {
        m_scanThread->wait();
        m_scanThread.reset();
    }
    m_scanThread.reset(QThread::create([this] { loadServerThread(); }));
    m_scanThread->start();
}

void MediaCenter::waitForScan()
{
    while (m_loadingServer) {
        if (isMainThread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        else
            QThread::msleep(5);
    }
    // The flag drops just before the thread function returns, so this last wait covers the
    // remaining moment.
    std::lock_guard lock(m_threadMutex);
    if (m_scanThread)
        m_scanThread->wait();
}

void MediaCenter::loadServerThread()
{
    Setting *setting = Setting::sharedInstance();
    FileItemList local;
    // The local pass comes first and does not depend on the reader, so local files are scanned
    // even when none is connected.
    recursivePath(setting->docPath, local, true, LocalListingVariant::SkipHidden);
    scanPass(QStringLiteral("localhost"), documentsUrl(), local);

    const ServerItemPtr server = setting->serverItem();
    if (server && !server->title.isEmpty() && !m_stopping) {
        const QUrl base = readerUrl(*server);
        FileItemList entries;
        bool listed = false;
        {
            WebDAVClient client;
            client.setMediaFormats(true);
            {
                std::lock_guard lock(m_clientMutex);
                m_activeClient = &client;
            }
            listed = client.listDir(base, entries, true);
            // The pointer is cleared before `client` is destroyed at the end of this block, so
            // stopWorkers cannot cancel a dead client.
            std::lock_guard lock(m_clientMutex);
            m_activeClient = nullptr;
        }
        // A listing that failed, even midway, keeps the stored library of the reader.
        if (listed && !m_stopping)
            scanPass(server->name, base, entries);
        else if (!listed && !m_stopping)
            qCWarning(lcMedia) << "Library scan of" << server->name << "failed; the stored library stays";
    }
    // Sent even when the reader's listing failed or there is no reader, so listeners learn that
    // the scan has ended.
    Setting::postNotificationOnMainThread(Notifications::MediaFilesIsLoadedOnServer);
    m_loadingServer = false;
}

// Builds fresh lists from a listing and swaps them in for the server's old ones. Records of files
// that are no longer listed drop out simply because nothing appends them.
void MediaCenter::scanPass(const QString &key, const QUrl &baseUrl, const FileItemList &entries)
{
    MediaServerMap lists;
    for (int i = 0; i < 3; ++i)
        lists.insert(listKeyAt(i), {});
    Setting *setting = Setting::sharedInstance();
    for (const FileItemPtr &entry : entries) {
        if (!entry || entry->isDirectory)
            continue;
        const QString listKey = listKeyForType(Setting::detectFileType(entry->name));
        if (listKey.isEmpty())
            continue;
        const QUrl url = Setting::urlWithFullPath(baseUrl, entry);
        // A known file gets its existing record back, so details read earlier survive the scan.
        const MediaMetadataPtr record = metadataForURL(url);
        if (!record)
            continue;
        bool changed = false;
        record->update([&entry, &changed](MediaMetadataFields &f) {
            // Size 0 and an invalid date mean "not known yet" and do not count as a change. A
            // stored 0 against a listed 5000 is just filled in below; a stored 5000 against 6000
            // resets the record.
            const bool sizeChanged = f.fileSize != 0 && f.fileSize != entry->size;
            const bool dateChanged =
                f.modifiedDate.isValid() && entry->date.isValid() && f.modifiedDate != entry->date;
            if (sizeChanged || dateChanged) {
                // Another file under the same name (a reused camera file name): read it again.
                MediaMetadataFields fresh;
                // Of the old fields just the URL is carried over; the rest describes the previous
                // file.
                fresh.url = f.url;
                f = fresh;
                f.modifiedDate = entry->date;
                changed = true;
            }
            if (f.fileSize != entry->size)
                f.fileSize = entry->size;
            if (!f.modifiedDate.isValid())
                f.modifiedDate = entry->date;
        });
        // The cached image and thumbnail were made from the previous file, so they go as well.
        if (changed) {
            QFile::remove(setting->getImageCachePath(url));
            QFile::remove(setting->getMediaThumbnailPath(url));
        }
        lists[listKey].append(record);
    }
    {
        // Pool and index change under one lock, so a lookup cannot see new lists with an old
        // index.
        std::lock_guard lock(m_downloadLocker);
        m_mediaItemPool.insert(key, lists);
        rebuildIndexLocked(key);
    }
    saveMetadata(baseUrl, true);
}

// Collects one media type from the documents folder and the current reader; other readers in the
// pool are left out.
MediaMetadataList MediaCenter::query(const QString &listKey)
{
    struct Entry
    {
        QString name;
        MediaMetadataPtr record;
    };
    std::vector<Entry> entries;
    const ServerItemPtr server = Setting::sharedInstance()->serverItem();
    {
        std::lock_guard lock(m_downloadLocker);
        const auto collect = [&](const QString &key, const QUrl &base) {
            const auto it = m_mediaItemPool.constFind(key);
            if (it == m_mediaItemPool.cend())
                return;
            const MediaMetadataList list = it->value(listKey);
            for (const MediaMetadataPtr &record : list) {
                // Record paths are relative to their server, so the full URL is rebuilt from the
                // present base on each query.
                record->setUrl(Setting::urlWithFullPath(base, record->path()));
                entries.push_back({record->fileName(), record});
            }
        };
        collect(QStringLiteral("localhost"), documentsUrl());
        if (server && !server->title.isEmpty())
            collect(server->name, readerUrl(*server));
    }
    // Case is ignored, and the stable sort keeps a local file ahead of a reader's file of the same
    // name.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    MediaMetadataList result;
    result.reserve(qsizetype(entries.size()));
    for (Entry &entry : entries)
        result.append(std::move(entry.record));
    return result;
}

MediaMetadataList MediaCenter::allPhotos()
{
    return query(pictureKey);
}

MediaMetadataList MediaCenter::allVideos()
{
    return query(videoKey);
}

MediaMetadataList MediaCenter::allMusic()
{
    return query(audioKey);
}

void MediaCenter::setAudioPlayerHooks(std::function<bool()> isPlaying, std::function<void()> play)
{
    std::lock_guard lock(m_playMutex);
    m_isPlaying = std::move(isPlaying);
    m_play = std::move(play);
}

// Test and request happen under m_playMutex, as in finishProcessing. Either the worker is still
// busy and will find the request, or it has finished and the caller gets false and plays at once;
// a start cannot fall between the two.
bool MediaCenter::deferPlayWhileProcessing()
{
    Setting *setting = Setting::sharedInstance();
    std::lock_guard lock(m_playMutex);
    if (!setting->processingMedia)
        return false;
    setting->waitForPlayingAudio = true;
    return true;
}

void MediaCenter::finishProcessing()
{
    Setting *setting = Setting::sharedInstance();
    std::function<void()> play;
    {
        std::lock_guard lock(m_playMutex);
        setting->processingMedia = false;
        // exchange() uses up the request, so one deferred start leads to one call. The hook is
        // copied and run after the lock is released, since a hook that reaches
        // deferPlayWhileProcessing needs the same mutex.
        if (setting->waitForPlayingAudio.exchange(false))
            play = m_play;
    }
    // While the application quits nothing new is started.
    if (play && !m_stopping)
        runOnMain(play, true);
}
