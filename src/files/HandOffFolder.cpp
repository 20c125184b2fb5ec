/*
 * Keeps copies of handed-over files in one folder per hand-off under a common root, and removes
 * them by age. place() first sweeps out old entries, then makes the root private, creates a
 * randomly named folder and copies the file into it. The folder deletes itself until the copy has
 * succeeded, so a failed hand-off leaves nothing behind.
 */
#include "files/HandOffFolder.h"

#include "Shared/Setting/Setting.h"
#include "platform/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

Q_LOGGING_CATEGORY(lcHandOffFolder, "zembrik.files.handoff")

namespace {

const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
    QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;

bool makePrivateRoot(const QString &root)
{
    if (!QDir().mkpath(root))
        return false;
    // Set on each call, so a root that already existed with wider permissions is narrowed too.
    return QFile::setPermissions(root, ownerOnly);
}

} // namespace

namespace HandOffFolder {

QString root()
{
    return Setting::sharedInstance()->settingPath + QStringLiteral("/HandOff");
}

void clearOlderThan(const QDateTime &cutoff)
{
    QDir dir(root());
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // With a cutoff 24 hours back, an entry changed 23 hours ago stays and one changed 25
        // hours ago goes; one exactly at the cutoff stays.
        if (entry.lastModified() >= cutoff)
            continue;
        // Only the folders made here live below the root; a link is removed, never followed.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        if (!removed)
            qCWarning(lcHandOffFolder) << "cannot remove the old hand-off" << entry.fileName();
    }
}

QString place(const QString &source)
{
    const QString base = root();
    clearOlderThan(QDateTime::currentDateTime().addSecs(-std::chrono::seconds(maxAge).count()));
    const QFileInfo info(source);
    if (!info.isFile() || !makePrivateRoot(base))
        return {};
    // A fresh, unpredictable folder per hand-off: two files of one name never meet.
    QTemporaryDir folder(base + QStringLiteral("/XXXXXX"));
    if (!folder.isValid()) {
        qCWarning(lcHandOffFolder) << "cannot make a hand-off folder:" << folder.errorString();
        return {};
    }
    const QString target = folder.filePath(info.fileName());
    if (!QFile::copy(source, target)) {
        qCWarning(lcHandOffFolder) << "cannot copy" << info.fileName() << "for the hand-off";
        return {};
    }
    // Must come last: every earlier return relies on the destructor to delete the folder with
    // whatever was copied.
    folder.setAutoRemove(false);
    return target;
}

} // namespace HandOffFolder
