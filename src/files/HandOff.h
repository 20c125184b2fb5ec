#pragma once

#include "files/CacheDownload.h"
#include "platform/services/DesktopApps.h"
#include "platform/services/ShareTargets.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The hand-offs of a file to another program: "Open in" a desktop handler, mail as attachments, a
// tweet or a Facebook post of a photo. A reader file is first brought into the file cache behind the
// progress alert; what follows is chosen by the download action, and runs only when the download
// succeeded. What is handed over is a copy in the hand-off folder. Main thread only.
class HandOff : public OpenInService, public MailService, public SocialShare
{
public:
    // Above this a reader file is downloaded before the "Open in" menu shows; at most this, the
    // menu shows first and the download waits for the user's choice.
    static constexpr qint64 largeFileSize = 52428800;

    HandOff();
    ~HandOff() override;
    HandOff(const HandOff &) = delete;
    HandOff &operator=(const HandOff &) = delete;

    // "Open in": the desktop's handlers of the file's type, in a menu at `anchor` (`rect` in it).
    void openIn(const QUrl &url, QObject *anchor, const QRect &rect) override;
    // "Open in" at the anchor and rectangle of the latest one.
    void delayOpenIn(const QUrl &url);

    void mail(const QUrl &url) { mailFiles({url}); }
    void mailFiles(const QList<QUrl> &urls) override;
    // The composer with every file attached (after any download).
    void sendMails(const QList<QUrl> &urls);

    void tweet(const QUrl &url);
    void facebook(const QUrl &url);
    void postToTwitter(const QUrl &url) override { tweet(url); }
    void postToFacebook(const QUrl &url) override { facebook(url); }
    void sendTweet(const QString &path);
    void sendFacebook(const QString &path);
    void processURLForFacebook(const QUrl &url);

    // Shows the progress alert and downloads `urls` into the file cache; then the follow-up of
    // `downloadAction`. Ignored while a download runs.
    void downloadFiles(const QList<QUrl> &urls);
    void setDownloadAction(int action) { m_downloadAction = action; }

    bool isDownloading() const { return m_downloading; }
    // The last cache download succeeded.
    bool downloaded() const { return m_downloaded; }
    // An "Open in" menu is up whose file is still to be downloaded.
    bool needDownload() const { return m_needDownload; }

private:
    // The menu of handlers for the file of `item`; `path` is its local copy, or empty while the
    // file is still on the reader.
    void showOpenInMenu(const QUrl &item, const QString &path);
    void openInMenuClosed(const QUrl &item, const QString &path, const QList<DesktopApp> &apps, int index);
    void handOver(const DesktopApp &app, const QString &path);
    void afterDownload(const QList<QUrl> &urls, int action, bool ok, bool sizeLimitHit);

    std::unique_ptr<QObject> m_context; // answers of workers, menus and alerts
    QPointer<QObject> m_openInView;
    QRect m_openInRect;
    QUrl m_burl;
    QUrl m_facebookURL;
    int m_downloadAction = DownloadActionOpenIn;
    // The handler chosen from a menu whose file was still on the reader.
    std::optional<DesktopApp> m_chosenApp;
    bool m_needDownload = false;
    bool m_downloaded = false;
    bool m_openLargeFile = false;
    bool m_downloading = false;
    std::shared_ptr<std::atomic<bool>> m_canceled;
};
