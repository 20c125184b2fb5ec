/*
 * Works out the documents, settings and temporary folders, and creates and empties the temporary
 * one. The setters store a cleaned override under a mutex; the getters return it when set and
 * otherwise build a path from the platform's standard locations. prepareTemporaryFolder acts on
 * what temporaryPath returns at that moment, so an override has to be set before it runs.
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <mutex>

namespace {

std::mutex g_mutex;
QString g_documentsOverride;
QString g_temporaryOverride;

const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
    QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;

// An empty dir stays empty, which the getters read as "no override"; without the check it would
// become the working directory.
QString cleaned(const QString &dir)
{
    return dir.isEmpty() ? QString() : QDir::cleanPath(QDir(dir).absolutePath());
}

// Folders that must never be emptied, whatever an override says.
bool isSharedFolder(const QString &path)
{
    // The canonical path resolves links, so a link to /tmp is recognised too. It is empty for a
    // path that does not exist yet.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    const QStringList shared {QStringLiteral("/"), QStringLiteral("/tmp"), QStringLiteral("/var/tmp"),
        QFileInfo(QDir::tempPath()).canonicalFilePath(), QFileInfo(QDir::homePath()).canonicalFilePath()};
    return shared.contains(canonical);
}

} // namespace

namespace AppPaths {

void setDocumentsOverride(const QString &dir)
{
    std::lock_guard lock(g_mutex);
    g_documentsOverride = cleaned(dir);
}

QString documentsPath()
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_documentsOverride.isEmpty())
            return g_documentsOverride;
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Documents");
}

QString settingsPath()
{
    return documentsPath() + QStringLiteral("/.Settings");
}

void setTemporaryOverride(const QString &dir)
{
    std::lock_guard lock(g_mutex);
    g_temporaryOverride = cleaned(dir);
}

QString temporaryPath()
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_temporaryOverride.isEmpty())
            return g_temporaryOverride;
    }
    // An unknown cache location must not turn "" + "/tmp" into the shared /tmp.
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/tmp");
}

void prepareTemporaryFolder()
{
    const QString path = temporaryPath();
    if (path.isEmpty() || isSharedFolder(path))
        return;
    QDir().mkpath(path);
    // mkpath leaves the mode of an existing folder as it was, so the permissions are set
    // separately.
    QFile::setPermissions(path, ownerOnly);

    QDir dir(path);
    // Hidden adds the dot files, and System adds sockets, pipes and broken links, which would
    // otherwise stay behind.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A link is removed itself; what it points to is left alone.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

} // namespace AppPaths
