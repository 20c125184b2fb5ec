/*
 * Checks the arithmetic behind a strip of photo pages: zoom limits and steps, which pages a scroll
 * position shows, neighbours and slideshow order, titles, and positions kept across a resize. The
 * functions work on plain numbers, sizes and URLs, so no window is needed. What must last between
 * calls, such as the zoom direction or the scroll memo, is handed back to the caller, while
 * RequeueLimit keeps its own record of failed downloads.
 */
#include "Shared/MediaPlayer/PhotoPaging.h"

#include <QSet>
#include <cmath>
#include <gtest/gtest.h>

using namespace PhotoPaging;

namespace {

TEST(PhotoPaging, ZoomLimitsShowTheImageWholeAndAllowAtLeastFourTimes)
{
    struct Case
    {
        const char *what;
        QSizeF bounds;
        QSizeF image;
        bool thumbnail;
        qreal minimum;
        qreal maximum;
    };
    // In the first case the ratios are 320/1600 = 0.2 and 480/1200 = 0.4. The smaller shows the
    // whole image, and 4 x 0.2 = 0.8 beats 1.5 x 0.4 = 0.6. For the panorama 1.5 x 480/500 = 1.44
    // beats 4 x 0.08 = 0.32.
    const Case cases[] = {
        {"landscape photo: the factor 4 wins", {320, 480}, {1600, 1200}, false, 0.2, 0.8},
        {"panorama: 1.5 x the larger ratio wins", {320, 480}, {4000, 500}, false, 0.08, 1.44},
        {"smaller than the page: natural size, still 4x", {320, 480}, {100, 100}, false, 1.0, 4.0},
        {"thumbnail cannot zoom", {320, 480}, {1600, 1200}, true, 1.0, 1.0},
        {"empty image", {320, 480}, {0, 0}, false, 1.0, 1.0},
        {"page without size", {0, 0}, {1600, 1200}, false, 1.0, 1.0},
        {"one-pixel-high strip: zooms until it is 1.5 pages high", {320, 480}, {3000, 1}, false, 320.0 / 3000,
            720},
    };
    for (const Case &c : cases) {
        const ZoomScales scales = zoomScales(c.bounds, c.image, c.thumbnail);
        EXPECT_NEAR(scales.minimum, c.minimum, 1e-9) << c.what;
        EXPECT_NEAR(scales.maximum, c.maximum, 1e-9) << c.what;
        // Must hold for empty images and pages too, where a plain ratio would be zero or infinite.
        EXPECT_TRUE(std::isfinite(scales.minimum) && scales.minimum > 0) << c.what;
    }
}

TEST(PhotoPaging, DoubleClicksCycleMinHalfMaxHalfMin)
{
    const ZoomScales scales {0.2, 0.8};
    qreal zoom = 0.2;
    // The direction has to travel with the zoom: at 0.4 the next step is 0.8 on the way in and 0.2
    // on the way out.
    bool zoomingIn = false;
    QList<qreal> seen;
    for (int i = 0; i < 6; ++i) {
        const ZoomStep step = autoZoomStep(scales, zoom, zoomingIn);
        zoom = step.scale;
        zoomingIn = step.zoomingIn;
        seen << zoom;
    }
    // 0.4 is half the maximum. The direction turns at either end, so the steps run 0.4, 0.8, 0.4,
    // 0.2 and start over.
    EXPECT_EQ(seen, (QList<qreal> {0.4, 0.8, 0.4, 0.2, 0.4, 0.8}));
    // A zoom the wheel left between the steps goes on in the cycle's direction.
    EXPECT_DOUBLE_EQ(autoZoomStep(scales, 0.3, true).scale, 0.4);
    EXPECT_DOUBLE_EQ(autoZoomStep(scales, 0.5, true).scale, 0.8);
    EXPECT_DOUBLE_EQ(autoZoomStep(scales, 0.5, false).scale, 0.4);
    EXPECT_DOUBLE_EQ(autoZoomStep(scales, 0.3, false).scale, 0.2);
    EXPECT_DOUBLE_EQ(autoZoomStep(scales, 2.0, true).scale, 0.4) << "past the maximum comes back to half";
}

TEST(PhotoPaging, StripPositionsGiveTheirPagesAndSelection)
{
    struct Case
    {
        const char *what;
        qreal x;
        qreal width;
        int count;
        int first;
        int last;
        int selected;
    };
    // One slot of the strip: a page 320 wide with a margin of 10 on both sides.
    const qreal P = 340;
    // A page that only touches the right edge is not visible: at x = 0 the view ends at 340, where
    // page 1 begins, and last is still 0. An empty range has first greater than last, as in 5 to 4
    // or 0 to -1, while the selection always stays a usable index or 0.
    const Case cases[] = {
        {"at rest on the first", 0, P, 5, 0, 0, 0},
        {"half-way between two", 170, P, 5, 0, 1, 0},
        {"at rest on the last", 4 * P, P, 5, 4, 4, 4},
        {"bounced before the start", -50, P, 5, 0, 0, 0},
        {"bounced past the end", 4 * P + 60, P, 5, 4, 4, 4},
        {"wholly past the end", 6 * P, P, 5, 5, 4, 4},
        {"no items", 0, P, 0, 0, -1, 0},
        {"no width", 500, 0, 5, 0, -1, 0},
    };
    for (const Case &c : cases) {
        const PageRange range = visiblePages(c.x, c.x + c.width, c.width, c.count);
        EXPECT_EQ(range.first, c.first) << c.what;
        EXPECT_EQ(range.last, c.last) << c.what;
        EXPECT_EQ(selectedIndex(c.x, c.width, c.count), c.selected) << c.what;
    }
    EXPECT_TRUE(visiblePages(6 * P, 7 * P, P, 5).isEmpty());
    // Slot 2 starts at 2 x 340 = 680, and the left margin of 10 puts the page at 690.
    EXPECT_EQ(pageFrame(2, P, 0, 480), QRectF(690, 0, 320, 480));
    EXPECT_EQ(pageFrame(0, 10, 0, 480).width(), 0) << "a slot narrower than its margins";
}

TEST(PhotoPaging, LoadNextPreviousSlideAndRemovalIndices)
{
    const qreal P = 340;
    EXPECT_EQ(clampedIndex(7, 5), 4);
    EXPECT_EQ(clampedIndex(-3, 5), 0);
    // With no items the result is 0, so callers must check the count before using it as an index.
    EXPECT_EQ(clampedIndex(3, 0), 0);

    struct Case
    {
        qreal x;
        int count;
        std::optional<int> next;
        std::optional<int> previous;
        int slide;
    };
    // Next and previous stop at the ends, but the slideshow wraps to 0. In the last case the strip
    // stands one slot past the three items, so the previous one is index 2, the last that exists.
    const Case cases[] = {
        {0, 5, 1, std::nullopt, 1},
        {2 * P, 5, 3, 1, 3},
        {4 * P, 5, std::nullopt, 3, 0},
        {0, 1, std::nullopt, std::nullopt, 0},
        {0, 0, std::nullopt, std::nullopt, 0},
        {3 * P, 3, std::nullopt, 2, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(nextIndex(c.x, P, c.count), c.next) << c.x << " of " << c.count;
        EXPECT_EQ(previousIndex(c.x, P, c.count), c.previous) << c.x << " of " << c.count;
        EXPECT_EQ(nextSlideIndex(c.x, P, c.count), c.slide) << c.x << " of " << c.count;
    }
    EXPECT_EQ(nextIndex(500, 0, 5), 1) << "a strip without width stays at its start";

    // The second argument is the number of photos left after the removal, not the number before
    // it.
    EXPECT_EQ(indexAfterRemoval(1, 2), 1) << "the following photo moves up";
    EXPECT_EQ(indexAfterRemoval(2, 2), 1) << "the last went: the new last";
    EXPECT_EQ(indexAfterRemoval(0, 0), std::nullopt);
}

TEST(PhotoPaging, TitlesDropOnlyTheLastExtension)
{
    // A dot at the very start or end does not begin an extension, and percent escapes are decoded
    // for the title.
    const std::pair<const char *, const char *> cases[] = {
        {"webdav://198.18.0.1/DCIM/IMG_0001.JPG", "IMG_0001"},
        {"file:///docs/archive.tar.gz", "archive.tar"},
        {"file:///docs/README", "README"},
        {"file:///docs/.hidden", ".hidden"},
        {"file:///docs/name.", "name."},
        {"webdav://198.18.0.1/My%20Photos/caf%C3%A9.png", "caf\u00e9"},
    };
    for (const auto &[url, title] : cases)
        EXPECT_EQ(titleForUrl(QUrl(QString::fromUtf8(url))), QString::fromUtf8(title)) << url;
}

TEST(PhotoPaging, SizeChangeKeepsPositionAndCentre)
{
    // 510 / 340 is 1.5 pages: page 1 and half of the next. With a width of 500 the same place is
    // 1.5 x 500 = 750.
    const ScrollMemo memo = rememberScroll(510, 340);
    EXPECT_EQ(memo.firstPage, 1);
    EXPECT_DOUBLE_EQ(memo.fraction, 0.5);
    EXPECT_DOUBLE_EQ(restoredScroll(memo, 500), 750);
    // A strip pulled past its start keeps page 0 and gets a negative fraction, so the bounce is
    // not lost.
    const ScrollMemo bounced = rememberScroll(-34, 340);
    EXPECT_EQ(bounced.firstPage, 0);
    EXPECT_DOUBLE_EQ(bounced.fraction, -0.1);
    EXPECT_DOUBLE_EQ(restoredScroll(rememberScroll(100, 0), 500), 0);

    // The point goes to the middle of the view: 800 - 320/2 = 640 and 600 - 480/2 = 360. The
    // result is held between 0 and content minus view, here at most 1280 and 720.
    EXPECT_EQ(offsetCentring({800, 600}, {1600, 1200}, {320, 480}), QPointF(640, 360));
    EXPECT_EQ(offsetCentring({10, 10}, {1600, 1200}, {320, 480}), QPointF(0, 0));
    EXPECT_EQ(offsetCentring({1600, 1200}, {1600, 1200}, {320, 480}), QPointF(1280, 720));
    EXPECT_EQ(offsetCentring({50, 50}, {100, 100}, {320, 480}), QPointF(0, 0)) << "content smaller";
    // Free space is split evenly, (320 - 100)/2 = 110; a side larger than the view starts at 0.
    EXPECT_EQ(centredOrigin({320, 480}, {100, 200}), QPointF(110, 140));
    EXPECT_EQ(centredOrigin({320, 480}, {640, 200}), QPointF(0, 140));
}

TEST(PhotoPaging, SlideshowFetchesMissingPhotosFromTheSelectedOneOn)
{
    QList<QUrl> items;
    for (int i = 0; i < 5; ++i)
        items << QUrl(QStringLiteral("file:///p/%1.jpg").arg(i));
    const QSet<QUrl> cached {items.at(1), items.at(3)};
    const auto isCached = [&](const QUrl &url) { return cached.contains(url); };
    // The walk starts at index 3 and wraps: 3, 4, 0, 1, 2. Dropping the cached 3 and 1 leaves 4,
    // 0, 2.
    EXPECT_EQ(slideshowDownloads(items, 3, isCached), (QList<QUrl> {items.at(4), items.at(0), items.at(2)}));
    EXPECT_TRUE(slideshowDownloads({}, 0, isCached).isEmpty());
}

TEST(PhotoPaging, AnUnreadableDownloadIsRetriedOnce)
{
    // Failures are counted for each URL separately: the first unreadable download still allows
    // another try, the second blocks that URL alone.
    RequeueLimit limit;
    const QUrl bad(QStringLiteral("webdav://198.18.0.1/bad.jpg"));
    const QUrl good(QStringLiteral("webdav://198.18.0.1/good.jpg"));
    EXPECT_TRUE(limit.mayQueue(bad));
    limit.noteUnreadableDownload(bad);
    EXPECT_TRUE(limit.mayQueue(bad)) << "one retry";
    limit.noteUnreadableDownload(bad);
    EXPECT_FALSE(limit.mayQueue(bad));
    EXPECT_TRUE(limit.mayQueue(good)) << "other photos are not held back";
}

} // namespace
