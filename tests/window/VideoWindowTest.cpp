#include "WindowTest.h"

#include <QProcess>
#include <QStandardPaths>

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
};

TEST_P(VideoWindowTest, AClipPlaysWithItsSubtitleDrawnAtTheCuesTimeAndSeeks)
{
    ASSERT_TRUE(clickText(QStringLiteral("USB Drive")));
    ASSERT_TRUE(clickText(QStringLiteral("Movies")));
    ASSERT_TRUE(clickAnyOf({QStringLiteral("clip.mp4"), QStringLiteral("clip. mp4")}));

    // The player covers the folder's listing.
    ScreenText seen;
    const QStringList srt = {QStringLiteral("clip.srt"), QStringLiteral("clip. srt")};
    ASSERT_TRUE(waitForScreen([&](const ScreenText &text) { return !findAny(text, srt); }, Bound, &seen))
        << seen.text().toStdString();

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
    EXPECT_TRUE(waitForText(QStringLiteral("HELLO SUBTITLE"), 20000, &seen)) << seen.text().toStdString();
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
            4000, &seen);
    }
    EXPECT_TRUE(second) << seen.text().toStdString();
    screenshot(QStringLiteral("second-cue"));

    // Back to the folder.
    pressKeys(QStringLiteral("alt+Left"));
    EXPECT_TRUE(waitForScreen(
        [](const ScreenText &text) {
            return text.contains(QStringLiteral("clip.srt")) && !text.contains(QStringLiteral("SECOND CUE"));
        },
        20000, &seen))
        << seen.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Layouts, VideoWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
