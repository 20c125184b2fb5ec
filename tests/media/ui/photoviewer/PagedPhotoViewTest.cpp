/*
 * Runs the paged photo viewer in a shown 320 by 480 window and checks paging, zooming, resizing,
 * EXIF orientation, the slideshow and its handling of missing or broken photos. A test writes
 * photos through the fixture, loads their URLs and then usually waits with restsOn, because the
 * strip moves and full images arrive over time. The viewer reports back through photoDisplayed,
 * which collects the indexes in m_shown. Mouse, wheel and pinch events go straight to the visible
 * page, and slideshow tests poll, since the timer runs by itself.
 */
#include "media/ui/photoviewer/PagedPhotoView.h"
#include "PhotoViewerFixture.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "media/ui/photoviewer/PhotoView.h"
#include "media/ui/photoviewer/ScrollView.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/ScreenAwake.h"

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <exiv2/exiv2.hpp>

using TestSupport::waitUntil;

namespace {

// Hosts a viewer of a phone's size and records what it announces.
class PagedPhotoViewTest : public PhotoViewerFixture, public PagedPhotoViewDelegate
{
protected:
    void SetUp() override
    {
        PhotoViewerFixture::SetUp();
        m_host.resize(320, 480);
        m_view = new PagedPhotoView(&m_host);
        m_view->setGeometry(m_host.rect());
        m_view->setPagedViewDelegate(this);
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
    }
    void TearDown() override
    {
        // The host would delete its child too, but only when the fixture is destroyed, after the
        // services are gone. So the view goes first, running downloads finish next, and the
        // services are taken down last.
        delete m_view;
        MediaCenter::defaultCenter()->waitForDownloads();
        PhotoViewerFixture::TearDown();
    }
    // The index is read at the moment of the announcement, so m_shown holds the order of showing,
    // repeats included.
    void photoDisplayed() override { m_shown << m_view->selectedIndex(); }

    PhotoView *page() const { return m_view->visiblePage(m_view->selectedIndex()); }
    // A selected index without a page counts as not ready, so this can be polled while pages come
    // and go.
    bool showsFullImage() const { return page() && page()->hasImage() && !page()->isThumbnail(); }
    // Waits until the strip rests with the full image of `index` up.
    bool restsOn(int index, int timeoutMs = 5000)
    {
        // All three conditions are needed: the index can be right while the strip still slides,
        // and a resting page can still be showing its thumbnail.
        return waitUntil(
            [&] {
                return m_view->selectedIndex() == index && !m_view->pagingScrollView()->isScrollAnimating() &&
                    showsFullImage();
            },
            timeoutMs);
    }

    QWidget m_host;
    PagedPhotoView *m_view = nullptr;
    QList<int> m_shown;
};

TEST_F(PagedPhotoViewTest, LoadClampsTheIndexAndAnnouncesEvenAtTheSamePlace)
{
    QList<QUrl> photos;
    for (int i = 0; i < 5; ++i)
        photos << photo(QStringLiteral("IMG_000%1.JPG").arg(i));
    // Index 7 in a list of five is held at 4, and -3 further down at 0. The title is the file name
    // without its extension.
    m_view->load(photos, 7);
    ASSERT_TRUE(restsOn(4));
    EXPECT_EQ(m_view->title(), QStringLiteral("IMG_0004"));
    m_view->load(photos, -3);
    ASSERT_TRUE(restsOn(0));
    m_shown.clear();
    m_view->load(photos, 0);
    EXPECT_EQ(m_shown, QList<int> {0}) << "a reload at the same offset still tiles and announces";
    EXPECT_EQ(m_view->visiblePageList().size(), 1);

    m_view->load({}, 0);
    EXPECT_TRUE(m_view->visiblePageList().isEmpty());
    m_view->play();
    m_view->next();
    m_view->prev();
    EXPECT_FALSE(m_view->playing()) << "an empty list shows nothing and plays nothing";
}

TEST_F(PagedPhotoViewTest, PagingRecyclesAndOnlyTheRestingPageGetsItsFullImage)
{
    QList<QUrl> photos;
    for (int i = 0; i < 4; ++i)
        photos << photo(QStringLiteral("p%1.jpg").arg(i));
    m_view->load(photos, 0);
    ASSERT_TRUE(restsOn(0));
    m_view->next();
    int mostPages = 0;
    bool incomingWasThumbnail = false;
    // The condition doubles as a sampler: each poll notes how many pages exist and whether the
    // incoming one shows its thumbnail, things that can be seen only while the strip moves.
    ASSERT_TRUE(waitUntil([&] {
        mostPages = std::max(mostPages, int(m_view->visiblePageList().size()));
        if (PhotoView *incoming = m_view->visiblePage(1);
            incoming && m_view->pagingScrollView()->isScrollAnimating())
            incomingWasThumbnail = incomingWasThumbnail || incoming->isThumbnail();
        return m_view->selectedIndex() == 1 && !m_view->pagingScrollView()->isScrollAnimating() &&
            showsFullImage();
    }));
    // The outgoing and the incoming page. Once the strip rests, the outgoing one is set aside for
    // reuse.
    EXPECT_EQ(mostPages, 2);
    EXPECT_TRUE(incomingWasThumbnail) << "while the strip moves a page shows its thumbnail";
    EXPECT_EQ(m_view->visiblePageList().size(), 1);
    EXPECT_EQ(m_view->recycledPageCount(), 1);
    EXPECT_EQ(m_shown, (QList<int> {0, 1}));
    // A slot is 320 wide plus a margin of 10 on either side, so page 1 begins at 340 + 10 in the
    // strip; with the strip scrolled by 340 it stands at x = 10.
    EXPECT_EQ(page()->geometry(), QRect(10, 0, 320, 480)) << "the page sits in its slot, margins outside";

    m_view->prev();
    ASSERT_TRUE(restsOn(0));
    EXPECT_EQ(m_view->visiblePageList().size() + m_view->recycledPageCount(), 2) << "no page was made anew";
}

TEST_F(PagedPhotoViewTest, DoubleClickCyclesTheZoomAndTheWheelZoomsWithinTheLimits)
{
    int taps = 0;
    m_view->tapped = [&] { ++taps; };
    m_view->doubleTapped = [&] { m_view->autoZoom(); };
    m_view->load({photo(QStringLiteral("big.jpg"), quadrants({1600, 1200}))}, 0);
    ASSERT_TRUE(restsOn(0));
    PhotoView *p = page();
    // The minimum fits the whole photo: the smaller of 320 / 1600 = 0.2 and 480 / 1200 = 0.4. The
    // maximum is four times that.
    EXPECT_DOUBLE_EQ(p->zoomScales().minimum, 0.2);
    EXPECT_DOUBLE_EQ(p->zoomScales().maximum, 0.8);
    EXPECT_DOUBLE_EQ(p->zoomScale(), 0.2);
    // At a scale of 0.2 the photo covers 320 pixels across, so 400 decoded ones are enough.
    EXPECT_EQ(p->shownImage().width(), 400) << "decoded for the page, a quarter of its width";
    // The zoom doubles up to the maximum and then halves back down. Each step waits for the
    // animation to end, so the next double-click starts from a settled scale.
    for (qreal expected : {0.4, 0.8, 0.4, 0.2}) {
        QTest::mouseDClick(p, Qt::LeftButton, {}, p->rect().center());
        ASSERT_TRUE(waitUntil([&] {
            return !p->isZoomAnimating() && qFuzzyCompare(p->zoomScale(), expected);
        })) << "expected "
            << expected << " got " << p->zoomScale();
    }
    // A single click can be told from a double one only after the double-click interval, so a tap
    // held back by mistake would show up within this wait.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(taps, 0) << "a double-click is not also a click";
    // The scale is back at 0.2 by now, yet the bitmap loaded for the larger scales is kept.
    EXPECT_EQ(p->shownImage().width(), 1600) << "zoomed in, the whole bitmap";

    // sendEvent delivers the event before it returns, so the scale can be read right after the
    // call. A delta of 120 is one notch of an ordinary wheel.
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(160, 240), p->mapToGlobal(QPointF(160, 240)), {}, {0, delta}, Qt::NoButton,
            {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(p, &event);
    };
    wheel(120);
    EXPECT_GT(p->zoomScale(), 0.2);
    for (int i = 0; i < 30; ++i)
        wheel(120);
    EXPECT_DOUBLE_EQ(p->zoomScale(), 0.8) << "the wheel stops at the maximum";
    // Zoomed in, a drag pans the photo and leaves the strip where it is.
    const QPointF before = p->contentOffset();
    QTest::mousePress(p, Qt::LeftButton, {}, QPoint(200, 300));
    QTest::mouseMove(p, QPoint(150, 250));
    QTest::mouseMove(p, QPoint(100, 200));
    QTest::mouseRelease(p, Qt::LeftButton, {}, QPoint(100, 200));
    EXPECT_NE(p->contentOffset(), before);
    EXPECT_EQ(m_view->pagingScrollView()->contentOffset(), QPointF(0, 0));
    for (int i = 0; i < 30; ++i)
        wheel(-120);
    EXPECT_DOUBLE_EQ(p->zoomScale(), 0.2);

    // A touchpad's pinch spreads by half as much again, then closes back past the minimum.
    const auto pinch = [&](qreal value) {
        QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
            QPointF(160, 240), QPointF(160, 240), p->mapToGlobal(QPointF(160, 240)), value, {});
        QApplication::sendEvent(p, &event);
    };
    // The gesture's value is a relative change: 0.2 * (1 + 0.5) = 0.3. The second pinch would give
    // 0.3 * 0.1 = 0.03 and is held at the minimum of 0.2.
    pinch(0.5);
    EXPECT_DOUBLE_EQ(p->zoomScale(), 0.3);
    pinch(-0.9);
    EXPECT_DOUBLE_EQ(p->zoomScale(), 0.2);

    QTest::mouseClick(p, Qt::LeftButton, {}, p->rect().center());
    EXPECT_TRUE(waitUntil([&] { return taps == 1; }));
}

TEST_F(PagedPhotoViewTest, APhotoSmallerThanThePageIsCentredAtNaturalSizeAndZoomsFourTimes)
{
    m_view->load({photo(QStringLiteral("small.jpg"), quadrants({100, 60}))}, 0);
    ASSERT_TRUE(restsOn(0));
    PhotoView *p = page();
    // Filling the page's width would take a scale of 3.2, but the minimum stops at 1 so that a
    // small photo is not enlarged.
    EXPECT_DOUBLE_EQ(p->zoomScales().minimum, 1.0);
    EXPECT_DOUBLE_EQ(p->zoomScales().maximum, 4.0);
    const QImage shot = p->grab().toImage();
    // Centred on (160, 240), the photo covers x 110 to 210 and y 210 to 270. Points 25 and 15 off
    // the centre fall inside its quadrants, while 60 to the left is outside until the zoom makes
    // it 400 wide.
    EXPECT_TRUE(near(shot.pixel(160 - 25, 240 - 15), Qt::red));
    EXPECT_TRUE(near(shot.pixel(160 + 25, 240 + 15), Qt::white));
    EXPECT_FALSE(near(shot.pixel(160 - 60, 240), Qt::red)) << "not stretched to the page";
    p->setZoomScale(4.0, false);
    EXPECT_TRUE(near(p->grab().toImage().pixel(160 - 60, 240 - 30), Qt::red)) << "zoomed 4x it grows";
}

TEST_F(PagedPhotoViewTest, ASizeChangeKeepsThePhotoThePointAndTheZoom)
{
    QList<QUrl> photos;
    for (int i = 0; i < 3; ++i)
        photos << photo(QStringLiteral("r%1.jpg").arg(i), quadrants({1600, 1200}));
    m_view->load(photos, 1);
    ASSERT_TRUE(restsOn(1));
    PhotoView *p = page();
    p->setZoomScale(0.6, false);
    p->setContentOffset(QPointF(300, 200));
    const QPointF centre = p->pointToCenterAfterRotation();

    // Called before the resize, so that it sees the viewer at its old size; setGeometry then
    // brings the new one.
    m_view->recalculateContentOffset();
    m_host.resize(480, 320);
    m_view->setGeometry(m_host.rect());
    EXPECT_EQ(m_view->selectedIndex(), 1);
    // The slot is now 480 + 2 * 10 = 500 wide, so page 1 begins at 500.
    EXPECT_DOUBLE_EQ(m_view->pagingScrollView()->contentOffset().x(), 500);
    ASSERT_EQ(page(), p);
    // The new minimum is 320 / 1200, about 0.27, so 0.6 is still within the limits and need not
    // change.
    EXPECT_DOUBLE_EQ(p->zoomScale(), 0.6);
    EXPECT_NEAR(p->pointToCenterAfterRotation().x(), centre.x(), 1);
    EXPECT_NEAR(p->pointToCenterAfterRotation().y(), centre.y(), 1);

    // Fully zoomed out stays fully zoomed out under the new limits.
    p->setZoomScale(0, false);
    m_view->recalculateContentOffset();
    m_host.resize(320, 480);
    m_view->setGeometry(m_host.rect());
    EXPECT_DOUBLE_EQ(p->zoomScale(), p->zoomScales().minimum);
    EXPECT_DOUBLE_EQ(p->zoomScale(), 0.2);
}

TEST_F(PagedPhotoViewTest, EveryExifOrientationIsShownUpright)
{
    // The bitmap each orientation stores so that it is seen upright.
    const auto stored = [](const QImage &upright, int exif) {
        QTransform t;
        // The turn comes first and the mirroring after it. The order matters for 5 and 7:
        // mirroring first would reverse the sense of the turn and exchange the two. For 6 the
        // stored bitmap is turned a quarter anticlockwise, so a clockwise quarter turn brings it
        // upright.
        switch (exif) {
        case 3:
            t.rotate(180);
            break;
        case 6:
        case 7:
            t.rotate(-90);
            break;
        case 5:
        case 8:
            t.rotate(90);
            break;
        default:
            break;
        }
        QImage image = upright.transformed(t);
        if (exif == 2 || exif == 5 || exif == 7)
            image = image.mirrored(true, false);
        if (exif == 4)
            image = image.mirrored(false, true);
        return image;
    };
    const QImage upright = quadrants({64, 32});
    QList<QUrl> photos;
    for (int exif = 1; exif <= 8; ++exif) {
        const QUrl url = photo(QStringLiteral("o%1.jpg").arg(exif), upright);
        const QString path = Setting::sharedInstance()->getImageCachePath(url);
        // photo() has already written an upright cache copy; the turned bitmap replaces it, so the
        // viewer must obey the tag to get it right. The thumbnail stays upright, which is why the
        // checks below wait for the full image.
        ASSERT_TRUE(stored(upright, exif).save(path, "JPEG", 95));
        auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        file->readMetadata();
        Exiv2::ExifData data = file->exifData();
        // The cast makes Exiv2 store an unsigned short, the type EXIF defines for this tag.
        data["Exif.Image.Orientation"] = uint16_t(exif);
        file->setExifData(data);
        file->writeMetadata();
        // The fixture itself: the system's decoder turns it upright.
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage decoded = reader.read();
        // The sides differ, so a missed quarter turn shows in the size; the red corner then tells
        // a half turn or a mirroring.
        ASSERT_EQ(decoded.size(), QSize(64, 32)) << exif;
        ASSERT_TRUE(near(decoded.pixel(8, 8), Qt::red)) << "fixture " << exif;
        photos << url;
    }
    for (int i = 0; i < photos.size(); ++i) {
        m_view->load(photos, i);
        ASSERT_TRUE(restsOn(i));
        EXPECT_EQ(page()->shownImage().size(), QSize(64, 32)) << "orientation " << i + 1;
        const QImage shot = page()->grab().toImage();
        // The photo is shown at natural size around the page's centre, 32 pixels to either side
        // and 16 up and down, so offsets of 24 and 10 land inside each quadrant.
        const QPoint c(160, 240);
        EXPECT_TRUE(near(shot.pixel(c + QPoint(-24, -10)), Qt::red)) << "orientation " << i + 1;
        EXPECT_TRUE(near(shot.pixel(c + QPoint(24, -10)), Qt::green)) << "orientation " << i + 1;
        EXPECT_TRUE(near(shot.pixel(c + QPoint(-24, 10)), Qt::blue)) << "orientation " << i + 1;
        EXPECT_TRUE(near(shot.pixel(c + QPoint(24, 10)), Qt::white)) << "orientation " << i + 1;
    }
}

TEST_F(PagedPhotoViewTest, SlideshowLoopsKeepsTheScreenAwakeAndStops)
{
    const QList<QUrl> photos {photo(QStringLiteral("a.jpg"), Qt::red),
        photo(QStringLiteral("b.jpg"), Qt::green), photo(QStringLiteral("c.jpg"), Qt::blue)};
    m_view->load(photos, 1);
    ASSERT_TRUE(restsOn(1));
    // Compared as a difference, so the test does not depend on what else holds the screen awake.
    const int awake = ScreenAwake::shared().count();
    m_shown.clear();
    bool transitioned = false;
    m_view->play();
    EXPECT_TRUE(m_view->playing());
    EXPECT_EQ(ScreenAwake::shared().count(), awake + 1);
    ASSERT_TRUE(waitUntil([&] {
        // A transition is short-lived, so it is looked for on each poll rather than once at the
        // end.
        transitioned = transitioned || m_view->isTransitionRunning();
        return m_shown.size() >= 4;
    }));
    EXPECT_EQ(m_shown.mid(0, 4), (QList<int> {2, 0, 1, 2})) << "after the last comes the first";
    EXPECT_TRUE(transitioned);
    m_view->play();
    EXPECT_FALSE(m_view->playing()) << "play again stops";
    EXPECT_FALSE(m_view->isSlideTimerActive());
    EXPECT_EQ(ScreenAwake::shared().count(), awake);
    const qsizetype shown = m_shown.size();
    // Four slide intervals, enough for a timer left running to show another photo.
    QTest::qWait(200);
    EXPECT_EQ(m_shown.size(), shown);

    // A single photo stays on screen, its slide re-armed rather than the show ending.
    m_view->load({photos.first()}, 0);
    ASSERT_TRUE(restsOn(0));
    m_view->play();
    QTest::qWait(200);
    EXPECT_TRUE(m_view->playing());
    EXPECT_TRUE(m_view->isSlideTimerActive());
    EXPECT_EQ(m_view->selectedIndex(), 0);
    m_view->stop();
}

TEST_F(PagedPhotoViewTest, SlideshowHaltsOnAMissingPhotoAndResumesWhenItIsAnnounced)
{
    const QUrl a = photo(QStringLiteral("a.jpg"), Qt::red);
    // Neither cached nor fetchable: its downloads fail until the test puts its copy in place.
    const QUrl b = QUrl::fromLocalFile(m_docs + QStringLiteral("/gone.jpg"));
    const QUrl c = photo(QStringLiteral("c.jpg"), Qt::blue);
    m_view->load({a, b, c}, 0);
    ASSERT_TRUE(restsOn(0));
    m_view->play();
    ASSERT_TRUE(waitUntil([&] { return m_view->selectedIndex() == 1; }));
    QTest::qWait(500); // ten intervals
    EXPECT_EQ(m_view->selectedIndex(), 1) << "the show waits for the missing photo";
    ASSERT_NE(page(), nullptr);
    EXPECT_FALSE(page()->hasImage()) << "its page shows the placeholder";
    // Halted is not stopped: the timer is off but playing() stays true, which lets the photo's
    // arrival carry the show on.
    EXPECT_FALSE(m_view->isSlideTimerActive());
    EXPECT_TRUE(m_view->playing());

    // The copy must be on disk before the announcement, because the page loads it while post()
    // runs; the checks that follow do not wait.
    cache(b, quadrants({64, 48}));
    NotificationCenter::defaultCenter()->post(Notifications::MediaCached, QVariant(b));
    EXPECT_TRUE(page()->hasImage());
    EXPECT_TRUE(m_view->isSlideTimerActive()) << "the arrived photo gets its full interval";
    EXPECT_TRUE(waitUntil([&] { return m_view->selectedIndex() == 2; }));
    m_view->stop();
}

TEST_F(PagedPhotoViewTest, ACorruptPhotoIsFetchedAgainOnceNotForever)
{
    const QString path = m_docs + QStringLiteral("/broken.jpg");
    // The file exists and can be copied, so its download succeeds and only the decoding fails.
    ASSERT_TRUE(TestSupport::writeFile(path, QByteArray("\xff\xd8\xff\xe0 not really a JPEG")));
    const QUrl broken = QUrl::fromLocalFile(path);
    int announced = 0;
    QObject observer;
    // Counts this URL alone, so news of another photo cannot disturb the total.
    NotificationCenter::defaultCenter()->addObserver(&observer, Notifications::MediaCached,
        [&](const QVariant &object) { announced += object.toUrl() == broken ? 1 : 0; });
    const QUrl good = photo(QStringLiteral("good.jpg"));
    m_view->load({good, broken}, 1);
    ASSERT_TRUE(waitUntil([&] { return announced >= 2; }, 30000));
    // Gives a third download time to start, then lets running ones finish and their queued
    // announcements arrive, so that the count of 2 is final.
    QTest::qWait(500);
    MediaCenter::defaultCenter()->waitForDownloads();
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, 2) << "the first download and one retry";
    EXPECT_FALSE(MediaCenter::defaultCenter()->isDownloading());
    ASSERT_NE(page(), nullptr);
    EXPECT_FALSE(page()->hasImage());

    // Coming back to it later asks for nothing more either.
    m_view->load({good, broken}, 0);
    m_view->load({good, broken}, 1);
    m_view->play();
    m_view->stop();
    QTest::qWait(300);
    EXPECT_TRUE(MediaCenter::defaultCenter()->queuedURLs().isEmpty());
    EXPECT_EQ(announced, 2);
}

} // namespace
