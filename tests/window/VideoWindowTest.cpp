#include "WindowTest.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <cstdlib>

namespace {

// A two-minute clip on the reader with an SRT file beside it: a long first cue, so that a loaded
// machine's slow reads still catch it, and a second one that the arrow key's 10-second jumps reach.
class VideoWindowTest : public WindowTest, public ::testing::WithParamInterface<Idiom>
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
        putOnReader(QStringLiteral("usb1/Movies/clip.srt"),
            "1\r\n00:00:01,000 --> 00:00:45,000\r\nHELLO SUBTITLE\r\n\r\n"
            "2\r\n00:00:50,000 --> 00:01:58,000\r\nSECOND CUE\r\n");
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("color=c=0x203050:s=640x360:r=25:d=120"), QStringLiteral("-c:v"),
                QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-movflags"),
                QStringLiteral("+faststart"), readerStorage(QStringLiteral("usb1/Movies/clip.mp4"))});
        ASSERT_TRUE(ffmpeg.waitForFinished(Bound) && ffmpeg.exitCode() == 0)
            << "ffmpeg could not make the clip";
        startReader();
        startApp(GetParam());
        ASSERT_TRUE(waitForText(QStringLiteral("Zembrik-Window"))) << "the reader was not found";
    }

    // The first of `phrases` read in `text` (the OCR may split a name at its dot).
    static std::optional<QRect> findAny(const ScreenText &text, const QStringList &phrases)
    {
        for (const QString &phrase : phrases) {
            if (const std::optional<QRect> box = text.find(phrase))
                return box;
        }
        return std::nullopt;
    }
    bool clickAnyOf(const QStringList &phrases, int timeoutMs = Bound, const QRect &region = QRect())
    {
        ScreenText seen;
        if (!waitForScreen([&](const ScreenText &text) { return findAny(text, phrases).has_value(); },
                timeoutMs, &seen, region))
            return false;
        click(findAny(seen, phrases)->center() - windowRect().topLeft());
        return true;
    }

    // In the player: choose the clip's subtitle file, play, read the first cue, jump on with the arrow
    // key to the second cue, and leave with the back key.
    void playWithSubtitlesAndSeek()
    {
        const QStringList srt = {QStringLiteral("clip.srt"), QStringLiteral("clip. srt")};
        // The subtitle button, the toolbar's last, turns on once the folder's files are found.
        const QRect screen(0, 0, 1280, 1024);
        bool chosen = false;
        for (int attempt = 0; attempt < 10 && !chosen; ++attempt) {
            const QList<QPoint> buttons = toolbarButtons();
            ASSERT_FALSE(buttons.isEmpty());
            click(buttons.last());
            chosen = clickAnyOf(srt, 3000, screen);
        }
        ASSERT_TRUE(chosen) << readScreen(QStringLiteral("no-subtitle-menu"), screen).text().toStdString();

        // The poster's play button sits in the middle of the picture above the toolbar.
        const QSize window = windowRect().size();
        click(QPoint(window.width() / 2, 44 + (window.height() - 44 - 44) / 2));
        // The cues are drawn low on the picture: reading only the window's lower half keeps each
        // reading short on a loaded machine, while the clip plays on.
        const QRect whole = windowRect();
        const QRect low(whole.left(), whole.center().y(), whole.width(), whole.height() / 2);
        ScreenText seen;
        EXPECT_TRUE(waitForText(QStringLiteral("HELLO SUBTITLE"), 20000, &seen, low))
            << seen.text().toStdString();
        screenshot(QStringLiteral("first-cue"));

        // Ten seconds on with each press of the arrow key, until the second cue shows.
        bool second = false;
        for (int press = 0; press < 8 && !second; ++press) {
            pressKeys(QStringLiteral("Right"));
            second = waitForScreen(
                [](const ScreenText &text) {
                    return text.contains(QStringLiteral("SECOND CUE")) &&
                        !text.contains(QStringLiteral("HELLO SUBTITLE"));
                },
                4000, &seen, low);
        }
        EXPECT_TRUE(second) << seen.text().toStdString();
        screenshot(QStringLiteral("second-cue"));
        pressKeys(QStringLiteral("alt+Left"));
    }
};

TEST_P(VideoWindowTest, AClipPlaysWithItsSubtitleDrawnAtTheCuesTimeAndSeeks)
{
    ASSERT_TRUE(clickTextUntil(QStringLiteral("USB Drive"), QStringLiteral("Movies")));
    ASSERT_TRUE(clickText(QStringLiteral("Movies")));
    ASSERT_TRUE(clickAnyOf({QStringLiteral("clip.mp4"), QStringLiteral("clip. mp4")}));

    // The player covers the folder's listing.
    ScreenText seen;
    const QStringList srt = {QStringLiteral("clip.srt"), QStringLiteral("clip. srt")};
    ASSERT_TRUE(waitForScreen([&](const ScreenText &text) { return !findAny(text, srt); }, Bound, &seen))
        << seen.text().toStdString();
    ASSERT_NO_FATAL_FAILURE(playWithSubtitlesAndSeek());

    // Back to the folder.
    EXPECT_TRUE(waitForScreen(
        [](const ScreenText &text) {
            return text.contains(QStringLiteral("clip.srt")) && !text.contains(QStringLiteral("SECOND CUE"));
        },
        20000, &seen))
        << seen.text().toStdString();
}

TEST_P(VideoWindowTest, AllVideosFromTheSideBarPlaysAClipWithItsSubtitleAndGoesBack)
{
    // All Videos from the side bar (a tablet's popover may reach past the window: read the screen).
    const QRect screen(QPoint(0, 0), screenshot().size());
    click(QPoint(windowRect().width() - 20, 22));
    ASSERT_TRUE(clickText(QStringLiteral("All Videos"), Bound, screen));

    // The clip's thumbnail is its own dark blue picture; the library reads it once the reader's media
    // are listed.
    const QColor clip(0x20, 0x30, 0x50);
    const auto near = [&](const QColor &c) {
        return std::abs(c.red() - clip.red()) < 24 && std::abs(c.green() - clip.green()) < 24 &&
            std::abs(c.blue() - clip.blue()) < 24;
    };
    std::optional<QPoint> cell;
    for (int attempt = 0; attempt < 60 && !cell; ++attempt) {
        const QImage shot = screenshot();
        const QSize window = windowRect().size();
        for (int y = 50; y < window.height() - 50 && !cell; y += 4)
            for (int x = 4; x < window.width() - 4 && !cell; x += 4)
                if (near(pixel(shot, QPoint(x, y))) && near(pixel(shot, QPoint(x + 12, y + 12))))
                    cell = QPoint(x + 12, y + 12);
        if (!cell)
            QTest::qWait(500);
    }
    ASSERT_TRUE(cell) << readScreen(QStringLiteral("no-thumbnail")).text().toStdString();
    screenshot(QStringLiteral("library"));
    click(*cell);
    ASSERT_NO_FATAL_FAILURE(playWithSubtitlesAndSeek());

    // Back to the library: the back button to the reader's folder, read in the navigation bar's strip,
    // and the clip's thumbnail where it was.
    ScreenText seen;
    const QRect bar(windowRect().topLeft(), QSize(windowRect().width(), 44));
    EXPECT_TRUE(
        waitForScreen([](const ScreenText &text) { return text.contains(QStringLiteral("Zembrik-Window")); },
            20000, &seen, bar))
        << seen.text().toStdString();
    EXPECT_TRUE(near(pixel(screenshot(), *cell)));
    screenshot(QStringLiteral("back-in-library"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, VideoWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
