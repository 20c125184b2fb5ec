/*
 * Carries one item of a task along one of four routes between local folders and readers. A route
 * settles the target's name and deals with an item already there, brings the bytes over, and
 * removes a move's source last. Replacements and downloads are first written under a temporary
 * name and renamed once complete. Local copies and copies within one reader take a folder whole;
 * the other routes call transfer() for each child. Failures go through fail(), which keeps the
 * reason, while m_overwrite and m_lastCheckSkipped carry the user's answers between the checks and
 * skipRule.
 */
#include "Shared/HTTP/HTTPClient.h"
#include "Shared/HTTP/HTTPPut.h"
#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/Setting/Setting.h"
#include "files/FileHandle.h"
#include "files/ReaderLink.h"
#include "files/TransferLeftovers.h"
#include "platform/Alerts.h"
#include "platform/AppPaths.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/NotificationNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

const QString inProgressName = Notifications::FileTransferInProgress;

void post(const QString &name)
{
    Setting::postNotificationOnMainThread(name);
}

QString trimmedPath(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The final slash is cut first, since a folder URL would otherwise have an empty name: "/Books/A/"
// gives "A". The root gives an empty string.
QString lastComponent(const QUrl &url)
{
    const QString path = trimmedPath(url.path());
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The item's last path component as one more component of the destination folder; invalid when the
// name could leave the folder.
QUrl targetUrl(const QUrl &item, const QUrl &destDir, bool folder = false)
{
    const QString name = lastComponent(item);
    if (!WebDAVClient::isUsableName(name))
        return {};
    QUrl target = destDir;
    QString path = trimmedPath(destDir.path());
    // The root keeps its slash through trimmedPath, so a second one must not be added: "/" and "A"
    // give "/A", "/Books" and "A" give "/Books/A".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    target.setPath(path + name + (folder ? QStringLiteral("/") : QString()));
    return target;
}

// Ends the text in exactly one slash so that a prefix test respects whole components: "/A/" begins
// "/A/B/" but not "/AB/".
QString slashedText(const QUrl &url)
{
    QString text = url.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text + QLatin1Char('/');
}

// A hidden name beside `target` for writing before replacing it.
QUrl besideUrl(const QUrl &target)
{
    const bool folder = target.path().endsWith(QLatin1Char('/'));
    const QString name = lastComponent(target);
    const QString path = trimmedPath(target.path());
    QUrl temp = target;
    // Twelve lowercase hex digits are what TransferLeftovers::isTransferTemporary looks for.
    // Another length or alphabet would leave these files behind for good after a crash.
    temp.setPath(path.left(path.lastIndexOf(QLatin1Char('/')) + 1) +
        TransferLeftovers::temporaryName(name, QUuid::createUuid().toString(QUuid::Id128).left(12)) +
        (folder ? QStringLiteral("/") : QString()));
    return temp;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString statusText(int status)
{
    return QStringLiteral("the reader answered with status %1").arg(status);
}

// The names in a local folder as the file system holds them; `unnamed` counts the entries whose
// names are not valid UTF-8 and so cannot be carried in an item URL.
bool localChildren(const QString &folder, QStringList &names, int &unnamed, QString &error)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        error = systemError(errno);
        return false;
    }
    // `unnamed` is counted up from the value passed in, so the caller has to set it to zero first.
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        const QString name = QFile::decodeName(raw);
        // Bytes that do not survive decoding and encoding again would name a different file, so
        // such an entry is counted instead of listed.
        if (QFile::encodeName(name) != raw)
            ++unnamed;
        else
            names << name;
    }
    ::closedir(dir);
    // readdir promises no order; sorting makes the sequence of transfers repeatable.
    names.sort();
    return true;
}

QString localPathOf(const QUrl &url)
{
    return trimmedPath(url.toLocalFile());
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Looks at the link itself, so a link whose target is missing still occupies its name.
bool localExists(const QString &path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(fsPath(path), error));
}

// A path that is not there is no error, and a link is removed without touching its target.
bool removeLocal(const QString &path)
{
    std::error_code error;
    std::filesystem::remove_all(fsPath(path), error);
    return !error;
}

// Renames without replacing anything already at `to`.
bool renameNoReplace(const QString &from, const QString &to)
{
    // The test for an existing target and the rename are one step in the kernel, so nothing can
    // appear in between. On failure errno holds the reason, and callers must read it before any
    // other call.
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
               QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0;
}

bool renameReplacing(const QString &from, const QString &to)
{
    // The target changes over in one step: readers see the old file or the new one. Both names
    // must lie on the same file system.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Puts the values in from left to right, one for each "%qu". Surplus values are ignored and
// surplus placeholders stay in the text.
QString fill(QString format, const QStringList &values)
{
    for (const QString &value : values) {
        const qsizetype at = format.indexOf(QLatin1String("%qu"));
        if (at < 0)
            break;
        format.replace(at, 3, value);
    }
    return format;
}

// A late progress call never takes back bytes already counted.
void raiseTransferred(const FileTaskPtr &task, qint64 value)
{
    qint64 current = task->transferredSize;
    // When another thread got in first, the failed exchange reloads `current` and the test runs
    // again. With 500 counted, a late call with 300 stores nothing.
    while (current < value && !task->transferredSize.compare_exchange_weak(current, value)) { }
}

} // namespace

// A cancellation outweighs the reason given, which is why callers pass an empty one once they know
// of it. The result is false so that a route can return the call directly.
bool FileHandle::fail(const QString &reason)
{
    m_failureReason = m_transferCancelled ? QStringLiteral("cancelled") : reason;
    return false;
}

void FileHandle::sweepLeftovers(const QString &folder)
{
    // A folder of many files would be read again for every one of them.
    if (!m_sweptFolders.contains(folder)) {
        m_sweptFolders.insert(folder);
        TransferLeftovers::removeInFolder(folder);
    }
}

// The return value says whether the target may be written, `exists` whether something is there.
// False can mean a failed lookup, a cancellation or a skip. Only a skip sets m_lastCheckSkipped,
// so callers hand a false to skipRule to sort it out.
bool FileHandle::checkDestinationFileExists(const QUrl &target, bool *exists)
{
    m_lastCheckSkipped = false;
    if (exists)
        *exists = false;
    QString display;
    if (target.scheme() == QLatin1String("file")) {
        const QString path = localPathOf(target);
        if (!localExists(path))
            return true;
        const QString docs = AppPaths::documentsPath();
        display = QStringLiteral("Local:") + (path.startsWith(docs) ? path.mid(docs.size()) : path);
    } else if (target.scheme() == QLatin1String("webdav")) {
        // A failed lookup must not pass for a free name, or an existing item could be written over
        // without a question.
        const ReaderLink::Lookup found = link().lookupListed(target);
        if (found == ReaderLink::Lookup::Failed)
            return fail(link().lastError());
        if (found == ReaderLink::Lookup::Missing)
            return true;
        display = target.host() + QLatin1Char(':') + trimmedPath(target.path());
    } else {
        return true;
    }
    if (exists)
        *exists = true;

    const int remembered = m_overwrite;
    if (remembered == OverwriteAll)
        return true;
    if (remembered == SkipAll) {
        m_lastCheckSkipped = true;
        return false;
    }
    // Cleared before the question is posted: an answer that came in between would otherwise be
    // wiped out and the loop would wait on.
    m_waitForConfirming = false;
    m_overwrite = OverwriteAsk;
    popupConfirmationDialog(display);
    // The worker's own events keep flowing while the user thinks.
    while (!m_waitForConfirming && !m_transferCancelled) {
        QEventLoop slice;
        QTimer::singleShot(50, &slice, &QEventLoop::quit);
        slice.exec();
    }
    if (m_transferCancelled)
        return fail({});
    // "Overwrite all" and "Skip All" stay in m_overwrite, so the next check returns before it
    // asks.
    const int answer = m_overwrite;
    if (answer == OverwriteOnce || answer == OverwriteAll)
        return true;
    m_lastCheckSkipped = answer == SkipOnce || answer == SkipAll;
    return false;
}

void FileHandle::popupConfirmationDialog(const QString &text)
{
    const QString name = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    const QString message = localized("File already exists: %@").replace(QLatin1String("%@"), name);
    const QObject *context = m_context.get();
    // Each question gets a new number, which the alert's callback compares with the latest one.
    const int question = ++m_questionId;
    runOnMain([this, message, context, question] {
        // The index of the pressed button is stored unchanged as the overwrite answer, so the
        // order of these labels must match the values of the overwrite constants.
        const QStringList buttons {localized("Cancel"), localized("Overwrite"), localized("Overwrite all"),
            localized("Skip"), localized("Skip All")};
        AlertPresenter::current()->showConfirmation(OverwriteQuestionTag, localized("Error"), message,
            buttons, context, [this, question](int tag, int index) {
                // An alert left open by a cancelled run must not answer a later question.
                if (question == m_questionId)
                    alertViewClickedButtonAtIndex(tag, index);
            });
    });
}

void FileHandle::alertViewClickedButtonAtIndex(int tag, int buttonIndex)
{
    if (tag != OverwriteQuestionTag)
        return;
    // Index 0 is Cancel, and an index outside the buttons is treated the same way: the whole run
    // stops, not just this item.
    if (buttonIndex <= 0 || buttonIndex > SkipAll)
        setTransferCancelled(true);
    else
        m_overwrite = buttonIndex;
    // Set last, because the worker leaves its loop on this flag and reads m_overwrite straight
    // afterwards.
    m_waitForConfirming = true;
}

// Turns the false of a check into the route's result. A skipped item gives true, so the run goes
// on without a failure; anything else gives false with the reason already stored.
bool FileHandle::skipRule(const FileTaskPtr &)
{
    if (!m_lastCheckSkipped)
        return false;
    m_lastCheckSkipped = false;
    // A single skip must not answer for the next item, while SkipAll stays in force.
    if (m_overwrite == SkipOnce)
        m_overwrite = OverwriteAsk;
    ++m_skippedInRun;
    return true;
}

bool FileHandle::createWebDAVFolder(const QUrl &folder)
{
    if (!checkDestinationFileExists(folder))
        return false;
    // Once the user agrees to overwrite, an existing folder is kept and filled further, since
    // makeFolder accepts a folder that is already there.
    return link().makeFolder(folder) || fail(link().lastError());
}

// Sends the file, moves it over the old target if there was one, and compares sizes. With
// `deferredSize` the comparison is left to verifyUploads and the size is handed back for it.
bool FileHandle::uploadFile(const QString &localPath, const QUrl &target, bool replace,
    const FileTaskPtr &task, qint64 start, bool halfWeight, quint64 *deferredSize)
{
    // An existing target is replaced only once the new bytes are safely on the reader.
    const QUrl written = replace ? besideUrl(target) : target;
    const QUrl requestUrl = ReaderLink::requestUrl(written, false);
    if (!requestUrl.isValid())
        return fail(QStringLiteral("the name cannot be used on the reader"));
    std::unique_ptr<HTTPPut> put = HTTPPut::create(requestUrl, localPath);
    if (!put) {
        // Opening the file again serves only to find the reason: if that works, the cause was
        // something other than access.
        QFile file(localPath);
        return fail(
            file.open(QIODevice::ReadOnly) ? QStringLiteral("the file cannot be read") : file.errorString());
    }
    const quint64 size = put->fileSize();
    // With half weight this is the second leg of a transfer between readers, and the download has
    // already counted its half. With start 5000, size 1000 and 400 sent this gives 5700; with full
    // weight it gives 5400.
    const auto counted = [start, size, halfWeight](
                             quint64 sent) { return start + qint64(halfWeight ? (size + sent) / 2 : sent); };
    {
        // The pointer lets a cancel from another thread reach the running upload. It is cleared
        // under the same lock before `put` is destroyed.
        std::lock_guard lock(m_putLock);
        m_runningPut = put.get();
    }
    // A cancel raised before the pointer was set found no upload to stop, so the flag is looked at
    // once more.
    if (m_transferCancelled)
        put->stop();
    // The callback runs on the main thread and may come late: it holds only copies.
    auto lastPublished = std::make_shared<float>(getTransferredProgress());
    bool ok = put->put(
        [this, task, counted, lastPublished](quint64 sent, quint64, bool &stop) {
            stop = m_transferCancelled;
            raiseTransferred(task, counted(sent));
            // Published only when it has grown by more than 0.001: after 0.500 a value of 0.5005
            // is held back and 0.502 goes out.
            const float progress = getTransferredProgress();
            if (progress > *lastPublished + 0.001f) {
                *lastPublished = progress;
                publish(progress);
            }
        },
        [](bool) {});
    {
        std::lock_guard lock(m_putLock);
        m_runningPut = nullptr;
    }
    ok = ok && !m_transferCancelled;
    if (!ok) {
        fail(put->statusCode() != 0 && (put->statusCode() < 200 || put->statusCode() > 299)
                ? statusText(put->statusCode())
                : QStringLiteral("the upload stopped before the reader answered"));
        // Removes the partial upload, which lies under the temporary name or, without `replace`,
        // under the target's own. The time for it comes from the upload's clean-up deadline.
        link().remove(written, put->cleanupDeadline());
        return false;
    }
    // The old target stays untouched until this request, so a failed upload leaves it as it was.
    if (replace && !link().copyMove("MOVE", written, target, true)) {
        fail(link().lastError());
        // Without an answer the reader may still be replacing the target with it.
        if (!link().outcomeUnknown())
            link().remove(written);
        return false;
    }
    if (deferredSize) {
        *deferredSize = size;
        raiseTransferred(task, counted(size));
        return true;
    }
    FileItemPtr entry;
    if (link().lookup(target, &entry) != ReaderLink::Lookup::Found || !entry)
        return fail(link().lastError());
    // An accepted upload may still be incomplete on the reader, so its size there has the last
    // word.
    if (quint64(entry->size) != size)
        return fail(QStringLiteral("the reader holds %1 bytes instead of %2").arg(entry->size).arg(size));
    raiseTransferred(task, counted(size));
    return true;
}

bool FileHandle::downloadFile(const QUrl &item, qint64 expectedSize, const QString &localPath,
    const FileTaskPtr &task, qint64 start, bool halfWeight)
{
    {
        // Creates or empties the file before any request, so a folder that cannot be written to
        // fails here with the system's own reason.
        QFile file(localPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(file.errorString());
    }
    const QUrl requestUrl = ReaderLink::requestUrl(item, false);
    if (!requestUrl.isValid()) {
        QFile::remove(localPath);
        return fail(QStringLiteral("the name cannot be used on the reader"));
    }
    HTTPClient client {QNetworkRequest(requestUrl), localPath};
    const auto count = [&] {
        const auto bytes = qint64(client.downloadedSize());
        raiseTransferred(task, start + (halfWeight ? bytes / 2 : bytes));
    };
    QEventLoop loop;
    QTimer tick;
    int slice = 0;
    QObject::connect(&client, &HTTPClient::completed, &loop, &QEventLoop::quit);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (m_transferCancelled) {
            client.cancel();
            loop.quit();
            return;
        }
        // The timer fires every 100 ms to notice a cancel quickly, but counts and publishes on
        // every tenth tick, about once a second, beginning with the first.
        if (slice++ % 10 == 0 && expectedSize != 0) {
            count();
            publish(getTransferredProgress());
        }
    });
    tick.start(100);
    // A client that has already completed sends no further signal, and the loop would wait for one
    // in vain.
    if (!client.isCompleted() && !m_transferCancelled)
        loop.exec();
    tick.stop();
    if (!client.isCompleted())
        client.cancel();
    // Counts the bytes since the last tick, which a short download may never have had.
    count();
    const qint64 got = qint64(client.downloadedSize());
    const int status = client.statusCode();
    QString reason;
    // The first match gives the reason: a cancel also cuts the byte count short and must not be
    // told as missing bytes. A negative expected size switches the last comparison off.
    if (m_transferCancelled || !client.isCompleted())
        reason = QStringLiteral("cancelled");
    else if (status != 0 && (status < 200 || status > 299))
        reason = statusText(status);
    else if (client.hasError())
        reason = QStringLiteral("the download stopped after %1 bytes").arg(got);
    else if (expectedSize >= 0 && got != expectedSize)
        reason = QStringLiteral("%1 of %2 bytes arrived").arg(got).arg(expectedSize);
    if (reason.isEmpty())
        return true;
    // Each failure removes the partial file, so a caller finds `localPath` only after success.
    QFile::remove(localPath);
    return fail(reason);
}

bool FileHandle::transferFromLocalToLocal(const QUrl &item, const QUrl &destDir, const FileTaskPtr &task)
{
    const QString source = localPathOf(item);
    const QUrl target = targetUrl(item, destDir);
    if (!target.isValid())
        return fail(QStringLiteral("the name cannot be used here"));
    const QString targetPath = localPathOf(target);
    if (Setting::sharedInstance()->transferredProgress == 0.0f)
        publish(0.05f);
    // An existing target is never replaced here: the copy fails instead.
    if (!localExists(source))
        return fail(systemError(ENOENT));
    if (localExists(targetPath))
        return fail(QStringLiteral("an item of that name is already there"));
    sweepLeftovers(localPathOf(destDir));
    const bool move = task->action == FileTaskActionMove;
    // A move first tries a plain rename, which is immediate and keeps the item whole.
    bool ok = move && renameNoReplace(source, targetPath);
    // Saved at once, since later calls may change errno.
    const int renameError = errno;
    // EXDEV means the two places are on different file systems, where a rename cannot work and a
    // copy can. Any other error would hit the copy too, so the move ends here.
    if (move && !ok && renameError != EXDEV)
        return fail(systemError(renameError));
    if (!ok) {
        // Copied by the bytes of every name, whatever the names are.
        const QString temp = localPathOf(besideUrl(target));
        std::error_code error;
        // Links are copied as links, and the copy takes its final name only when it is complete. A
        // crash on the way leaves a name that the sweep recognises.
        std::filesystem::copy(fsPath(source), fsPath(temp),
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
        if (!error && !m_transferCancelled && !renameNoReplace(temp, targetPath))
            error = std::error_code(errno, std::generic_category());
        if (error || m_transferCancelled) {
            removeLocal(temp);
            return fail(QString::fromStdString(error.message()));
        }
        if (move) {
            std::error_code removeError;
            // Comes after the copy has its final name. An error here leaves the item in both
            // places, and the message says so.
            std::filesystem::remove_all(fsPath(source), removeError);
            if (removeError)
                return fail(QStringLiteral("copied, but the source could not be removed: ") +
                    QString::fromStdString(removeError.message()));
        }
    }
    post(inProgressName);
    return true;
}

bool FileHandle::transferLocalFolderChildren(const QString &folderPath, const QUrl &item, const QUrl &target,
    const FileTaskPtr &task, bool *skipped, int *unnamed)
{
    // Comparing the counter before and after the loop shows a skip at any depth: 2 before and 3
    // after means that something below stayed at its source.
    const int skipsBefore = m_skippedInRun;
    QStringList names;
    QString error;
    *unnamed = 0;
    if (!localChildren(folderPath, names, *unnamed, error))
        return fail(error);
    // A name that no item URL can carry is reported, never passed over in silence.
    for (int i = 0; i < *unnamed; ++i)
        task->addFailure(
            item, QStringLiteral("an entry whose name is not valid UTF-8 cannot be transferred"));
    // The folder's files are checked together once they are all there; a child that stops the loop
    // still has the files before it checked.
    UploadBatch batch {target, item, task->action == FileTaskActionMove, {}};
    // A subfolder runs this method again through transfer(), so the outer batch is put aside and
    // restored after the loop. The pointer must not outlive the local `batch`.
    UploadBatch *const outer = std::exchange(m_uploadBatch, &batch);
    bool childFailed = false;
    for (const QString &name : std::as_const(names)) {
        if (m_transferCancelled)
            break;
        const QFileInfo entry(folderPath + QLatin1Char('/') + name);
        // A link to a folder is passed on as a file; following it could lead out of the tree or
        // round in circles.
        const bool isFolder = entry.isDir() && !entry.isSymLink();
        if (!transfer(Setting::childURL(item, name, isFolder), target, task)) {
            childFailed = true;
            break;
        }
    }
    m_uploadBatch = outer;
    // Runs even after a failed child, because files sent before it still need their check and, in
    // a move, the removal of their sources.
    const bool verified = verifyUploads(batch, task);
    if (m_transferCancelled)
        return fail({});
    if (childFailed || !verified)
        return fail(QStringLiteral("an item inside could not be transferred"));
    *skipped = m_skippedInRun != skipsBefore;
    return true;
}

// Checks all uploads of a batch against one listing instead of one lookup per file, and reports
// each failure under its own item. In a move this is where the sources are deleted.
bool FileHandle::verifyUploads(UploadBatch &batch, const FileTaskPtr &task)
{
    if (batch.uploads.empty())
        return true;
    // Asked for with list, not listOnce: a remembered listing would not show what the reader
    // really holds now.
    FileItemList listed;
    // One reason for the whole batch. While it is set, each upload counts as failed and no source
    // is removed.
    QString unchecked;
    if (m_transferCancelled)
        unchecked = QStringLiteral("cancelled");
    else if (!link().list(batch.folder, listed))
        unchecked = m_transferCancelled
            ? QStringLiteral("cancelled")
            : QStringLiteral("the upload could not be checked: ") + link().lastError();
    QHash<QString, FileItemPtr> byName;
    byName.reserve(listed.size());
    for (const FileItemPtr &entry : std::as_const(listed))
        byName.insert(entry->name, entry);
    bool all = true;
    for (const PendingUpload &upload : batch.uploads) {
        // Uploads from a single folder are stored without their URL, which is rebuilt here from
        // the folder and the name.
        const QUrl item =
            upload.item.isValid() ? upload.item : Setting::childURL(batch.sourceFolder, upload.name, false);
        QString reason = unchecked;
        if (reason.isEmpty()) {
            const FileItemPtr entry = byName.value(upload.name);
            if (!entry || entry->isDirectory) {
                reason = QStringLiteral("the reader has no such item");
            } else if (quint64(entry->size) != upload.size) {
                reason = QStringLiteral("the reader holds %1 bytes instead of %2")
                             .arg(entry->size)
                             .arg(upload.size);
            } else if (batch.move) {
                // Reached only when the sizes agree, so a source is not deleted on the strength of
                // a short copy.
                QFile file(localPathOf(item));
                if (!file.remove())
                    reason =
                        QStringLiteral("copied, but the source could not be removed: ") + file.errorString();
            }
        }
        if (!reason.isEmpty()) {
            reportFailure(task, item, batch.folder, reason);
            all = false;
        }
    }
    // Emptied so that a second call does not report the same uploads again.
    batch.uploads.clear();
    return all;
}

bool FileHandle::transferFromLocalToWebDAV(const QUrl &item, const QUrl &destDir, const FileTaskPtr &task)
{
    const QString source = localPathOf(item);
    const QFileInfo info(source);
    if (!info.exists())
        return true;
    const bool move = task->action == FileTaskActionMove;
    if (info.isDir() && !info.isSymLink()) {
        const QUrl folder = targetUrl(item, destDir, true);
        if (!folder.isValid())
            return fail(QStringLiteral("the name cannot be used on the reader"));
        if (!createWebDAVFolder(folder))
            return skipRule(task);
        bool skipped = false;
        int unnamed = 0;
        if (!transferLocalFolderChildren(source, item, folder, task, &skipped, &unnamed))
            return false;
        if (!move)
            return true;
        // These entries were reported but not sent, so the source folder still holds them and a
        // move cannot be complete.
        if (unnamed > 0)
            return fail(QStringLiteral("the folder was kept: it holds entries that could not be moved"));
        // A skipped child stays at its source, and so does its folder; rmdir removes only an empty one.
        if (skipped)
            return true;
        if (::rmdir(QFile::encodeName(source).constData()) != 0)
            return fail(QStringLiteral("the folder was kept: ") + systemError(errno));
        return true;
    }
    const QUrl target = targetUrl(item, destDir);
    if (!target.isValid())
        return fail(QStringLiteral("the name cannot be used on the reader"));
    bool exists = false;
    if (!checkDestinationFileExists(target, &exists))
        return skipRule(task);
    const qint64 start = task->transferredSize;
    // Inside a folder the folder's listing checks the upload, and a move removes its source then.
    const bool batched = m_uploadBatch && m_uploadBatch->folder == destDir;
    quint64 sent = 0;
    // A batched upload asks for its size in `sent`, and that request is also what makes uploadFile
    // leave out its own check.
    if (!uploadFile(source, target, exists, task, start, false, batched ? &sent : nullptr))
        return false;
    noteItemDone(getTransferredProgress(), {});
    if (batched) {
        // A valid source folder means the whole batch comes from there, where names are unique and
        // enough to find the source again.
        const bool oneFolder = m_uploadBatch->sourceFolder.isValid();
        m_uploadBatch->uploads.push_back({info.fileName(), sent, oneFolder ? QUrl() : item});
        if (!oneFolder) {
            // Items of several folders may share a name: the next of them must find this one there.
            auto entry = std::make_shared<FileItem>();
            entry->name = info.fileName();
            entry->size = qint64(sent);
            link().noteEntry(target, entry);
        }
        return true;
    }
    if (move) {
        QFile file(source);
        if (!file.remove())
            return fail(QStringLiteral("copied, but the source could not be removed: ") + file.errorString());
    }
    return true;
}

// Deleting a folder on a reader takes everything in it, so this method refuses unless the folder
// is shown to be empty. With 2 entries left and 1 dropped the message speaks of 3.
bool FileHandle::moveReaderFolderAway(const QUrl &folder)
{
    // Only what a fresh listing shows as gone may go: anything the listing could not name stays.
    FileItemList left;
    qsizetype dropped = 0;
    if (!link().list(folder, left, &dropped))
        return fail(QStringLiteral("the folder was kept: ") + link().lastError());
    if (!left.isEmpty() || dropped > 0)
        return fail(
            QStringLiteral("the folder was kept: it still holds %1 entries").arg(left.size() + dropped));
    return link().remove(folder) ||
        fail(QStringLiteral("the folder could not be removed: ") + link().lastError());
}

bool FileHandle::transferReaderFolderChildren(
    const QUrl &folder, const QUrl &target, const FileTaskPtr &task, bool *skipped, qsizetype *entries)
{
    FileItemList children;
    qsizetype dropped = 0;
    // Counting the task's totals listed the folder already.
    if (!link().listOnce(folder, children, &dropped))
        return fail(link().lastError());
    // Entries under names that cannot be used here are reported, never passed over in silence.
    for (qsizetype i = 0; i < dropped; ++i)
        task->addFailure(
            folder, QStringLiteral("an entry whose name cannot be used here stays on the reader"));
    const int skipsBefore = m_skippedInRun;
    // The first child that fails ends the loop, and the caller then returns before it could remove
    // the source folder.
    for (const FileItemPtr &child : std::as_const(children)) {
        if (m_transferCancelled)
            return fail({});
        if (!transfer(Setting::childURL(folder, child->name, child->isDirectory), target, task))
            return fail(QStringLiteral("an item inside could not be transferred"));
    }
    *skipped = m_skippedInRun != skipsBefore;
    *entries = children.size() + dropped;
    return true;
}

bool FileHandle::transferFromWebDAVToLocal(const QUrl &item, const QUrl &destDir, const FileTaskPtr &task)
{
    FileItemPtr entry;
    // An item of a folder just listed is known from that listing.
    if (link().lookupListed(item, &entry) != ReaderLink::Lookup::Found || !entry)
        return fail(link().lastError());
    const bool move = task->action == FileTaskActionMove;
    // The reader's entry decides between file and folder, not the slash in the item's URL.
    const QUrl target = targetUrl(item, destDir, entry->isDirectory);
    if (!target.isValid())
        return fail(QStringLiteral("the name cannot be used here"));
    const QString targetPath = localPathOf(target);
    if (entry->isDirectory) {
        // A real folder already there is filled further without a question. A file or a link under
        // that name stops the transfer, since children would be written through it.
        const QFileInfo existing(targetPath);
        if (existing.exists() && (!existing.isDir() || existing.isSymLink()))
            return fail(QStringLiteral("an item that is not a folder holds the folder's name"));
        std::error_code error;
        std::filesystem::create_directories(fsPath(targetPath), error);
        if (error)
            return fail(QString::fromStdString(error.message()));
        const QUrl folder = Setting::childURL(item, QString(), false);
        bool skipped = false;
        qsizetype entries = 0;
        if (!transferReaderFolderChildren(folder, target, task, &skipped, &entries))
            return false;
        // A folder with a skipped child stays, and so does an empty folder moved on its own; one
        // inside a moved folder goes with it.
        if (!move || skipped || (entries == 0 && m_depth <= 1))
            return true;
        return moveReaderFolderAway(folder);
    }

    bool exists = false;
    if (!checkDestinationFileExists(target, &exists))
        return skipRule(task);
    const qint64 size = qMax<qint64>(entry->size, 0);
    const qint64 free = freeDiskSpace();
    // A negative value means the free space is not known, and the download is tried. With 500
    // bytes free and a size of 700 it is refused before a request is made.
    if (free >= 0 && free < size) {
        const QString message =
            fill(localized("The file size is %qu bytes, but the free disk space is %qu bytes"),
                {QString::number(size), QString::number(free)});
        Setting::showMessage(message, localized("Low disk space warning"));
        return fail(message);
    }
    sweepLeftovers(localPathOf(destDir));
    // The bytes go to a name beside the target, which is replaced only by a complete file.
    const QString temp = localPathOf(besideUrl(target));
    const qint64 start = task->transferredSize;
    if (!downloadFile(item, size, temp, task, start, false))
        return false;
    // Where the check found the name free, the rename must not replace: something may have
    // appeared there during the download.
    if (!(exists ? renameReplacing(temp, targetPath) : renameNoReplace(temp, targetPath))) {
        // Read before QFile::remove, which may change it.
        const int error = errno;
        QFile::remove(temp);
        return fail(systemError(error));
    }
    noteItemDone(getTransferredProgress(), {});
    // The source goes last, when the complete file has its final name. A failed delete leaves both
    // copies.
    if (move && !link().remove(item))
        return fail(QStringLiteral("copied, but the source could not be removed: ") + link().lastError());
    return true;
}

// Lets the reader copy by itself, without the bytes passing through here. A move onto a free name
// is one MOVE. A move that replaces takes COPY to a temporary name, MOVE onto the target and
// DELETE of the source.
bool FileHandle::serverSideCopy(
    const QUrl &item, const QUrl &target, bool folder, bool replace, qint64 size, const FileTaskPtr &task)
{
    const bool move = task->action == FileTaskActionMove;
    const QUrl written = replace ? besideUrl(target) : target;
    if (!folder) {
        // The name and size are shared under the lock for as long as the copy runs, and the name
        // is cleared afterwards. Folders set neither.
        std::lock_guard lock(m_checkingLock);
        m_fileNameForChecking = written;
        m_totalSizeOfVerifyingFile = quint64(size);
    }
    // A move straight onto a free name is one request; anything else copies first.
    const bool direct = move && !replace;
    // Sent without overwriting, so an item that has turned up under that name since the check
    // makes the request fail.
    const bool copied = link().copyMove(direct ? "MOVE" : "COPY", item, written, false);
    {
        std::lock_guard lock(m_checkingLock);
        m_fileNameForChecking.clear();
    }
    // A folder is compared by kind alone, a file by its size as well.
    const auto arrived = [&] {
        FileItemPtr entry;
        return link().lookup(target, &entry) == ReaderLink::Lookup::Found && entry &&
            entry->isDirectory == folder && (folder || entry->size == size);
    };
    if (!copied) {
        const QString reason = link().lastError();
        if (link().outcomeUnknown()) {
            // The reader may still be at work: nothing is deleted on the strength of it. A move it
            // finished anyway has left its source.
            if (direct && link().lookup(item) == ReaderLink::Lookup::Missing && arrived())
                return true;
            return fail(reason + QStringLiteral("; nothing was deleted"));
        }
        // A refused copy leaves the source whole, so a partial target is only our own; a refused
        // move may have moved part of a folder already, which must stay where it is.
        if (!direct)
            link().remove(written);
        return fail(reason);
    }
    // After a clear refusal the temporary copy is removed. Without an answer it stays, because the
    // reader may be moving it at that moment.
    if (replace && !link().copyMove("MOVE", written, target, true)) {
        fail(link().lastError());
        if (!link().outcomeUnknown())
            link().remove(written);
        return false;
    }
    // Checked before the source is deleted, so a copy that does not match costs nothing but the
    // failed attempt.
    if (!arrived())
        return fail(QStringLiteral("the copy on the reader does not match its source"));
    if (move && !direct && !link().remove(item))
        return fail(QStringLiteral("copied, but the source could not be removed: ") + link().lastError());
    return true;
}

bool FileHandle::transferFromWebDAVToWebDAV(const QUrl &item, const QUrl &destDir, const FileTaskPtr &task)
{
    const QUrl plainTarget = targetUrl(item, destDir);
    if (!plainTarget.isValid())
        return fail(QStringLiteral("the name cannot be used on the reader"));
    const bool sameReader = item.host().compare(destDir.host(), Qt::CaseInsensitive) == 0;
    // For "/A" going into "/A/B" the target "/A/B/A/" begins with "/A/" and is refused. The same
    // test catches an item sent to the folder it is already in, whose target equals its source.
    if (sameReader && slashedText(plainTarget).startsWith(slashedText(item)))
        return fail(QStringLiteral("a folder cannot go inside itself"));
    FileItemPtr entry;
    // An item of a folder just listed is known from that listing.
    if (link().lookupListed(item, &entry) != ReaderLink::Lookup::Found || !entry)
        return fail(link().lastError());
    const bool move = task->action == FileTaskActionMove;
    const qint64 size = qMax<qint64>(entry->size, 0);

    if (sameReader) {
        const QUrl target = entry->isDirectory ? targetUrl(item, destDir, true) : plainTarget;
        const QUrl source = entry->isDirectory ? Setting::childURL(item, QString(), false) : item;
        if (entry->isDirectory && Setting::sharedInstance()->transferredProgress == 0.0f)
            publish(0.05f);
        bool exists = false;
        // On one reader the question is asked once for a whole folder, which is then replaced, not
        // merged, if the user agrees.
        if (!checkDestinationFileExists(target, &exists))
            return skipRule(task);
        const bool ok = serverSideCopy(source, target, entry->isDirectory, exists, size, task);
        post(inProgressName);
        return ok;
    }

    if (entry->isDirectory) {
        const QUrl folder = targetUrl(item, destDir, true);
        // Between two readers a folder is made and filled child by child, and an existing one is
        // added to.
        if (!createWebDAVFolder(folder))
            return skipRule(task);
        const QUrl sourceFolder = Setting::childURL(item, QString(), false);
        bool skipped = false;
        qsizetype entries = 0;
        if (!transferReaderFolderChildren(sourceFolder, folder, task, &skipped, &entries))
            return false;
        return !move || skipped || moveReaderFolderAway(sourceFolder);
    }

    bool exists = false;
    if (!checkDestinationFileExists(plainTarget, &exists))
        return skipRule(task);
    const QString tempDir = AppPaths::temporaryPath();
    QDir().mkpath(tempDir);
    // Two readers cannot copy between each other here, so the file passes through local storage
    // under a unique name.
    const QString temp = tempDir + QStringLiteral("/transfer-") + QUuid::createUuid().toString(QUuid::Id128);
    const qint64 start = task->transferredSize;
    // Both legs start from the same count and weigh half: a file of 1000 bytes brings the total to
    // start + 500 after the download and to start + 1000 after the upload.
    bool ok = downloadFile(item, size, temp, task, start, true) &&
        uploadFile(temp, plainTarget, exists, task, start, true);
    // Removed whether the upload worked or not; from here on only the reader's copy matters.
    QFile::remove(temp);
    if (!ok)
        return false;
    raiseTransferred(task, start + size);
    noteItemDone(getTransferredProgress(), {});
    // Reached only after uploadFile has compared the size on the second reader, so the source is
    // deleted against a checked copy.
    if (move && !link().remove(item))
        return fail(QStringLiteral("copied, but the source could not be removed: ") + link().lastError());
    return true;
}
