/*
 * Runs copy and move tasks one at a time on a single worker thread, from the destination choice to
 * the last progress post. The main thread stores the task, takes the chooser's answer, validates
 * the paths and appends to a queue guarded by `m_locker`. The worker takes the first task,
 * computes its totals, sends each item through the route for its pair of URL schemes, then checks
 * batched uploads and posts the results. A second thread can poll the size of a target file on the
 * reader for progress. Cancelling goes through an atomic flag that the loops and network links
 * watch.
 */
#include "files/FileHandle.h"

#include "Shared/HTTP/HTTPPut.h"
#include "Shared/HTTP/ThreadEventLoop.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/Setting.h"
#include "files/DestinationChooser.h"
#include "files/ReaderLink.h"
#include "files/TransferLeftovers.h"
#include "platform/AppPaths.h"
#include "platform/AppServices.h"
#include "platform/Localization.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/ScreenAwake.h"
#include "platform/SystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <chrono>

namespace {

const QString inProgressName = Notifications::FileTransferInProgress;
const QString startName = Notifications::FileStartTransferring;
const QString copyName = Notifications::FileCopy;
const QString moveName = Notifications::FileMove;
const QString cancelName = Notifications::FileSelectCancel;

// Gives the path exactly one trailing slash, so "/a/b" and "/a/b//" both become "/a/b/", and both
// "" and "/" become "/". The path checks in processFileTask rely on this form.
QString slashed(QString path)
{
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path + QLatin1Char('/');
}

// Compares host names only, ignoring case; scheme and port play no part. Two local URLs without a
// host count as equal.
bool sameHost(const QUrl &a, const QUrl &b)
{
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0;
}

// Two file URLs always count as one storage, whatever host they carry; other URLs need both the
// same scheme and the same host.
bool sameStorage(const QUrl &item, const QUrl &dest)
{
    if (item.scheme() == QLatin1String("file") && dest.scheme() == QLatin1String("file"))
        return true;
    return item.scheme() == dest.scheme() && sameHost(item, dest);
}

void post(const QString &name, const QVariant &object = {})
{
    Setting::postNotificationOnMainThread(name, object);
}

// Entries and bytes below a local folder, without following links to folders.
void countLocalTree(const QString &path, int &entries, quint64 &bytes)
{
    // Hidden and system entries are included, so the totals cover them too. A link to a folder
    // counts as one entry but is not entered, which also keeps link cycles from looping.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        ++entries;
        // isFile() follows links, so a link to a file adds the size of the file it points to.
        if (info.isFile())
            bytes += quint64(info.size());
    }
}

} // namespace

FileHandle::FileHandle() : m_context(std::make_unique<QObject>()) { }

FileHandle::~FileHandle()
{
    // The observers capture `this`, so they must be gone before the object is.
    NotificationCenter::defaultCenter()->removeObserver(m_context.get());
}

FileHandle *FileHandle::instance()
{
    // The constructor is private, hence the plain `new` inside the lambda. Stopping blocks until
    // the worker and the leftover sweep have both ended, because destroying a std::thread that is
    // still joinable terminates the process.
    static const AppServices::Recipe<FileHandle> recipe {
        .create = [] { return std::unique_ptr<FileHandle>(new FileHandle); },
        .stop =
            [](FileHandle &handle) {
                handle.setTransferCancelled(true);
                handle.waitUntilIdle();
                if (handle.m_leftoverThread.joinable())
                    handle.m_leftoverThread.join();
            },
    };
    return AppServices::obtain(AppServices::Transfers, recipe);
}

void FileHandle::removeLeftovers(const QString &documents)
{
    // Assigning to a joinable std::thread terminates the process, so a second call first waits for
    // the earlier sweep.
    if (m_leftoverThread.joinable())
        m_leftoverThread.join();
    m_leftoverThread = std::thread([documents] { TransferLeftovers::removeBelow(documents); });
}

void FileHandle::resetForTesting()
{
    AppServices::reset(AppServices::Transfers);
}

// Waits differently by thread: the main thread must keep handling events, while another thread can
// sleep on the condition variable. An expired deadline only gives up the wait; the worker goes on
// and stays joinable.
bool FileHandle::waitUntilIdle(QDeadlineTimer deadline)
{
    if (isMainThread()) {
        // The main thread sleeps in its event dispatcher, serving the worker's calls; the worker's
        // end and the deadline's timer each wake it.
        QTimer bound;
        bound.setSingleShot(true);
        bound.setTimerType(Qt::PreciseTimer);
        // Rounding up keeps the timer from firing before the deadline: 1.2 ms left becomes 2 ms.
        // With no time left the timer runs for 0 ms, so events are still processed once.
        if (!deadline.isForever())
            bound.start(std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
        while (m_transferring && (deadline.isForever() || bound.isActive()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } else {
        // The worker clears `m_transferring` and notifies under this same lock, so the wake-up
        // cannot slip in between the test and the sleep.
        std::unique_lock lock(m_locker);
        const auto idle = [this] { return !m_transferring; };
        if (deadline.isForever())
            m_idle.wait(lock, idle);
        else
            m_idle.wait_until(lock, deadline.deadline<std::chrono::steady_clock>(), idle);
    }
    if (m_transferring)
        return false;
    // The flag is already clear here, so the worker is only returning and the join is short.
    if (m_worker.joinable())
        m_worker.join();
    if (isMainThread())
        QCoreApplication::processEvents(); // posts the worker queued last
    return true;
}

void FileHandle::addFileTask(const FileTaskPtr &task)
{
    if (!task)
        return;
    // Held until the chooser answers; a second call before that replaces the waiting task.
    m_currentTask = task;
    QString title;
    if (const ServerItemPtr server = Setting::sharedInstance()->serverItem())
        title = server->title;
    if (title.isEmpty())
        title = localized("Zembrik Wireless");
    DestinationChooser::current()->present(task, task->copyToLocal, title, localized("Choose a Destination"));

    NotificationCenter *center = NotificationCenter::defaultCenter();
    // Removing the observers first keeps a repeated call from registering the handlers twice and
    // handling one answer two times.
    stopObservingChooser();
    center->addObserver(
        m_context.get(), cancelName, [this](const QVariant &) { onFileSelectionCancelled(); });
    center->addObserver(m_context.get(), copyName, [this](const QVariant &object) { onFileCopy(object); });
    center->addObserver(m_context.get(), moveName, [this](const QVariant &object) { onFileMove(object); });
}

// Removes just the three chooser answers, by name, so anything else observed through `m_context`
// stays registered.
void FileHandle::stopObservingChooser()
{
    NotificationCenter *center = NotificationCenter::defaultCenter();
    center->removeObserver(m_context.get(), cancelName);
    center->removeObserver(m_context.get(), copyName);
    center->removeObserver(m_context.get(), moveName);
}

void FileHandle::onFileSelectionCancelled()
{
    m_currentTask.reset();
    DestinationChooser::current()->dismiss();
    stopObservingChooser();
}

void FileHandle::onFileCopy(const QVariant &destination)
{
    choose(FileTaskActionCopy, destination);
}

void FileHandle::onFileMove(const QVariant &destination)
{
    choose(FileTaskActionMove, destination);
}

// Both answers end here and differ only in the action. The observers go before the task is
// processed, so one presentation of the chooser yields one answer. A destination that holds no URL
// becomes an invalid QUrl, which processFileTask refuses.
void FileHandle::choose(int action, const QVariant &destination)
{
    post(Notifications::EditingFinished);
    stopObservingChooser();
    if (!m_currentTask)
        return;
    m_currentTask->action = action;
    m_currentTask->destination = destination.toUrl();
    processFileTask();
}

// All checks run before anything is queued, and one bad item refuses the whole task. A refused
// task stays in `m_currentTask`; a queued one leaves it.
bool FileHandle::processFileTask()
{
    DestinationChooser::current()->dismiss();
    const FileTaskPtr task = m_currentTask;
    if (!task || !task->destination.isValid() || task->items.isEmpty())
        return false;
    const QUrl &dest = task->destination;
    const QString destPath = slashed(dest.path());
    for (const QUrl &item : std::as_const(task->items)) {
        // Equal paths on different storages do not clash, so such items need no path check.
        if (!sameStorage(item, dest))
            continue;
        const QString itemPath = slashed(item.path());
        // The trailing slashes make this a test of whole folder names: for item "/a/b/",
        // destination "/a/b/c/" is refused but "/a/bc/" is not. The item itself as destination is
        // refused too.
        if (destPath.startsWith(itemPath)) {
            Setting::showMessage(
                localized("Could not copy/move folder to its subfolder."), localized("Error"));
            return false;
        }
        // Cuts the item down to its parent: "/a/b.txt/" becomes "/a/b.txt", then "/a/". With "/a/"
        // as destination the item would land on itself.
        const QString trimmed = itemPath.chopped(1);
        if (slashed(trimmed.left(trimmed.lastIndexOf(QLatin1Char('/')) + 1)) == destPath) {
            Setting::showMessage(localized("Could not copy/move files in same folder."), localized("Error"));
            return false;
        }
    }

    Setting *setting = Setting::sharedInstance();
    bool start = false;
    {
        // The append, `inTransferring` and the worker flag change together, so the worker's
        // closing check sees either all of this or none of it.
        std::lock_guard lock(m_locker);
        m_overwrite = OverwriteAsk;
        m_dlQueue.append(task);
        m_currentTask.reset();
        setting->inTransferring = true;
        // Checked and set under the lock the worker clears it under, so no task is left waiting.
        if (!m_transferring) {
            m_transferring = true;
            start = true;
        }
    }
    post(inProgressName);
    // Only the call that switched `m_transferring` on starts a thread; otherwise the running
    // worker finds the task in the queue.
    if (start)
        startWorker();
    return true;
}

void FileHandle::startWorker()
{
    if (m_worker.joinable())
        m_worker.join(); // the previous run has already cleared its flag and is returning
    m_worker = std::thread([this] { downloadThread(); });
}

// Includes the task being run, since downloadThread removes it from the queue only after runTask
// returns.
int FileHandle::pendingTasks() const
{
    std::lock_guard lock(m_locker);
    return int(m_dlQueue.size());
}

FileTaskPtr FileHandle::transferredTask() const
{
    std::lock_guard lock(m_locker);
    return m_transferredTask;
}

// The flag is raised before the running put is stopped, so code that sees the put end already
// finds the cancel. Passing false clears the flag and stops nothing.
void FileHandle::setTransferCancelled(bool cancelled)
{
    m_transferCancelled = cancelled;
    if (!cancelled)
        return;
    // Held across stop(), so the pointer cannot be changed meanwhile by code that takes
    // `m_putLock`.
    std::lock_guard lock(m_putLock);
    if (m_runningPut)
        m_runningPut->stop();
}

// A release without an earlier acquire is ignored, so the count stays at zero or above and
// releases do not outnumber acquires.
void FileHandle::setTimerIdle(int delta)
{
    // The one counted inhibitor holds the screen awake while any job runs.
    if (delta > 0) {
        ++m_timerIdleCount;
        ScreenAwake::shared().acquire();
    } else if (m_timerIdleCount > 0) {
        --m_timerIdleCount;
        ScreenAwake::shared().release();
    }
}

void FileHandle::publish(float progress)
{
    Setting::sharedInstance()->transferredProgress = progress;
    // The value travels with the post: by the time an observer runs, the setting may have moved on
    // (to 0 at the end of the run).
    post(inProgressName, QVariant(progress));
}

// Gathers notes between flushes: the newest progress replaces the older one, and each folder is
// kept once. If items end 0, 300, 900 and 1000 ms after the first one ever, the first is posted at
// once, the next two wait, and the fourth sends everything held.
void FileHandle::noteItemDone(std::optional<float> progress, const QList<QUrl> &refresh)
{
    m_itemNotePending = true;
    if (progress) {
        // The setting is current at once; only the posts wait.
        Setting::sharedInstance()->transferredProgress = *progress;
        m_itemProgress = progress;
    }
    for (const QUrl &folder : refresh) {
        if (!m_itemRefresh.contains(folder))
            m_itemRefresh << folder;
    }
    if (!m_itemNoteClock.isValid() || m_itemNoteClock.elapsed() >= 1000)
        flushItemNotes();
}

// Also runs at the end of a task with nothing pending, and then only restarts the clock. The next
// task's first item may therefore wait until a second has passed.
void FileHandle::flushItemNotes()
{
    if (m_itemNotePending) {
        if (m_itemProgress)
            publish(*m_itemProgress);
        else
            post(inProgressName);
        for (const QUrl &folder : std::as_const(m_itemRefresh))
            post(Notifications::RefreshContentOfDirectory, folder);
    }
    m_itemNotePending = false;
    m_itemProgress.reset();
    m_itemRefresh.clear();
    m_itemNoteClock.start();
}

void FileHandle::publishTaskProgress(const FileTaskPtr &)
{
    publish(getTransferredProgress());
}

// Works on bytes, or on item counts where computeTotals stored those as the size. Without a
// running task the answer is 0.
float FileHandle::getTransferredProgress() const
{
    const FileTaskPtr task = transferredTask();
    if (!task)
        return 0.0f;
    const qint64 sent = qMax<qint64>(task->transferredSize, 0);
    quint64 total = task->totalSize;
    // The total may be an underestimate, so it is raised to keep the fraction at or below 1, and
    // stored in the task. With 150 sent of 100 it becomes 250, giving 0.6; at 200 sent the result
    // is 0.8.
    if (total < quint64(sent)) {
        total += quint64(sent);
        task->totalSize = total;
    }
    if (total == 0)
        total = 1;
    return float(double(sent) / double(total));
}

qint64 FileHandle::freeDiskSpace()
{
    return SystemInfo::current()->freeSpace(AppPaths::documentsPath());
}

// Valid only on the worker between the creation and the reset of `m_link` in downloadThread; there
// is no null check.
ReaderLink &FileHandle::link()
{
    return *m_link;
}

// The outer loop is one run, with its own start and end posts, network link and screen hold; the
// inner loop empties the queue. The thread ends only when the queue is still empty after the end
// steps.
void FileHandle::downloadThread()
{
    prepareThreadEventLoop();
    Setting *setting = Setting::sharedInstance();
    for (;;) {
        setTimerIdle(+1);
        // Observers read inTransferring to tell the start post from the end post, so both wait.
        Setting::postNotificationOnMainThread(startName, {}, true);
        m_transferCancelled = false;
        m_overwrite = OverwriteAsk;
        // The link gets the address of the cancel flag, so it watches the same flag that
        // setTransferCancelled raises.
        m_link = std::make_unique<ReaderLink>(&m_transferCancelled);

        for (;;) {
            FileTaskPtr task;
            bool cancelledBefore = false;
            {
                std::lock_guard lock(m_locker);
                if (m_dlQueue.isEmpty())
                    break;
                task = m_dlQueue.first();
                m_transferredTask = task;
                cancelledBefore = m_transferCancelled;
            }
            if (cancelledBefore) {
                // A cancel that came between two tasks ends the next one rather than the whole queue.
                task->state = FileTaskStateCancelled;
                m_transferCancelled = false;
            }
            runTask(task);
            // processFileTask only appends, so the first entry is still the task just run. Entry
            // and `m_transferredTask` go under one lock, so readers see them change together.
            std::lock_guard lock(m_locker);
            m_dlQueue.removeFirst();
            m_transferredTask.reset();
        }

        // The size watcher outlives single tasks and is joined here, once per run, before the
        // progress is set to 0; otherwise it could publish an older value afterwards.
        stopFileSizeChecking();
        m_link.reset();
        setting->transferredProgress = 0.0f;
        setting->inTransferring = false;
        post(inProgressName);
        Setting::postNotificationOnMainThread(startName, {}, true);
        setTimerIdle(-1);

        // The emptiness test and the clearing of the flag share one lock. A task appended earlier
        // is seen here and starts another run; one appended later finds the flag clear and starts
        // a new worker.
        std::lock_guard lock(m_locker);
        if (m_dlQueue.isEmpty()) {
            m_transferring = false;
            m_idle.notify_all();
            // Wakes a wait on the main thread, which sleeps until an event comes.
            runOnMain([] {});
            return;
        }
        // A task queued during the end steps gets a run of its own.
        setting->inTransferring = true;
    }
}

// Runs one task from its totals to the closing posts. A task already cancelled or without items
// returns early, without a transfer, a post or a reader sync.
void FileHandle::runTask(const FileTaskPtr &task)
{
    if (task->state == FileTaskStateCancelled || task->items.isEmpty()) {
        if (task->state != FileTaskStateCancelled)
            task->state = FileTaskStateDone;
        return;
    }
    task->state = FileTaskStateRunning;
    {
        // Keeps a size watcher left running by an earlier task from reporting that task's file as
        // progress of this one.
        std::lock_guard lock(m_checkingLock);
        m_fileNameForChecking.clear();
    }
    // The first item stands for the whole task when the watcher and the upload batch are chosen.
    const QUrl first = task->items.first();
    const QUrl dest = task->destination;
    if (first.scheme() == QLatin1String("webdav") && dest.scheme() == QLatin1String("webdav") &&
        sameHost(first, dest))
        startFileSizeChecking();

    // What earlier tasks listed or swept may have changed since.
    link().forget();
    m_sweptFolders.clear();
    computeTotals(task);

    // Several local items going to the reader: one listing of the destination answers whether each
    // target is there, and another checks the files once they are all put.
    UploadBatch batch {dest, {}, task->action == FileTaskActionMove, {}};
    if (first.isLocalFile() && dest.scheme() == QLatin1String("webdav") && task->items.size() > 1) {
        FileItemList known;
        link().listOnce(dest, known); // without it each target is asked for on its own
        m_uploadBatch = &batch;
    }
    // The cancel flag is tested before each item, and the state is rewritten after each one.
    // Failed items do not stop the loop and leave the state at Done; they show only in the task's
    // failure list.
    for (const QUrl &item : std::as_const(task->items)) {
        if (m_transferCancelled) {
            task->state = FileTaskStateCancelled;
            break;
        }
        transfer(item, dest, task);
        task->state = m_transferCancelled ? FileTaskStateCancelled : FileTaskStateDone;
    }
    // The batch is a local variable, so the member pointer must be cleared before this method
    // returns.
    m_uploadBatch = nullptr;
    verifyUploads(batch, task);
    // Sends the notes still held back by the one-second limit, so the last folders are refreshed
    // before the closing post.
    flushItemNotes();

    if (task->action == FileTaskActionMove) {
        const QList<QUrl> moved = task->items;
        runOnMain([moved] { MediaCenter::defaultCenter()->removeMetadataAtPath(moved); });
    }
    // Clears a cancel aimed at this task, so that it does not end the next one in the queue.
    m_transferCancelled = false;
    post(inProgressName);
    // Runs once per task on the worker thread, also after a cancel or failures, since some files
    // may have been written by then.
    if (dest.scheme() == QLatin1String("webdav") && m_serverSync)
        m_serverSync(dest.host());
}

// Sets what progress is measured against. Within one storage each item counts as one unit, so
// three items give a size of 3. Otherwise the trees are walked: a folder with files of 10 and 20
// bytes gives 3 entries and 30 bytes.
void FileHandle::computeTotals(const FileTaskPtr &task)
{
    const QUrl first = task->items.first();
    if (first.scheme() == task->destination.scheme() && sameHost(first, task->destination)) {
        task->totalItems = int(task->items.size());
        task->totalSize = quint64(task->items.size());
        return;
    }
    int entries = 0;
    quint64 bytes = 0;
    for (const QUrl &item : std::as_const(task->items)) {
        ++entries;
        if (item.isLocalFile()) {
            const QFileInfo info(item.toLocalFile());
            // A link to a folder is not walked and adds no bytes, only the entry already counted.
            if (info.isDir() && !info.isSymLink())
                countLocalTree(info.filePath(), entries, bytes);
            else if (info.isFile())
                bytes += quint64(info.size());
            continue;
        }
        if (item.scheme() != QLatin1String("webdav"))
            continue;
        if (ReaderLink::isFolderUrl(item)) {
            // Walks the reader's folders level by level with a queue instead of recursion. A
            // cancel ends the walk with the totals reached so far.
            QList<QUrl> pending {item};
            while (!pending.isEmpty() && !m_transferCancelled) {
                const QUrl folder = pending.takeFirst();
                FileItemList children;
                // A folder that cannot be listed only makes the totals too low;
                // getTransferredProgress and the limit on `transferredItems` allow for that.
                if (!link().list(folder, children))
                    continue;
                for (const FileItemPtr &child : std::as_const(children)) {
                    ++entries;
                    if (child->isDirectory)
                        pending.append(Setting::urlWithFullPath(folder, child));
                    else
                        bytes += quint64(qMax<qint64>(child->size, 0));
                }
            }
        } else {
            FileItemPtr entry;
            // A file that is not found adds no bytes, and a negative size counts as 0.
            if (link().lookup(item, &entry) == ReaderLink::Lookup::Found && entry)
                bytes += quint64(qMax<qint64>(entry->size, 0));
        }
    }
    task->totalSize = bytes;
    task->totalItems = entries;
}

// Picks the route from the two URL schemes, then does the bookkeeping for success and failure
// alike: the item is counted and the folders are marked for refresh either way.
bool FileHandle::transfer(const QUrl &item, const QUrl &destDir, const FileTaskPtr &task)
{
    const bool fromReader = item.scheme() == QLatin1String("webdav");
    const bool fromLocal = item.scheme() == QLatin1String("file");
    const bool toReader = destDir.scheme() == QLatin1String("webdav");
    const bool toLocal = destDir.scheme() == QLatin1String("file");
    m_failureReason.clear();
    ++m_depth;
    bool result = false;
    if (fromReader && toReader)
        result = transferFromWebDAVToWebDAV(item, destDir, task);
    else if (fromLocal && toReader)
        result = transferFromLocalToWebDAV(item, destDir, task);
    else if (fromReader && toLocal)
        result = transferFromWebDAVToLocal(item, destDir, task);
    else if (fromLocal && toLocal)
        result = transferFromLocalToLocal(item, destDir, task);
    else
        fail(QStringLiteral("no route between these storages"));
    --m_depth;

    if (!result) {
        // The route's own reason comes first; without one, a raised cancel flag tells "cancelled"
        // from "failed".
        QString reason = m_failureReason;
        if (reason.isEmpty())
            reason = m_transferCancelled ? QStringLiteral("cancelled") : QStringLiteral("failed");
        reportFailure(task, item, destDir, reason);
    }
    // Cleared again after use, so the reason of an item handled in a nested call is not reported
    // for the folder around it.
    m_failureReason.clear();
    // Capped because the total may be too low; the item fraction then stays at or below 1.
    task->transferredItems = qMin(task->transferredItems + 1, task->totalItems.load());
    std::optional<float> progress;
    // Only transfers within one storage report progress by items here: 2 of 4 done gives 0.5. For
    // the others `progress` stays empty, and the note goes out without a value.
    if (item.scheme() == destDir.scheme() && sameHost(item, destDir)) {
        const int total = qMax(task->totalItems.load(), 1);
        progress = float(task->transferredItems) / float(total);
    }
    QList<QUrl> refresh;
    // A move also changes the source folder. Trailing slashes are dropped first, so "/a/b/" gives
    // the parent "/a/" and not the folder itself.
    if (task->action == FileTaskActionMove) {
        QString path = item.path();
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        QUrl parent = item;
        parent.setPath(path.left(path.lastIndexOf(QLatin1Char('/')) + 1));
        refresh << parent;
    }
    refresh << destDir;
    noteItemDone(progress, refresh);
    return result;
}

void FileHandle::reportFailure(
    const FileTaskPtr &task, const QUrl &item, const QUrl &destDir, const QString &reason)
{
    task->addFailure(item, reason);
    qCWarning(lcFiles).noquote() << "Transfer of" << loggableUrl(item) << "to" << loggableUrl(destDir)
                                 << "failed:" << reason;
}

// Does nothing while the watcher runs, so consecutive tasks share one thread. The flag is cleared
// only after the join in stopFileSizeChecking, so the assignment below does not meet a joinable
// thread.
void FileHandle::startFileSizeChecking()
{
    if (m_fileSizeChecking)
        return;
    m_fileSizeChecking = true;
    m_stopSizeChecking = false;
    m_sizeThread = std::thread([this] { fileSizeCheckingThread(); });
}

// Raises the stop flag, joins, and only then marks the watcher as gone. Calling it when no watcher
// was started is harmless.
void FileHandle::stopFileSizeChecking()
{
    m_stopSizeChecking = true;
    if (m_sizeThread.joinable())
        m_sizeThread.join();
    m_fileSizeChecking = false;
}

// Looks up the current target about once a second through a link of its own, because `m_link`
// belongs to the worker. A target that is unset or not found publishes nothing in that round.
void FileHandle::fileSizeCheckingThread()
{
    prepareThreadEventLoop();
    ReaderLink watcher(&m_stopSizeChecking);
    while (!m_stopSizeChecking) {
        QUrl target;
        {
            // The URL is copied so that the lock is not held during the network lookup.
            std::lock_guard lock(m_checkingLock);
            target = m_fileNameForChecking;
        }
        const FileTaskPtr task = transferredTask();
        FileItemPtr entry;
        if (task && target.isValid() && watcher.lookup(target, &entry) == ReaderLink::Lookup::Found &&
            entry) {
            const quint64 current = quint64(qMax<qint64>(entry->size, 0));
            quint64 expected = m_totalSizeOfVerifyingFile;
            // Keeps the file's share at or below 1 when the expected size is too small: 30 bytes
            // against 0 gives 30 of 30, and 150 against 100 gives 150 of 250.
            if (expected < current)
                expected += current;
            if (expected == 0)
                expected = 1;
            m_totalSizeOfVerifyingFile = expected;
            const double items = qMax(task->totalItems.load(), 1);
            // Adds the current file's share of one item to the items already finished. With 4
            // items, 1 finished and 50 of 100 bytes present, that is 0.25 * 0.5 + 0.25 = 0.375.
            publish(
                float(1.0 / items * (double(current) / double(expected)) + task->transferredItems / items));
        }
        // Ten short sleeps make up the second, so a stop request is noticed within about 100 ms
        // and the join does not wait for the full pause.
        for (int slice = 0; slice < 10 && !m_stopSizeChecking; ++slice)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
