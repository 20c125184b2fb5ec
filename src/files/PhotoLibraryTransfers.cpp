/*
 * Owns the running photo imports and exports and starts them from the main thread. Each job is put
 * into a list, started, and removed by its own finished callback, which also destroys it. One
 * import may run at a time, tracked by a flag that the callback clears; exports are not limited.
 * Shutdown cancels the jobs and keeps handling events until the callbacks have emptied the list.
 */
#include "files/PhotoLibraryTransfers.h"

#include "Shared/Setting/Setting.h"
#include "files/PhotoExportJob.h"
#include "files/PhotoImportJob.h"
#include "files/PhotoLibrary.h"
#include "platform/AppServices.h"
#include "platform/Localization.h"
#include "platform/NotificationNames.h"

#include <QCoreApplication>
#include <QPointer>

PhotoLibraryTransfers::PhotoLibraryTransfers() : m_context(std::make_unique<QObject>()) { }

PhotoLibraryTransfers::~PhotoLibraryTransfers()
{
    // All jobs are cancelled before the first join, so they wind down side by side instead of one
    // after another.
    for (auto &job : m_jobs)
        job->cancel();
    m_jobs.clear(); // each joins its thread
}

PhotoLibraryTransfers *PhotoLibraryTransfers::instance()
{
    static const AppServices::Recipe<PhotoLibraryTransfers> recipe {
        .create = [] { return std::unique_ptr<PhotoLibraryTransfers>(new PhotoLibraryTransfers); },
        .stop = [](PhotoLibraryTransfers &transfers) { transfers.stopAll(); },
    };
    return AppServices::obtain(AppServices::PhotoTransfers, recipe);
}

// Tells the user why an import cannot start, so a caller needs no message of its own. The running
// import is checked first, before the library folder is touched.
bool PhotoLibraryTransfers::mayImport()
{
    if (m_processPhoto) {
        Setting::showMessage(
            localized("Still processing photo/movie from Photo Library. Please wait for a while!"),
            localized("Tip"));
        return false;
    }
    if (!PhotoLibrary::current()->isAvailable()) {
        Setting::showMessage(localized("Current device doesn't support this feature."), localized("Warning"));
        return false;
    }
    return true;
}

void PhotoLibraryTransfers::imagePickerDidSelectPhotos(QObject *, const QVariant &imageUrls, const QUrl &url)
{
    // Sent before the checks, so editing ends even when nothing was picked.
    Setting::postNotificationOnMainThread(Notifications::EditingFinished);
    const QVariantList picked = imageUrls.toList();
    if (picked.isEmpty() || !url.isValid())
        return;
    if (m_processPhoto) {
        // Called for its message; the flag is known to be set, so the answer is not needed.
        mayImport();
        return;
    }
    // Set before the job starts; its finished callback is what clears it again.
    m_processPhoto = true;
    startJob(std::make_unique<PhotoImportJob>(picked, url, m_serverSync), true);
}

void PhotoLibraryTransfers::exportToLibrary(const QList<QUrl> &urls)
{
    Setting::postNotificationOnMainThread(Notifications::EditingFinished);
    if (urls.isEmpty())
        return;
    startJob(std::make_unique<PhotoExportJob>(urls), false);
}

// Takes ownership in m_jobs before starting, because the callback finds the job there. The raw
// pointer stays valid until that callback removes the entry.
void PhotoLibraryTransfers::startJob(std::unique_ptr<PhotoLibraryJob> job, bool import)
{
    PhotoLibraryJob *started = job.get();
    m_jobs.push_back(std::move(job));
    QPointer<QObject> context(m_context.get());
    started->start([this, context, started, import] {
        // The context dies with this object, so a late callback stops here before it touches a
        // member.
        if (!context)
            return;
        if (import)
            m_processPhoto = false;
        // Destroys the job, whose destructor joins a thread that has already posted its last call.
        m_jobs.remove_if(
            [started](const std::unique_ptr<PhotoLibraryJob> &job) { return job.get() == started; });
    });
}

// Must run on the main thread: handling events here is what lets the finished callbacks run and
// shrink the list. Without them the loop would not end.
void PhotoLibraryTransfers::stopAll()
{
    for (auto &job : m_jobs)
        job->cancel();
    // A job's last steps reach the main thread before it ends.
    while (!m_jobs.empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
