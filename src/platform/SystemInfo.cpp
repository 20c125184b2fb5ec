/*
 * Answers questions about disk space and hardware with statvfs and uname, and supplies the
 * process-wide default object.
 */
#include "platform/SystemInfo.h"

#include <QDir>
#include <QFileInfo>
#include <sys/statvfs.h>
#include <sys/utsname.h>

qint64 SystemInfo::freeSpace(const QString &path) const
{
    if (path.isEmpty())
        return -1;
    // A path not created yet is answered for the nearest folder that exists.
    QString probe = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // If only /data exists, /data/a/b is tried, then /data/a, then /data. The root test ends the
    // loop.
    while (!QFileInfo::exists(probe) && probe != QStringLiteral("/"))
        probe = QFileInfo(probe).absolutePath();
    struct statvfs fs
    { };
    if (statvfs(QFile::encodeName(probe).constData(), &fs) != 0)
        return -1;
    // Blocks open to unprivileged processes times the fragment size: 1000 of 4096 bytes give
    // 4096000.
    return static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize);
}

QString SystemInfo::machineName() const
{
    struct utsname name
    { };
    if (uname(&name) != 0)
        return {};
    return QString::fromLocal8Bit(name.machine);
}

template<>
SystemInfo *Installable<SystemInfo>::fallback()
{
    static SystemInfo realInfo;
    return &realInfo;
}
