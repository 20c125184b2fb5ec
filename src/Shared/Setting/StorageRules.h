#pragma once

#include "Shared/Setting/FileItem.h"
#include "Shared/Setting/StorageInfo.h"

#include <QList>
#include <QString>
#include <QUrl>

// How the home screen turns the reader's root listing into storage volumes and folds them into
// the shared storage list. Pure functions over the given values, so a worker can compute on
// copies and the main thread applies the result.
namespace StorageRules {

// The highest USB type: the types 0..9 belong to USB volumes, 10 to the SD card.
constexpr int LastUSBType = 9;

// The storage type of a root entry named `name`, given how many USB volumes came before it:
// a name holding "usb" (any case) is the next USB volume, otherwise one holding "sd" is the SD
// card; -1 for anything else, and for USB volumes past the last USB type.
int storageTypeForRootName(const QString &name, int usbSoFar);

// One available storage per accepted root entry, with the entry's item URL under `rootUrl`.
QList<StorageInfoPtr> storagesFromRoot(const FileItemList &root, const QUrl &rootUrl);

// A fresh copy of every storage, so the copies can be changed without touching the shared ones.
QList<StorageInfoPtr> copyStorages(const QList<StorageInfoPtr> &list);

// Folds the volumes found at the reader's root into `list` (changing its storages in place).
void mergeFoundStorages(QList<StorageInfoPtr> &list, const QList<StorageInfoPtr> &found);

// The reader is absent or its root could not be listed: every reader volume is unavailable and empty.
void markReaderStoragesUnavailable(QList<StorageInfoPtr> &list);

// Sorts the list and names the USB volumes ("USB Drive" when it is the only one beside the SD
// card and Offline Files, else "USB Drive #1", "#2" ... in list order).
void sortAndNameStorages(QList<StorageInfoPtr> &list);

} // namespace StorageRules
