#include "VideoTestSupport.h"

#include "Shared/MediaPlayer/SubtitleEngine.h"
#include "files/ui/cells/InfoBarView.h"
#include "media/ui/videoplayer/VideoSurface.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Toolbar.h"

#include <QCoreApplication>
#include <QFile>

using TestSupport::waitUntil;
using TestSupport::writeFile;

namespace {

QByteArray srt(const QString &text)
{
    return "1\r\n00:00:00,000 --> 00:01:40,000\r\n" + text.toUtf8() + "\r\n\r\n";
}

} // namespace

class VideoPreviewViewTest : public VideoScreenTest
{ };

TEST_F(VideoPreviewViewTest, TitleShowsThePlaceInTheListAndAFolderWithoutSubtitlesKeepsTheButtonOff)
{
    QList<QUrl> items;
    for (int i = 1; i <= 7; ++i) {
        const QString name = QStringLiteral("Movies/clip%1.mp4").arg(i);
        ASSERT_TRUE(writeFile(m_docs + QLatin1Char('/') + name, "not a video"));
        items << docUrl(name);
    }
    open(items, 2);
    auto *title = qobject_cast<InfoBarView *>(m_vc->titleView());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->title(), QStringLiteral("3 of 7"));
    EXPECT_EQ(view().currentItem(), items.at(2));
    waitForSearch();
    EXPECT_TRUE(view().subItems().isEmpty());
    EXPECT_FALSE(view().subtitleButton()->isEnabled());
    // The toolbar's last entry is the subtitle button.
    EXPECT_EQ(view().footer()->items().size(), 7);
    EXPECT_EQ(view().footer()->items().at(VideoPreviewView::SubtitleEntry), view().subtitleButton());

    // The title opens the file information of the item (pushed on this tablet-less test as a phone).
    title->tapped();
    EXPECT_TRUE(waitUntil([&] { return m_router->count(RecordingRouter::Screen::FileInfo) == 1; }));
    EXPECT_EQ(m_router->last(RecordingRouter::Screen::FileInfo).url, items.at(2));
}

TEST_F(VideoPreviewViewTest, TheSubtitleMenuOffersTurnOffAndTheFirstNineFiles)
{
    const QString folder = QStringLiteral("Movies/");
    ASSERT_TRUE(writeFile(m_docs + QLatin1Char('/') + folder + QStringLiteral("clip.mp4"), "x"));
    QStringList names;
    for (int i = 1; i <= 12; ++i) {
        names << QStringLiteral("sub%1.srt").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(writeFile(m_docs + QLatin1Char('/') + folder + names.last(), srt(names.last())));
    }
    open({docUrl(folder + QStringLiteral("clip.mp4"))}, 0);
    waitForSearch();
    ASSERT_EQ(view().subItems().size(), 12);
    EXPECT_TRUE(view().subtitleButton()->isEnabled());
    view().subtitleButton()->trigger();
    ASSERT_EQ(m_sheets.shown(), 1);
    const ActionSheetSpec sheet = m_sheets.sheet();
    EXPECT_EQ(sheet.title, QStringLiteral("Subtitle"));
    EXPECT_EQ(sheet.buttonTitles, QStringList {QStringLiteral("Turn Off")} + names.mid(0, 9));
    EXPECT_EQ(sheet.destructiveButtonIndex, 0);

    // The ninth file is the last entry; choosing it loads that file.
    ASSERT_TRUE(m_sheets.choose(names.at(8)));
    EXPECT_TRUE(waitUntil([&] { return view().subtitleText() == names.at(8); }));
}

TEST_F(VideoPreviewViewTest, AnotherFileReplacesTheCueOnScreenAndTurnOffClearsItAtOnce)
{
    ASSERT_TRUE(writeFile(m_docs + QStringLiteral("/Movies/clip.mp4"), "x"));
    ASSERT_TRUE(writeFile(m_docs + QStringLiteral("/Movies/a.srt"), srt(QStringLiteral("Alpha"))));
    ASSERT_TRUE(writeFile(m_docs + QStringLiteral("/Movies/b.srt"), srt(QStringLiteral("Beta"))));
    ASSERT_TRUE(writeFile(m_docs + QStringLiteral("/Movies/broken.ass"), "\xff\xfe\x00garbage"));
    open({docUrl(QStringLiteral("Movies/clip.mp4"))}, 0);
    waitForSearch();
    ASSERT_EQ(view().subItems().size(), 3);
    const auto indexOf = [&](const QString &name) {
        for (int i = 0; i < view().subItems().size(); ++i)
            if (view().subItems().at(i).fileName() == name)
                return i;
        return -1;
    };

    view().preloadSubtitle(indexOf(QStringLiteral("a.srt")));
    ASSERT_TRUE(waitUntil([&] { return view().subtitleText() == QLatin1String("Alpha"); }));
    view().preloadSubtitle(indexOf(QStringLiteral("b.srt")));
    // The old cue goes at once, not when the new file has been read.
    EXPECT_EQ(view().subtitleText(), QString());
    ASSERT_TRUE(waitUntil([&] { return view().subtitleText() == QLatin1String("Beta"); }));

    // Two choices in a row: only the later file's cues ever show.
    view().preloadSubtitle(indexOf(QStringLiteral("a.srt")));
    view().preloadSubtitle(indexOf(QStringLiteral("b.srt")));
    EXPECT_TRUE(waitUntil([&] { return view().loadedSubtitle().fileName() == QLatin1String("b.srt"); }));
    EXPECT_EQ(view().subtitleText(), QLatin1String("Beta"));

    // "Turn Off" from the menu: cleared before any event is handled.
    view().subtitleButton()->trigger();
    ASSERT_TRUE(m_sheets.choose(QStringLiteral("Turn Off")));
    EXPECT_EQ(view().subtitleText(), QString());
    EXPECT_TRUE(view().loadedSubtitle().isEmpty());

    // A file the engine cannot read shows nothing and says nothing.
    view().preloadSubtitle(indexOf(QStringLiteral("broken.ass")));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(view().subtitleText(), QString());
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
}

TEST_F(VideoPreviewViewTest, DeletingClosesTheScreenAndAFailedDeleteIsReported)
{
    const QString path = m_docs + QStringLiteral("/Movies/clip.mp4");
    ASSERT_TRUE(writeFile(path, "x"));
    QList<QVariant> refreshed;
    QObject observer;
    NotificationCenter::defaultCenter()->addObserver(&observer, Notifications::RefreshContentOfDirectory,
        [&](const QVariant &object) { refreshed << object; });

    // A file that has gone already cannot be deleted: the user hears it and the screen stays.
    const QUrl missing = docUrl(QStringLiteral("Movies/missing.mp4"));
    open({missing}, 0);
    view().trash();
    ASSERT_TRUE(m_sheets.choose(QStringLiteral("Delete")));
    ASSERT_TRUE(waitUntil([&] { return !m_alerts.alerts().isEmpty(); }));
    EXPECT_EQ(m_alerts.alerts().last().message, QStringLiteral("The file could not be deleted."));
    EXPECT_EQ(m_alerts.alerts().last().title, QStringLiteral("missing.mp4"));
    EXPECT_EQ(m_nav->topViewController(), m_vc.data());
    EXPECT_TRUE(refreshed.isEmpty());

    // A file that is there: removed, its folder refreshed and the screen popped.
    m_nav->popViewController(false);
    const QUrl url = QUrl::fromLocalFile(path);
    m_vc = new VideoPreviewVC(tapSession());
    m_nav->pushViewController(m_vc, false);
    m_vc->load({url}, 0, {});
    view().trash();
    ASSERT_TRUE(m_sheets.choose(QStringLiteral("Delete")));
    ASSERT_TRUE(waitUntil([&] { return m_nav->topViewController() == m_root.data(); }));
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(refreshed.size(), 1);
    EXPECT_EQ(refreshed.first().toUrl(), url);
    EXPECT_EQ(m_alerts.alerts().size(), 1);
}

TEST_F(VideoPreviewViewTest, TheVideoFlagsLastAsLongAsTheScreenOrUntilTheVideoFailsToOpen)
{
    Setting *setting = Setting::sharedInstance();
    ASSERT_TRUE(writeFile(m_docs + QStringLiteral("/Movies/clip.mp4"), QByteArray(4096, 'z')));
    open({docUrl(QStringLiteral("Movies/clip.mp4"))}, 0);
    EXPECT_TRUE(setting->playingVideo);
    EXPECT_TRUE(setting->stopProcessingMedia);

    // Bytes that are no video: the player fails, the flags clear while the screen is still there.
    view().play();
    ASSERT_TRUE(waitUntil([&] { return !m_vc->holdsSession(); }, 20000)) << "the player never failed";
    EXPECT_FALSE(setting->playingVideo);
    EXPECT_FALSE(setting->stopProcessingMedia);
    EXPECT_EQ(FileOpener::activeVideoSessions(), 0);

    // A screen that plays holds them until it goes.
    if (!VideoFixture::haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(VideoFixture::makeClip(m_docs + QStringLiteral("/Movies/good.mp4"), 2));
    m_nav->popViewController(false);
    m_vc = new VideoPreviewVC(tapSession());
    m_nav->pushViewController(m_vc, false);
    m_vc->load({docUrl(QStringLiteral("Movies/good.mp4"))}, 0, {});
    view().play();
    ASSERT_TRUE(waitUntil([&] { return view().player()->position() > 300 || !m_vc->holdsSession(); }, 20000));
    ASSERT_TRUE(m_vc->holdsSession()) << "the clip did not play here";
    EXPECT_TRUE(setting->playingVideo);
    EXPECT_TRUE(setting->stopProcessingMedia);
    m_nav->popViewController(false);
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return m_vc.isNull();
    }));
    EXPECT_FALSE(setting->playingVideo);
    EXPECT_FALSE(setting->stopProcessingMedia);
}

namespace {

// Rows of `image` holding a white pixel (the subtitle's fill), in [from, to).
int whiteRows(const QImage &image, int from, int to)
{
    int rows = 0;
    for (int y = from; y < to; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).lightness() > 240) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

} // namespace

TEST(VideoSurfaceTest, TheSubtitleIsDrawnInThePicturesBottomBandAboveTheControls)
{
    VideoSurface surface;
    surface.resize(640, 360);
    surface.setSubtitleFontSize(24);
    QImage shot = surface.grab().toImage();
    EXPECT_EQ(whiteRows(shot, 0, 360), 0) << "nothing to draw yet";

    surface.setSubtitleText(QStringLiteral("HELLO SUBTITLE\r\nsecond line"));
    shot = surface.grab().toImage();
    EXPECT_GT(whiteRows(shot, 280, 360), 10);
    EXPECT_EQ(whiteRows(shot, 0, 280), 0) << "drawn outside the bottom 80 points";

    // Controls over the bottom 36 points push the text up, never under them.
    surface.setBottomInset(36);
    shot = surface.grab().toImage();
    EXPECT_GT(whiteRows(shot, 244, 324), 10);
    EXPECT_EQ(whiteRows(shot, 324, 360), 0);

    // A text too long for three lines at the set size is shrunk, still inside its band.
    surface.setBottomInset(0);
    surface.setSubtitleText(QString(QStringLiteral("very long words ")).repeated(20));
    shot = surface.grab().toImage();
    EXPECT_GT(whiteRows(shot, 280, 360), 10);
    EXPECT_EQ(whiteRows(shot, 0, 280), 0);
}
