#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// The geometry and the rules of the paged photo viewer, free of widgets: which pages a strip
// position shows, the zoom limits and the double-click zoom cycle of a page, where a page scrolls
// back to after a size change, and which slide comes next. Every division is guarded: an empty strip
// or a page without size gives the neutral answer, never a NaN or a crash.
namespace PhotoPaging {

// Each page keeps this margin on both sides within its slot of the strip.
constexpr qreal PageMargin = 10;

// The start index of a load: below 0 gives 0, beyond the last gives the last (0 for an empty list).
int clampedIndex(int index, int count);

// The slots of a strip whose visible part runs from `minX` to `maxX` (exclusive), for `count`
// items of `pageWidth` each. Empty (first > last) without items or width.
struct PageRange
{
    int first = 0;
    int last = -1;
    bool isEmpty() const { return first > last; }
    bool contains(int index) const { return index >= first && index <= last; }
};
PageRange visiblePages(qreal minX, qreal maxX, qreal pageWidth, int count);

// The photo under the strip's offset `x`: truncated x / width, the last one at or past the end,
// 0 for a zero width.
int selectedIndex(qreal x, qreal pageWidth, int count);

// The frame of page `index` in the strip's content (its slot less the margins).
QRectF pageFrame(int index, qreal pageWidth, qreal y, qreal height);

// The slide after the one under `x`; 0 after the last (the slideshow loops).
int nextSlideIndex(qreal x, qreal pageWidth, int count);
// Where next and previous go from `x`, when there is such a photo.
std::optional<int> nextIndex(qreal x, qreal pageWidth, int count);
std::optional<int> previousIndex(qreal x, qreal pageWidth, int count);

// The photo shown after the one at `removed` left a list that now holds `remaining` photos: the
// same position, or the new last one when it was the last; none when nothing remains.
std::optional<int> indexAfterRemoval(int removed, int remaining);

// A photo's title: the last path component of its URL without the extension.
QString titleForUrl(const QUrl &url);

// Zoom limits of a page of `bounds` showing an image of natural size `image`.
struct ZoomScales
{
    qreal minimum = 1.0;
    qreal maximum = 1.0;
};
// A thumbnail or placeholder page cannot be zoomed (1, 1). Otherwise the minimum shows the image
// whole but never enlarged, and the maximum is at least four times the minimum.
ZoomScales zoomScales(const QSizeF &bounds, const QSizeF &image, bool thumbnail);

// One step of the double-click zoom cycle: min -> half -> max -> half -> min -> ...
struct ZoomStep
{
    qreal scale = 1.0;
    bool zoomingIn = false;
};
ZoomStep autoZoomStep(const ZoomScales &scales, qreal current, bool zoomingIn);

// Where the image view sits in a page: centred along each axis where the page is larger.
QPointF centredOrigin(const QSizeF &bounds, const QSizeF &content);

// The strip position remembered across a size change, as a page and a fraction of it.
struct ScrollMemo
{
    int firstPage = 0;
    qreal fraction = 0;
};
ScrollMemo rememberScroll(qreal x, qreal pageWidth);
qreal restoredScroll(const ScrollMemo &memo, qreal pageWidth);

// The content offset that puts `centre` (in content coordinates) in the middle of `bounds`,
// clamped between (0, 0) and content size minus bounds size.
QPointF offsetCentring(const QPointF &centre, const QSizeF &content, const QSizeF &bounds);
// The largest content offset: content size minus bounds size, never negative.
QPointF maximumOffset(const QSizeF &content, const QSizeF &bounds);

// The photos a slideshow from `selected` fetches first, in this order: from `selected` to the end,
// then from the start, those `isCached` says are missing.
QList<QUrl> slideshowDownloads(
    const QList<QUrl> &items, int selected, const std::function<bool(const QUrl &)> &isCached);

// A photo whose download came back unreadable is fetched again once, not again and again: a
// corrupt file would otherwise be downloaded, announced, found unreadable and queued forever.
class RequeueLimit
{
public:
    // The one limit of this run of the application.
    static RequeueLimit &session();

    // True while the photo may be handed to the download queue.
    bool mayQueue(const QUrl &url) const;
    // The photo's download was announced, yet its file cannot be read.
    void noteUnreadableDownload(const QUrl &url);
    void clear() { m_failures.clear(); }

    static constexpr int MaxFailures = 2; // the first download and one retry

private:
    QHash<QString, int> m_failures; // by the URL's text; main thread only
};

} // namespace PhotoPaging
