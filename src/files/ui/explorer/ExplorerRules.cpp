/*
 * Answers an explorer's questions about listings, names and selections without keeping any state.
 * Name rules are forwarded to NewFolder and arrow placement to fittingPopoverArrow, so a change
 * there shows here too. Only the one-argument sortItems reads the shared Setting object; the other
 * functions work from their arguments.
 */
#include "files/ui/explorer/ExplorerRules.h"

#include "Shared/Setting/Setting.h"
#include "files/NewFolder.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ScreenRouter.h"

#include <QDir>
#include <QSet>
#include <algorithm>

namespace ExplorerRules {

bool isUnchangedListing(const FileItemList &shown, const FileItemList &fresh)
{
    if (shown.size() != fresh.size())
        return false;
    // Files and folders are kept apart, so a file "a" replaced by a folder "a" counts as a change.
    QSet<QString> files;
    QSet<QString> folders;
    for (const FileItemPtr &item : fresh)
        (item->isDirectory ? folders : files).insert(item->name);
    return std::all_of(shown.cbegin(), shown.cend(),
        [&](const FileItemPtr &item) { return (item->isDirectory ? folders : files).contains(item->name); });
}

int nextSortType(int current, int entry)
{
    if (entry < 0 || entry > 3)
        return -1;
    // Relies on each descending code directly following its ascending one. Entry 2 gives
    // FileSortNameAscending + 4; choosing it again gives + 5, and once more goes back to + 4.
    const int base = FileSortNameAscending + 2 * entry;
    return current == base ? base + 1 : base;
}

bool filenameIsValid(const QString &name)
{
    return NewFolder::filenameIsValid(name);
}

QString invalidFilenameMessage()
{
    return NewFolder::invalidFilenameMessage();
}

QString trimmedName(const QString &name)
{
    return NewFolder::trimmedName(name);
}

QList<ShareEntry> shareEntries(const FileItemList &selection)
{
    QList<ShareEntry> entries;
    if (selection.isEmpty())
        return entries;
    if (selection.size() == 1) {
        const FileItemPtr &item = selection.first();
        // A folder gets type 0 instead of being judged by its name, so a folder called x.jpg is
        // not taken for a photo.
        const int type = item->isDirectory ? 0 : Setting::detectFileType(item->name);
        if (type == FileTypePhoto)
            entries << ShareEntry::Facebook << ShareEntry::Twitter;
        entries << ShareEntry::OpenIn;
        // The range test depends on the order of the file type constants from FileTypeMusic to
        // FileTypeOtherVideo.
        if (type >= FileTypeMusic && type <= FileTypeOtherVideo)
            entries << ShareEntry::CopyURL << ShareEntry::PlayInVLC;
    }
    // Six entries can still be mailed; a seventh removes Email from the menu.
    if (selection.size() <= 6)
        entries << ShareEntry::Email;
    const bool allPictures = std::all_of(selection.cbegin(), selection.cend(), [](const FileItemPtr &item) {
        const int type = Setting::detectFileType(item->name);
        return !item->isDirectory && (type == FileTypeVideo || type == FileTypePhoto);
    });
    if (allPictures)
        entries << ShareEntry::CameraRoll;
    return entries;
}

PopoverArrow infoPopoverArrow(const QRect &cell, const QSize &view, const QSize &popover)
{
    return fittingPopoverArrow(cell, view, popover);
}

void sortItems(FileItemList &items)
{
    sortItems(items, Setting::sharedInstance()->fileSortType);
}

void sortItems(FileItemList &items, int sortType)
{
    const auto before = [sortType](const FileItemPtr &a, const FileItemPtr &b) {
        return a->compare(*b, sortType) < 0;
    };
    // A list the worker sorted already is checked in one pass, not sorted again.
    if (!std::is_sorted(items.cbegin(), items.cend(), before))
        sortFileItems(items, sortType);
}

} // namespace ExplorerRules

void ExplorerRules::removePrivateFolders(FileItemList &items, const QString &folder, const QString &docPath)
{
    // Cleaning both paths makes "/docs/" and "/docs" equal. With an empty docPath nothing is
    // removed.
    if (docPath.isEmpty() || QDir::cleanPath(folder) != QDir::cleanPath(docPath))
        return;
    items.removeIf([](const FileItemPtr &item) {
        return item->name == QLatin1String("Inbox") || item->name == QLatin1String(".Settings");
    });
}
