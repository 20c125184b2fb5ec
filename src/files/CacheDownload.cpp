/*
 * Downloads reader files one after another into the file cache, blocking the calling thread in a
 * local event loop while HTTPClient works. A timer in that loop watches the shared cancel flag and
 * the mail size limit and reports progress. The outcome is judged after the loop ends, and a
 * failed file is deleted so that localCopy cannot take it for a cached one.
 */
#include "files/CacheDownload.h"

#include "Shared/HTTP/HTTPClient.h"
#include "Shared/Setting/Setting.h"
#include "files/ReaderLink.h"
#include "platform/Localization.h"
#include "platform/Logging.h"
#include "platform/ScreenAwake.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <memory>
#include <thread>

Q_LOGGING_CATEGORY(lcCacheDownload, "zembrik.files.cache")

namespace {

// Kept as a plain count in an atomic, since it may be set on one thread while a download reads it
// on another.
std::atomic<long long> g_settleMs {CacheDownload::defaultSettleTime.count()};

// The name goes in last, so that a "%" in it is never taken for a placeholder.
ProgressUpdate progressOf(const HTTPClient &client, const QString &name, bool last)
{
    // Without a known positive size there is no fraction to show. With 512 of 2048 bytes the
    // fraction is 0.25 and the text reads "25.0%".
    const qint64 total = client.totalSize();
    if (total > 0) {
        const double fraction = double(client.downloadedSize()) / double(total);
        const QString percent = QString::number(fraction * 100.0, 'f', 1) + QLatin1Char('%');
        return {localized("Opening %@ %.1f%% ...")
                    .replace(QStringLiteral("%.1f%%"), percent)
                    .replace(QStringLiteral("%@"), name),
            fraction};
    }
    if (last)
        return {localized("Opening %@ ...").replace(QStringLiteral("%@"), name), 0};
    return {localized("Opening %@ 0.0%% ...")
                .replace(QStringLiteral("%%"), QStringLiteral("%"))
                .replace(QStringLiteral("%@"), name),
        0};
}

} // namespace

CacheDownload::CacheDownload(int action, std::atomic<bool> *canceled, Progress progress)
    : m_action(action), m_canceled(canceled), m_progress(std::move(progress))
{ }

void CacheDownload::setSettleTime(std::chrono::milliseconds time)
{
    g_settleMs = time.count();
}

// An empty result means that the file has to be downloaded, which is how run uses it.
QString CacheDownload::localCopy(const QUrl &item)
{
    if (isLocal(item))
        return item.toLocalFile();
    const QString cache = Setting::sharedInstance()->getFileCachePath(item);
    if (cache.isEmpty())
        return {};
    const QFileInfo info(cache);
    return info.isFile() && info.size() > 0 ? cache : QString();
}

// Files finished before a failure stay cached, so a repeated run skips them and goes on with the
// one that failed. An empty list succeeds.
bool CacheDownload::run(const QList<QUrl> &urls)
{
    const ScreenAwakeHold awake;
    m_sizeLimitHit = false;
    for (const QUrl &item : urls) {
        if (isLocal(item) || !localCopy(item).isEmpty())
            continue;
        if (!download(item))
            return false;
    }
    return true;
}

bool CacheDownload::download(const QUrl &item)
{
    const QString cache = Setting::sharedInstance()->getFileCachePath(item);
    const QUrl requestUrl = ReaderLink::requestUrl(item, false);
    if (cache.isEmpty() || !requestUrl.isValid()) {
        qCWarning(lcCacheDownload) << "no cache path for" << loggableUrl(item);
        return false;
    }
    QDir().mkpath(QFileInfo(cache).absolutePath());
    {
        // Creating the file up front makes an unwritable path fail before any request is sent. It
        // is closed again at the end of this block, and while empty it does not count as a cached
        // copy.
        QFile file(cache);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qCWarning(lcCacheDownload) << "cannot create" << cache << file.errorString();
            return false;
        }
    }
    const QString name = QFileInfo(cache).fileName();
    const bool mail = m_action == DownloadActionMail;
    const quint64 limit = Setting::sharedInstance()->maxAttachmentSize;
    HTTPClient client {QNetworkRequest(requestUrl), cache};
    // An unknown length is never taken for too large; what arrived is counted instead.
    const auto overLimit = [&] {
        // Either the announced size or the bytes received can pass the limit; a file of exactly
        // the limit is accepted.
        const qint64 total = client.totalSize();
        return (total > 0 && quint64(total) > limit) || client.downloadedSize() > limit;
    };
    const auto limitHit = [&] {
        if (!mail || !overLimit())
            return false;
        // Raising the shared flag sends an oversized mail down the same path as a user's cancel,
        // and sizeLimitHit tells the two apart.
        m_sizeLimitHit = true;
        *m_canceled = true;
        return true;
    };

    QEventLoop loop;
    QTimer tick;
    int slice = 0;
    QObject::connect(&client, &HTTPClient::completed, &loop, &QEventLoop::quit);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // Checked on every tick, so a cancel is noticed within about 100 ms, while progress goes
        // out on every tenth tick, about once a second.
        if (*m_canceled || limitHit()) {
            loop.quit();
            return;
        }
        if (++slice % 10 == 0)
            m_progress(progressOf(client, name, false));
    });
    m_progress(progressOf(client, name, false));
    tick.start(100);
    // The client may have completed before the signal was connected; entering the loop then would
    // wait for a signal that has already passed.
    if (!client.isCompleted() && !*m_canceled)
        loop.exec();
    tick.stop();
    // A download can finish between two ticks, so the limit is tested once more before the result
    // is judged.
    limitHit();
    if (!client.isCompleted() || *m_canceled)
        client.cancel();
    m_progress(progressOf(client, name, true));
    // Holds this worker while the final progress stays visible. A cancel raised meanwhile still
    // counts, because the flag is read again below.
    std::this_thread::sleep_for(std::chrono::milliseconds(g_settleMs.load()));

    const int status = client.statusCode();
    const qint64 total = client.totalSize();
    // A negative total means an unknown length and is accepted. Otherwise the count must match
    // exactly: 900 bytes of an announced 1000 fail even with status 200.
    const bool ok = !*m_canceled && client.isCompleted() && !client.hasError() && status >= 200 &&
        status <= 299 && (total < 0 || qint64(client.downloadedSize()) == total);
    if (!ok) {
        qCInfo(lcCacheDownload) << "download of" << loggableUrl(item) << "failed, status" << status;
        QFile::remove(cache);
    }
    return ok;
}
