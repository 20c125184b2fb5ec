/*
 * Brings picked photo-library assets into a local folder or onto a WebDAV reader, one after
 * another on the job's own thread. Each asset is first copied to a temporary file, then the target
 * name is checked, with a question to the user if it is taken, and last the file is renamed into
 * place or uploaded. The main thread reaches the job through atomics for the question's answer and
 * the cancel flag, and through a locked pointer to the running upload. A bad asset or a skipped
 * name lets the next one run, while a failing reader ends the import.
 */
#include "files/PhotoImportJob.h"

#include "Shared/HTTP/HTTPPut.h"
#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/Setting/Setting.h"
#include "files/PhotoLibrary.h"
#include "files/ReaderLink.h"
#include "files/TransferLeftovers.h"
#include "platform/Alerts.h"
#include "platform/AppPaths.h"
#include "platform/Localization.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/NotificationNames.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QUuid>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <thread>

namespace {

// The values are the indexes of the question's buttons, so this order and the button list in
// askOverwrite() must change together.
enum Answer : int { AnswerCancel = 0, AnswerOverwrite, AnswerOverwriteAll, AnswerSkip, AnswerSkipAll };

// Twelve of the 32 hex digits of a fresh UUID, enough to keep temporary names for the same file
// apart.
QString uniquePart()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// setPath() takes the path decoded, so a '%' or '?' in a photo's name stays part of the name
// instead of being read as URL syntax.
QUrl childOf(const QUrl &folder, const QString &name)
{
    QUrl url = folder;
    QString path = folder.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + name);
    return url;
}

// Strips trailing slashes so that a name can be appended with one: "/photos/" becomes "/photos",
// while a lone "/" stays.
QString localPath(const QUrl &url)
{
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool isReader(const QUrl &url)
{
    return url.scheme() == QLatin1String("webdav");
}

} // namespace

// About 300 reports per asset, but at least one per 512 KiB or so. A size of 30000000 gives a step
// of 100000, which two pieces of 61440 bytes reach; from 157286400 bytes on the cap of 524288
// holds.
qint64 PhotoImportJob::progressStep(qint64 size)
{
    return qMin<qint64>(size / 300, 524288);
}

PhotoImportJob::PhotoImportJob(const QVariantList &picked, const QUrl &folder, ServerSync sync)
    : m_picked(picked), m_folder(folder), m_sync(std::move(sync))
{ }

PhotoImportJob::~PhotoImportJob()
{
    // The thread must be gone before the link it may still use.
    m_stopped = true;
    // Called while this class is still whole, so cancel() reaches its own cancelled() and stops a
    // running upload. In the base destructor that override and m_link would already be gone.
    cancel();
    join();
}

void PhotoImportJob::cancelled()
{
    // The upload stops at once, not at its next progress report.
    std::lock_guard lock(m_putLock);
    // Null while no upload runs. upload() clears the pointer under the same lock before it
    // destroys the request, so stop() cannot hit a dead object.
    if (m_runningPut)
        m_runningPut->stop();
}

void PhotoImportJob::run()
{
    if (isReader(m_folder))
        m_link = std::make_unique<ReaderLink>(&m_cancelled);
    showProgress(localized("Importing Photos(Videos) ..."));
    for (const QVariant &element : m_picked) {
        // m_cancelled comes from the progress alert, m_stopped from Cancel in the overwrite
        // question; either ends the loop before the next asset is looked up.
        if (m_cancelled || m_stopped)
            break;
        const QUrl url = PhotoLibrary::assetURLOf(element);
        bool failed = false;
        const std::optional<PhotoAsset> asset = PhotoLibrary::current()->assetForURL(url, &failed);
        if (!asset) {
            // Gone from the library since it was picked, or unreadable: the others go on.
            qCInfo(lcFiles) << "Photo-library asset skipped:" << url.fileName()
                            << (failed ? "unreadable" : "missing");
            continue;
        }
        // A failed asset is logged and the others go on; a broken reader ends the import.
        if (importAsset(*asset) == Outcome::Stop)
            break;
    }
    // Also runs after a cancel or a failure, because earlier assets may already be on the reader.
    if (isReader(m_folder) && m_sync)
        m_sync(m_folder.host());
    // Released here because the link belongs to this thread, while the destructor runs on the main
    // thread.
    m_link.reset();
    dismissProgress();
    Setting::postNotificationOnMainThread(Notifications::RefreshContentOfDirectory, m_folder);
}

PhotoImportJob::Outcome PhotoImportJob::importAsset(const PhotoAsset &asset)
{
    // Without a slash lastIndexOf() gives -1, and mid(0) keeps the whole name.
    const QString name = asset.fileName.mid(asset.fileName.lastIndexOf(QLatin1Char('/')) + 1);
    if (!WebDAVClient::isUsableName(name)) {
        qCWarning(lcFiles) << "Photo-library asset skipped: its name cannot be used here";
        return Outcome::Failed;
    }
    const QUrl target = childOf(m_folder, name);
    const bool toReader = isReader(m_folder);
    // A local import is written beside its target, so that putting it in place is one rename.
    const QString temp = toReader
        ? AppPaths::temporaryPath() + QLatin1Char('/') + TransferLeftovers::temporaryName(name, uniquePart())
        : localPath(m_folder) + QLatin1Char('/') + TransferLeftovers::temporaryName(name, uniquePart());
    // After a successful rename the temporary name is gone and this removes nothing; on the other
    // ways out it clears the copy.
    const auto removeTemp = qScopeGuard([&temp] { QFile::remove(temp); });

    if (!copyBytes(asset, temp, name))
        return m_cancelled ? Outcome::Stop : Outcome::Failed;
    bool exists = false;
    // A Cancel in the question also ends up as Skipped; run() then leaves its loop because the
    // flag is set.
    if (!mayWrite(target, &exists))
        return m_broken ? Outcome::Stop : Outcome::Skipped;
    // Unlike a local failure, a failed upload ends the whole import, since the next asset would go
    // to the same reader.
    if (toReader)
        return upload(temp, target, exists) ? Outcome::Done : Outcome::Stop;

    const QByteArray from = QFile::encodeName(temp);
    const QByteArray to = QFile::encodeName(localPath(target));
    // Replacing only what the user allowed: a name that appeared meanwhile is not overwritten.
    const bool placed = exists
        ? std::rename(from.constData(), to.constData()) == 0
        : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
    if (!placed) {
        qCWarning(lcFiles) << "Imported photo not placed:" << name << std::strerror(errno);
        return Outcome::Failed;
    }
    return Outcome::Done;
}

// The size taken at lookup decides how much is copied: a file that shrank fails as a short read,
// and bytes added later are left out. An empty asset skips the loop, reports 100 % and leaves an
// empty file.
bool PhotoImportJob::copyBytes(const PhotoAsset &asset, const QString &path, const QString &targetName)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcFiles) << "Cannot write the imported photo:" << out.errorString();
        return false;
    }
    const std::unique_ptr<PhotoAssetReader> reader = PhotoLibrary::current()->open(asset);
    if (!reader) {
        qCWarning(lcFiles) << "Photo-library asset cannot be read:" << targetName;
        return false;
    }
    const qint64 size = asset.size;
    const qint64 step = progressStep(size);
    const auto fraction = [size](qint64 copied) { return size > 0 ? double(copied) / double(size) : 1.0; };
    QByteArray buffer(pieceSize, Qt::Uninitialized);
    qint64 copied = 0;
    qint64 reported = 0;
    while (copied < size && !m_cancelled) {
        // The last piece is cut to what is left: 100000 bytes are read as 61440 and then 38560.
        const qint64 wanted = qMin(pieceSize, size - copied);
        const qint64 got = reader->read(copied, buffer.data(), wanted);
        if (got > 0 && out.write(buffer.constData(), got) != got)
            return false;
        if (got != wanted) {
            // The asset changed or broke under the read: nothing truncated is stored.
            qCWarning(lcFiles) << "Short read of photo-library asset" << targetName << "after"
                               << copied + qMax<qint64>(got, 0) << "of" << size << "bytes";
            return false;
        }
        copied += got;
        if (copied - reported >= step) {
            reported = copied;
            report(progressText("Processing %@ %.1f%% ...", targetName, fraction(copied)),
                float(fraction(copied)));
        }
    }
    // The loop may end short of a full step, so the last state is reported once more.
    report(progressText("Processing %@ %.1f%% ...", targetName, fraction(copied)), float(fraction(copied)));
    return !m_cancelled && out.flush();
}

// Sets `exists` before deciding, because importAsset() uses it to choose between a replacing and a
// non-replacing placement. A dangling symbolic link counts as taken, although exists() follows it
// and says no. A failed lookup sets m_broken, which tells a broken reader from a refusal by the
// user.
bool PhotoImportJob::mayWrite(const QUrl &target, bool *exists)
{
    *exists = false;
    if (isReader(target)) {
        const ReaderLink::Lookup found = m_link->lookup(target);
        if (found == ReaderLink::Lookup::Failed) {
            qCWarning(lcFiles) << "Cannot check the import's target:" << m_link->lastError();
            m_broken = true;
            return false;
        }
        *exists = found == ReaderLink::Lookup::Found;
    } else {
        *exists = QFileInfo::exists(localPath(target)) || QFileInfo(localPath(target)).isSymLink();
    }
    if (!*exists)
        return true;
    const QString name = target.path().mid(target.path().lastIndexOf(QLatin1Char('/')) + 1);
    // An "all" answer given for an earlier asset settles this one without a question; the initial
    // 0 falls through to asking.
    switch (m_overwrite.load()) {
    case AnswerOverwriteAll:
        return true;
    case AnswerSkipAll:
        return false;
    default:
        return askOverwrite(name);
    }
}

// Shows the question on the main thread and blocks the job's thread until an answer or a cancel
// arrives. "Skip" (3) refuses this file alone, while "Overwrite all" (2) allows it and is kept in
// m_overwrite for the rest of the job.
bool PhotoImportJob::askOverwrite(const QString &name)
{
    // Reset before the question is posted; done later, it could wipe out an answer that had
    // already come.
    m_answer = -1;
    const QString message = localized("File already exists: %@").replace(QLatin1String("%@"), name);
    QObject *context = this->context();
    runOnThreadOf(context, [this, message, context] {
        const QStringList buttons {localized("Cancel"), localized("Overwrite"), localized("Overwrite all"),
            localized("Skip"), localized("Skip All")};
        AlertPresenter::current()->showConfirmation(OverwriteQuestionTag, localized("Error"), message,
            buttons, context, [this](int, int index) { m_answer = index; });
    });
    while (m_answer < 0 && !m_cancelled)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int answer = m_answer;
    // Still -1 means that the progress alert's cancel ended the wait.
    if (answer < 0)
        return false;
    // An index outside the button list is treated like Cancel.
    if (answer <= AnswerCancel || answer > AnswerSkipAll) {
        m_stopped = true;
        return false;
    }
    if (answer == AnswerOverwriteAll || answer == AnswerSkipAll)
        m_overwrite = answer;
    return answer == AnswerOverwrite || answer == AnswerOverwriteAll;
}

// Puts the file, moves it over the target if one is being replaced, then looks the target up and
// accepts it only with the expected size. Each failing step does its own cleanup on the reader.
bool PhotoImportJob::upload(const QString &path, const QUrl &target, bool replace)
{
    const QString name = target.path().mid(target.path().lastIndexOf(QLatin1Char('/')) + 1);
    // An existing target is replaced only once the new bytes are safely on the reader.
    QUrl written = target;
    if (replace)
        written = childOf(m_folder, TransferLeftovers::temporaryName(name, uniquePart()));
    std::unique_ptr<HTTPPut> put = HTTPPut::create(ReaderLink::requestUrl(written, false), path);
    if (!put)
        return false;
    const quint64 size = put->fileSize();
    {
        // cancel() sets the flag before it takes this lock. A cancel that came too early to see
        // the pointer is therefore caught by the m_cancelled test ahead of put().
        std::lock_guard lock(m_putLock);
        m_runningPut = put.get();
    }
    QPointer<QObject> context(this->context());
    // Shared with the callback, which runs on the main thread and keeps its own reference to it.
    auto last = std::make_shared<double>(0.0);
    bool ok = !m_cancelled &&
        put->put(
            [this, context, name, last](quint64 sent, quint64 total, bool &stop) {
                // Runs on the main thread, where the job is destroyed: alive while its context is.
                if (!context)
                    return;
                stop = m_cancelled;
                const double fraction = total > 0 ? double(sent) / double(total) : 1.0;
                // A tenth of a percent is the smallest change the text can show, so finer steps
                // are not posted.
                if (fraction > *last + 0.001) {
                    *last = fraction;
                    report(progressText("Processing %@ %.1f%% ...", name, fraction), float(fraction));
                }
            },
            [](bool) {});
    {
        std::lock_guard lock(m_putLock);
        m_runningPut = nullptr;
    }
    // A cancel that arrives just as the last bytes go out still counts as a failure and leads to
    // the cleanup at the end.
    ok = ok && !m_cancelled;
    if (ok && replace && !m_link->copyMove("MOVE", written, target, true)) {
        qCWarning(lcFiles) << "Imported photo not moved over its target:" << m_link->lastError();
        // Without an answer the reader may still be replacing the target with it.
        if (!m_link->outcomeUnknown())
            m_link->remove(written);
        return false;
    }
    if (ok) {
        FileItemPtr entry;
        // A successful status is not enough: the entry must be there with as many bytes as the
        // local file had when the request was made.
        ok = m_link->lookup(target, &entry) == ReaderLink::Lookup::Found && entry &&
            quint64(entry->size) == size;
        if (ok) {
            report(progressText("Processing %@ %.1f%% ...", name, 1.0), 1.0f);
            return true;
        }
        qCWarning(lcFiles) << "Imported photo not verified on the reader:" << name;
        if (!replace)
            m_link->remove(target);
        return false;
    }
    qCWarning(lcFiles) << "Upload of imported photo failed:" << name << "status" << put->statusCode();
    // For a replacement `written` is the temporary name, so the user's existing file is not
    // touched by this removal.
    m_link->remove(written, put->cleanupDeadline());
    return false;
}
