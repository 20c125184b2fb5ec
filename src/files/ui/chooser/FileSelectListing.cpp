/*
 * Collects the folders of one local or WebDAV folder for a chooser level. Both branches fill one
 * list and put it in order, and a last pass keeps only the directories. A URL of another scheme
 * gives an empty result with no error flag.
 */
#include "files/ui/chooser/FileSelectListing.h"

#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/Setting/Setting.h"

#include <QDir>
#include <algorithm>

namespace FileSelectListing {

namespace {

QString withoutTrailingSlash(QString path)
{
    // Stops at one character, so the root "/" survives.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

void orderReaderRoot(FileItemList &items, int sortType)
{
    static const QStringList slotNames {QStringLiteral("ka-vessaplus"), QStringLiteral("sdslot"),
        QStringLiteral("microsdslot"), QStringLiteral("usbslot")};
    // A single file or other folder in the list is enough to fall back to the normal sort.
    const bool onlySlots = !items.isEmpty() && items.size() <= 4 &&
        std::all_of(items.cbegin(), items.cend(), [](const FileItemPtr &item) {
            return item->isDirectory && slotNames.contains(item->name.toLower());
        });
    if (!onlySlots) {
        sortFileItems(items, sortType);
        return;
    }
    FileItemList ordered;
    // Going through the slot names rather than the items sets the order: "USBSlot", "SDSlot" comes
    // out as "SDSlot", "USBSlot".
    for (const QString &slot : slotNames) {
        for (const FileItemPtr &item : std::as_const(items)) {
            if (item->name.compare(slot, Qt::CaseInsensitive) == 0) {
                ordered << item;
                break;
            }
        }
    }
    items = ordered;
}

QUrl childFolderUrl(const QUrl &folder, const QString &name)
{
    return Setting::childURL(folder, name, true);
}

Result listFolders(const QUrl &url, int sortType, const QString &documentsPath)
{
    Result result;
    FileItemList list;
    QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (url.isLocalFile()) {
        recursivePath(path, list, false, LocalListingVariant::Explorer);
        // Both paths are cleaned first, so a trailing slash does not hide the match; the two names
        // are dropped at this level only.
        if (QDir::cleanPath(withoutTrailingSlash(path)) == QDir::cleanPath(documentsPath)) {
            list.removeIf([](const FileItemPtr &item) {
                return item->name == QLatin1String("Inbox") || item->name == QLatin1String(".Settings");
            });
        }
        sortFileItems(list, sortType);
    } else if (url.scheme() == QLatin1String("webdav")) {
        const ServerItemPtr reader = Setting::sharedInstance()->getWebDAVItem();
        // With no reader set up, the level is just empty and not marked invalid.
        if (!reader)
            return result;
        WebDAVClient client;
        result.invalidFolder = !client.listDir(url, list);
        result.readerTitle = reader->title;
        if (path.size() <= 1)
            Setting::removeHiddenFiles(list);
        orderReaderRoot(list, sortType);
    }
    // Done after ordering, so files still count in the slot test above.
    for (const FileItemPtr &item : std::as_const(list)) {
        if (item->isDirectory)
            result.folders << item;
    }
    return result;
}

} // namespace FileSelectListing
