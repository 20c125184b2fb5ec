#pragma once

#include "platform/services/ShareEntries.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

// The player screen's rules that need no widget.
namespace VideoPlayerRules {

// The largest 16:9 box inside the area above a 44-point toolbar of a W x H view, centred in it.
QRectF videoBox(const QSizeF &view);

// "Open in" and "Email" always; "Copy URL" and "Play in VLC" for an item that is not a local file;
// "Camera Roll" for a playable video type.
QList<ShareEntry> shareEntries(const QUrl &item);

// Blocking, on a worker: the subtitle files (srt, ssa, ass) of the folder holding `item`, in the
// listing's order; a reader folder is listed over WebDAV, a local one without its hidden names.
// Empty when the listing fails.
QList<QUrl> findSubtitleFiles(const QUrl &item);

} // namespace VideoPlayerRules
