#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>

// Where files handed to another program (an "Open in" handler, the mail composer) are copied. That
// program may read its copy long after the hand-over, even after this application has ended and
// emptied its file cache, so each hand-off gets a folder of its own that only its age removes.
namespace HandOffFolder {

// How long a handed-off copy is kept.
inline constexpr std::chrono::hours maxAge {24};

// The folder of every hand-off, private to the user, beside the file cache.
QString root();

// Copies `source` (streamed, never read whole) into a new folder of its own below the root, under
// the same file name; answers the copy's path, or empty when it could not be made. Removes the
// hand-offs that have passed their age first.
QString place(const QString &source);

// Removes the hand-offs last changed before `cutoff`.
void clearOlderThan(const QDateTime &cutoff);

} // namespace HandOffFolder
