#include "VideoTestSupport.h"

#include "Shared/HTTP/CredentialCache.h"
#include "media/ui/videoplayer/VideoControlBar.h"
#include "media/ui/videoplayer/VideoPlayPanel.h"
#include "media/ui/videoplayer/VideoSurface.h"

#include <QTest>
#include <QVideoSink>

using TestSupport::waitUntil;

namespace {

// Every frame the picture showed: its time and the subtitle drawn with it.
struct ShownFrame
{
    double time = -1;
    QString subtitle;
};

// The first frame of `frames` from `from` on that shows `text`, and the first after it that does not.
std::pair<const ShownFrame *, const ShownFrame *> span(
    const QList<ShownFrame> &frames, const QString &text, qsizetype from = 0)
{
    const ShownFrame *first = nullptr;
    for (qsizetype i = from; i < frames.size(); ++i) {
        if (!first && frames.at(i).subtitle == text)
            first = &frames.at(i);
        else if (first && frames.at(i).subtitle != text)
            return {first, &frames.at(i)};
    }
    return {first, nullptr};
}

} // namespace

class VideoPlaybackTest : public VideoScreenTest
{ };

// A clip with an SRT and an ASS file beside it on the reader, played over WebDAV with the reader's
// credentials: each cue is drawn from the first frame at its start to the first frame after its end.
TEST_F(VideoPlaybackTest, SubtitlesOfAReaderClipAppearAndLeaveWithTheFramesOfTheirTimes)
{
    if (!VideoFixture::haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(VideoFixture::makeClip(localPath(QStringLiteral("clip.mp4")), 6));
    ApacheServer apache({QStringLiteral("admin:s3cret"), true});
    ASSERT_TRUE(apache.addFile(QStringLiteral("usb1/Movies/clip.mp4"),
        TestSupport::readFile(localPath(QStringLiteral("clip.mp4")))));
    ASSERT_TRUE(apache.addFile(QStringLiteral("usb1/Movies/clip.srt"),
        "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello there\r\n\r\n"
        "2\r\n00:00:03,500 --> 00:00:04,200\r\nSecond line\r\n"));
    ASSERT_TRUE(apache.addFile(QStringLiteral("usb1/Movies/styled.ass"),
        "[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,0:00:01.50,0:00:03.00,Default,,0,0,0,,Styled {\\i1}words{\\i0}\\Nsecond row\n"));
    ASSERT_TRUE(apache.addFile(QStringLiteral("usb1/Movies/readme.txt"), "x"));
    ASSERT_TRUE(apache.start()) << apache.error().toStdString();
    useReader(apache.baseUrl());
    CredentialCache::store(
        CredentialCache::hostKey(apache.baseUrl()), {QStringLiteral("admin"), QStringLiteral("s3cret")});

    const QUrl item = itemUrl(QStringLiteral("/usb1/Movies/clip.mp4"));
    open({item}, 0);
    QList<ShownFrame> frames;
    // The recording ends with the list: the sink sends a last empty frame when the screen is torn
    // down after this test, and it must not reach a list that is gone.
    QObject recording;
    // Connected after the picture's own handler: the subtitle is the one drawn with the frame.
    QObject::connect(view().surface()->videoSink(), &QVideoSink::videoFrameChanged, &recording,
        [&](const QVideoFrame &frame) {
            frames.append({frame.startTime() / 1e6, view().subtitleText()});
        });
    ASSERT_TRUE(waitUntil([&] { return view().subItems().size() == 2; }, 20000));
    EXPECT_TRUE(view().subtitleButton()->isEnabled());
    int srtIndex = view().subItems().at(0).fileName() == QLatin1String("clip.srt") ? 0 : 1;
    EXPECT_EQ(view().subItems().at(1 - srtIndex).fileName(), QStringLiteral("styled.ass"));
    view().subtitleButton()->trigger();
    ASSERT_TRUE(m_sheets.choose(QStringLiteral("clip.srt")));
    ASSERT_TRUE(waitUntil([&] { return !view().loadedSubtitle().isEmpty(); }, 20000));

    view().play();
    ASSERT_TRUE(waitUntil(
        [&] { return !frames.isEmpty() || view().player()->error() != QMediaPlayer::NoError; }, 30000));
    if (view().player()->error() != QMediaPlayer::NoError)
        GTEST_SKIP() << "Qt Multimedia cannot play the clip here: "
                     << view().player()->errorString().toStdString();
    EXPECT_FALSE(view().maskPanel()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !frames.isEmpty() && frames.last().time > 2.3; }, 30000));
    ASSERT_GE(frames.first().time, 0) << "the frames carry no time";

    const double frame = 0.04 + 0.002;
    auto [shown, gone] = span(frames, QStringLiteral("Hello there"));
    ASSERT_NE(shown, nullptr) << "the cue never showed";
    ASSERT_NE(gone, nullptr);
    EXPECT_GE(shown->time, 1.0 - 0.002);
    EXPECT_LT(shown->time, 1.0 + frame);
    EXPECT_GT(gone->time, 2.0);
    EXPECT_LT(gone->time, 2.0 + frame);
    EXPECT_EQ(view().controls()->remainingText().left(4), QStringLiteral("-00:"));

    // Seek forward: the second cue shows with the frames of its time.
    qsizetype mark = frames.size();
    view().seekTo(3.3);
    ASSERT_TRUE(waitUntil([&] { return frames.size() > mark && frames.last().time > 4.4; }, 30000));
    std::tie(shown, gone) = span(frames, QStringLiteral("Second line"), mark);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(gone, nullptr);
    EXPECT_GE(shown->time, 3.5 - 0.002);
    EXPECT_LT(shown->time, 3.5 + frame);
    EXPECT_LT(gone->time, 4.2 + frame);

    // The ASS file instead, then back with the arrow key: its cue, without its style blocks.
    view().subtitleButton()->trigger();
    ASSERT_TRUE(m_sheets.choose(QStringLiteral("styled.ass")));
    ASSERT_TRUE(
        waitUntil([&] { return view().loadedSubtitle().fileName() == QLatin1String("styled.ass"); }, 20000));
    mark = frames.size();
    view().seekTo(0.5);
    ASSERT_TRUE(waitUntil([&] { return frames.size() > mark && frames.last().time > 3.2; }, 30000));
    std::tie(shown, gone) = span(frames, QStringLiteral("Styled words\nsecond row"), mark);
    ASSERT_NE(shown, nullptr);
    EXPECT_GE(shown->time, 1.5 - 0.002);
    EXPECT_LT(shown->time, 1.5 + frame);

    // Space pauses; another screen over it pauses too and nothing resumes it.
    view().setFocus();
    QTest::keyClick(&view(), Qt::Key_Space);
    EXPECT_EQ(view().player()->playbackState(), QMediaPlayer::PausedState);
    QTest::keyClick(&view(), Qt::Key_Space);
    EXPECT_EQ(view().player()->playbackState(), QMediaPlayer::PlayingState);
    m_nav->pushViewController(new ViewController, false);
    EXPECT_EQ(view().player()->playbackState(), QMediaPlayer::PausedState);
    m_nav->popViewController(false);
    EXPECT_EQ(view().player()->playbackState(), QMediaPlayer::PausedState);
}
