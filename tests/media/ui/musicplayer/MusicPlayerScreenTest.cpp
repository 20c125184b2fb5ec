/*
 * Drives the audio player screen with mouse clicks and a scripted backend, and checks what the
 * view shows, what reaches the player and what is saved. Tests that need a song go through openOn,
 * which starts the player, lets it read tags and length, and then pushes the screen into a small
 * window. From there a click travels from a button to the player and comes back as changed images,
 * labels or seeks. Share sheets and copied URLs end up in recorders that SetUp installs as the
 * current services and TearDown removes.
 */
#include "Shared/MediaPlayer/Player/PlayerTestSupport.h"
#include "files/ui/explorer/ExplorerTestSupport.h"
#include "media/ui/musicplayer/AlbumCoverView.h"
#include "media/ui/musicplayer/GlowButton.h"
#include "media/ui/musicplayer/Phone_AudioPlayerVC.h"
#include "media/ui/musicplayer/Phone_AudioPlayerView2.h"
#include "platform/services/ShareTargets.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WindowHost.h"

#include <QLabel>
#include <QSlider>
#include <QTest>

namespace {

// Keeps the URLs in the order they were copied, so a test can compare the whole list.
class RecordingCopyURL : public CopyURLService
{
public:
    void copyURL(const QUrl &url) override { copied.append(url); }
    QList<QUrl> copied;
};

} // namespace

class MusicPlayerScreenTest : public PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        ActionSheetPresenter::setCurrent(&sheets);
        CopyURLService::setCurrent(&copies);
    }
    void TearDown() override
    {
        // The window goes first, while the sheet presenter, the copy service and the player set-up
        // still stand.
        host.reset();
        // Both recorders are members of this fixture and die with it, so the global pointers to
        // them are cleared; left set, they would dangle into the next test.
        ActionSheetPresenter::setCurrent(nullptr);
        CopyURLService::setCurrent(nullptr);
        PlayerTest::TearDown();
    }

    // Song `index` of `count` playing with its tags read, and the screen pushed over a root screen.
    void openOn(int count, int index, const PlayerTagSet &tags, double length)
    {
        startAt(count, index);
        // Tags, length and status are in place before updateProgress, the call that lets the
        // player read them. The screen is created afterwards and so opens on a song whose tags are
        // already known.
        backend->formats = {tags};
        backend->length = length;
        backend->state = PlayerBackend::Status::ReadyToPlay;
        player->updateProgress();
        navigation = new NavigationController(new ViewController);
        host = std::make_unique<WindowHost>();
        host->setRootViewController(navigation);
        host->resize(320, 480);
        host->show();
        screen = new Phone_AudioPlayerVC;
        navigation->pushViewController(screen, false);
        // Lets layout and queued updates run before a test reads the widgets.
        drainEvents();
    }
    Phone_AudioPlayerView2 *view() const { return screen->audioView(); }

    RecordingSheetPresenter sheets;
    RecordingCopyURL copies;
    std::unique_ptr<WindowHost> host;
    NavigationController *navigation = nullptr;
    Phone_AudioPlayerVC *screen = nullptr;
};

TEST_F(MusicPlayerScreenTest, ShowsThePlayingSongAndFollowsThePlayersNotifications)
{
    PlayerTagSet tags;
    tags.title = QStringLiteral("First Light");
    tags.artist = QStringLiteral("Zed");
    openOn(3, 1, tags, 120);
    EXPECT_EQ(view()->labelTitle()->text(), QStringLiteral("First Light"));
    EXPECT_EQ(view()->labelArtist()->text(), QStringLiteral("Zed")) << "no album: the artist alone";
    // The title counts from one: index 1 of three songs reads "2 of 3".
    EXPECT_EQ(screen->title(), QStringLiteral("2 of 3"));
    EXPECT_EQ(view()->buttonPlay()->imageName(), QStringLiteral("music_pause"));
    EXPECT_FALSE(view()->albumImageView()->showsCover());

    QTest::mouseClick(view()->buttonPlay(), Qt::LeftButton);
    EXPECT_TRUE(player->paused());
    EXPECT_EQ(view()->buttonPlay()->imageName(), QStringLiteral("music_play"));

    // The next song has no tags read yet: the labels empty, the title stays.
    QTest::mouseClick(view()->buttonNext(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(player->playingIndex(), 2);
    EXPECT_EQ(view()->labelTitle()->text(), QString());
    EXPECT_EQ(view()->labelArtist()->text(), QString());
    EXPECT_EQ(screen->title(), QStringLiteral("2 of 3"));
    QTest::mouseClick(view()->buttonPrev(), Qt::LeftButton);
    EXPECT_EQ(player->playingIndex(), 1);
}

TEST_F(MusicPlayerScreenTest, ProgressTicksMoveTheSliderAndOnlyTheUserSeeks)
{
    openOn(1, 0, {}, 120);
    backend->position = 30;
    player->updateProgress();
    // 30 of 120 seconds is a quarter of the way: 90 seconds remain, shown as -01:30, and the
    // slider stands at a quarter of its steps.
    EXPECT_EQ(view()->labelPlayedTime()->text(), QStringLiteral("00:30"));
    EXPECT_EQ(view()->labelRemainTime()->text(), QStringLiteral("-01:30"));
    EXPECT_EQ(view()->sliderProgress()->value(), Phone_AudioPlayerView2::sliderSteps / 4);
    EXPECT_TRUE(backend->seeks.isEmpty()) << "a progress tick must not seek";

    // A click on the slider's track is the user's move: the song seeks to where the click was.
    QSlider *slider = view()->sliderProgress();
    // On a track 400 pixels wide a click at x = 300 is three quarters along, so the seek goes to
    // about 0.75 * 120 = 90 seconds. The tolerance of 3 leaves room for how the style maps pixels
    // to values.
    slider->resize(400, slider->height());
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(300, slider->height() / 2));
    ASSERT_EQ(backend->seeks.size(), 1);
    EXPECT_NEAR(backend->seeks.first(), 90, 3);

    // Past the tagged length: the remaining time stays at zero.
    backend->position = 125;
    player->updateProgress();
    EXPECT_EQ(view()->labelRemainTime()->text(), QStringLiteral("-00:00"));
    // 125 of 120 seconds would be a ratio above 1, so the slider is held at its last step.
    EXPECT_EQ(slider->value(), Phone_AudioPlayerView2::sliderSteps);
}

TEST_F(MusicPlayerScreenTest, ShuffleAndRepeatTapsAreSavedAtOnce)
{
    openOn(2, 0, {}, 60);
    // Listed in the order the taps reach them, starting from "none". Taps 0, 1 and 2 must give the
    // types 1, 2 and 0, so the third tap is back at the start.
    const QStringList repeatImages = {QStringLiteral("music_repeat_all"), QStringLiteral("music_repeat_one"),
        QStringLiteral("music_repeat_none")};
    EXPECT_EQ(view()->buttonRepeat()->imageName(), QStringLiteral("music_repeat_none"));
    for (int tap = 0; tap < 3; ++tap) {
        QTest::mouseClick(view()->buttonRepeat(), Qt::LeftButton);
        EXPECT_EQ(view()->buttonRepeat()->imageName(), repeatImages.at(tap));
        EXPECT_EQ(Setting::sharedInstance()->musicRepeatType, player->repeatType());
        EXPECT_EQ(player->repeatType(), (tap + 1) % 3);
    }
    QTest::mouseClick(view()->buttonShuffle(), Qt::LeftButton);
    EXPECT_TRUE(player->shuffleOn());
    EXPECT_EQ(view()->buttonShuffle()->imageName(), QStringLiteral("music_shuffle_on"));
    EXPECT_TRUE(Setting::sharedInstance()->musicShuffleOn);

    // A new process reads the modes back.
    QTest::mouseClick(view()->buttonRepeat(), Qt::LeftButton);
    // Drops the settings held in memory, so the next sharedInstance() has to load what the taps
    // stored. The fourth repeat tap left "all", not the mode the screen opened with, so reading
    // back a mere starting value would be noticed.
    Setting::resetForTesting();
    EXPECT_TRUE(Setting::sharedInstance()->musicShuffleOn);
    EXPECT_EQ(Setting::sharedInstance()->musicRepeatType, int(AudioPlayer::RepeatAll));
}

TEST_F(MusicPlayerScreenTest, ShareMenuOffersCopyURLOnlyForAReaderSong)
{
    openOn(1, 0, {}, 60);
    screen->share(screen->rightBarButtonItem());
    ASSERT_EQ(sheets.shown(), 1);
    EXPECT_EQ(sheets.sheet().title, QStringLiteral("Share to"));
    EXPECT_EQ(sheets.sheet().buttonTitles, QStringList({QStringLiteral("Open in"), QStringLiteral("Email")}));
    sheets.choose(sheets.sheet().cancelButtonIndex);

    const QUrl reader(QStringLiteral("webdav://198.18.0.1/USB/Music/a.mp3"));
    // The list is swapped under the playing index, which stays 0 and now names the webdav song.
    player->setItems({reader});
    screen->share(screen->rightBarButtonItem());
    ASSERT_EQ(sheets.shown(), 2);
    EXPECT_EQ(sheets.sheet().buttonTitles,
        QStringList({QStringLiteral("Open in"), QStringLiteral("Email"), QStringLiteral("Copy URL")}));
    ASSERT_TRUE(sheets.choose(QStringLiteral("Copy URL")));
    EXPECT_EQ(copies.copied, QList<QUrl>({reader}));

    // An index past the playlist's end: the button does nothing.
    player->setItems({});
    screen->share(screen->rightBarButtonItem());
    EXPECT_EQ(sheets.shown(), 2);
}

TEST_F(MusicPlayerScreenTest, PortraitFromCreationUntilTheScreenGoesAway)
{
    // Set before the screen exists, because the screen remembers the value it finds: 30 moves into
    // interfaceOrientation(), 2 takes its place in the setting, and 30 returns once the popped
    // screen is gone.
    Setting::sharedInstance()->supportedOrientation = 30;
    openOn(1, 0, {}, 60);
    EXPECT_EQ(screen->interfaceOrientation(), 30u);
    EXPECT_EQ(Setting::sharedInstance()->supportedOrientation, 2u);
    navigation->popViewController(false);
    drainEvents();
    EXPECT_EQ(Setting::sharedInstance()->supportedOrientation, 30u);
}

TEST_F(MusicPlayerScreenTest, LayoutPlacesTheControlsInTheBottomPanel)
{
    // A bare view without its controller. The local name hides the fixture's view(), which would
    // need an open screen.
    Phone_AudioPlayerView2 view;
    view.resize(320, 480);
    view.show();
    Phone_AudioPlayerView2 *v = &view;
    EXPECT_EQ(v->albumImageView()->geometry(), QRect(0, 0, 320, 296));
    EXPECT_EQ(v->placeholderBottom()->geometry(), QRect(0, 296, 320, 184));
    // Button positions are relative to the bottom panel. Play is centred, (320 - 40) / 2 = 140,
    // with its neighbours 8 pixels away: 180 + 8 = 188 and 140 - 8 - 40 = 92. Shuffle and repeat
    // keep 26 pixels from the edges: 320 - 26 - 40 = 254.
    EXPECT_EQ(v->buttonPlay()->geometry(), QRect(140, 94, 40, 30));
    EXPECT_EQ(v->buttonNext()->geometry(), QRect(188, 94, 40, 30));
    EXPECT_EQ(v->buttonPrev()->geometry(), QRect(92, 94, 40, 30));
    EXPECT_EQ(v->buttonShuffle()->geometry(), QRect(26, 140, 40, 30));
    EXPECT_EQ(v->buttonRepeat()->geometry(), QRect(254, 140, 40, 30));
    // QRect::right() is left + width - 1, so adding 1 gives the true edge.
    EXPECT_EQ(v->labelPlayedTime()->geometry().right() + 1, 44);
    EXPECT_EQ(v->labelRemainTime()->geometry().left(), 266);
    EXPECT_EQ(v->sliderProgress()->geometry().left(), 54);
    EXPECT_EQ(v->sliderProgress()->geometry().right() + 1, 266);
    EXPECT_EQ(v->labelTitle()->geometry().top(), 48);
    EXPECT_EQ(v->labelArtist()->geometry().top(), 70);
    // The time label is centred on y = 22, whatever height its font gives it.
    EXPECT_EQ(v->labelPlayedTime()->geometry().top(), 22 - v->labelPlayedTime()->height() / 2);
}
