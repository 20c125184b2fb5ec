#pragma once

#include "Shared/Setting/FileItem.h"

#include <QString>
#include <QUrl>
#include <memory>

enum StorageType : int {
    StorageTypeUSB = 0, // 0..9: the reader's USB volumes in the order found
    StorageTypeSD = 10,
    StorageTypeOffline = 11,
    StorageTypeDevice = 12,
};

// One storage volume.
struct StorageInfo
{
    int type = 0;
    bool available = false;
    bool needLogin = false;
    QString name;
    QUrl url; // empty until the home screen sets it
    FileItemList items;

    // True when this storage orders before `other` (never "equal").
    bool orderedBefore(const StorageInfo &other) const;
};

using StorageInfoPtr = std::shared_ptr<StorageInfo>;
