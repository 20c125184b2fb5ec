#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>

// The sort codes of every file list (Setting::fileSortType).
enum FileSort : int {
    FileSortNameAscending = 256,
    FileSortNameDescending = 257,
    FileSortSizeAscending = 258,
    FileSortSizeDescending = 259,
    FileSortDateAscending = 260,
    FileSortDateDescending = 261,
    FileSortTypeAscending = 262,
    FileSortTypeDescending = 263,
};

struct FileItem;
using FileItemPtr = std::shared_ptr<FileItem>;
using FileItemList = QList<FileItemPtr>;

// One directory entry.
struct FileItem
{
    QString name;
    bool isDirectory = false;
    qint64 size = 0; // 0 when the listing gives no length
    int filetype = 0;
    QDateTime date;
    QDateTime createdDate;
    QUrl objectUrl;
    QString Id;
    QString parentId;
    int storageType = 0;

    // A new entry with file type 0; the name ".." makes it a folder.
    static FileItemPtr itemWithName(const QString &name);

    // -1, 0 or 1 for ascending order under Setting::sharedInstance()->fileSortType.
    int compare(const FileItem &other) const;
    // The same under an explicit sort code; codes outside 256..263 leave every pair equal.
    int compare(const FileItem &other, int sortType) const;
};

// Sorts `items` stably by the sort code, in the order FileItem::compare gives. Name and type keys are
// found once per entry rather than once per comparison.
void sortFileItems(FileItemList &items, int sortType);

// What differs between the screens that list a local folder.
enum class LocalListingVariant {
    SkipHidden, // media scan, local copies, subtitle look-up: names beginning with "." are skipped
    Explorer, // nothing skipped; sets createdDate
    Home, // skips exactly "Inbox" and ".Settings"; sets storageType 11
};

// Appends one entry per entry of the local folder `path` to `list`, in name order; nothing when it
// cannot be read.
// With `recursive` each name is the path below the documents folder ("/Photos/2014/a.jpg") and each
// folder's contents follow it, depth-first; symbolic links to folders are listed, never entered.
void recursivePath(const QString &path, FileItemList &list, bool recursive,
    LocalListingVariant variant = LocalListingVariant::SkipHidden);
