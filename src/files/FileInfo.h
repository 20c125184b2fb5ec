#pragma once

#include "Shared/MediaPlayer/MediaMetadata.h"
#include "Shared/Setting/FileItem.h"
#include "platform/services/ShareEntries.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

// What the file information screen shows of one item and does with it, without widgets.
namespace FileInfoRules {

// One value-style row: the title on the left, the value on the right.
struct Row
{
    QString title;
    QString value;
    bool opensRename = false; // the "Name" row
};

struct Section
{
    QString title; // empty: none
    QList<Row> rows;
};

// The kind of a file by its name: "MP3 Audio", "PDF Document", "TXT File" ...
QString typeText(const QUrl &url);
// Dates as "MM/d/yyyy HH:mm:ss" in the system's time zone (24-hour); empty for no date.
QString dateText(const QDateTime &date);
// Whole seconds: "mm:ss" below an hour, "h:mm:ss" from an hour.
QString durationText(double seconds);
// The storage that holds `url`, by name; and the item's folder relative to that storage ("/" at
// its root, empty when no storage holds it).
QString locationText(const QUrl &url);
QString pathText(const QUrl &url);
// A folder counts as one when its entry says so, or, without an entry, when the URL ends in "/".
bool isFolder(const QUrl &url, const FileItemPtr &item);
// Every section for the item; values of an unknown entry or media record read "Loading...".
QList<Section> sections(const QUrl &url, const FileItemPtr &item, const MediaMetadataPtr &metadata);
// The "Share to" menu for a file.
QList<ShareEntry> shareEntries(const QUrl &url);
// The item's URL once renamed to `name` (beside it, a folder's with its final "/").
QUrl renamedUrl(const QUrl &url, const QString &name, bool folder);

} // namespace FileInfoRules

// The blocking work of the screen, run on a worker.
namespace FileInfoWork {
// The item's entry: a local item's attributes, or the reader's Depth-0 answer; nullptr on failure.
FileItemPtr load(const QUrl &url);
// Renames in place; false when the name is taken or the rename failed.
bool rename(const QUrl &url, const QString &newName, bool folder);
} // namespace FileInfoWork
