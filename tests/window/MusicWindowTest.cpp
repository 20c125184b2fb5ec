#include "WindowTest.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <cstdlib>

namespace {

// A 40-second tone tagged with its title and artist, written to `path` by ffmpeg.
bool makeSong(const QString &path, const QString &title, const QString &artist)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=330:duration=40"), QStringLiteral("-metadata"),
            QStringLiteral("title=") + title, QStringLiteral("-metadata"), QStringLiteral("artist=") + artist,
            QStringLiteral("-id3v2_version"), QStringLiteral("3"), path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

class MusicWindowTest : public WindowTest, public ::testing::WithParamInterface<Idiom>
{
protected:
    // Whether `a` is listed before `b`: on an earlier line (a phone's one column) or further left on
    // the same line (a tablet's columns).
    static bool before(const ScreenText &text, const char *a, const char *b)
    {
        const std::optional<QRect> x = text.find(QLatin1String(a)), y = text.find(QLatin1String(b));
        if (!x || !y)
            return false;
        return x->top() < y->top() - 10 || (std::abs(x->top() - y->top()) <= 10 && x->left() < y->left());
    }
    // Pixels darker than mid-grey in a window rectangle: the drawn part of a button's image.
    int darkPixels(const QRect &area)
    {
        const QImage screen = screenshot();
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                dark += qGray(pixel(screen, QPoint(x, y)).rgb()) < 0x80;
        return dark;
    }
};

TEST_P(MusicWindowTest, MusicFromTheSideBarSortedPlayedSoughtSkippedShuffledAndPaused)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    const struct
    {
        const char *title;
        const char *artist;
    } songs[] = {{"Amber Sky", "Violet Band"}, {"Blue River", "Orange Choir"}, {"Cold Stone", "Indigo Trio"}};
    for (const auto &song : songs)
        ASSERT_TRUE(makeSong(documents(QStringLiteral("Music/%1.mp3").arg(QLatin1String(song.title))),
            QLatin1String(song.title), QLatin1String(song.artist)));
    startReader();
    startApp(GetParam());
    // The reader's name in the bar (white on blue, which the OCR may split at the hyphen).
    ScreenText seen;
    const QRect bar(windowRect().topLeft(), QSize(windowRect().width(), 44));
    ASSERT_TRUE(waitForScreen(
        [](const ScreenText &text) {
            return std::any_of(text.words().cbegin(), text.words().cend(), [](const ScreenWord &word) {
                return word.text.contains(QLatin1String("Window")) ||
                    word.text.contains(QLatin1String("Zembrik"));
            });
        },
        Bound, &seen, bar))
        << "the reader was not found: " << seen.text().toStdString();

    // All Music from the side bar (a tablet's popover may reach past the window: read the screen).
    const QRect screen(QPoint(0, 0), screenshot().size());
    click(QPoint(windowRect().width() - 20, 22));
    ASSERT_TRUE(clickText(QStringLiteral("All Music"), Bound, screen));
    ASSERT_TRUE(waitForScreen(
        [](const ScreenText &text) {
            return text.contains(QStringLiteral("Amber Sky")) &&
                text.contains(QStringLiteral("Blue River")) && text.contains(QStringLiteral("Cold Stone"));
        },
        Bound, &seen))
        << seen.text().toStdString();
    EXPECT_TRUE(before(seen, "Amber Sky", "Blue River") && before(seen, "Blue River", "Cold Stone"))
        << "by song first: " << seen.text().toStdString();

    // Sort by artist: Indigo Trio, Orange Choir, Violet Band. The tags may still be on their way:
    // until they are, every artist is empty and the order stays by song, so sort again.
    const QSize size = windowRect().size();
    const auto byArtist = [](const ScreenText &text) {
        return before(text, "Cold Stone", "Blue River") && before(text, "Blue River", "Amber Sky");
    };
    bool sorted = false;
    for (int attempt = 0; attempt < 6 && !sorted; ++attempt) {
        click(QPoint(size.width() - 29, size.height() - 22));
        ASSERT_TRUE(clickText(QStringLiteral("Artist"), Bound, screen));
        sorted = waitForScreen(byArtist, 5000, &seen);
    }
    ASSERT_TRUE(sorted) << seen.text().toStdString();
    screenshot(QStringLiteral("music-by-artist"));

    // The second row plays in the now-playing screen.
    ASSERT_TRUE(clickText(QStringLiteral("Blue River")));
    ASSERT_TRUE(waitForScreen(
        [](const ScreenText &text) {
            return text.contains(QStringLiteral("2 of 3")) && text.contains(QStringLiteral("Blue River")) &&
                text.contains(QStringLiteral("Orange Choir"));
        },
        Bound, &seen))
        << seen.text().toStdString();
    screenshot(QStringLiteral("now-playing"));

    // The bottom panel is the last 184 points of the window.
    const int panel = size.height() - 184;
    const int sliderLeft = 54, sliderRight = size.width() - 54;
    const QRect times(windowRect().topLeft() + QPoint(0, panel), QSize(size.width(), 44));
    click(QPoint(sliderLeft + (sliderRight - sliderLeft) * 3 / 4, panel + 22));
    // Three quarters into 40 seconds: 30 played, 10 to go (either label will do).
    EXPECT_TRUE(waitForScreen(
        [](const ScreenText &text) {
            return std::any_of(text.words().cbegin(), text.words().cend(), [](const ScreenWord &word) {
                return word.text.startsWith(QLatin1String("00:3")) ||
                    word.text.startsWith(QLatin1String("-00:1")) ||
                    word.text.startsWith(QLatin1String("-00:0"));
            });
        },
        8000, &seen, times))
        << seen.text().toStdString();

    // Shuffle turns on: its image is drawn dark instead of light grey.
    const QRect shuffle(26, panel + 140, 40, 30);
    EXPECT_EQ(darkPixels(shuffle), 0) << "shuffle starts off";
    click(shuffle.center());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return darkPixels(shuffle) > 20; }, 10000));
    click(shuffle.center());

    // Next: the third song of the list.
    const int playX = (size.width() - 40) / 2;
    click(QPoint(playX + 48 + 20, panel + 94 + 15));
    ASSERT_TRUE(waitForScreen(
        [](const ScreenText &text) {
            return text.contains(QStringLiteral("3 of 3")) && text.contains(QStringLiteral("Amber Sky"));
        },
        Bound, &seen))
        << seen.text().toStdString();

    // Playing, the time labels and the knob move; paused, they stand still. On a loaded machine the
    // song may start only once the media worker is done with it: the played time is awaited until it
    // has changed twice (a reset to 00:00 alone is not playing).
    const QRect played(windowRect().topLeft() + QPoint(0, panel), QSize(54, 44));
    QImage shown = screenshot().copy(played);
    int changes = 0;
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] {
            const QImage now = screenshot().copy(played);
            if (now != shown) {
                shown = now;
                ++changes;
            }
            return changes >= 2;
        },
        Bound))
        << "the time moves while the song plays";
    click(QPoint(playX + 20, panel + 94 + 15));
    QTest::qWait(1200);
    const auto timesImage = [&] { return screenshot().copy(times); };
    const QImage before = timesImage();
    screenshot(QStringLiteral("paused"));
    QTest::qWait(2500);
    EXPECT_EQ(timesImage(), before) << "the time stands still while paused";
}

INSTANTIATE_TEST_SUITE_P(Layouts, MusicWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
