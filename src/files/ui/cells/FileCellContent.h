#pragma once

#include "Shared/MediaPlayer/MediaMetadata.h"
#include "Shared/Setting/FileItem.h"
#include "platform/Image.h"

#include <QString>
#include <optional>

// What a file cell shows, worked out without any widget, so that every screen and the tests see
// the same texts and images.
namespace FileCellContent {

// Largest icon width, in points, before an image is scaled down to a square of that side.
constexpr qreal TileImageSide = 72;
constexpr qreal RowImageSide = 33;

// The file-type code a cell goes by: the folder code for folders, else the code of the name.
int cellFileType(const FileItem &item);
// The icon name of a tile ("file_music"); a list row appends "_small".
QString iconName(const FileItem &item, bool row);
// The table cell's icon ("file_normal_small" for everything but folders and media).
QString tableIconName(const FileItem &item);
// Whether the cached media thumbnail replaces the icon.
bool usesThumbnail(const FileItem &item);

// The localized kind name of a document code, empty for other codes.
QString kindName(int fileType);
// The duration, dimensions or kind name after the size; empty when there is none.
QString kindText(int fileType, const MediaMetadataFields *metadata);
// "<size>, <kind>" or "<size>" for a file; empty for a folder.
QString subtitle(const FileItem &item, const MediaMetadata *metadata);
// The last path component of a name ("/Music/a.mp3" gives "a.mp3").
QString displayName(const QString &name);

// The image to draw: the thumbnail (cropped to its centre square) when there is one, else the icon;
// scaled to side x side when wider than `side`.
Image cellImage(const Image &icon, const std::optional<Image> &thumbnail, qreal side);

} // namespace FileCellContent
