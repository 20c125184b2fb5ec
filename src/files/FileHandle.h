#pragma once

#include "files/FileTask.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class ReaderLink;
class HTTPPut;

// The remembered answer to the overwrite question.
enum OverwriteAnswer : int {
    OverwriteAsk = 0,
    OverwriteOnce = 1,
    OverwriteAll = 2,
    SkipOnce = 3,
    SkipAll = 4,
};

// Every copy and move of the application: asks for the destination, checks it, queues the task and
// runs the queue on one worker thread through the four transfer routes.
class FileHandle
{
public:
    static FileHandle *instance();
    ~FileHandle();
    static FileHandle *sharedInstance() { return instance(); }
    // Tests: cancels the running task, joins the worker and destroys the object. At quit the process
    // objects' root does the same.
    static void resetForTesting();

    // The alert tag of the overwrite question.
    static constexpr int OverwriteQuestionTag = 10;

    // Main thread: shows the chooser and waits for its answer.
    void addFileTask(const FileTaskPtr &task);
    void onFileCopy(const QVariant &destination);
    void onFileMove(const QVariant &destination);
    void onFileSelectionCancelled();
    // Validates currentTask, queues it and starts the worker. False when the task was refused.
    bool processFileTask();

    float getTransferredProgress() const;
    FileTaskPtr transferredTask() const;
    FileTaskPtr currentTask() const { return m_currentTask; }
    bool transferCancelled() const { return m_transferCancelled; }
    // True is the one way to cancel: stops the running request and the running task.
    void setTransferCancelled(bool cancelled);
    bool isTransferring() const { return m_transferring; }
    int pendingTasks() const;
    int timerIdleCount() const { return m_timerIdleCount; }
    // Blocks until no worker runs and joins it (quit, tools and tests); false when the worker still
    // runs at `deadline`. On the main thread its events keep being processed meanwhile, as the worker
    // may wait for the main thread.
    bool waitUntilIdle(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

    // Removes, on a thread of its own, the temporaries that earlier runs left below `documents`
    // when they were killed mid-write. Joined when the engine stops.
    void removeLeftovers(const QString &documents);

    // Free bytes of the file system holding the documents folder.
    static qint64 freeDiskSpace();

    // Synchronising a reader after files were written to it; installed by the application.
    using ServerSync = std::function<void(const QString &host)>;
    void setServerSync(ServerSync sync) { m_serverSync = std::move(sync); }

    // Per-item step: one item through its route plus the counters and refresh posts. Worker only.
    bool transfer(const QUrl &item, const QUrl &destDir, const FileTaskPtr &task);

private:
    FileHandle();
    void choose(int action, const QVariant &destination);
    void stopObservingChooser();
    void startWorker();
    void downloadThread();
    void runTask(const FileTaskPtr &task);
    void computeTotals(const FileTaskPtr &task);
    void setTimerIdle(int delta);
    void startFileSizeChecking();
    void fileSizeCheckingThread();
    void stopFileSizeChecking();
    void publish(float progress);
    void publishTaskProgress(const FileTaskPtr &task);
    // Worker only. What a finished item tells the main thread (its progress, the folders to
    // refresh) goes there about once a second, the rest at the end of the task: a folder of many
    // small files would otherwise hand it several posts for every file.
    void noteItemDone(std::optional<float> progress, const QList<QUrl> &refresh);
    void flushItemNotes();

    // Routes (TransferRoutes.cpp).
    bool transferFromLocalToLocal(const QUrl &item, const QUrl &destDir, const FileTaskPtr &task);
    bool transferFromLocalToWebDAV(const QUrl &item, const QUrl &destDir, const FileTaskPtr &task);
    bool transferFromWebDAVToWebDAV(const QUrl &item, const QUrl &destDir, const FileTaskPtr &task);
    bool transferFromWebDAVToLocal(const QUrl &item, const QUrl &destDir, const FileTaskPtr &task);
    // Go ahead (nothing there, or replacing allowed), and whether something is there to replace.
    bool checkDestinationFileExists(const QUrl &target, bool *exists = nullptr);
    void popupConfirmationDialog(const QString &text);
    void alertViewClickedButtonAtIndex(int tag, int buttonIndex);
    bool createWebDAVFolder(const QUrl &folder);
    // After a NO from the existence check: true when the item was skipped by the user's answer.
    bool skipRule(const FileTaskPtr &task);
    // Puts the file and checks what the reader holds then; given `deferredSize`, the check is left to
    // the caller's listing of the folder, and the size sent is written there.
    bool uploadFile(const QString &localPath, const QUrl &target, bool replace, const FileTaskPtr &task,
        qint64 start, bool halfWeight, quint64 *deferredSize = nullptr);
    bool downloadFile(const QUrl &item, qint64 expectedSize, const QString &localPath,
        const FileTaskPtr &task, qint64 start, bool halfWeight);
    bool serverSideCopy(const QUrl &item, const QUrl &target, bool folder, bool replace, qint64 size,
        const FileTaskPtr &task);
    bool transferLocalFolderChildren(const QString &folderPath, const QUrl &item, const QUrl &target,
        const FileTaskPtr &task, bool *skipped, int *unnamed);
    // The children of a reader folder; `entries` counts them with the ones the listing could not use.
    bool transferReaderFolderChildren(
        const QUrl &folder, const QUrl &target, const FileTaskPtr &task, bool *skipped, qsizetype *entries);
    // Deletes a reader folder whose children were moved, once a fresh listing shows it empty.
    bool moveReaderFolderAway(const QUrl &folder);
    // A file put into a folder whose files are checked together, by one listing, once all are there.
    // Of the files of one local folder only the names are kept: it may hold many thousands.
    struct PendingUpload
    {
        QString name;
        quint64 size = 0; // as sent
        QUrl item; // the source, where the batch has no one source folder
    };
    struct UploadBatch
    {
        QUrl folder; // on the reader
        QUrl sourceFolder; // the local folder's item URL, when all come from it
        bool move = false;
        std::vector<PendingUpload> uploads;
    };
    // Lists the batch's folder and settles each upload by its entry there: the size must be what was
    // sent, and only then does a move remove its source. A listing that fails or is cancelled checks
    // nothing and removes nothing. False when any upload failed.
    bool verifyUploads(UploadBatch &batch, const FileTaskPtr &task);
    // Counts the item as failed, with its reason, and logs it. Worker only.
    void reportFailure(const FileTaskPtr &task, const QUrl &item, const QUrl &destDir, const QString &reason);
    // Keeps the reason for the failed-items list and answers false. Worker only.
    bool fail(const QString &reason);
    // Removes the abandoned temporaries of a local destination folder, once per folder and task.
    void sweepLeftovers(const QString &folder);
    ReaderLink &link();

    std::unique_ptr<QObject> m_context; // answers of alerts and notifications; main thread
    FileTaskPtr m_currentTask;
    QList<FileTaskPtr> m_dlQueue; // under m_locker
    FileTaskPtr m_transferredTask; // under m_locker
    mutable std::mutex m_locker;
    std::thread m_worker;
    std::atomic<bool> m_transferring {false}; // cleared under m_locker, with m_idle notified
    std::condition_variable m_idle;
    std::atomic<bool> m_transferCancelled {false};
    std::atomic<int> m_overwrite {OverwriteAsk};
    std::atomic<bool> m_waitForConfirming {false};
    std::atomic<int> m_questionId {0};
    std::atomic<int> m_timerIdleCount {0};
    std::atomic<int> m_skippedInRun {0}; // skips so far; folder routes compare counts
    QSet<QString> m_sweptFolders; // local folders whose abandoned temporaries went, this task
    QElapsedTimer m_itemNoteClock; // since the last item notes went out; worker only
    bool m_itemNotePending = false;
    std::optional<float> m_itemProgress;
    QList<QUrl> m_itemRefresh;
    bool m_lastCheckSkipped = false; // the latest existence check said skip; worker only
    QString m_failureReason; // why the running route failed; worker only
    int m_depth = 0; // nesting of per-item steps; worker only
    UploadBatch *m_uploadBatch = nullptr; // of the local folder being put on the reader; worker only

    std::thread m_leftoverThread;
    std::thread m_sizeThread;
    std::atomic<bool> m_fileSizeChecking {false};
    std::atomic<bool> m_stopSizeChecking {false};
    mutable std::mutex m_checkingLock;
    QUrl m_fileNameForChecking; // under m_checkingLock
    std::atomic<quint64> m_totalSizeOfVerifyingFile {0};

    std::mutex m_putLock;
    HTTPPut *m_runningPut = nullptr; // under m_putLock

    // Worker-thread network state, created and destroyed by the worker.
    std::unique_ptr<ReaderLink> m_link;
    ServerSync m_serverSync;
};
