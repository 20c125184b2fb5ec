/*
 * Decides what a tapped file opens, then applies the player and settings changes needed before its
 * screen shows. plan() changes no state; start() acts on the music and video kinds and returns an
 * empty session for the rest. Video sessions share one count: each hold raises it when made and
 * lowers it when destroyed, and the flags in Setting are reset when it reaches zero.
 */
#include "files/FileOpener.h"

#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/Setting/Setting.h"

#include <QFileInfo>

namespace {

// Video screens may overlap (a player pushed while another closes): the flags clear with the last.
int g_videoSessions = 0;

// One counted video. Copies of a session share a single hold, and the hold itself cannot be
// copied, so increments and decrements stay paired.
struct VideoHold
{
    VideoHold() { ++g_videoSessions; }
    ~VideoHold()
    {
        if (--g_videoSessions > 0)
            return;
        // A hold may go when no Setting exists; then there are no flags to reset, and none is
        // created for it.
        if (Setting *setting = Setting::existingInstance()) {
            setting->playingVideo = false;
            setting->stopProcessingMedia = false;
        }
    }
    VideoHold(const VideoHold &) = delete;
    VideoHold &operator=(const VideoHold &) = delete;
};

bool isDocumentType(int type)
{
    // A range test, so it depends on the document types standing together in the enum, from PDF to
    // web page.
    return type >= FileTypePDF && type <= FileTypeWebPage;
}

FileOpenPlan::Kind kindOf(int type)
{
    switch (type) {
    case FileTypeMusic:
        return FileOpenPlan::Kind::Music;
    case FileTypeVideo:
        return FileOpenPlan::Kind::Video;
    case FileTypePhoto:
        return FileOpenPlan::Kind::Photo;
    default:
        return isDocumentType(type) ? FileOpenPlan::Kind::Document : FileOpenPlan::Kind::Information;
    }
}

} // namespace

FileOpenPlan FileOpener::plan(const FileItemList &neighbours, const FileItemPtr &tapped, const UrlOf &urlOf)
{
    FileOpenPlan plan;
    if (!tapped || tapped->isDirectory)
        return plan;
    const int type = Setting::detectFileType(tapped->name);
    plan.kind = kindOf(type);
    plan.item = tapped;
    plan.url = urlOf(tapped);
    for (const FileItemPtr &entry : neighbours) {
        if (entry->isDirectory)
            continue;
        const int entryType = Setting::detectFileType(entry->name);
        // Taken before the append below, so the size so far is the place the tapped file will get:
        // after two entries of its type it is 2. Entries are compared by pointer; if none is the
        // tapped one, the index stays 0.
        if (entry == tapped)
            plan.index = int(plan.urls.size());
        if (entryType == type)
            plan.urls << urlOf(entry);
        if (entryType == FileTypeSubtitle && plan.kind == FileOpenPlan::Kind::Video)
            plan.subtitles << urlOf(entry);
    }
    if (plan.kind == FileOpenPlan::Kind::Document)
        plan.title = QFileInfo(plan.url.path()).completeBaseName();
    return plan;
}

VideoSession FileOpener::start(const FileOpenPlan &plan)
{
    Setting *setting = Setting::sharedInstance();
    VideoSession session;
    switch (plan.kind) {
    case FileOpenPlan::Kind::Music: {
        setting->stopProcessingMedia = true;
        AudioPlayer *player = AudioPlayer::sharedPlayer();
        player->setItems(plan.urls);
        player->setPlayingIndex(plan.index);
        player->play();
        break;
    }
    case FileOpenPlan::Kind::Video: {
        AudioPlayer *player = AudioPlayer::sharedPlayer();
        // Must be read before the player is paused or stopped, which would lose the answer.
        setting->resumeMusic = player->playing() && !player->paused();
        setting->stopProcessingMedia = true;
        if (player->playing())
            player->pause();
        else
            player->stop();
        // The caller has to keep this session, since dropping it clears the flags at once.
        return holdForVideo();
    }
    default:
        break;
    }
    return session;
}

VideoSession FileOpener::holdForVideo()
{
    Setting *setting = Setting::sharedInstance();
    setting->stopProcessingMedia = true;
    setting->playingVideo = true;
    VideoSession session;
    // The void pointer still remembers how to destroy a VideoHold, so the last copy going runs its
    // destructor.
    session.m_hold = std::make_shared<VideoHold>();
    return session;
}

int FileOpener::activeVideoSessions()
{
    return g_videoSessions;
}
