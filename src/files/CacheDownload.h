#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>

// What happens once a cache download has brought every file onto the device.
enum DownloadAction : int {
    DownloadActionOpenIn = 0,
    DownloadActionMail = 1,
    DownloadActionTweet = 2,
    DownloadActionFacebook = 3,
    DownloadActionExportToAlbum = 4,
};

// A line for the progress alert: its status text and the fraction done (0 to 1).
struct ProgressUpdate
{
    QString status;
    double progress = 0;
};

// Brings reader files into the file cache before another program or a composer takes them. A cached
// copy counts only when it is there and not empty; a download that fails for any reason (an error
// status, a short or over-long body, a cancel) leaves no cached copy behind.
class CacheDownload
{
public:
    using Progress = std::function<void(const ProgressUpdate &)>;

    // `canceled` is raised by the user's Cancel from any thread; a mail whose file passes the
    // attachment limit raises it too. `progress` is called on the downloading thread.
    CacheDownload(int action, std::atomic<bool> *canceled, Progress progress);

    // Worker thread. Downloads the reader files of `urls` in order, skipping local files and files
    // already cached; stops at the first failure. True when every file is there.
    bool run(const QList<QUrl> &urls);
    // The last run stopped because a mail attachment was larger than the limit.
    bool sizeLimitHit() const { return m_sizeLimitHit; }

    static bool isLocal(const QUrl &item) { return item.scheme() == QLatin1String("file"); }
    // A local file's own path, or a reader file's cached copy when one counts; else empty.
    static QString localCopy(const QUrl &item);

    // How long the final progress of each file stays up. Tests shorten it.
    static constexpr std::chrono::milliseconds defaultSettleTime {1000};
    static void setSettleTime(std::chrono::milliseconds time);

private:
    bool download(const QUrl &item);

    int m_action;
    std::atomic<bool> *m_canceled;
    Progress m_progress;
    bool m_sizeLimitHit = false;
};
