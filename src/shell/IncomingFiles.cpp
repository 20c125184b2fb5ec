#include "shell/IncomingFiles.h"

#include "Shared/Setting/Setting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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

bool prepareInbox(const QString &inbox)
{
    const QByteArray path = QFile::encodeName(inbox);
    struct stat info = {};
    if (::lstat(path.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        // Whatever else holds the name (a stray file, a link elsewhere) is not our folder.
        if (::unlink(path.constData()) != 0)
            return false;
    }
    return QDir().mkpath(inbox);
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
    const QString target = inbox + QLatin1Char('/') + name;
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
    result.inboxFile = target;
    return result;
}

bool isInInbox(const QString &path, const QString &documentsPath)
{
    const QFileInfo file(path);
    return QDir::cleanPath(file.absolutePath()) == QDir::cleanPath(inboxPath(documentsPath)) &&
        !file.fileName().isEmpty();
}

QString moveIntoDocuments(const QString &inboxFile, const QString &documentsPath)
{
    const QString name = QFileInfo(inboxFile).fileName();
    const QString target = Setting::getIncrementFileNameInPath(documentsPath, name);
    // QFile::rename never replaces an existing file.
    if (target.isEmpty() || !QFile::rename(inboxFile, target))
        return {};
    QDir(inboxPath(documentsPath)).removeRecursively();
    return target;
}

} // namespace IncomingFiles
