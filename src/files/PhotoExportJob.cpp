/*
 * Saves a list of photos and videos to the photo library, one after another, stopping at the first
 * failure or on cancel. A reader file is downloaded to its cache path, saved from there and
 * deleted again, while a local file is used where it lies. download() blocks in an event loop of
 * its own and leaves the HTTP status for run(), which picks the closing message.
 */
#include "files/PhotoExportJob.h"

#include "Shared/HTTP/HTTPClient.h"
#include "Shared/Setting/Setting.h"
#include "files/PhotoLibrary.h"
#include "files/ReaderLink.h"
#include "platform/Localization.h"
#include "platform/Logging.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

PhotoExportJob::PhotoExportJob(const QList<QUrl> &urls) : m_urls(urls) { }

PhotoExportJob::~PhotoExportJob()
{
    // Cancel comes before join, so the wait is short and run() has ended before m_urls is
    // destroyed.
    cancel();
    join();
}

void PhotoExportJob::run()
{
    showProgress(localized("Exporting Photos(Videos) ..."));
    bool failed = false;
    bool denied = false;
    bool missing = false;
    for (const QUrl &url : m_urls) {
        if (m_cancelled || failed)
            break;
        const bool fromReader = url.scheme() == QLatin1String("webdav");
        QString path;
        if (fromReader) {
            path = Setting::sharedInstance()->getFileCachePath(url);
            if (path.isEmpty()) {
                failed = true;
                break;
            }
            // An older cached copy is removed, so that it cannot be exported in place of the
            // reader's current file.
            QFile::remove(path);
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (!download(url, path)) {
                failed = true;
                // Only a 404 marks the file as missing, which selects the "could not be exported"
                // message below.
                missing = m_downloadStatus == 404;
                break;
            }
        } else if (url.isLocalFile()) {
            path = url.toLocalFile();
        }
        const QString name = QFileInfo(path.isEmpty() ? url.path() : path).fileName();
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            // A file that is not there is a failed export, never a silent success.
            qCWarning(lcFiles) << "Export to the photo library: no file" << name;
            failed = missing = true;
            break;
        }
        if (m_cancelled)
            break;
        report(progressText("Processing %@ %.1f%% ...", name, 1.0), 1.0f);
        const int type = Setting::detectFileType(path);
        const int error =
            PhotoLibrary::current()->saveToSavedPhotos(path, type == FileTypeMusic || type == FileTypeVideo);
        // The cached copy goes whether or not the library accepted it; a local file is the user's
        // own and stays.
        if (fromReader)
            QFile::remove(path);
        if (error != PhotoLibraryNoError) {
            qCWarning(lcFiles) << "The photo library refused" << name << "with" << error;
            failed = true;
            denied = error == PhotoLibraryAccessDenied;
        }
    }
    dismissProgress();
    if (denied) {
        Setting::showLocationServicesMessage();
    } else if (missing && !m_cancelled) {
        Setting::showMessage(localized("Photos(Videos) could not be exported!"), localized("Error"));
    } else if (!failed && !m_cancelled) {
        m_succeeded = true;
        Setting::showMessage(localized("Photos(Videos) have been exported!"), localized("Tip"));
    }
}

bool PhotoExportJob::download(const QUrl &url, const QString &path)
{
    {
        // Opening the file proves the path can be written, and the block closes it again before
        // the client gets the path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
    }
    const QUrl request = ReaderLink::requestUrl(url, false);
    if (!request.isValid()) {
        QFile::remove(path);
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    HTTPClient client(QNetworkRequest(request), path);
    const auto reportNow = [&] {
        const qint64 total = client.totalSize();
        // While the total is unknown 0 is shown, which also avoids a division by zero; 30 of 120
        // bytes gives 0.25.
        if (total > 0)
            report(
                progressText("Opening %@ %.1f%% ...", name, double(client.downloadedSize()) / double(total)),
                float(double(client.downloadedSize()) / double(total)));
        else
            report(progressText("Opening %@ %.1f%% ...", name, 0.0), 0.0f);
    };
    QEventLoop loop;
    QTimer tick;
    int slice = 0;
    QObject::connect(&client, &HTTPClient::completed, &loop, &QEventLoop::quit);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (m_cancelled) {
            client.cancel();
            loop.quit();
        } else if (slice++ % 10 == 0) {
            // With a tick every 100 ms, a cancel is noticed within about a tenth of a second,
            // while progress is reported on ticks 0, 10, 20 and so on, about once a second.
            reportNow();
        }
    });
    tick.start(100);
    reportNow();
    // A client that has already completed would not signal again, and the loop would then wait
    // without end.
    if (!client.isCompleted() && !m_cancelled)
        loop.exec();
    tick.stop();
    if (!client.isCompleted())
        client.cancel();
    reportNow();
    // A cancel counts as failure even when the download has completed.
    if (client.isCompleted() && !client.hasError() && !m_cancelled)
        return true;
    m_downloadStatus = client.statusCode();
    qCWarning(lcFiles) << "Download for the photo library failed:" << name << "status" << client.statusCode();
    QFile::remove(path);
    return false;
}
