/*
 * Puts media URLs in a queue and works through them on a single worker thread, which reads tags
 * and a picture from songs and videos, and fetches photos to make their cached copy and thumbnail.
 * Adding URLs starts the worker when none runs; it takes the head, handles it without holding the
 * queue lock, then removes it. The queue and the change of m_downloading are guarded by
 * m_downloadLocker, so an insertion either reaches the running worker or starts a new one. Results
 * go into the shared record, followed by a notification on the main thread and an archive save.
 */
#include "Shared/MediaPlayer/MediaDownloadQueue.h"

#include "Shared/HTTP/HTTPClient.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/MediaPlayer/MediaExtractor.h"
#include "Shared/MediaPlayer/PhotoProcessor.h"
#include "Shared/Setting/Setting.h"
#include "platform/AppPaths.h"
#include "platform/MainThread.h"
#include "platform/NotificationNames.h"
#include "platform/SystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QThread>
#include <sys/resource.h>
#include <unistd.h>

void MediaDownloadQueue::insertAtHead(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return;
    // With c queued, inserting a and b gives a, b, c. Duplicates are kept here, because removing a
    // handled URL drops every copy.
    QList<QUrl> next;
    next.reserve(urls.size() + m_urls.size());
    next.append(urls);
    next.append(m_urls);
    m_urls = std::move(next);
}

void MediaDownloadQueue::removeAll(const QUrl &url)
{
    m_urls.removeAll(url);
}

// The worker of the media library's download queue.

namespace {

constexpr qint64 lowSpaceBytes = 52428800; // 50 MiB

void lowerThreadPriority()
{
    // Niceness applies per thread on Linux: the worker yields to the screens.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

bool nonEmptyFile(const QString &path)
{
    // A zero-length file counts as missing, so an empty cache file does not stop a photo from
    // being processed again.
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

void makeParent(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
}

bool isSongOrVideo(int type)
{
    return type == FileTypeMusic || type == FileTypeVideo;
}

} // namespace

void MediaCenter::addMediaURLsToDownloadQueue(const QList<QUrl> &itemUrls)
{
    Setting *setting = Setting::sharedInstance();
    // The screen is read only on the main thread of a GUI application. The worker later takes the
    // value from the atomic m_screenScale, which stays 1.0 until such a call has found a screen.
    if (isMainThread() && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            m_screenScale = std::max(1.0, double(screen->devicePixelRatio()));
    }
    const bool skipPlayable = setting->stopProcessingMedia;
    QList<QUrl> accepted;
    accepted.reserve(itemUrls.size());
    for (const QUrl &url : itemUrls) {
        if (url.isEmpty())
            continue;
        if (skipPlayable && isSongOrVideo(Setting::detectFileType(url.fileName(QUrl::FullyDecoded))))
            continue;
        accepted.append(url);
    }
    std::lock_guard lock(m_downloadLocker);
    m_downloadQueue.insertAtHead(accepted);
    // This tests the whole queue, not just the accepted URLs, so even a call that adds nothing
    // restarts a worker that left entries behind when a video was playing.
    if (!m_downloading && !m_downloadQueue.isEmpty() && !m_stopping) {
        m_downloading = true;
        startWorkerLocked();
    }
}

void MediaCenter::addMediaURLToDownloadQueue(const QUrl &itemUrl)
{
    addMediaURLsToDownloadQueue({itemUrl});
}

QList<QUrl> MediaCenter::queuedURLs() const
{
    // urls() returns a reference to the live list, so the copy has to be made while the lock is
    // held.
    std::lock_guard lock(m_downloadLocker);
    return m_downloadQueue.urls();
}

// The caller holds m_downloadLocker, and m_threadMutex is taken inside it. Waiting for the old
// worker here cannot deadlock, because it clears m_downloading during its last hold of
// m_downloadLocker.
void MediaCenter::startWorkerLocked()
{
    std::lock_guard lock(m_threadMutex);
    // The previous worker cleared `downloading` as its last step; it is ending or has ended.
    if (m_downloadThread)
        m_downloadThread->wait();
    m_downloadThread.reset(QThread::create([this] { downloadThread(); }));
    m_downloadThread->start();
}

void MediaCenter::waitForDownloads()
{
    while (m_downloading) {
        // The main thread keeps handling events while it waits, so work the worker posts to it can
        // still run.
        if (isMainThread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        else
            QThread::msleep(5);
    }
    // m_downloading turns false slightly before the thread function returns, so the thread itself
    // still has to be joined.
    std::lock_guard lock(m_threadMutex);
    if (m_downloadThread)
        m_downloadThread->wait();
}

void MediaCenter::downloadThread()
{
    lowerThreadPriority();
    Setting *setting = Setting::sharedInstance();
    while (true) {
        QUrl url;
        {
            std::lock_guard lock(m_downloadLocker);
            // Checked and cleared under the lock, so an insertion never finds a worker that is leaving.
            if (m_stopping || m_downloadQueue.isEmpty() || setting->playingVideo) {
                m_downloading = false;
                return;
            }
            // The head is only copied and stays queued during the work, so queuedURLs still lists
            // the item in progress.
            url = m_downloadQueue.head();
        }
        const qint64 freeBytes = SystemInfo::current()->freeSpace(setting->docPath);
        // A negative answer is not taken as low space, so the cache is left alone then.
        if (freeBytes >= 0 && freeBytes < lowSpaceBytes)
            setting->clearCache();
        // A URL without cache paths is dropped rather than left to block the queue.
        handleItem(url);
        // Copies of the URL queued while it was being handled go too, so it is not processed twice
        // in a row.
        std::lock_guard lock(m_downloadLocker);
        m_downloadQueue.removeAll(url);
    }
}

bool MediaCenter::handleItem(const QUrl &itemUrl)
{
    Setting *setting = Setting::sharedInstance();
    const QUrl requestUrl = Setting::getWebDAVURL(itemUrl);
    const QString metadataPath = setting->getMediaMetaDataPath(itemUrl);
    const QString thumbnailPath = setting->getMediaThumbnailPath(itemUrl);
    const QString cachePath = setting->getImageCachePath(itemUrl);
    if (thumbnailPath.isEmpty() || cachePath.isEmpty())
        return false;
    makeParent(metadataPath);
    makeParent(thumbnailPath);
    makeParent(cachePath);

    const MediaMetadataPtr record = metadataForURL(itemUrl);
    const int type = Setting::detectFileType(itemUrl.fileName(QUrl::FullyDecoded));
    const QString tempPath = AppPaths::temporaryPath() + QLatin1Char('/') + Setting::generateGUID();
    bool read = false;
    bool updated = false;
    // Songs and videos are read once per record. One skipped because music plays still leaves the
    // queue, but its record stays not updated, so queuing it again later reads it.
    if (record && isSongOrVideo(type) && !record->updated()) {
        std::function<bool()> isPlaying;
        {
            // The hook is copied under the lock and called after its release, so it never runs
            // with m_playMutex held.
            std::lock_guard lock(m_playMutex);
            isPlaying = m_isPlaying;
        }
        const bool playing = isPlaying && isPlaying();
        if (!playing && !setting->stopProcessingMedia) {
            read = readSongOrVideo(itemUrl, requestUrl, record, type == FileTypeVideo, thumbnailPath);
            updated = read;
        }
    } else if (record && type == FileTypePhoto) {
        // For photos the files on disk decide, not the record: losing either the cached copy or
        // the thumbnail causes both to be made again.
        if (!nonEmptyFile(cachePath) || !nonEmptyFile(thumbnailPath)) {
            updated = processPhoto(itemUrl, requestUrl, record, tempPath, cachePath, thumbnailPath);
            // Set even when processing failed, so the notification is posted either way, while the
            // forced save needs success.
            read = true;
        }
    }
    QFile::remove(tempPath);
    if (read)
        Setting::postNotificationOnMainThread(Notifications::MediaCached, QVariant(itemUrl));
    if (updated)
        saveMetadata(itemUrl, true);
    return true;
}

bool MediaCenter::readSongOrVideo(const QUrl &itemUrl, const QUrl &requestUrl, const MediaMetadataPtr &record,
    bool video, const QString &thumbnailPath)
{
    Setting *setting = Setting::sharedInstance();
    {
        // From here on each way out must call finishProcessing, or a play request deferred
        // meanwhile would never be started.
        std::lock_guard lock(m_playMutex);
        setting->processingMedia = true;
    }
    MediaExtractor::Options options;
    options.grabFrame = video;
    options.cancel = &m_stopping;
    const MediaExtraction media = MediaExtractor::extract(requestUrl, options);
    if (media.cancelled) {
        // A read cut short at quit stays unread, so the next start reads the file again.
        finishProcessing();
        return false;
    }
    if (video && !media.frame.isNull())
        MediaExtractor::scaledFrame(media.frame).save(thumbnailPath, "PNG");
    // Artwork replaces a video frame.
    if (const QImage artwork = media.artwork(); !artwork.isNull())
        artwork.save(thumbnailPath, "PNG");

    const QString fileName = itemUrl.fileName(QUrl::FullyDecoded);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "a.b.mp3" gives "a.b", while ".mp3" has its dot at 0 and stays whole.
    const QString baseName = dot > 0 ? fileName.left(dot) : fileName;
    record->update([&](MediaMetadataFields &f) {
        f.duration = media.duration;
        if (video && media.hasVideo) {
            f.width = media.width;
            f.height = media.height;
        }
        // An empty tag leaves the record's earlier value in place, and the file name serves as
        // title only when there is still none.
        if (!media.title.isEmpty())
            f.title = media.title;
        if (!media.artist.isEmpty())
            f.artist = media.artist;
        if (!media.album.isEmpty())
            f.album = media.album;
        if (!media.year.isEmpty())
            f.year = media.year;
        if (f.title.isEmpty())
            f.title = baseName;
        f.updated = true;
    });
    saveMetadata(itemUrl, false);
    finishProcessing();
    return true;
}

bool MediaCenter::processPhoto(const QUrl &itemUrl, const QUrl &requestUrl, const MediaMetadataPtr &record,
    const QString &tempPath, const QString &cachePath, const QString &thumbnailPath)
{
    Setting *setting = Setting::sharedInstance();
    QFile::remove(cachePath);
    QFile::remove(thumbnailPath);
    QFile::remove(tempPath);
    bool fetched = false;
    if (itemUrl.isLocalFile()) {
        fetched = QFile::copy(itemUrl.toLocalFile(), tempPath);
    } else {
        QFile temp(tempPath);
        // The temporary file is created empty first; if that fails, no request is made and the
        // photo counts as not fetched.
        if (temp.open(QIODevice::WriteOnly)) {
            temp.close();
            QNetworkRequest request(requestUrl);
            HTTPClient client(request, tempPath);
            fetched = client.waitForCompleted(&m_stopping);
        }
    }
    // A failed download keeps the record as it was and leaves no cache copy behind.
    if (!fetched)
        return false;

    const qint64 tempSize = QFileInfo(tempPath).size();
    const int cap = setting->deviceModel < 5 ? 1200 : 1600;
    // At a screen scale of 2.0 this gives 240 on an iPad and 160 otherwise; fractions are cut off.
    const int base = int((setting->deviceIsiPad ? 120 : 80) * m_screenScale.load());
    const PhotoResult result = PhotoProcessor::process(tempPath, cachePath, thumbnailPath, cap, base);
    const bool hasImage = result.loaded && result.width > 0 && result.height > 0;
    record->update([&](MediaMetadataFields &f) {
        if (f.fileSize == 0)
            f.fileSize = tempSize;
        f.width = result.width;
        f.height = result.height;
        // Without a usable image the record is not marked updated and its EXIF fields stay
        // untouched.
        if (!hasImage)
            return;
        const PhotoExif &exif = result.exif;
        const auto put = [](QString &field, const QString &value) {
            if (!value.isEmpty())
                field = value;
        };
        put(f.cameraManufacturer, exif.cameraManufacturer);
        put(f.cameraModel, exif.cameraModel);
        put(f.cameraLens, exif.cameraLens);
        put(f.cameraFNumber, exif.cameraFNumber);
        put(f.cameraExposureTime, exif.cameraExposureTime);
        put(f.originalTime, exif.originalTime);
        if (exif.read)
            f.hasEXIF = true;
        f.updated = true;
    });
    if (hasImage)
        saveMetadata(itemUrl, false);
    return hasImage;
}
