/*
 * Answers three questions about a video without touching any widget: where its picture goes, what
 * it can be shared to and which subtitle files lie beside it. The functions share no state.
 */
#include "media/ui/videoplayer/VideoPlayerRules.h"

#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/Setting/FileItem.h"
#include "Shared/Setting/Setting.h"
#include "platform/ui/ScreenLogging.h"

#include <QFileInfo>

namespace VideoPlayerRules {

QRectF videoBox(const QSizeF &view)
{
    const double width = view.width();
    const double height = std::max(0.0, view.height() - 44);
    // Full width is tried first: a 400x844 view leaves 800 of height, so the box is 400x225 at y =
    // 287.5. A 1000x444 view leaves 400, less than the 562.5 needed, so the height rules and the
    // width becomes about 711.
    double h = width * 9 / 16;
    double w = width;
    if (h > height) {
        h = height;
        w = h * 16 / 9;
    }
    return QRectF((width - w) / 2, (height - h) / 2, w, h);
}

QList<ShareEntry> shareEntries(const QUrl &item)
{
    QList<ShareEntry> entries {ShareEntry::OpenIn, ShareEntry::Email};
    if (!item.isLocalFile())
        entries << ShareEntry::CopyURL << ShareEntry::PlayInVLC;
    if (Setting::detectFileType(item.path()) == FileTypeVideo)
        entries << ShareEntry::CameraRoll;
    return entries;
}

QList<QUrl> findSubtitleFiles(const QUrl &item)
{
    const QUrl folder = item.adjusted(QUrl::RemoveFilename);
    FileItemList entries;
    // A URL that is neither webdav nor local leaves the entries empty, so no subtitles are
    // reported for it.
    if (item.scheme().compare(QLatin1String("webdav"), Qt::CaseInsensitive) == 0) {
        WebDAVClient client;
        if (!client.listDir(folder, entries)) {
            qCInfo(lcMediaScreens) << "No subtitles: the folder could not be listed:" << client.lastError();
            return {};
        }
    } else if (item.isLocalFile()) {
        recursivePath(QFileInfo(item.toLocalFile()).path(), entries, false);
    }
    QList<QUrl> subtitles;
    for (const FileItemPtr &entry : std::as_const(entries)) {
        if (!entry->isDirectory && Setting::detectFileType(entry->name) == FileTypeSubtitle)
            subtitles << Setting::urlWithFullPath(folder, entry);
    }
    return subtitles;
}

} // namespace VideoPlayerRules
