#pragma once

#include <QString>

// Every notification name the application posts or observes, in one place so that a poster and its
// observers cannot drift apart. The strings are fixed: tests and peers match them literally.
namespace Notifications {

// Discovery and the reader (object: a ServerItem for a detection, the reader's IP for a mounted disk).
inline const QString DeviceSearchEnded = QStringLiteral("DeviceSearchEndedNotification");
inline const QString KaVessaDeviceDetected = QStringLiteral("KaVessaDeviceDetectedNotification");
inline const QString KaVessaRemovableDiskMounted = QStringLiteral("KaVessaRemovableDiskMountedNotification");
inline const QString ZKWRebooting = QStringLiteral("ZKWRebootingNotification");
inline const QString USBDeviceUnlocked = QStringLiteral("USBDeviceUnlockedNotification");

// Transfers and file actions (object: the destination or changed folder URL where one is carried).
inline const QString FileTransferInProgress = QStringLiteral("FileTransferInProgressNotification");
inline const QString FileStartTransferring = QStringLiteral("FileStartTransferringNotification");
inline const QString FileCopy = QStringLiteral("FileCopyNotification");
inline const QString FileMove = QStringLiteral("FileMoveNotification");
inline const QString FileSelectCancel = QStringLiteral("FileSelectCancelNotification");
inline const QString FileOpenIn = QStringLiteral("FileOpenInNotification");
inline const QString EditingFinished = QStringLiteral("EditingFinishedNotification");
inline const QString RefreshContentOfDirectory = QStringLiteral("RefreshContentOfDirectoryNotification");

// The media library (object: the item URL of a cached image).
inline const QString MediaCached = QStringLiteral("MediaCachedNotification");
inline const QString MediaFilesIsLoadedOnServer = QStringLiteral("MediaFilesIsLoadedOnServerNotification");

// The music player.
inline const QString APStateChanged = QStringLiteral("APStateChangedNotification");
inline const QString APMetaDataUpdated = QStringLiteral("APMetaDataUpdatedNotification");
inline const QString APAudioProgressChanged = QStringLiteral("APAudioProgressChangedNotification");

// The home screen and the side bar (object: a section index or an index path).
inline const QString StorageSeeAll = QStringLiteral("StorageSeeAllNotification");
inline const QString StorageFileItemSelected = QStringLiteral("StorageFileItemSelectedNotification");
inline const QString SideBarViewAction = QStringLiteral("SideBarViewActionNotification");

} // namespace Notifications
