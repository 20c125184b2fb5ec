#include "shell/IncomingFiles.h"

#include "Shared/Setting/Setting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(const QString &what, int error)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

// Closes the descriptor however the copy ends.
struct FileDescriptor
{
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}

// What the hand-ins of this process put in place, so that only that is removed again: the user
// may keep a folder of their own called "Inbox". Main thread only.
struct HandInRecord
{
    QSet<QString> createdInboxes;
    QHash<QString, QString> copies; // Inbox copy -> the name it was handed in under
};

HandInRecord &record()
{
    static HandInRecord handIns;
    return handIns;
}

bool prepareInbox(const QString &inbox)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(inbox).constData(), &info) == 0)
        return S_ISDIR(info.st_mode); // whatever else holds the name is the user's, and stays
    if (!QDir().mkpath(inbox))
        return false;
    record().createdInboxes.insert(QDir::cleanPath(inbox));
    return true;
}

// Removes the Inbox once it holds nothing, and only when a hand-in created it.
void removeOwnInbox(const QString &inbox)
{
    const QString path = QDir::cleanPath(inbox);
    HandInRecord &handIns = record();
    if (!handIns.createdInboxes.contains(path))
        return;
    for (auto it = handIns.copies.cbegin(); it != handIns.copies.cend(); ++it) {
        if (QFileInfo(it.key()).absolutePath() == path)
            return;
    }
    if (::rmdir(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        handIns.createdInboxes.remove(path);
}

} // namespace

namespace IncomingFiles {

QString inboxPath(const QString &documentsPath)
{
    return documentsPath + QStringLiteral("/Inbox");
}

CopyResult copyIntoInbox(const QString &source, const QString &documentsPath)
{
    CopyResult result;
    const QString name = QFileInfo(source).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        result.error = QStringLiteral("%1 names no file").arg(source);
        return result;
    }
    const QByteArray sourcePath = QFile::encodeName(source);
    struct stat before = {};
    if (::stat(sourcePath.constData(), &before) != 0) {
        result.error = systemError(source, errno);
        return result;
    }
    // Refused before opening: opening a pipe or a device could block or have effects of its own.
    if (!S_ISREG(before.st_mode)) {
        result.error = QStringLiteral("%1 is %2").arg(source, kindOf(before.st_mode));
        return result;
    }
    FileDescriptor input;
    input.fd = ::open(sourcePath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (input.fd < 0) {
        result.error = systemError(source, errno);
        return result;
    }
    // The name may have been swapped since stat(); what is open is what counts.
    struct stat opened = {};
    if (::fstat(input.fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
        opened.st_ino != before.st_ino) {
        result.error = QStringLiteral("%1 changed while it was opened").arg(source);
        return result;
    }

    const QString inbox = inboxPath(documentsPath);
    if (!prepareInbox(inbox)) {
        result.error = QStringLiteral("cannot create %1").arg(inbox);
        return result;
    }
    // An older copy of our own is replaced; a file of the user's is never touched.
    QString target = QDir::cleanPath(inbox + QLatin1Char('/') + name);
    if (QFileInfo::exists(target) && !record().copies.contains(target))
        target = QDir::cleanPath(Setting::getIncrementFileNameInPath(inbox, name));
    if (target.isEmpty()) {
        result.error = QStringLiteral("no free name for %1 in %2").arg(name, inbox);
        return result;
    }
    QSaveFile output(target);
    if (!output.open(QIODevice::WriteOnly)) {
        result.error = QStringLiteral("cannot write %1: %2").arg(target, output.errorString());
        return result;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(input.fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.error = systemError(source, errno);
            output.cancelWriting();
            return result;
        }
        if (output.write(buffer, got) != got) {
            result.error = QStringLiteral("cannot write %1: %2").arg(target, output.errorString());
            output.cancelWriting();
            return result;
        }
    }
    if (!output.commit()) {
        result.error = QStringLiteral("cannot write %1: %2").arg(target, output.errorString());
        return result;
    }
    // The copy keeps the original's modification time.
    const struct timespec times[2] = {opened.st_atim, opened.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0);
    record().copies.insert(target, name);
    result.inboxFile = target;
    return result;
}

bool isInInbox(const QString &path, const QString &documentsPath)
{
    const QFileInfo file(path);
    return QDir::cleanPath(file.absolutePath()) == QDir::cleanPath(inboxPath(documentsPath)) &&
        !file.fileName().isEmpty();
}

bool isHandedInCopy(const QString &path, const QString &documentsPath)
{
    return isInInbox(path, documentsPath) && record().copies.contains(QDir::cleanPath(path));
}

QString moveIntoDocuments(const QString &inboxFile, const QString &documentsPath)
{
    const QString copy = QDir::cleanPath(inboxFile);
    const QString name = record().copies.value(copy, QFileInfo(inboxFile).fileName());
    const QString target = Setting::getIncrementFileNameInPath(documentsPath, name);
    // QFile::rename never replaces an existing file.
    if (target.isEmpty() || !QFile::rename(inboxFile, target))
        return {};
    record().copies.remove(copy);
    removeOwnInbox(inboxPath(documentsPath));
    return target;
}

} // namespace IncomingFiles
