#pragma once

#include "Shared/Setting/FileItem.h"
#include "platform/services/ShareEntries.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

enum class PopoverArrow;

// The explorer's decisions that need no widget: popover placement, the listing comparison, the sort toggle,
// the name rule and which share entries a selection offers.
namespace ExplorerRules {

// True when `fresh` has as many entries as `shown` and every shown entry has one of the same name
// and folder flag in it; order, sizes and dates do not count.
bool isUnchangedListing(const FileItemList &shown, const FileItemList &fresh);

// The sort code after choosing menu entry `entry` (0 name, 1 size, 2 date, 3 type) under `current`:
// the same entry again toggles the direction, another one starts ascending. -1 for other entries.
int nextSortType(int current, int entry);

// Folder and file names: none of \ / : * ? " < > | and neither "." nor "..". Empty is allowed (and
// creates nothing).
bool filenameIsValid(const QString &name);
QString invalidFilenameMessage();
// Spaces and tabs off both ends.
QString trimmedName(const QString &name);

// The share menu entries for a selection, in menu order.
QList<ShareEntry> shareEntries(const FileItemList &selection);

// Where an information popover of `popover` size goes for a cell at `cell` in a view of `view`.
PopoverArrow infoPopoverArrow(const QRect &cell, const QSize &view, const QSize &popover);

// At the documents folder itself, drops the application's own "Inbox" and ".Settings", which the
// user must never act on; elsewhere such names are the user's and stay.
void removePrivateFolders(FileItemList &items, const QString &folder, const QString &docPath);

// Sorts by the current sort code (main thread), keeping the order of equal entries.
void sortItems(FileItemList &items);
void sortItems(FileItemList &items, int sortType);

} // namespace ExplorerRules
