#pragma once

#include "Shared/Setting/FileItem.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

// What a tap on a file opens, decided from the file and its neighbours (the folder's entries or the
// row's tiles, in display order).
struct FileOpenPlan
{
    enum class Kind { Nothing, Music, Video, Photo, Document, Information };

    Kind kind = Kind::Nothing;
    // Every neighbour of the tapped file's type, and the tapped file's place among them.
    QList<QUrl> urls;
    int index = 0;
    // A video's subtitle files: every subtitle entry among the neighbours.
    QList<QUrl> subtitles;
    // The tapped file, its URL and, for a document, the viewer's title (the name without extension).
    FileItemPtr item;
    QUrl url;
    QString title;
};

// Holds what opening a video changed in the settings (`playingVideo`, `stopProcessingMedia`) until
// the player screen ends: the last copy going, or end(), sets both back so the media queue and the
// remote controls run again. An empty session holds nothing.
class VideoSession
{
public:
    VideoSession() = default;
    bool isActive() const { return bool(m_hold); }
    void end() { m_hold.reset(); }

private:
    friend class FileOpener;
    std::shared_ptr<void> m_hold;
};

class FileOpener
{
public:
    using UrlOf = std::function<QUrl(const FileItemPtr &)>;

    // Folders among `neighbours` are skipped; a tapped folder plans nothing (the caller opens it).
    static FileOpenPlan plan(const FileItemList &neighbours, const FileItemPtr &tapped, const UrlOf &urlOf);

    // The player and settings side effects of opening `plan`, run just before its screen shows: songs
    // go to the music player and keep the media queue off songs and videos; a video pauses (or stops)
    // the music, remembers whether to resume it and holds the media queue for the returned session.
    static VideoSession start(const FileOpenPlan &plan);

    // The same hold for a video opened from the video library, which leaves the music player alone.
    static VideoSession holdForVideo();

    // Sessions alive right now (tests).
    static int activeVideoSessions();
};
