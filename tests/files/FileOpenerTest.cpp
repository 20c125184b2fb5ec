/*
 * Turns a tapped entry of a folder listing into a plan, starts that plan and checks what happens
 * to the shared player and settings. The plan is built from the whole listing, the tapped item and
 * a function that gives an item its URL; starting it returns a session object. A video's session
 * keeps flags in the shared Setting raised until its last holder lets go, so the tests read those
 * flags between start and end.
 */
#include "files/FileOpener.h"
#include "Shared/MediaPlayer/Player/PlayerTestSupport.h"

namespace {

// Entries named as in a folder; a trailing "/" makes a folder.
FileItemList entries(const QStringList &names)
{
    FileItemList list;
    // Taken by value because the marker slash is cut off: "Album/" becomes a folder named "Album".
    for (QString name : names) {
        const bool folder = name.endsWith(QLatin1Char('/'));
        if (folder)
            name.chop(1);
        auto item = FileItem::itemWithName(name);
        item->isDirectory = folder;
        list << item;
    }
    return list;
}

QUrl urlOf(const FileItemPtr &item)
{
    return QUrl(QStringLiteral("webdav://198.18.0.1/F/") + item->name);
}

QStringList names(const QList<QUrl> &urls)
{
    QStringList list;
    for (const QUrl &url : urls)
        list << url.fileName();
    return list;
}

} // namespace

using FileOpenerTest = PlayerTest;

TEST_F(FileOpenerTest, ATapOpensItsTypeWithTheNeighboursOfThatType)
{
    // Types are mixed so that the index must count within the filtered list: later.mp4 is ninth
    // here but has index 1 among the two videos. a.JPG shows that the extension's case is ignored.
    const FileItemList folder = entries({"b.jpg", "Album/", "clip.mp4", "a.JPG", "talk.srt", "song.mp3",
        "Report.final.pdf", "notes.xyz", "later.mp4", "c.png", "films.ass", "x.jpg/"});
    using Kind = FileOpenPlan::Kind;
    const struct
    {
        const char *tapped;
        Kind kind;
        QStringList urls;
        int index;
        QStringList subtitles;
        const char *title;
    } cases[] = {
        {"a.JPG", Kind::Photo, {"b.jpg", "a.JPG", "c.png"}, 1, {}, ""},
        {"later.mp4", Kind::Video, {"clip.mp4", "later.mp4"}, 1, {"talk.srt", "films.ass"}, ""},
        {"song.mp3", Kind::Music, {"song.mp3"}, 0, {}, ""},
        {"Report.final.pdf", Kind::Document, {"Report.final.pdf"}, 0, {}, "Report.final"},
        {"notes.xyz", Kind::Information, {"notes.xyz"}, 0, {}, ""},
        // A subtitle file has no viewer of its own.
        {"talk.srt", Kind::Information, {"talk.srt", "films.ass"}, 0, {}, ""},
        // A folder is the caller's to open, even one named like a photo.
        {"Album", Kind::Nothing, {}, 0, {}, ""},
        {"x.jpg", Kind::Nothing, {}, 0, {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tapped);
        const auto tapped = std::find_if(folder.cbegin(), folder.cend(),
            [&](const FileItemPtr &item) { return item->name == QLatin1String(c.tapped); });
        ASSERT_NE(tapped, folder.cend());
        const FileOpenPlan plan = FileOpener::plan(folder, *tapped, urlOf);
        EXPECT_EQ(plan.kind, c.kind);
        EXPECT_EQ(names(plan.urls), c.urls);
        EXPECT_EQ(plan.index, c.index);
        EXPECT_EQ(names(plan.subtitles), c.subtitles);
        EXPECT_EQ(plan.title, QString::fromUtf8(c.title));
        // A plan of kind Nothing is checked for empty lists, index 0 and no title; its item and
        // url are not looked at.
        if (c.kind != Kind::Nothing) {
            EXPECT_EQ(plan.item, *tapped);
            EXPECT_EQ(plan.url, urlOf(*tapped));
        }
    }
}

TEST_F(FileOpenerTest, SongsGoToThePlayerAndKeepTheQueueOffMedia)
{
    const FileItemList folder = entries({"a.mp3", "b.mp3", "c.jpg"});
    const FileOpenPlan plan = FileOpener::plan(folder, folder.at(1), urlOf);
    const VideoSession session = FileOpener::start(plan);
    // A song yields an inactive session, yet stopProcessingMedia is raised, so that flag does not
    // depend on a video session.
    EXPECT_FALSE(session.isActive());
    EXPECT_EQ(player->items(), plan.urls);
    EXPECT_EQ(player->playingIndex(), 1);
    EXPECT_TRUE(player->playing());
    EXPECT_TRUE(Setting::sharedInstance()->stopProcessingMedia);
    EXPECT_FALSE(Setting::sharedInstance()->playingVideo);
}

TEST_F(FileOpenerTest, AVideoHoldsTheQueueAndPausesMusicUntilItsLastSessionEnds)
{
    Setting *setting = Setting::sharedInstance();
    // Music must be playing before the video starts, because resumeMusic records whether there was
    // something to pause.
    startAt(2, 0);
    ASSERT_TRUE(player->playing());
    const FileItemList folder = entries({"clip.mp4", "other.mp4"});
    VideoSession first = FileOpener::start(FileOpener::plan(folder, folder.at(0), urlOf));
    EXPECT_TRUE(first.isActive());
    EXPECT_TRUE(setting->resumeMusic) << "music was playing";
    EXPECT_TRUE(player->paused());
    EXPECT_TRUE(setting->playingVideo);
    EXPECT_TRUE(setting->stopProcessingMedia);

    // A copy held elsewhere and a second player keep the flags until the last one goes.
    VideoSession copy = first;
    VideoSession second = FileOpener::start(FileOpener::plan(folder, folder.at(1), urlOf));
    EXPECT_FALSE(setting->resumeMusic) << "the music was already paused";
    // Three holders stand for two starts: ending first leaves copy, ending copy leaves second, and
    // the flags drop at the third end.
    first.end();
    copy.end();
    EXPECT_TRUE(setting->playingVideo);
    second.end();
    EXPECT_FALSE(setting->playingVideo);
    EXPECT_FALSE(setting->stopProcessingMedia);
    EXPECT_EQ(FileOpener::activeVideoSessions(), 0);

    {
        // No end() is called here; the destructor has to release the flags.
        const VideoSession scoped = FileOpener::start(FileOpener::plan(folder, folder.at(0), urlOf));
        EXPECT_TRUE(setting->playingVideo);
    }
    EXPECT_FALSE(setting->playingVideo) << "a session that goes out of scope ends";
}
