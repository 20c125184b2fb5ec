#pragma once

#include "files/DestinationChooser.h"
#include "platform/services/ShareTargets.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <atomic>
#include <functional>
#include <list>
#include <memory>

class PhotoLibraryJob;

// Imports from and exports to the photo library: one import at a time, any number of exports,
// each job on its own thread behind its own progress alert. Main thread.
class PhotoLibraryTransfers : public PhotoLibraryService, public ImagePickerDelegate
{
public:
    static PhotoLibraryTransfers *instance();
    ~PhotoLibraryTransfers() override;

    // Synchronising a reader after an import wrote to it; installed by the application.
    using ServerSync = std::function<void(const QString &host)>;
    void setServerSync(ServerSync sync) { m_serverSync = std::move(sync); }

    // Before the picker opens: false, with the reason shown, while an import runs or when the
    // device has no photo library.
    bool mayImport();
    bool isImporting() const { return m_processPhoto; }
    // The chooser's answer: imports the picked assets' URL dictionaries into `url`.
    void imagePickerDidSelectPhotos(QObject *picker, const QVariant &imageUrls, const QUrl &url) override;
    void exportToLibrary(const QList<QUrl> &urls) override;

    int runningJobs() const { return int(m_jobs.size()); }
    // Tests and quit: cancels every job and waits for each to end (running the main loop meanwhile).
    void stopAll();

private:
    PhotoLibraryTransfers();
    void startJob(std::unique_ptr<PhotoLibraryJob> job, bool import);

    std::unique_ptr<QObject> m_context;
    std::list<std::unique_ptr<PhotoLibraryJob>> m_jobs;
    std::atomic<bool> m_processPhoto {false};
    ServerSync m_serverSync;
};
