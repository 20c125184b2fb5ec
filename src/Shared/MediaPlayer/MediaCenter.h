#pragma once

#include "Shared/MediaPlayer/MediaDownloadQueue.h"
#include "Shared/MediaPlayer/MediaMetadata.h"
#include "Shared/Setting/FileItem.h"
#include "Shared/Setting/ServerItem.h"
#include "platform/AppServices.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class QObject;
class WebDAVClient;

// The media library: per storage server (the reader's address, "localhost" for the documents
// folder) the song, video and photo records, their archives, the library scan, the queries of the
// media screens and the download queue that fills the records in.
class MediaCenter
{
public:
    static inline const QString audioKey = QStringLiteral("METADATA_KEY_AUDIO");
    static inline const QString videoKey = QStringLiteral("METADATA_KEY_VIDEO");
    static inline const QString pictureKey = QStringLiteral("METADATA_KEY_PICTURE");

    // Created on first use: loads every "*.mdb" archive of the media metadata folder and writes
    // them all when the application becomes inactive, and at quit once every worker is joined.
    static MediaCenter *defaultCenter();
    ~MediaCenter();
    // Tests: stops the workers and destroys the object (archives are not written).
    static void resetForTesting();
    // Stops the workers (joined), then writes every archive. Called before the process ends.
    static void shutdown();

    // The record of a media item (file types 2, 4, 6), created when missing; nullptr otherwise.
    MediaMetadataPtr metadataForURL(const QUrl &itemUrl);
    // Forgets deleted items; a folder URL (ending in "/") forgets everything whose path begins
    // with the folder's path. Deletes the image-cache copies too.
    void removeMetadataAtPath(const QList<QUrl> &itemUrls);
    // Every 20th unforced call, and every forced call, writes the archives waiting to be saved
    // (the URL's server among them).
    void saveMetadata(const QUrl &itemUrl, bool force);
    // Writes every server's archive (forced).
    void saveAllMetadata();
    // The same on a worker, for the main thread when the application leaves the foreground: a call
    // while one runs has it run once more. Joined by shutdown, which then writes once more itself.
    void saveAllMetadataInBackground();
    // Tests: called with the server key before each archive is written.
    static void setArchiveWriteHook(std::function<void(const QString &key)> hook);

    // Starts the library scan of the documents folder and the current reader unless one runs.
    void prepareForServerItem(const ServerItemPtr &server);
    bool isLoadingServer() const { return m_loadingServer; }
    // Tests and tools: blocks until the running scan (if any) has ended.
    void waitForScan();

    // The local records and those of the current reader, sorted by file name.
    MediaMetadataList allPhotos();
    MediaMetadataList allVideos();
    MediaMetadataList allMusic();

    // Puts the URLs at the head of the download queue (keeping their order) and starts the worker.
    void addMediaURLsToDownloadQueue(const QList<QUrl> &itemUrls);
    void addMediaURLToDownloadQueue(const QUrl &itemUrl);
    bool isDownloading() const { return m_downloading; }
    // Tests and tools: blocks until the worker (if any) has ended.
    void waitForDownloads();
    // A copy of the queue, index 0 first.
    QList<QUrl> queuedURLs() const;

    // The music player's side of the worker hand-off. `isPlaying` answers whether music plays (the
    // worker then skips songs and videos); `play` starts the deferred song, run on the main thread.
    void setAudioPlayerHooks(std::function<bool()> isPlaying, std::function<void()> play);
    // Called by the music player before it plays: while the worker reads a song or video this
    // records the wish (waitForPlayingAudio) and answers true, and the worker runs `play` exactly
    // once when it is done; answers false when the player may start at once.
    bool deferPlayWhileProcessing();

    // Server key ("localhost" for a local item) and path within the server of an item URL.
    static QString serverKey(const QUrl &itemUrl);
    static QString itemPath(const QUrl &itemUrl);
    // The list key of a file type (2, 4, 6), or an empty text.
    static QString listKeyForType(int fileType);

    // The pool as it stands (copies of the lists; shared records).
    QHash<QString, MediaServerMap> mediaItemPool() const;

private:
    static const AppServices::Recipe<MediaCenter> serviceRecipe;
    MediaCenter();
    void loadArchives();
    void rebuildIndexLocked(const QString &key);
    void writeArchive(const QString &key);
    void loadServerThread();
    void scanPass(const QString &key, const QUrl &baseUrl, const FileItemList &entries);
    MediaMetadataList query(const QString &listKey);
    void startWorkerLocked();
    void downloadThread();
    // Handles one queued URL; false when it has no cache paths.
    bool handleItem(const QUrl &itemUrl);
    // False when the read was cut short (nothing is stored).
    bool readSongOrVideo(const QUrl &itemUrl, const QUrl &requestUrl, const MediaMetadataPtr &record,
        bool video, const QString &thumbnailPath);
    bool processPhoto(const QUrl &itemUrl, const QUrl &requestUrl, const MediaMetadataPtr &record,
        const QString &tempPath, const QString &cachePath, const QString &thumbnailPath);
    // Worker side of the hand-off: clears processingMedia and runs the deferred play once.
    void finishProcessing();
    void stopWorkers();

    mutable std::mutex m_downloadLocker; // the pool, its lists, the queue, the keys to be saved
    QHash<QString, MediaServerMap> m_mediaItemPool;
    QHash<QString, QHash<QString, MediaMetadataPtr>> m_index; // per server: path -> record
    MediaDownloadQueue m_downloadQueue;
    QSet<QString> m_serverToBeCached;
    int m_saveCounter = 0;

    std::atomic<bool> m_loadingServer {false};
    std::atomic<bool> m_downloading {false};
    std::atomic<bool> m_stopping {false};
    std::atomic<double> m_screenScale {1.0};
    std::mutex m_writeMutex; // archive writes happen in call order
    std::mutex m_clientMutex;
    WebDAVClient *m_activeClient = nullptr; // the scan's listing, cancelled on stop
    std::mutex m_threadMutex; // the two thread objects
    std::unique_ptr<QThread> m_scanThread;
    std::unique_ptr<QThread> m_downloadThread;
    std::unique_ptr<QThread> m_archiveThread;
    bool m_archiveWriting = false; // under m_threadMutex, as is the next one
    bool m_archiveAgain = false;

    std::mutex m_playMutex; // processingMedia and waitForPlayingAudio change together under it
    std::function<bool()> m_isPlaying;
    std::function<void()> m_play;
    std::unique_ptr<QObject> m_lifecycleWatcher;
};
