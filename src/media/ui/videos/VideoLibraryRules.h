#pragma once

#include "Shared/MediaPlayer/MediaMetadata.h"

#include <QString>

// The video library's orders and its cells' duration text, without widgets.
namespace VideoLibraryRules {

// Sort codes of the menu's entries "Name", "Size", "Date", "Type" (positions 0 to 3); -1 otherwise.
int sortTypeForIndex(int index);
// -1, 0 or 1: 256 the file name and 262 the extension, both by collation ignoring case; 258 the
// size; 260 the modification date. Any other code compares equal.
int compareVideos(const MediaMetadata &a, const MediaMetadata &b, int sortType);
void sortVideos(MediaMetadataList &entries, int sortType);
// The cell's label: the whole seconds of the duration once the metadata is read, else "--:--".
QString durationLabel(const MediaMetadata &entry);

} // namespace VideoLibraryRules
