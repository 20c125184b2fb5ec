/*
 * Drives the music player through its public methods and judges the result by what a fake platform
 * player, a fake library and a notification counter recorded. The backend pointer stays null until
 * the player first opens an item, so tests start a song before they touch it. An updateProgress
 * call stands for one timer tick and reads the state last set on the fake; work the player posts
 * happens at drainEvents. The player is shared, so tests that need other starting conditions reset
 * it and fetch it again.
 */
#include "PlayerTestSupport.h"

#include <QFileInfo>
#include <QImage>

namespace {

enum class Move { Next, Prev };
// What a move did: started another (or the same) song anew, replayed the item in place, only
// rewound the song, or rewound and stopped at the end of the list.
enum class Effect { Started, Replayed, Rewound, Stopped };

struct NavigationCase
{
    const char *label;
    int repeat;
    bool shuffle;
    Move move;
    // True for a press by the listener, false for the move made when a song ends by itself. In
    // these rows only the latter replays in place or stops.
    bool user;
    int count;
    int index;
    double r;
    int expectedIndex;
    Effect effect;
};

constexpr int None = AudioPlayer::RepeatNone;
constexpr int All = AudioPlayer::RepeatAll;
constexpr int One = AudioPlayer::RepeatOne;
constexpr Move Next = Move::Next;
constexpr Move Prev = Move::Prev;

// Shuffle rows traced with three songs: r 0.0004 gives trunc(1.2) = 1, the current song, so next
// takes 2 and previous takes 0. With r 0.0007, k = 2 is again the current song, and one step
// further wraps to 0. Previous from 0 with r 0.0 steps to -1, which wraps to 2. A k that differs
// from the current song is taken as it is: 0.3334 gives 1000 mod 3 = 1.
const NavigationCase navigationCases[] = {
    {"none, next by user from the first", None, false, Next, true, 3, 0, 0.1, 1, Effect::Started},
    {"none, automatic next from the middle", None, false, Next, false, 3, 1, 0.1, 2, Effect::Started},
    {"none, next by user on the last only rewinds", None, false, Next, true, 3, 2, 0.1, 2, Effect::Rewound},
    {"none, last song ends: rewind and stop", None, false, Next, false, 3, 2, 0.1, 2, Effect::Stopped},
    {"none, previous on the first only rewinds", None, false, Prev, true, 3, 0, 0.1, 0, Effect::Rewound},
    {"none, previous from the last", None, false, Prev, true, 3, 2, 0.1, 1, Effect::Started},
    {"all, next on the last wraps", All, false, Next, true, 3, 2, 0.1, 0, Effect::Started},
    {"all, last song ends: wraps", All, false, Next, false, 3, 2, 0.1, 0, Effect::Started},
    {"all, previous on the first wraps", All, false, Prev, true, 3, 0, 0.1, 2, Effect::Started},
    {"one, song ends: replays in place", One, false, Next, false, 3, 1, 0.1, 1, Effect::Replayed},
    {"one, last song ends: replays in place", One, false, Next, false, 3, 2, 0.1, 2, Effect::Replayed},
    {"one, next by user on the last wraps", One, false, Next, true, 3, 2, 0.1, 0, Effect::Started},
    {"one, previous on the first wraps", One, false, Prev, true, 3, 0, 0.1, 2, Effect::Started},
    {"one, next by user from the middle", One, false, Next, true, 3, 1, 0.1, 2, Effect::Started},
    // Shuffle: k = trunc(r * n * 1000) mod n, stepping off the current song.
    {"shuffle, next picks k", None, true, Next, true, 3, 1, 0.5, 0, Effect::Started},
    {"shuffle, next steps past the current song", None, true, Next, true, 3, 1, 0.0004, 2, Effect::Started},
    {"shuffle, next past the last wraps", None, true, Next, true, 3, 2, 0.0007, 0, Effect::Started},
    {"shuffle, the end of the list does not stop", None, true, Next, false, 3, 2, 0.0, 0, Effect::Started},
    {"shuffle, repeat one still replays at the end", One, true, Next, false, 3, 1, 0.5, 1, Effect::Replayed},
    {"shuffle, previous picks k", All, true, Prev, true, 3, 0, 0.3334, 1, Effect::Started},
    {"shuffle, previous steps before the current song", None, true, Prev, true, 3, 1, 0.0004, 0,
        Effect::Started},
    {"shuffle, previous before the first wraps", None, true, Prev, true, 3, 0, 0.0, 2, Effect::Started},
    {"shuffle, one song: next restarts it", None, true, Next, true, 1, 0, 0.7, 0, Effect::Started},
    {"shuffle, one song: previous restarts it", None, true, Prev, true, 1, 0, 0.7, 0, Effect::Started},
    {"all, one song: next restarts it", All, false, Next, true, 1, 0, 0.1, 0, Effect::Started},
    {"none, one song ends: stops", None, false, Next, false, 1, 0, 0.1, 0, Effect::Stopped},
};

} // namespace

// Repeat none holds at the ends, repeat all wraps, and repeat one replays when a song ends but
// acts like repeat all when the listener asks to move. Shuffle overrides the order and the stop at
// the end, but not the replay of repeat one.
TEST_F(PlayerTest, NavigationFollowsRepeatAndShuffleRules)
{
    for (const NavigationCase &c : navigationCases) {
        SCOPED_TRACE(c.label);
        // A new shared player per row keeps out the modes and items of the row before. The old
        // backend pointer is cleared with it, and startAt brings the new one.
        AudioPlayer::resetForTesting();
        backend = nullptr;
        player = AudioPlayer::sharedPlayer();
        player->setRepeatType(c.repeat);
        player->setShuffleOn(c.shuffle);
        player->setRandomSource([r = c.r] { return r; });
        startAt(c.count, c.index);
        backend->position = 42;
        // Both counts begin after startAt, so opening the first song is not mistaken for an effect
        // of the move.
        const qsizetype sourcesBefore = backend->sources.size();
        NotificationCounter counter;

        if (c.move == Move::Next)
            player->nextSong(c.user);
        else
            player->prevSong(c.user);

        const QList<QUrl> list = songs(c.count);
        EXPECT_EQ(player->playingIndex(), c.expectedIndex);
        switch (c.effect) {
        case Effect::Started:
            ASSERT_EQ(backend->sources.size(), sourcesBefore + 1);
            EXPECT_EQ(backend->sources.last(), list.at(c.expectedIndex));
            EXPECT_EQ(player->contentURL(), list.at(c.expectedIndex));
            EXPECT_TRUE(player->playing());
            EXPECT_GE(counter.state(), 1);
            break;
        // A replay opens the same song as a new item, so the backend sees one more source, yet
        // listeners get neither a state nor a metadata change.
        case Effect::Replayed:
            ASSERT_EQ(backend->sources.size(), sourcesBefore + 1);
            EXPECT_EQ(backend->sources.last(), list.at(c.index));
            EXPECT_TRUE(player->playing());
            EXPECT_EQ(counter.state(), 0);
            EXPECT_EQ(counter.meta(), 0);
            break;
        case Effect::Rewound:
            EXPECT_EQ(backend->sources.size(), sourcesBefore);
            EXPECT_EQ(backend->seeks, QList<double>({0.0}));
            EXPECT_TRUE(player->playing());
            EXPECT_EQ(counter.state(), 0);
            break;
        // Seeks to the start as a rewind does, but playing ends and the timer stops. With no later
        // tick to report the new position, the one progress notification has to come from the stop
        // itself.
        case Effect::Stopped:
            EXPECT_EQ(backend->sources.size(), sourcesBefore);
            EXPECT_EQ(backend->seeks, QList<double>({0.0}));
            EXPECT_FALSE(player->playing());
            EXPECT_FALSE(player->progressTimerActive());
            EXPECT_EQ(counter.progress(), 1);
            break;
        }
    }
}

TEST_F(PlayerTest, ShuffleIndexUsesSinglePrecision)
{
    struct Case
    {
        double r;
        int n;
        int expected;
    };
    // For 0.1234 and 7, 863.8 is truncated to 863 = 123 x 7 + 2, so k = 2. Just below 1.0
    // neighbouring floats lie about 0.00000006 apart, so 0.99999999 becomes 1.0 and gives 3000 mod
    // 3 = 0; a switch to double would change the song chosen.
    const Case cases[] = {
        {0.0, 3, 0}, {0.5, 3, 0}, // 1500 mod 3
        {0.3334, 3, 1}, // 1000.2
        {0.0007, 3, 2}, // 2.1
        // In double precision this is 2999.99997 (k = 2); as a float r rounds to 1.0.
        {0.99999999, 3, 0}, {0.1234, 7, 2}, // 863.8
    };
    for (const Case &c : cases)
        EXPECT_EQ(AudioPlayer::shuffleIndex(c.r, c.n), c.expected) << c.r << " of " << c.n;
}

TEST_F(PlayerTest, EmptyListAndOutOfRangeIndexDoNothing)
{
    NotificationCounter counter;
    player->nextSong(true);
    player->prevSong(true);
    player->play();
    player->setItems(songs(2));
    // With two songs the valid indexes are 0 and 1, so 2 is the first one past the end.
    for (int index : {2, 5, -1}) {
        player->setPlayingIndex(index);
        player->play();
    }
    EXPECT_EQ(backend, nullptr);
    EXPECT_FALSE(player->playing());
    EXPECT_EQ(counter.state(), 0);
    // Stop and pause without a platform player change nothing.
    player->stop();
    player->pause();
    EXPECT_EQ(counter.state(), 0);
    EXPECT_EQ(player->currentTime(), 0.0);
}

// playing() means that a song is under way and stays true while it is paused; paused() is a
// separate flag. To know whether sound is running, both have to be looked at.
TEST_F(PlayerTest, PauseResumeAndToggle)
{
    Setting::sharedInstance()->resumeMusic = true;
    startAt(2, 1);
    EXPECT_TRUE(player->playing());
    EXPECT_TRUE(player->canPlay());
    EXPECT_TRUE(player->progressTimerActive());
    EXPECT_TRUE(Setting::sharedInstance()->stopProcessingMedia.load());

    player->playOrPause();
    EXPECT_TRUE(player->paused());
    EXPECT_TRUE(player->playing());
    // The timer rests with the song, so the resume has to start it again.
    EXPECT_FALSE(player->progressTimerActive());
    EXPECT_EQ(backend->pauses, 1);

    NotificationCounter counter;
    player->playOrPause();
    EXPECT_FALSE(player->paused());
    EXPECT_TRUE(player->playing());
    EXPECT_TRUE(player->progressTimerActive());
    EXPECT_FALSE(Setting::sharedInstance()->resumeMusic.load());
    EXPECT_EQ(backend->sources.size(), 1) << "a resume keeps the item";
    EXPECT_EQ(counter.state(), 1);
    EXPECT_EQ(counter.meta(), 0);

    // Playing a playing song restarts it from a new item.
    player->play();
    EXPECT_EQ(backend->sources.size(), 2);

    player->stop();
    EXPECT_FALSE(player->playing());
    EXPECT_FALSE(player->canPlay());
    EXPECT_EQ(player->currentTime(), 0.0);
    player->seek(10);
    EXPECT_TRUE(backend->seeks.isEmpty()) << "no seeking without canPlay";
}

// Single failed ticks are tolerated; the fifth in a row gives the song up and moves on as if it
// had ended.
TEST_F(PlayerTest, FiveFailedTicksAdvance)
{
    startAt(3, 0);
    backend->state = PlayerBackend::Status::Failed;
    for (int tick = 1; tick <= 4; ++tick)
        player->updateProgress();
    // The advance is posted, not made inside the tick, so without running the event loop a move
    // made too early would go unseen.
    drainEvents();
    EXPECT_EQ(player->playingIndex(), 0);
    EXPECT_EQ(player->errorCount(), 4);

    // A ready tick in between starts the count again.
    backend->state = PlayerBackend::Status::ReadyToPlay;
    // Eight failed ticks in total are not enough when a ready one splits them into four and four:
    // it takes an unbroken run of five.
    player->updateProgress();
    EXPECT_EQ(player->errorCount(), 0);
    backend->state = PlayerBackend::Status::Failed;
    for (int tick = 1; tick <= 4; ++tick)
        player->updateProgress();
    drainEvents();
    EXPECT_EQ(player->playingIndex(), 0);

    NotificationCounter counter;
    // The fifth failure still reports progress. The index changes once the event loop runs, and
    // the new song begins with a count of zero.
    player->updateProgress();
    EXPECT_EQ(counter.progress(), 1);
    drainEvents();
    EXPECT_EQ(player->playingIndex(), 1);
    EXPECT_EQ(player->errorCount(), 0);
    EXPECT_EQ(backend->sources.last(), songs(3).at(1));
}

TEST_F(PlayerTest, ItemThatNeverLoadsIsGivenUpAfterTheWaitBound)
{
    startAt(2, 0);
    // 37 ticks of 0.8 s stay within the 30 s bound; the five ticks after it count as failed.
    for (int tick = 1; tick <= 37; ++tick)
        player->updateProgress();
    // The wait adds up from the ticks: 37 x 0.8 = 29.6 s is within 30 s, 38 x 0.8 = 30.4 s is past
    // it. Ticks 38 to 41 make four failures and tick 42 the fifth, which posts the advance.
    EXPECT_EQ(player->errorCount(), 0);
    for (int tick = 1; tick <= 4; ++tick)
        player->updateProgress();
    drainEvents();
    EXPECT_EQ(player->playingIndex(), 0);
    player->updateProgress();
    drainEvents();
    EXPECT_EQ(player->playingIndex(), 1);

    // The next item gets the whole bound again.
    for (int tick = 1; tick <= 37; ++tick)
        player->updateProgress();
    EXPECT_EQ(player->errorCount(), 0);
}

// Giving up follows the same rules as the end of a song, so repeat one opens the same song again
// instead of moving on. The second, equal entry in sources is that retry.
TEST_F(PlayerTest, UnplayableListUnderRepeatOneRetriesTheSong)
{
    player->setRepeatType(AudioPlayer::RepeatOne);
    startAt(2, 1);
    backend->state = PlayerBackend::Status::Failed;
    for (int tick = 1; tick <= 5; ++tick)
        player->updateProgress();
    drainEvents();
    EXPECT_EQ(player->playingIndex(), 1);
    EXPECT_EQ(backend->sources, QList<QUrl>({songs(2).at(1), songs(2).at(1)}));
}

TEST_F(PlayerTest, EndOfItemAdvancesOnceAndOnlyForTheCurrentSong)
{
    // Four songs keep index 3 free: acting on the stale end below would lead there from 2, where a
    // shorter list would hide it behind a stop or a wrap.
    startAt(4, 0);
    backend->finishItem();
    EXPECT_EQ(player->playingIndex(), 0) << "the advance is handed to the event loop";
    drainEvents();
    EXPECT_EQ(player->playingIndex(), 1);

    // The listener moves on before the end of the previous song is handled: it is dropped.
    backend->finishItem();
    player->nextSong(true);
    drainEvents();
    EXPECT_EQ(player->playingIndex(), 2);
}

// Tag formats are merged in list order: a later value replaces an earlier one, and an empty one
// leaves it, so the title stays from the first format and the artist comes from the second. One
// tick merges the tags, saves the record, writes the thumbnail and fills the now-playing entry.
TEST_F(PlayerTest, TagsAreReadOnceOnTheFirstReadyTick)
{
    PlayerTagSet id3;
    id3.title = QStringLiteral("Tone");
    id3.artist = QStringLiteral("Zed");
    id3.releaseDate = QStringLiteral("2001-02-03");
    id3.id3Year = QStringLiteral("1999");
    QImage art(8, 6, QImage::Format_RGB32);
    art.fill(Qt::red);
    PlayerTagSet itunes;
    itunes.album = QStringLiteral("Later");
    itunes.artist = QStringLiteral("Other");
    itunes.releaseDate = QStringLiteral("2005");
    itunes.artworkImage = art;

    startAt(1, 0);
    backend->length = 187.5;
    backend->formats = {id3, itunes};
    player->updateProgress();
    EXPECT_EQ(backend->tagReads, 0) << "nothing is read before the item is ready";

    NotificationCounter counter;
    backend->state = PlayerBackend::Status::ReadyToPlay;
    player->updateProgress();
    player->updateProgress();
    player->updateProgress();
    EXPECT_EQ(backend->tagReads, 1);
    const MediaMetadataFields fields = player->metadata()->fields();
    EXPECT_TRUE(fields.updated);
    EXPECT_EQ(fields.duration, 187.5);
    EXPECT_EQ(fields.title, QStringLiteral("Tone"));
    EXPECT_EQ(fields.artist, QStringLiteral("Other")) << "a later format overwrites";
    EXPECT_EQ(fields.album, QStringLiteral("Later"));
    EXPECT_EQ(fields.year, QStringLiteral("1999")) << "the release date only fills an empty year";
    EXPECT_EQ(library->saves, (QList<QPair<QUrl, bool>>({{songs(1).at(0), true}})));
    EXPECT_EQ(counter.meta(), 1);
    EXPECT_EQ(counter.progress(), 3);

    const QString thumbnail = Setting::sharedInstance()->getMediaThumbnailPath(songs(1).at(0));
    EXPECT_EQ(QImage(thumbnail, "PNG").size(), QSize(8, 6));
    EXPECT_EQ(player->albumCover().size(), QSize(8, 6));

    const NowPlayingInfo &info = player->nowPlayingInfo();
    EXPECT_TRUE(player->nowPlayingInfoUpdated());
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.title, QStringLiteral("Tone"));
    EXPECT_EQ(info.albumTitle, QStringLiteral("Later"));
    EXPECT_EQ(info.playbackDuration, 187.5);
    EXPECT_EQ(info.playbackRate, 1.0);
    EXPECT_EQ(info.artworkUrl, QUrl::fromLocalFile(thumbnail));

    // The next song starts with a cleared record and a cleared now-playing entry.
    player->setItems(songs(2));
    player->setPlayingIndex(1);
    player->play();
    EXPECT_FALSE(player->nowPlayingInfo().valid);
    EXPECT_TRUE(player->albumCover().isNull());
    // The fake backend is kept across songs and is still ready, so the first tick of the new song
    // reads its tags at once.
    player->updateProgress();
    EXPECT_EQ(backend->tagReads, 2);
}

// The name loses only what follows its last dot, so the dot inside My Song.live stays. A song
// without tags still counts as read, and without a cover no thumbnail file is written.
TEST_F(PlayerTest, UntaggedSongIsTitledByItsFileName)
{
    const QUrl url = QUrl::fromLocalFile(docs + QStringLiteral("/Music/My Song.live.mp3"));
    player->setItems({url});
    player->setPlayingIndex(0);
    player->play();
    backend->state = PlayerBackend::Status::ReadyToPlay;
    player->updateProgress();
    EXPECT_EQ(player->metadata()->title(), QStringLiteral("My Song.live"));
    EXPECT_TRUE(player->metadata()->updated());
    EXPECT_TRUE(player->albumCover().isNull());
    EXPECT_FALSE(QFileInfo::exists(Setting::sharedInstance()->getMediaThumbnailPath(url)));
}

// An exception from the tag reader must not escape the tick. The second tick does not try the read
// again, the song plays on, and the record stays marked as not updated.
TEST_F(PlayerTest, DamagedTagsAreSwallowed)
{
    startAt(1, 0);
    backend->throwOnTags = true;
    backend->state = PlayerBackend::Status::ReadyToPlay;
    player->updateProgress();
    player->updateProgress();
    EXPECT_EQ(backend->tagReads, 1);
    EXPECT_TRUE(player->playing());
    EXPECT_FALSE(player->metadata()->updated());
    EXPECT_TRUE(player->nowPlayingInfoUpdated());
}

// A record that is already updated takes a shorter path: the cover comes from the thumbnail file
// when the song starts, before any tick, and the ready tick skips the tag read.
TEST_F(PlayerTest, KnownSongTakesItsCoverFromTheThumbnail)
{
    const QUrl url = songs(1).at(0);
    const MediaMetadataPtr record = library->metadataForURL(url);
    record->update([](MediaMetadataFields &f) {
        f.updated = true;
        f.duration = 60;
        f.title = QStringLiteral("Known");
    });
    QImage art(4, 4, QImage::Format_RGB32);
    art.fill(Qt::blue);
    const QString thumbnail = Setting::sharedInstance()->getMediaThumbnailPath(url);
    // QImage::save does not create folders, so the thumbnail's folder has to exist first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(thumbnail).absolutePath()));
    ASSERT_TRUE(art.save(thumbnail, "PNG"));

    NotificationCounter counter;
    startAt(1, 0);
    EXPECT_EQ(player->albumCover().size(), QSize(4, 4));
    EXPECT_EQ(counter.meta(), 2) << "once for the cleared record, once for the cover";

    backend->state = PlayerBackend::Status::ReadyToPlay;
    player->updateProgress();
    EXPECT_EQ(backend->tagReads, 0) << "a complete record is not read again";
    EXPECT_EQ(player->nowPlayingInfo().title, QStringLiteral("Known"));
}

// While the media worker is busy with an item, play only notes that a start is wanted. The
// worker's completion then performs it once, however often play was called.
TEST_F(PlayerTest, StartWaitsForTheMediaWorkerAndHappensOnce)
{
    library->processing = true;
    player->setItems(songs(3));
    player->setPlayingIndex(1);
    player->play();
    player->play();
    EXPECT_EQ(backend, nullptr) << "nothing is opened while the worker reads an item";
    EXPECT_FALSE(player->playing());
    EXPECT_TRUE(Setting::sharedInstance()->stopProcessingMedia.load());
    // Through this hook the library can ask whether music is playing. The answer must be false
    // during the wait and true after the start.
    ASSERT_TRUE(library->isPlayingHook);
    EXPECT_FALSE(library->isPlayingHook());

    library->finishProcessing();
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(backend->sources, QList<QUrl>({songs(3).at(1)}));
    EXPECT_TRUE(player->playing());
    EXPECT_TRUE(library->isPlayingHook());
    library->finishProcessing();
    EXPECT_EQ(backend->sources.size(), 1);
}

// During the wait the index already names the new song while the backend still holds the old item.
// Ticks, resumes and stops in that interval must not take the old item for the new song.
TEST_F(PlayerTest, DeferredStartNeverResumesThePreviousItem)
{
    startAt(3, 0);
    library->processing = true;
    player->setPlayingIndex(2);
    player->play();
    EXPECT_TRUE(Setting::sharedInstance()->waitForPlayingAudio.load());
    backend->state = PlayerBackend::Status::ReadyToPlay;
    player->updateProgress();
    EXPECT_EQ(backend->tagReads, 0) << "the old item's tags must not reach the new record";

    // Pause and play while waiting: the new song starts from a new item once the worker is done.
    player->pause();
    // A play after a pause normally resumes the open item, which here is still song 0. The waiting
    // start has to win over that resume.
    player->play();
    EXPECT_EQ(backend->sources.size(), 1);
    library->finishProcessing();
    EXPECT_EQ(backend->sources, QList<QUrl>({songs(3).at(0), songs(3).at(2)}));
    EXPECT_TRUE(player->playing());
    EXPECT_FALSE(player->paused());

    // A stop while waiting cancels the start.
    library->processing = true;
    player->setPlayingIndex(1);
    player->play();
    player->stop();
    library->finishProcessing();
    EXPECT_EQ(backend->sources.size(), 2);
    EXPECT_FALSE(player->playing());
}

// Until a start that waits for the media worker happens, the player still holds the item of the
// song that was left, which may yet report its end: that end belongs to the song left, and it
// neither cancels the waiting start nor moves on from it.
TEST_F(PlayerTest, EndOfTheSongLeftWhileTheNextWaitsForTheWorkerKeepsThatStart)
{
    // The skip from song 1 leads to song 2 in all four modes. Its own end then stops there, wraps
    // to 0 or replays 2, by repeat type; with shuffle k = 2 is now the current song, so the step
    // past it wraps to 0.
    const struct
    {
        const char *label;
        int repeat;
        bool shuffle;
        // Where the started song's own end then leads.
        int indexAfterItsEnd;
        bool playingAfterItsEnd;
    } cases[] = {
        {"repeat none", None, false, 2, false},
        {"repeat all", All, false, 0, true},
        {"repeat one", One, false, 2, true},
        {"shuffle", None, true, 0, true},
    };
    const QList<QUrl> list = songs(3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        AudioPlayer::resetForTesting();
        backend = nullptr;
        library->processing = false;
        player = AudioPlayer::sharedPlayer();
        player->setRepeatType(c.repeat);
        player->setShuffleOn(c.shuffle);
        // Shuffle: k = trunc(0.0007 x 3000) mod 3 = 2, the next song as without it.
        player->setRandomSource([] { return 0.0007; });
        startAt(3, 1);

        library->processing = true;
        player->nextSong(true);
        // The backend still holds song 1, so this end belongs to the song left and is posted while
        // the start of song 2 waits.
        backend->finishItem();
        drainEvents();
        EXPECT_EQ(player->playingIndex(), 2);
        EXPECT_EQ(backend->sources, QList<QUrl>({list.at(1)})) << "nothing starts before the worker is done";
        EXPECT_TRUE(Setting::sharedInstance()->waitForPlayingAudio.load());

        library->finishProcessing();
        EXPECT_EQ(backend->sources, QList<QUrl>({list.at(1), list.at(2)}));
        EXPECT_EQ(player->playingIndex(), 2);
        EXPECT_TRUE(player->playing());

        // The started song's own end is acted on as ever.
        backend->finishItem();
        drainEvents();
        EXPECT_EQ(player->playingIndex(), c.indexAfterItsEnd);
        EXPECT_EQ(player->playing(), c.playingAfterItsEnd);
    }
}

// The modes are taken from the settings when the shared player is created, so the settings have to
// be changed after the reset and before sharedPlayer is called.
TEST_F(PlayerTest, SettingsGiveTheInitialModes)
{
    AudioPlayer::resetForTesting();
    Setting::sharedInstance()->musicRepeatType = AudioPlayer::RepeatOne;
    Setting::sharedInstance()->musicShuffleOn = true;
    player = AudioPlayer::sharedPlayer();
    EXPECT_EQ(player->repeatType(), AudioPlayer::RepeatOne);
    EXPECT_TRUE(player->shuffleOn());
}

// For the current reader the webdav address becomes the reader's http host with its port, the
// escaped path is kept, and the credentials go into a Basic header, not into the URL. Other
// addresses pass through unchanged with an empty header.
TEST_F(PlayerTest, CredentialsGoOnlyToTheReader)
{
    auto server = std::make_shared<ServerItem>();
    server->ip = QStringLiteral("198.18.0.7");
    server->name = server->ip;
    server->host = QStringLiteral("http://198.18.0.7:8080");
    Setting::sharedInstance()->setServerItem(server);
    CredentialCache::store(
        QStringLiteral("http://198.18.0.7:8080"), {QStringLiteral("admin"), QStringLiteral("p@ss:w")});
    // Credentials are cached for this second host too, so the empty header expected for it below
    // comes from its not being the current reader, not from a lack of credentials.
    CredentialCache::store(
        QStringLiteral("http://198.18.0.9:8080"), {QStringLiteral("admin"), QStringLiteral("other")});

    const AudioPlayer::StreamRequest reader =
        AudioPlayer::streamRequest(QUrl(QStringLiteral("webdav://198.18.0.7/USB/a%20b.mp3")));
    EXPECT_EQ(reader.url, QUrl(QStringLiteral("http://198.18.0.7:8080/USB/a%20b.mp3")));
    EXPECT_EQ(reader.authorization, "Basic " + QByteArray("admin:p@ss:w").toBase64());

    // The player gets them with the item.
    player->setItems({QUrl(QStringLiteral("webdav://198.18.0.7/USB/a%20b.mp3"))});
    player->setPlayingIndex(0);
    player->play();
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(backend->sources, QList<QUrl>({reader.url}));
    EXPECT_EQ(backend->authorizations, QList<QByteArray>({reader.authorization}));

    const QUrl elsewhere(QStringLiteral("http://198.18.0.9:8080/song.mp3"));
    EXPECT_EQ(AudioPlayer::streamRequest(elsewhere).url, elsewhere);
    EXPECT_TRUE(AudioPlayer::streamRequest(elsewhere).authorization.isEmpty());
    const QUrl local = QUrl::fromLocalFile(docs + QStringLiteral("/x.mp3"));
    EXPECT_EQ(AudioPlayer::streamRequest(local).url, local);
    EXPECT_TRUE(AudioPlayer::streamRequest(local).authorization.isEmpty());

    // With the cache emptied the reader's own address gets no header either: credentials are
    // looked up at the time of the call.
    CredentialCache::clear();
    EXPECT_TRUE(AudioPlayer::streamRequest(QUrl(QStringLiteral("webdav://198.18.0.7/USB/a.mp3")))
                    .authorization.isEmpty());
}
