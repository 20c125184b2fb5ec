/*
 * Does the arithmetic of a horizontally paged photo viewer: which page an offset belongs to, which
 * pages are visible, how far a photo can zoom and where it scrolls. The functions take sizes and
 * offsets and return results without keeping state. The exception is RequeueLimit, which counts
 * unreadable downloads per URL for the whole process.
 */
#include "Shared/MediaPlayer/PhotoPaging.h"

#include <algorithm>
#include <cmath>

namespace PhotoPaging {

namespace {

// Truncation toward zero of x / width, with the neutral 0 for a width that cannot divide.
int truncatedPage(qreal x, qreal pageWidth)
{
    if (!(pageWidth > 0) || !std::isfinite(x))
        return 0;
    const qreal page = std::trunc(x / pageWidth);
    // The clamp comes before the conversion because turning a double that does not fit into an int
    // is undefined.
    return int(std::clamp<qreal>(page, -1e9, 1e9));
}

} // namespace

int clampedIndex(int index, int count)
{
    if (count <= 0)
        return 0;
    return std::clamp(index, 0, count - 1);
}

PageRange visiblePages(qreal minX, qreal maxX, qreal pageWidth, int count)
{
    if (count <= 0 || !(pageWidth > 0) || !std::isfinite(minX) || !std::isfinite(maxX))
        return {};
    const qreal first = std::floor(minX / pageWidth);
    // The right edge is exclusive. With pages 100 wide, a view from 100 to 200 gives floor(199 /
    // 100) = 1, so page 2 is not counted.
    const qreal last = std::floor((maxX - 1) / pageWidth);
    PageRange range;
    // The two clamps differ so that a view beside the pages gives an empty range: left of them
    // first is 0 and last is -1, right of them first is count and last is count - 1.
    range.first = int(std::clamp<qreal>(first, 0, count));
    range.last = int(std::clamp<qreal>(last, -1, count - 1));
    return range;
}

// Only the upper end is limited. With pages 100 wide, an offset of -50 gives page 0, but -150
// gives -1.
int selectedIndex(qreal x, qreal pageWidth, int count)
{
    const int index = truncatedPage(x, pageWidth);
    if (count > 0 && index >= count)
        return count - 1;
    return index;
}

QRectF pageFrame(int index, qreal pageWidth, qreal y, qreal height)
{
    // Each page loses the margin on both sides, so neighbouring photos lie two margins apart.
    return QRectF(pageWidth * index + PageMargin, y, std::max<qreal>(0, pageWidth - 2 * PageMargin), height);
}

int nextSlideIndex(qreal x, qreal pageWidth, int count)
{
    const int next = truncatedPage(x, pageWidth) + 1;
    // The slideshow wraps: after page 2 of 3, next is 3 and becomes 0.
    return next >= count || next < 0 ? 0 : next;
}

std::optional<int> nextIndex(qreal x, qreal pageWidth, int count)
{
    const int next = truncatedPage(x, pageWidth) + 1;
    if (next < count && next >= 0)
        return next;
    return std::nullopt;
}

// An offset beyond the end leads back to the last page: page 5 with 3 items gives 2.
std::optional<int> previousIndex(qreal x, qreal pageWidth, int count)
{
    const int current = truncatedPage(x, pageWidth);
    if (current > 0 && count > 0)
        return std::min(current, count) - 1;
    return std::nullopt;
}

std::optional<int> indexAfterRemoval(int removed, int remaining)
{
    if (remaining <= 0)
        return std::nullopt;
    // The item that moved into the gap is selected, or the new last one: removing index 4 and
    // keeping 4 items gives 3.
    return std::clamp(removed, 0, remaining - 1);
}

QString titleForUrl(const QUrl &url)
{
    QString name = url.path(QUrl::FullyDecoded);
    // Without this, a path ending in a slash would give an empty name.
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension; a trailing one has an empty extension.
    if (dot > 0 && dot < name.size() - 1)
        return name.left(dot);
    return name;
}

ZoomScales zoomScales(const QSizeF &bounds, const QSizeF &image, bool thumbnail)
{
    if (thumbnail || !(bounds.width() > 0) || !(bounds.height() > 0) || !(image.width() > 0) ||
        !(image.height() > 0))
        return {};
    const qreal xs = bounds.width() / image.width();
    const qreal ys = bounds.height() / image.height();
    const qreal fit = std::min(xs, ys);
    ZoomScales scales;
    // Capped at 1 so that a small image is not enlarged to fit.
    scales.minimum = std::min<qreal>(fit, 1.0);
    // Allows at least four times the minimum, or enough to pass the filling scale by half. Bounds
    // of 400 x 800 and an image of 4000 x 2000 give scales 0.1 and 0.4, a factor of 6 and a
    // maximum of 0.6.
    const qreal factor = fit > 0 ? std::max<qreal>(4.0, 1.5 * std::max(xs, ys) / fit) : 4.0;
    scales.maximum = scales.minimum * factor;
    return scales;
}

// At either end the scale alone decides; zoomingIn matters only in between. With limits 1 and 4,
// passing the returned flag back in walks through 1, 2, 4, 2, 1.
ZoomStep autoZoomStep(const ZoomScales &scales, qreal current, bool zoomingIn)
{
    const qreal half = scales.maximum / 2;
    if (current <= scales.minimum)
        return {half, true};
    if (current >= scales.maximum)
        return {half, false};
    if (zoomingIn)
        return current < half ? ZoomStep {half, true} : ZoomStep {scales.maximum, false};
    return current > half ? ZoomStep {half, false} : ZoomStep {scales.minimum, true};
}

// An axis on which the content is as large as the bounds or larger starts at 0.
QPointF centredOrigin(const QSizeF &bounds, const QSizeF &content)
{
    return QPointF(bounds.width() > content.width() ? (bounds.width() - content.width()) / 2 : 0,
        bounds.height() > content.height() ? (bounds.height() - content.height()) / 2 : 0);
}

// The offset is stored in page widths so that it survives a resize: 250 at width 100 becomes page
// 2 and 0.5, which restoredScroll turns into 500 at width 200. A negative offset keeps page 0 with
// a negative fraction.
ScrollMemo rememberScroll(qreal x, qreal pageWidth)
{
    if (!(pageWidth > 0) || !std::isfinite(x))
        return {};
    if (x < 0)
        return {0, x / pageWidth};
    const qreal first = std::floor(x / pageWidth);
    return {int(first), (x - pageWidth * first) / pageWidth};
}

qreal restoredScroll(const ScrollMemo &memo, qreal pageWidth)
{
    return pageWidth * memo.fraction + pageWidth * memo.firstPage;
}

QPointF maximumOffset(const QSizeF &content, const QSizeF &bounds)
{
    return QPointF(std::max<qreal>(0, content.width() - bounds.width()),
        std::max<qreal>(0, content.height() - bounds.height()));
}

QPointF offsetCentring(const QPointF &centre, const QSizeF &content, const QSizeF &bounds)
{
    // The maximum is never below 0, which std::clamp needs for its bounds to be in order.
    const QPointF maximum = maximumOffset(content, bounds);
    const QPointF wanted = centre - QPointF(bounds.width() / 2, bounds.height() / 2);
    return QPointF(
        std::clamp<qreal>(wanted.x(), 0, maximum.x()), std::clamp<qreal>(wanted.y(), 0, maximum.y()));
}

QList<QUrl> slideshowDownloads(
    const QList<QUrl> &items, int selected, const std::function<bool(const QUrl &)> &isCached)
{
    QList<QUrl> missing;
    const int count = int(items.size());
    const int start = clampedIndex(selected, count);
    // Starts at the selected item and wraps around: with 5 items and 3 selected the order is 3, 4,
    // 0, 1, 2. An empty list skips the loop, so the remainder never divides by zero.
    for (int step = 0; step < count; ++step) {
        const QUrl &url = items.at((start + step) % count);
        if (!isCached(url))
            missing << url;
    }
    return missing;
}

RequeueLimit &RequeueLimit::session()
{
    static RequeueLimit limit;
    return limit;
}

bool RequeueLimit::mayQueue(const QUrl &url) const
{
    // A URL without a recorded failure counts as 0, and looking it up adds no entry.
    return m_failures.value(url.toString(), 0) < MaxFailures;
}

void RequeueLimit::noteUnreadableDownload(const QUrl &url)
{
    ++m_failures[url.toString()];
}

} // namespace PhotoPaging
