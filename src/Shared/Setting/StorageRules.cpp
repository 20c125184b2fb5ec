/*
 * Turns the root listing of a reader into storages and keeps the displayed list in step with it.
 * Entries are recognised by name and given a type, and the type is then the identity by which
 * merging matches new volumes to old ones. Merging updates the held objects in place, so other
 * holders of the same pointers see the change; copyStorages provides separate objects where that
 * is unwanted. Naming comes last, because the drive numbers follow the sorted order.
 */
#include "Shared/Setting/StorageRules.h"

#include "Shared/Setting/Setting.h"
#include "platform/Localization.h"

#include <algorithm>

namespace StorageRules {

int storageTypeForRootName(const QString &name, int usbSoFar)
{
    // USB is tested first, so a name containing both "usb" and "sd" is a USB volume. With two USB
    // volumes already counted, the next gets type 2; past LastUSBType the entry is rejected with
    // -1.
    if (name.contains(QLatin1String("usb"), Qt::CaseInsensitive))
        return usbSoFar <= LastUSBType ? StorageTypeUSB + usbSoFar : -1;
    if (name.contains(QLatin1String("sd"), Qt::CaseInsensitive))
        return StorageTypeSD;
    return -1;
}

QList<StorageInfoPtr> storagesFromRoot(const FileItemList &root, const QUrl &rootUrl)
{
    QList<StorageInfoPtr> found;
    int usb = 0;
    for (const FileItemPtr &entry : root) {
        if (!entry)
            continue;
        const bool isUSB = entry->name.contains(QLatin1String("usb"), Qt::CaseInsensitive);
        const int type = storageTypeForRootName(entry->name, usb);
        // Counted only after the type is worked out, so the first USB volume gets 0.
        if (isUSB)
            ++usb;
        // A second SD-like entry would only replace the first one's URL; keep the first.
        if (type < 0 || std::any_of(found.cbegin(), found.cend(), [type](const StorageInfoPtr &s) {
                return s->type == type;
            }))
            continue;
        auto storage = std::make_shared<StorageInfo>();
        storage->type = type;
        storage->available = true;
        storage->name = entry->name;
        storage->url = Setting::urlWithFullPath(rootUrl, entry);
        found.append(storage);
    }
    return found;
}

QList<StorageInfoPtr> copyStorages(const QList<StorageInfoPtr> &list)
{
    QList<StorageInfoPtr> copies;
    for (const StorageInfoPtr &storage : list) {
        // The structure itself is copied, so changing availability or the URL of a copy leaves the
        // original alone. Null entries are dropped.
        if (storage)
            copies.append(std::make_shared<StorageInfo>(*storage));
    }
    return copies;
}

void mergeFoundStorages(QList<StorageInfoPtr> &list, const QList<StorageInfoPtr> &found)
{
    const auto foundOfType = [&found](int type) -> StorageInfoPtr {
        for (const StorageInfoPtr &storage : found) {
            if (storage->type == type)
                return storage;
        }
        return nullptr;
    };
    for (auto it = list.begin(); it != list.end();) {
        const StorageInfoPtr &old = *it;
        if (const StorageInfoPtr fresh = foundOfType(old->type)) {
            // The name and needLogin of the held storage are kept; only what the reader has just
            // reported is replaced.
            old->available = true;
            old->url = fresh->url;
            old->items = fresh->items;
        } else if (old->type == StorageTypeOffline) {
            // The documents folder is not the reader's.
        } else if (old->type == StorageTypeUSB || old->type == StorageTypeSD) {
            // These two types stay in the list as unavailable placeholders, so that a volume which
            // returns finds its entry again.
            old->available = false;
            old->url = QUrl();
            old->items.clear();
        } else {
            // An extra USB volume that has gone away.
            it = list.erase(it);
            // erase() has already returned the next position; advancing again would skip an entry.
            continue;
        }
        ++it;
    }
    for (const StorageInfoPtr &fresh : found) {
        const bool held = std::any_of(
            list.cbegin(), list.cend(), [&fresh](const StorageInfoPtr &s) { return s->type == fresh->type; });
        if (!held)
            list.append(fresh);
    }
}

void markReaderStoragesUnavailable(QList<StorageInfoPtr> &list)
{
    for (const StorageInfoPtr &storage : list) {
        if (storage->type == StorageTypeOffline)
            continue;
        // The URL is kept here, unlike in mergeFoundStorages, which also clears it for a missing
        // volume.
        storage->available = false;
        storage->items.clear();
    }
}

void sortAndNameStorages(QList<StorageInfoPtr> &list)
{
    std::stable_sort(list.begin(), list.end(),
        [](const StorageInfoPtr &a, const StorageInfoPtr &b) { return a->orderedBefore(*b); });
    // The starting list holds one USB, one SD and one offline entry, and merging keeps all three.
    // A size of three therefore means a single USB drive, which needs no number.
    if (list.size() == 3) {
        for (const StorageInfoPtr &storage : list) {
            if (storage->type == StorageTypeUSB)
                storage->name = localized("USB Drive");
        }
        return;
    }
    // Numbers follow the list position, not the type: if type 3 is sorted before type 0, it
    // becomes #1 and type 0 becomes #2.
    int number = 1;
    for (const StorageInfoPtr &storage : list) {
        if (storage->type >= StorageTypeUSB && storage->type <= LastUSBType)
            storage->name =
                localized("USB Drive #%d").replace(QLatin1String("%d"), QString::number(number++));
    }
}

} // namespace StorageRules
