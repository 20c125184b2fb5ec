/*
 * Maps the reader's API level to an image name and looks for that file in the chosen folder, or in
 * the installed one when none is set. The folder is shared state behind a mutex, so it can be set
 * and read from different threads.
 */
#include "admin/FirmwareImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace {

std::mutex folderMutex;
QString chosenFolder;

} // namespace

namespace FirmwareImage {

QString fileName(int apiLevel)
{
    switch (apiLevel) {
    case 1:
        return QStringLiteral("zkwfw_v1.1.5.2.bin");
    case 2:
        return QStringLiteral("zkwG2_v2.0.0.6.bin");
    default:
        return QString();
    }
}

void setFolder(const QString &folder)
{
    std::lock_guard lock(folderMutex);
    chosenFolder = folder;
}

QString folder()
{
    {
        std::lock_guard lock(folderMutex);
        if (!chosenFolder.isEmpty())
            return chosenFolder;
    }
    return QDir::cleanPath(
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/zembrik-wireless/fw"));
}

QString existingImagePath(int apiLevel)
{
    const QString name = fileName(apiLevel);
    if (name.isEmpty())
        return QString();
    // folder() takes folderMutex itself, so it must not be called with that lock held.
    const QFileInfo image(QDir(folder()).filePath(name));
    return image.isFile() && image.isReadable() ? image.absoluteFilePath() : QString();
}

} // namespace FirmwareImage
