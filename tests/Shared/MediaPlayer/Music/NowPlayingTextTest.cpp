/*
 * Checks the texts and numbers of the player display, all computed from plain arguments: time
 * labels, slider position, artist line and the next repeat mode.
 */
#include "Shared/MediaPlayer/NowPlayingText.h"

#include <QList>
#include <gtest/gtest.h>

TEST(NowPlayingTextTest, TimeLabelsAndSlider)
{
    struct Case
    {
        double position;
        double duration;
        const char *played;
        const char *remaining;
        double progress;
    };
    // Times are cut to whole seconds, and the remaining time is subtracted before the cut: 60.2 -
    // 59.5 = 0.7 shows as 00, where cutting both first would show 01. For 6005 of 7200, 1195
    // seconds remain, so 19:55. A length of zero or less counts as unknown and keeps the slider at
    // 0.
    const Case cases[] = {
        {0, 0, "00:00", "-00:00", 0},
        // Unknown length: the elapsed time still counts.
        {65.9, 0, "01:05", "-00:00", 0},
        {65.9, -1, "01:05", "-00:00", 0},
        {30, 120, "00:30", "-01:30", 0.25},
        // Minutes are not capped and no hours are shown.
        {6005, 7200, "100:05", "-19:55", 6005.0 / 7200},
        {0, 3725, "00:00", "-62:05", 0},
        // Past the tagged length the remaining time stays at zero and the slider at its end.
        {130, 120, "02:10", "-00:00", 1},
        {59.5, 60.2, "00:59", "-00:00", 59.5 / 60.2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " of " << c.duration);
        EXPECT_EQ(NowPlayingText::playedTime(c.position), QString::fromLatin1(c.played));
        EXPECT_EQ(NowPlayingText::remainingTime(c.position, c.duration), QString::fromLatin1(c.remaining));
        EXPECT_DOUBLE_EQ(NowPlayingText::progress(c.position, c.duration), c.progress);
    }
}

TEST(NowPlayingTextTest, ArtistLineAndRepeatCycle)
{
    const QString a = QStringLiteral("Artist"), b = QStringLiteral("Album");
    EXPECT_EQ(NowPlayingText::artistAndAlbum(a, b), QStringLiteral("Artist - Album"));
    EXPECT_EQ(NowPlayingText::artistAndAlbum(a, {}), a);
    EXPECT_EQ(NowPlayingText::artistAndAlbum({}, b), b);
    EXPECT_EQ(NowPlayingText::artistAndAlbum({}, {}), QString());

    // Each result is fed back in, so four taps show the wrap from 2 to 0.
    int repeat = 0;
    QList<int> seen;
    for (int tap = 0; tap < 4; ++tap)
        seen.append(repeat = NowPlayingText::nextRepeatType(repeat));
    EXPECT_EQ(seen, QList<int>({1, 2, 0, 1}));
}
