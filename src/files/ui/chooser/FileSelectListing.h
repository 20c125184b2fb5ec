#pragma once

#include "Shared/Setting/FileItem.h"

#include <QUrl>

// What one chooser level lists: only folders, never files.
namespace FileSelectListing {

struct Result
{
    FileItemList folders;
    // The reader's listing failed (the level stays empty and can still be chosen).
    bool invalidFolder = false;
    QString readerTitle;
};

// Lists the folder of a "file" or "webdav" URL, ordered by `sortType`. Worker thread.
Result listFolders(const QUrl &url, int sortType, const QString &documentsPath);

// A reader listing of one to four slot folders comes in the slots' fixed order; any other list is
// sorted by `sortType`.
void orderReaderRoot(FileItemList &items, int sortType);

// The URL of the child folder `name` of `folder`, ending in "/".
QUrl childFolderUrl(const QUrl &folder, const QString &name);

} // namespace FileSelectListing
