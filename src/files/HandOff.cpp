/*
 * Brings a file to local disk when needed and passes it to another program, the mail composer or a
 * social client. Entry points set m_downloadAction before calling downloadFiles, which captures
 * it, runs the download on a worker and ends in afterDownload, where the captured action picks the
 * send step. "Open in" differs: depending on the file's size its menu comes before or after the
 * download, and m_burl, m_needDownload and m_chosenApp carry the choice across. m_downloading
 * admits one download at a time, and m_context ties late callbacks to this object's life.
 */
#include "files/HandOff.h"

#include "Shared/SNS/SNSClient.h"
#include "Shared/SNS/SocialNetwork.h"
#include "Shared/Setting/ActionSheetBuilder.h"
#include "Shared/Setting/Setting.h"
#include "files/HandOffFolder.h"
#include "files/ReaderLink.h"
#include "platform/Alerts.h"
#include "platform/Background.h"
#include "platform/Localization.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/services/MailComposer.h"
#include "platform/services/ProgressAlert.h"

#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <utility>

namespace {

void postEditingFinished()
{
    NotificationCenter::defaultCenter()->post(Notifications::EditingFinished);
}

void showError(const char *message)
{
    AlertPresenter::current()->showMessage(localized(message), localized("Error"));
}

// The reader's size of a file; -1 when it cannot be had. Worker thread.
qint64 readerSize(const QUrl &item)
{
    // The link keeps a pointer to this flag; static storage keeps it valid, and since it stays
    // false nothing here stops the lookup.
    static const std::atomic<bool> never {false};
    ReaderLink link(&never);
    FileItemPtr entry;
    if (link.lookup(item, &entry) != ReaderLink::Lookup::Found || !entry)
        return -1;
    return entry->size;
}

} // namespace

HandOff::HandOff()
    : m_context(std::make_unique<QObject>()), m_canceled(std::make_shared<std::atomic<bool>>(false))
{
    // Hand-offs of earlier runs go once they are old enough, never at every start.
    HandOffFolder::clearOlderThan(
        QDateTime::currentDateTime().addSecs(-std::chrono::seconds(HandOffFolder::maxAge).count()));
}

HandOff::~HandOff()
{
    // A download still running stops; its result finds no one.
    *m_canceled = true;
}

// Looks for a copy on disk first and asks the reader for the size only when there is none. That
// request runs on a worker because it would block the main thread. Anchor and rectangle are stored
// first, as delayOpenIn reuses them after a download.
void HandOff::openIn(const QUrl &url, QObject *anchor, const QRect &rect)
{
    m_openInView = anchor;
    m_openInRect = rect;
    // Also cleared when delayOpenIn comes back through here, so the flag counts for one download
    // only.
    m_openLargeFile = false;
    m_needDownload = false;
    if (CacheDownload::isLocal(url)) {
        showOpenInMenu(url, url.toLocalFile());
        return;
    }
    if (url.scheme() != QLatin1String("webdav")) {
        m_downloadAction = DownloadActionOpenIn;
        downloadFiles({url});
        return;
    }
    if (const QString cached = CacheDownload::localCopy(url); !cached.isEmpty()) {
        showOpenInMenu(url, cached);
        return;
    }
    Background::run(
        m_context.get(), [url] { return readerSize(url); },
        [this, url](std::optional<qint64> size) {
            // A failed lookup counts as -1 and takes the menu-first way. So does a file of exactly
            // 52428800 bytes, while one of 52428801 is downloaded first.
            if (size.value_or(-1) <= largeFileSize) {
                // An unknown size shows the menu first too.
                m_needDownload = true;
                m_downloaded = false;
                // Set before the menu shows, because openInMenuClosed compares it with the menu's
                // item. The empty path passed below tells that method there is no local copy yet.
                m_burl = url;
                showOpenInMenu(url, QString());
                return;
            }
            m_openLargeFile = true;
            m_downloadAction = DownloadActionOpenIn;
            downloadFiles({url});
        });
}

void HandOff::delayOpenIn(const QUrl &url)
{
    // Runs openIn from the top again; with the file now in the cache it takes the cached branch,
    // and the menu gets a real path.
    openIn(url, m_openInView, m_openInRect);
}

void HandOff::showOpenInMenu(const QUrl &item, const QString &path)
{
    // The name is decoded for the search, so "a%20b.pdf" is looked up as "a b.pdf".
    QList<DesktopApp> apps = DesktopApps::current()->handlersFor(item.fileName(QUrl::FullyDecoded));
    if (apps.isEmpty()) {
        m_needDownload = false;
        showError("There is no application to open this document.");
        return;
    }
    apps = apps.mid(0, ActionSheetBuilder::MaxEntries);
    ActionSheetSpec sheet;
    for (const DesktopApp &app : apps)
        sheet.buttonTitles << app.name;
    sheet.cancelButtonTitle = localized("Cancel");
    // Cancel follows the last handler: with 3 handlers the choices are 0 to 2 and Cancel is 3,
    // which the range test in openInMenuClosed rejects. The list must therefore be cut to its
    // final length before this line.
    sheet.cancelButtonIndex = int(apps.size());
    sheet.anchor = m_openInView;
    sheet.rect = m_openInRect;
    QPointer<QObject> guard(m_context.get());
    // The list is captured by value so that the index still means the entry the user saw. The
    // guard is tested before any member is touched, since the sheet can close after this object
    // has gone.
    ActionSheetPresenter::current()->showSheet(sheet, [this, guard, item, path, apps](int index) {
        if (guard)
            openInMenuClosed(item, path, apps, index);
    });
}

void HandOff::openInMenuClosed(
    const QUrl &item, const QString &path, const QList<DesktopApp> &apps, int index)
{
    postEditingFinished();
    if (index < 0 || index >= apps.size()) {
        // Closed without a choice: the file that was to be downloaded is forgotten.
        m_needDownload = false;
        return;
    }
    const DesktopApp &app = apps.at(index);
    if (!path.isEmpty()) {
        handOver(app, path);
        return;
    }
    // Another openIn may have run while the menu was up, clearing m_needDownload or putting a
    // different file in m_burl. This choice is then out of date and is dropped.
    if (!m_needDownload || m_burl != item)
        return;
    // The chosen program gets the file once the download has brought all of it.
    m_downloaded = false;
    m_downloadAction = DownloadActionOpenIn;
    // Waits here until afterDownload takes it, which then hands the file over instead of showing a
    // menu.
    m_chosenApp = app;
    downloadFiles({m_burl});
}

void HandOff::handOver(const DesktopApp &app, const QString &path)
{
    const QString copy = HandOffFolder::place(path);
    // An empty copy path skips the launch, and both failures end in the same message.
    if (copy.isEmpty() || !DesktopApps::current()->launch(app.id, copy))
        showError("There is no application to open this document.");
}

void HandOff::mailFiles(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return;
    // A single file that is not local sends the whole list through downloadFiles, so that one
    // later sendMails call receives all the URLs together.
    const bool allLocal = std::all_of(urls.begin(), urls.end(), CacheDownload::isLocal);
    if (allLocal) {
        sendMails(urls);
        return;
    }
    m_needDownload = true;
    m_downloadAction = DownloadActionMail;
    downloadFiles(urls);
}

void HandOff::sendMails(const QList<QUrl> &urls)
{
    const auto noAccount = [this] {
        AlertPresenter::current()->showConfirmation(0, localized("Error"),
            localized("Please setup an Email account at first."), {localized("Cancel")}, m_context.get(),
            [](int, int) {});
    };
    // Tested before the loop below, so no hand-off copies are made when no mail can be written.
    if (!MailComposer::isAvailable()) {
        noAccount();
        return;
    }
    postEditingFinished();
    QStringList attachments;
    for (const QUrl &url : urls) {
        const QString path = CacheDownload::localCopy(url);
        if (path.isEmpty() || !QFileInfo(path).isFile())
            continue;
        const QString copy = HandOffFolder::place(path);
        if (!copy.isEmpty())
            attachments << copy;
    }
    const QString subject =
        localized("Email from %@").replace(QStringLiteral("%@"), Setting::localizedAppName());
    if (!MailComposer::compose(subject, attachments))
        noAccount();
}

void HandOff::tweet(const QUrl &url)
{
    if (CacheDownload::isLocal(url)) {
        sendTweet(url.toLocalFile());
        return;
    }
    m_needDownload = true;
    m_downloadAction = DownloadActionTweet;
    downloadFiles({url});
}

void HandOff::sendTweet(const QString &path)
{
    const QImage image(path);
    QList<QImage> images;
    // A file that cannot be read as an image gives a null QImage, and the tweet is then started
    // without a picture.
    if (!image.isNull())
        images << image;
    SNSClient::defaultClient()->tweet(QString(), {}, images);
}

void HandOff::facebook(const QUrl &url)
{
    m_facebookURL = url;
    if (!SocialNetwork::current()->isFacebookServiceAvailable()) {
        AlertPresenter::current()->showMessage(localized("Please setup an account in Settings -> Facebook "
                                                         "and allow this app to use your Facebook account."),
            localized("Tip"));
        return;
    }
    postEditingFinished();
    // Queued, so the work starts only after this call has returned to the event loop; Qt drops it
    // if m_context is destroyed first.
    QMetaObject::invokeMethod(
        m_context.get(), [this] { processURLForFacebook(m_facebookURL); }, Qt::QueuedConnection);
}

void HandOff::processURLForFacebook(const QUrl &url)
{
    if (CacheDownload::isLocal(url)) {
        sendFacebook(url.toLocalFile());
        return;
    }
    m_needDownload = true;
    m_downloadAction = DownloadActionFacebook;
    downloadFiles({url});
}

void HandOff::sendFacebook(const QString &path)
{
    SNSClient::defaultClient()->postPhotoToFacebook(QImage(path));
}

void HandOff::downloadFiles(const QList<QUrl> &urls)
{
    if (m_downloading) {
        qCInfo(lcFiles) << "a cache download runs already";
        return;
    }
    // A fresh flag per download: a late Cancel of an earlier alert cannot stop this one.
    m_canceled = std::make_shared<std::atomic<bool>>(false);
    // The alert holds the flag weakly. Once a newer download has replaced it and its worker has
    // finished, lock() gives null and a late press does nothing.
    std::weak_ptr<std::atomic<bool>> cancel = m_canceled;
    ProgressAlert::current()->show(localized("Opening ..."), [cancel] {
        if (const auto flag = cancel.lock())
            *flag = true;
    });
    m_downloading = true;
    // Captured now, so a later change of m_downloadAction does not alter the action this download
    // ends with.
    const int action = m_downloadAction;
    // The worker's own share keeps the raw pointer given to CacheDownload valid, even if this
    // object is destroyed meanwhile.
    const auto canceled = m_canceled;
    QPointer<QObject> guard(m_context.get());
    Background::run(
        m_context.get(),
        [urls, action, canceled, guard] {
            CacheDownload download(action, canceled.get(), [guard](const ProgressUpdate &update) {
                // Progress is passed on to the main thread and the guard is tested only there,
                // where m_context is also destroyed, so it cannot vanish between the test and the
                // use.
                runOnMain([guard, update] {
                    if (guard)
                        ProgressAlert::current()->update(update.status, update.progress);
                });
            });
            const bool ok = download.run(urls);
            return std::make_pair(ok, download.sizeLimitHit());
        },
        [this, urls, action](std::optional<std::pair<bool, bool>> outcome) {
            // A worker that brings no outcome counts as a failed download with no size limit hit.
            afterDownload(urls, action, outcome && outcome->first, outcome && outcome->second);
        });
}

void HandOff::afterDownload(const QList<QUrl> &urls, int action, bool ok, bool sizeLimitHit)
{
    if (action != DownloadActionExportToAlbum)
        ProgressAlert::current()->dismiss();
    if (sizeLimitHit)
        showError("Failed to send attachment, the size is larger than 25 MB.");
    // Cleared before the follow-up, because delayOpenIn can lead to another downloadFiles call,
    // which would be refused while this is set.
    m_downloading = false;
    // Taken out before the success test, so a failed download forgets the choice too and it cannot
    // be applied to a later file.
    const std::optional<DesktopApp> chosen = std::exchange(m_chosenApp, std::nullopt);
    if (!ok || urls.isEmpty()) {
        m_needDownload = false;
        return;
    }
    m_downloaded = true;
    const QString first = CacheDownload::localCopy(urls.first());
    switch (action) {
    case DownloadActionOpenIn:
        // A choice already made wins. The menu opens here only for a large file, which was
        // downloaded before anything could be chosen.
        if (chosen) {
            m_needDownload = false;
            handOver(*chosen, first);
        } else if (m_openLargeFile) {
            delayOpenIn(urls.first());
        }
        break;
    case DownloadActionMail:
        // Gets the URLs rather than paths, as sendMails finds each local copy itself; the
        // single-file actions need only the first.
        sendMails(urls);
        break;
    case DownloadActionTweet:
        sendTweet(first);
        break;
    case DownloadActionFacebook:
        sendFacebook(first);
        break;
    default:
        break;
    }
}
