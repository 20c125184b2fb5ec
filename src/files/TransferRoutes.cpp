#include "Shared/HTTP/HTTPClient.h"
#include "Shared/HTTP/HTTPPut.h"
#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/Setting/Setting.h"
#include "files/FileHandle.h"
#include "files/ReaderLink.h"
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
#include <QNetworkAccessManager>
#include <QTimer>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <system_error>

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
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    target.setPath(path + name + (folder ? QStringLiteral("/") : QString()));
    return target;
}

QString slashedText(const QUrl &url)
{
    QString text = url.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text + QLatin1Char('/');
}

// Transfers each listed child of the reader folder `folder` into `target`; false once the run is
// cancelled or a child fails.
bool transferListedChildren(FileHandle &handle, const QUrl &folder, const FileItemList &children,
    const QUrl &target, const FileTaskPtr &task)
{
    for (const FileItemPtr &child : children) {
        if (handle.transferCancelled())
            return false;
        if (!handle.transfer(Setting::childURL(folder, child->name, child->isDirectory), target, task))
            return false;
    }
    return true;
}

// A hidden name beside `target` for writing before replacing it.
QUrl besideUrl(const QUrl &target)
{
    const bool folder = target.path().endsWith(QLatin1Char('/'));
    const QString name = lastComponent(target);
    const QString path = trimmedPath(target.path());
    QUrl temp = target;
    temp.setPath(path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + QLatin1Char('.') + name +
        QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128).left(12) +
        (folder ? QStringLiteral("/") : QString()));
    return temp;
}

QString localPathOf(const QUrl &url)
{
    return trimmedPath(url.toLocalFile());
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

bool localExists(const QString &path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(fsPath(path), error));
}

bool removeLocal(const QString &path)
{
    std::error_code error;
    std::filesystem::remove_all(fsPath(path), error);
    return !error;
}

// Renames without replacing anything already at `to`.
bool renameNoReplace(const QString &from, const QString &to)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
               QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0;
}

bool renameReplacing(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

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

} // namespace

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
        const ReaderLink::Lookup found = link().lookup(target);
        if (found == ReaderLink::Lookup::Failed)
            return false;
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
        return false;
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
    const int question = ++m_questionId;
    runOnMain([this, message, context, question] {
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
    if (buttonIndex <= 0 || buttonIndex > SkipAll)
        setTransferCancelled(true);
    else
        m_overwrite = buttonIndex;
    m_waitForConfirming = true;
}

bool FileHandle::skipRule(const FileTaskPtr &)
{
    if (!m_lastCheckSkipped)
        return false;
    m_lastCheckSkipped = false;
    if (m_overwrite == SkipOnce)
        m_overwrite = OverwriteAsk;
    ++m_skippedInRun;
    return true;
}

bool FileHandle::createWebDAVFolder(const QUrl &folder)
{
    if (!checkDestinationFileExists(folder))
        return false;
    return link().makeFolder(folder);
}

bool FileHandle::uploadFile(const QString &localPath, const QUrl &target, bool replace,
    const FileTaskPtr &task, qint64 start, bool halfWeight)
{
    // An existing target is replaced only once the new bytes are safely on the reader.
    const QUrl written = replace ? besideUrl(target) : target;
    const QUrl requestUrl = ReaderLink::requestUrl(written, false);
    std::unique_ptr<HTTPPut> put = requestUrl.isValid() ? HTTPPut::create(requestUrl, localPath) : nullptr;
    if (!put)
        return false;
    const quint64 size = put->fileSize();
    const auto counted = [start, size, halfWeight](
                             quint64 sent) { return start + qint64(halfWeight ? (size + sent) / 2 : sent); };
    {
        std::lock_guard lock(m_putLock);
        m_runningPut = put.get();
    }
    if (m_transferCancelled)
        put->stop();
    // The callback runs on the main thread and may come late: it holds only copies.
    auto lastPublished = std::make_shared<float>(getTransferredProgress());
    bool ok = put->put(
        [this, task, counted, lastPublished](quint64 sent, quint64, bool &stop) {
            stop = m_transferCancelled;
            task->transferredSize = counted(sent);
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
        link().remove(written);
        return false;
    }
    if (replace && !link().copyMove("MOVE", written, target, true)) {
        link().remove(written);
        return false;
    }
    FileItemPtr entry;
    if (link().lookup(target, &entry) != ReaderLink::Lookup::Found || !entry || quint64(entry->size) != size)
        return false;
    task->transferredSize = counted(size);
    return true;
}

bool FileHandle::downloadFile(const QUrl &item, qint64 expectedSize, const QString &localPath,
    const FileTaskPtr &task, qint64 start, bool halfWeight)
{
    {
        QFile file(localPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
    }
    const QUrl requestUrl = ReaderLink::requestUrl(item, false);
    if (!requestUrl.isValid())
        return false;
    HTTPClient client {QNetworkRequest(requestUrl), localPath, m_manager.get()};
    const auto count = [&] {
        const auto bytes = qint64(client.downloadedSize());
        task->transferredSize = start + (halfWeight ? bytes / 2 : bytes);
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
        if (slice++ % 10 == 0 && expectedSize != 0) {
            count();
            publish(getTransferredProgress());
        }
    });
    tick.start(100);
    if (!client.isCompleted() && !m_transferCancelled)
        loop.exec();
    tick.stop();
    if (!client.isCompleted())
        client.cancel();
    count();
    const bool ok = client.isCompleted() && !client.hasError() && !m_transferCancelled &&
        (expectedSize < 0 || qint64(client.downloadedSize()) == expectedSize);
    if (!ok)
        QFile::remove(localPath);
    return ok;
}

bool FileHandle::transferFromLocalToLocal(const QUrl &item, const QUrl &destDir, const FileTaskPtr &task)
{
    const QString source = localPathOf(item);
    const QUrl target = targetUrl(item, destDir);
    if (!target.isValid())
        return false;
    const QString targetPath = localPathOf(target);
    if (Setting::sharedInstance()->transferredProgress == 0.0f)
        publish(0.05f);
    // An existing target is never replaced here: the copy fails instead.
    if (!localExists(source) || localExists(targetPath))
        return false;
    const bool move = task->action == FileTaskActionMove;
    bool ok = move && renameNoReplace(source, targetPath);
    if (!ok && (!move || errno == EXDEV)) {
        const QString temp = localPathOf(besideUrl(target));
        std::error_code error;
        std::filesystem::copy(fsPath(source), fsPath(temp),
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
        ok = !error && !m_transferCancelled && renameNoReplace(temp, targetPath);
        if (!ok)
            removeLocal(temp);
        if (ok && move)
            ok = removeLocal(source);
    }
    if (ok)
        post(inProgressName);
    return ok;
}

bool FileHandle::transferLocalFolderChildren(
    const QString &folderPath, const QUrl &item, const QUrl &target, const FileTaskPtr &task, bool *skipped)
{
    const int skipsBefore = m_skippedInRun;
    const QFileInfoList entries =
        QDir(folderPath).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (m_transferCancelled)
            return false;
        const bool isFolder = entry.isDir() && !entry.isSymLink();
        if (!transfer(Setting::childURL(item, entry.fileName(), isFolder), target, task))
            return false;
    }
    *skipped = m_skippedInRun != skipsBefore;
    return true;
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
            return false;
        if (!createWebDAVFolder(folder))
            return skipRule(task);
        bool skipped = false;
        if (!transferLocalFolderChildren(source, item, folder, task, &skipped))
            return false;
        // Every child arrived, so the folder is empty now unless one was skipped.
        if (move && !skipped)
            return QDir().rmdir(source);
        return true;
    }
    const QUrl target = targetUrl(item, destDir);
    if (!target.isValid())
        return false;
    bool exists = false;
    if (!checkDestinationFileExists(target, &exists))
        return skipRule(task);
    const qint64 start = task->transferredSize;
    if (!uploadFile(source, target, exists, task, start, false))
        return false;
    publish(getTransferredProgress());
    if (move)
        return QFile::remove(source);
    return true;
}

bool FileHandle::transferFromWebDAVToLocal(const QUrl &item, const QUrl &destDir, const FileTaskPtr &task)
{
    FileItemPtr entry;
    if (link().lookup(item, &entry) != ReaderLink::Lookup::Found || !entry)
        return false;
    const bool move = task->action == FileTaskActionMove;
    const QUrl target = targetUrl(item, destDir, entry->isDirectory);
    if (!target.isValid())
        return false;
    const QString targetPath = localPathOf(target);
    if (entry->isDirectory) {
        const QFileInfo existing(targetPath);
        if ((existing.exists() && (!existing.isDir() || existing.isSymLink())) || !QDir().mkpath(targetPath))
            return false;
        const QUrl folder = Setting::childURL(item, QString(), false);
        FileItemList children;
        const bool listed = link().list(folder, children);
        const int skipsBefore = m_skippedInRun;
        if (!transferListedChildren(*this, folder, children, target, task))
            return false;
        if (move && listed && !children.isEmpty() && m_skippedInRun == skipsBefore)
            return link().remove(folder);
        return listed;
    }

    bool exists = false;
    if (!checkDestinationFileExists(target, &exists))
        return skipRule(task);
    const qint64 size = qMax<qint64>(entry->size, 0);
    const qint64 free = freeDiskSpace();
    if (free >= 0 && free < size) {
        Setting::showMessage(
            fill(localized("The file size is %qu bytes, but the free disk space is %qu bytes"),
                {QString::number(size), QString::number(free)}),
            localized("Low disk space warning"));
        return false;
    }
    // The bytes go to a name beside the target, which is replaced only by a complete file.
    const QString temp = localPathOf(besideUrl(target));
    const qint64 start = task->transferredSize;
    if (!downloadFile(item, size, temp, task, start, false))
        return false;
    if (!(exists ? renameReplacing(temp, targetPath) : renameNoReplace(temp, targetPath))) {
        QFile::remove(temp);
        return false;
    }
    publish(getTransferredProgress());
    if (move)
        return link().remove(item);
    return true;
}

bool FileHandle::serverSideCopy(
    const QUrl &item, const QUrl &target, bool folder, bool replace, qint64 size, const FileTaskPtr &task)
{
    const bool move = task->action == FileTaskActionMove;
    const QUrl written = replace ? besideUrl(target) : target;
    if (!folder) {
        std::lock_guard lock(m_checkingLock);
        m_fileNameForChecking = written;
        m_totalSizeOfVerifyingFile = quint64(size);
    }
    // A move straight onto a free name is one request; anything else copies first.
    const bool direct = move && !replace;
    bool ok = link().copyMove(direct ? "MOVE" : "COPY", item, written, false) && !m_transferCancelled;
    {
        std::lock_guard lock(m_checkingLock);
        m_fileNameForChecking.clear();
    }
    if (!ok) {
        // The reader may have finished a move before the cancel: keep the target when the source is gone.
        if (!direct || link().lookup(item) == ReaderLink::Lookup::Found)
            link().remove(written);
        return false;
    }
    if (replace && !link().copyMove("MOVE", written, target, true)) {
        link().remove(written);
        return false;
    }
    FileItemPtr entry;
    if (link().lookup(target, &entry) != ReaderLink::Lookup::Found || !entry ||
        entry->isDirectory != folder || (!folder && entry->size != size))
        return false;
    if (move && !direct)
        return link().remove(item);
    return true;
}

bool FileHandle::transferFromWebDAVToWebDAV(const QUrl &item, const QUrl &destDir, const FileTaskPtr &task)
{
    const QUrl plainTarget = targetUrl(item, destDir);
    if (!plainTarget.isValid())
        return false;
    const bool sameReader = item.host().compare(destDir.host(), Qt::CaseInsensitive) == 0;
    if (sameReader && slashedText(plainTarget).startsWith(slashedText(item)))
        return false;
    FileItemPtr entry;
    if (link().lookup(item, &entry) != ReaderLink::Lookup::Found || !entry)
        return false;
    const bool move = task->action == FileTaskActionMove;
    const qint64 size = qMax<qint64>(entry->size, 0);

    if (sameReader) {
        const QUrl target = entry->isDirectory ? targetUrl(item, destDir, true) : plainTarget;
        const QUrl source = entry->isDirectory ? Setting::childURL(item, QString(), false) : item;
        if (entry->isDirectory && Setting::sharedInstance()->transferredProgress == 0.0f)
            publish(0.05f);
        bool exists = false;
        if (!checkDestinationFileExists(target, &exists))
            return skipRule(task);
        const bool ok = serverSideCopy(source, target, entry->isDirectory, exists, size, task);
        post(inProgressName);
        return ok;
    }

    if (entry->isDirectory) {
        const QUrl folder = targetUrl(item, destDir, true);
        if (!createWebDAVFolder(folder))
            return skipRule(task);
        const QUrl sourceFolder = Setting::childURL(item, QString(), false);
        FileItemList children;
        const bool listed = link().list(sourceFolder, children);
        const int skipsBefore = m_skippedInRun;
        if (!transferListedChildren(*this, sourceFolder, children, folder, task))
            return false;
        if (move && listed && m_skippedInRun == skipsBefore)
            return link().remove(sourceFolder);
        return listed;
    }

    bool exists = false;
    if (!checkDestinationFileExists(plainTarget, &exists))
        return skipRule(task);
    const QString tempDir = AppPaths::temporaryPath();
    QDir().mkpath(tempDir);
    const QString temp = tempDir + QStringLiteral("/transfer-") + QUuid::createUuid().toString(QUuid::Id128);
    const qint64 start = task->transferredSize;
    bool ok = downloadFile(item, size, temp, task, start, true) &&
        uploadFile(temp, plainTarget, exists, task, start, true);
    QFile::remove(temp);
    if (!ok)
        return false;
    task->transferredSize = start + size;
    publish(getTransferredProgress());
    if (move)
        return link().remove(item);
    return true;
}
