#include "media/ui/videoplayer/VideoPlayerRules.h"
#include "Shared/Setting/FileItem.h"
#include "media/ui/MediaTimeText.h"
#include "media/ui/videoplayer/SubtitleTrack.h"
#include "support/ScopedServices.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(VideoTimeTextTest, DurationsElapsedAndRemainingTimes)
{
    const struct
    {
        qint64 seconds;
        const char *text;
    } durations[] = {{0, "00:00"}, {5, "00:05"}, {59 * 60 + 59, "59:59"}, {3600, "1:00:00"},
        {10 * 3600 + 61, "10:01:01"}, {-3, "00:00"}};
    for (const auto &c : durations)
        EXPECT_EQ(MediaTimeText::durationText(c.seconds), QLatin1String(c.text)) << c.seconds;

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Unknown times read "--:--"; fractions are cut for the elapsed time.
    EXPECT_EQ(MediaTimeText::timeText(-1), QLatin1String("--:--"));
    EXPECT_EQ(MediaTimeText::timeText(nan), QLatin1String("--:--"));
    EXPECT_EQ(MediaTimeText::timeText(inf), QLatin1String("--:--"));
    EXPECT_EQ(MediaTimeText::timeText(3599.9), QLatin1String("59:59"));

    const struct
    {
        double position, duration;
        const char *text;
    } remaining[] = {
        {0, 0, "--:--"}, // duration not known yet
        {5, nan, "--:--"},
        {0, 60, "-01:00"},
        {10.2, 60, "-00:50"}, // rounded up: 49.8 s left still shows 50
        {59.5, 60, "-00:01"},
        {60, 60, "-00:00"},
        {61, 60, "-00:00"}, // the player past its duration never goes negative
        {-2, 60, "-01:00"},
        {0, 2 * 3600 + 5, "-2:00:05"},
    };
    for (const auto &c : remaining)
        EXPECT_EQ(MediaTimeText::remainingText(c.position, c.duration), QLatin1String(c.text))
            << c.position << " of " << c.duration;
}

TEST(VideoPlayerRulesTest, VideoBoxIsTheLargest16By9BoxAboveTheToolbar)
{
    const struct
    {
        QSizeF view;
        QRectF box;
    } cases[] = {
        // A tablet in portrait: full width, centred in the 960 points above the toolbar.
        {{768, 1004}, {0, 264, 768, 432}},
        // A landscape phone: full height, centred horizontally.
        {{568, 320}, {(568 - 276 * 16.0 / 9) / 2, 0, 276 * 16.0 / 9, 276}},
        // Exactly 16:9 above the toolbar.
        {{320, 224}, {0, 0, 320, 180}},
        // Nothing left above the toolbar.
        {{320, 30}, {160, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        const QRectF box = VideoPlayerRules::videoBox(c.view);
        EXPECT_NEAR(box.x(), c.box.x(), 0.01) << c.view.width() << "x" << c.view.height();
        EXPECT_NEAR(box.y(), c.box.y(), 0.01);
        EXPECT_NEAR(box.width(), c.box.width(), 0.01);
        EXPECT_NEAR(box.height(), c.box.height(), 0.01);
    }
}

TEST(VideoPlayerRulesTest, ShareEntriesFollowTheItemsPlaceAndType)
{
    const auto all = QList<ShareEntry> {ShareEntry::OpenIn, ShareEntry::Email, ShareEntry::CopyURL,
        ShareEntry::PlayInVLC, ShareEntry::CameraRoll};
    const struct
    {
        const char *url;
        QList<ShareEntry> entries;
    } cases[] = {
        {"file:///docs/Movies/clip.mp4", {ShareEntry::OpenIn, ShareEntry::Email, ShareEntry::CameraRoll}},
        {"webdav://reader/usb1/clip.MOV", all},
        {"webdav://reader/usb1/clip.mkv",
            {ShareEntry::OpenIn, ShareEntry::Email, ShareEntry::CopyURL, ShareEntry::PlayInVLC}},
        {"file:///docs/clip.avi", {ShareEntry::OpenIn, ShareEntry::Email}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VideoPlayerRules::shareEntries(QUrl(QString::fromLatin1(c.url))), c.entries) << c.url;
}

TEST(VideoPlayerRulesTest, LocalSubtitleSearchOffersEverySubtitleFileOfTheFolderButHiddenOnes)
{
    QTemporaryDir root;
    ScopedServices services(root.path());
    const QString folder = services.documents() + QStringLiteral("/Movies");
    for (const char *name :
        {"clip.mp4", "clip.srt", "other name.ASS", "show.ssa", ".hidden.srt", "notes.txt"})
        ASSERT_TRUE(TestSupport::writeFile(folder + QLatin1Char('/') + QLatin1String(name), "x"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/folder.srt")));

    const QList<QUrl> found =
        VideoPlayerRules::findSubtitleFiles(QUrl::fromLocalFile(folder + QStringLiteral("/clip.mp4")));
    QStringList names;
    for (const QUrl &url : found) {
        EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
        names << url.fileName(QUrl::FullyDecoded);
    }
    EXPECT_EQ(names,
        QStringList(
            {QStringLiteral("clip.srt"), QStringLiteral("other name.ASS"), QStringLiteral("show.ssa")}));
    EXPECT_TRUE(
        VideoPlayerRules::findSubtitleFiles(QUrl::fromLocalFile(root.path() + QStringLiteral("/gone/a.mp4")))
            .isEmpty());
}

namespace {

// The times of a 25 frames-per-second clip from `from` to `to`, as a player reports its frames.
QList<double> frameTimes(double from, double to, double frame = 0.04)
{
    QList<double> times;
    for (int i = 0; from + i * frame <= to + 1e-9; ++i)
        times << from + i * frame;
    return times;
}

} // namespace

TEST(SubtitleTrackTest, ACueShowsFromTheFirstFrameAtItsStartUntilTheFirstFrameAfterItsEnd)
{
    SubtitleTrack track;
    track.setCues({{QStringLiteral("first"), 10.0, 2.5}, {QStringLiteral("second"), 14.0, 1.0}});
    const double frame = 0.04;
    // Frame times that do not fall on the cue's edges, as a real clock's do.
    double shownAt = -1, goneAt = -1;
    for (double t : frameTimes(9.013, 13.5, frame)) {
        const QString text = track.textAt(t);
        if (shownAt < 0 && text == QLatin1String("first"))
            shownAt = t;
        if (shownAt >= 0 && goneAt < 0 && text.isEmpty())
            goneAt = t;
        if (t < 10.0 || t > 12.5) {
            EXPECT_TRUE(text.isEmpty()) << "at " << t;
        }
    }
    ASSERT_GE(shownAt, 10.0);
    EXPECT_LT(shownAt - 10.0, frame);
    ASSERT_GT(goneAt, 12.5);
    EXPECT_LE(goneAt - 12.5, frame);

    // Jumps (seeks) back and forth find the cue of the new time at once.
    EXPECT_EQ(track.textAt(14.5), QLatin1String("second"));
    EXPECT_EQ(track.textAt(10.1), QLatin1String("first"));
    EXPECT_EQ(track.textAt(13.9), QString());
    EXPECT_FALSE(track.current().has_value());
}

TEST(SubtitleTrackTest, OverlapsLongCuesAndClearing)
{
    SubtitleTrack track;
    // A long cue that the later short ones overlap; the earliest-starting covering cue wins.
    track.setCues({{QStringLiteral("song"), 0.0, 100.0}, {QStringLiteral("a"), 10.0, 1.0},
        {QStringLiteral("b"), 50.0, 1.0}, {QStringLiteral("after"), 150.0, 1.0}});
    EXPECT_EQ(track.textAt(50.5), QLatin1String("song"));
    EXPECT_EQ(track.textAt(150.5), QLatin1String("after"));
    // Found again after a jump back, though it started long before.
    EXPECT_EQ(track.textAt(99.0), QLatin1String("song"));
    EXPECT_EQ(track.textAt(100.5), QString());
    // Edges are inclusive.
    EXPECT_EQ(track.textAt(150.0), QLatin1String("after"));
    EXPECT_EQ(track.textAt(151.0), QLatin1String("after"));

    track.clear();
    EXPECT_TRUE(track.isEmpty());
    EXPECT_EQ(track.textAt(50.5), QString());
    // A new list drops the cue held from the old one.
    track.setCues({{QStringLiteral("old"), 0, 10}});
    EXPECT_EQ(track.textAt(5), QLatin1String("old"));
    track.setCues({{QStringLiteral("new"), 4, 10}});
    EXPECT_EQ(track.textAt(5), QLatin1String("new"));
}
