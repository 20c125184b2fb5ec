/*
 * Shows a list of photos as pages side by side in a horizontally scrolling strip, creating pages
 * just for the visible range and reusing hidden ones. Each scroll runs calculatePages, which
 * recycles, fills and announces pages; thumbnails come first and displayImageAtIndex swaps in the
 * full image once the strip rests. Images absent from the cache are queued for download, and the
 * MediaCached notification brings them back through updateImageAtUrl. In a slideshow the scroll is
 * a jump covered by an animated overlay, and the timer for the next slide is armed only when the
 * current slide's image could be read. Manual paging and removals stop the show first.
 */
#include "media/ui/photoviewer/PagedPhotoView.h"

#include "Shared/MediaPlayer/ImageHelpers.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/Setting.h"
#include "media/ui/photoviewer/PhotoView.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/ScreenAwake.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

using namespace PhotoPaging;

// The strip places its pages at their frames in its content.
class PagingScrollView : public ScrollView
{
public:
    using ScrollView::ScrollView;

    void setPageFrame(PhotoView *page, const QRectF &frame)
    {
        // Frames are kept in content coordinates, so a scroll only needs place() again: a frame at
        // x 1000 with the content offset at 900 puts the page at x 100 of the strip.
        m_frames.insert(page, frame);
        place(page, frame);
    }
    // Called when a page is recycled; a forgotten page is no longer moved by layoutContent until
    // setPageFrame enters it again.
    void forget(PhotoView *page) { m_frames.remove(page); }

protected:
    void layoutContent() override
    {
        for (auto it = m_frames.cbegin(); it != m_frames.cend(); ++it)
            place(it.key(), it.value());
    }

private:
    void place(PhotoView *page, const QRectF &frame)
    {
        page->setGeometry(QRectF(frame.topLeft() - contentOffset(), frame.size()).toRect());
    }

    QHash<PhotoView *, QRectF> m_frames;
};

// A slide transition, painted from the strip as it was and as it is now.
class TransitionOverlay : public QWidget
{
public:
    // Starts at once and deletes itself when the animation ends. It covers the whole parent, so
    // both pixmaps must be grabbed from the parent before it is built, or it would appear in them.
    TransitionOverlay(QWidget *parent, QPixmap from, QPixmap to, int type)
        : QWidget(parent), m_from(std::move(from)), m_to(std::move(to)), m_type(type)
    {
        // Clicks during a transition go to the view underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
        auto *animation = new QVariantAnimation(this);
        animation->setDuration(PagedPhotoView::TransitionMs);
        animation->setEasingCurve(QEasingCurve::InOutCubic);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_progress = value.toReal();
            update();
        });
        connect(animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
        animation->start();
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const qreal w = width();
        const qreal t = m_progress;
        switch (m_type) {
        // The new slide moves in from the right over the old one, which stays put: at width 800
        // and progress 0.25 it is drawn at x 600.
        case PagedPhotoView::TransitionMoveIn:
            painter.drawPixmap(QPointF(0, 0), m_from);
            painter.drawPixmap(QPointF(w * (1 - t), 0), m_to);
            break;
        // Both slides move together: at width 800 and progress 0.25 the old one is at x -200 and
        // the new one at x 600.
        case PagedPhotoView::TransitionPush:
            painter.drawPixmap(QPointF(-w * t, 0), m_from);
            painter.drawPixmap(QPointF(w * (1 - t), 0), m_to);
            break;
        // The new slide is painted first and lies still while the old one moves off to the left
        // above it.
        case PagedPhotoView::TransitionReveal:
            painter.drawPixmap(QPointF(0, 0), m_to);
            painter.drawPixmap(QPointF(-w * t, 0), m_from);
            break;
        // Cross-fade, also used for any type not handled above. The old slide stays opaque
        // beneath, so the background doesn't show through halfway.
        default:
            painter.drawPixmap(QPointF(0, 0), m_from);
            painter.setOpacity(t);
            painter.drawPixmap(QPointF(0, 0), m_to);
            break;
        }
    }

private:
    QPixmap m_from;
    QPixmap m_to;
    int m_type;
    qreal m_progress = 0;
};

PagedPhotoView::PagedPhotoView(QWidget *parent)
    : QWidget(parent),
      m_pagingScrollView(new PagingScrollView(this)),
      m_timer(new QTimer(this)),
      m_tapTimer(new QTimer(this)),
      m_observer(std::make_unique<QObject>())
{
    m_pagingScrollView->setPagingEnabled(true);
    m_pagingScrollView->setDecelerationRate(0.4);
    // Held off while m_rotating is set, because the offset and the page width don't belong
    // together in the middle of a resize.
    m_pagingScrollView->didScroll = [this] {
        if (!m_rotating)
            calculatePages();
    };
    m_pagingScrollView->didEndScrollingAnimation = [this] { displayImageAtIndex(m_selectedIndex); };
    m_pagingScrollView->didEndDecelerating = [this] {
        if (m_selectedIndex >= 0 && m_selectedIndex < m_items.size())
            displayImageAtIndex(m_selectedIndex);
    };
    // Single shot: each slide has to arm the timer again, which lets the show wait for a slow
    // download.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { showNextSlide(); });
    // A click is reported only after the double-click interval has passed without a second one.
    m_tapTimer->setSingleShot(true);
    connect(m_tapTimer, &QTimer::timeout, this, [this] {
        if (tapped)
            tapped();
    });
    NotificationCenter::defaultCenter()->addObserver(m_observer.get(), Notifications::MediaCached,
        [this](const QVariant &object) { updateImageAtUrl(object.toUrl()); });
}

PagedPhotoView::~PagedPhotoView()
{
    NotificationCenter::defaultCenter()->removeObserver(m_observer.get());
    stop();
    // The strip is a child widget and is destroyed by the QWidget base after this class's members
    // are gone, so its callbacks, which capture this, are cleared first.
    m_pagingScrollView->didScroll = {};
    m_pagingScrollView->didEndDecelerating = {};
    m_pagingScrollView->didEndScrollingAnimation = {};
}

ScrollView *PagedPhotoView::pagingScrollView() const
{
    return m_pagingScrollView;
}

void PagedPhotoView::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

qreal PagedPhotoView::pageWidth() const
{
    return m_pagingScrollView->width();
}

QRectF PagedPhotoView::frameForPageAtIndex(int index) const
{
    return pageFrame(index, pageWidth(), m_pagingScrollView->bounds().y(), m_pagingScrollView->height());
}

QSizeF PagedPhotoView::contentSizeForPagingScrollView() const
{
    return QSizeF(pageWidth() * m_items.size(), m_pagingScrollView->height());
}

void PagedPhotoView::load(const QList<QUrl> &items, int index)
{
    m_items = items;
    m_lastIndex = -1; // a new list announces its photo even at the same position
    if (m_items.isEmpty()) {
        // Iterates over a copy, because recyclePage removes from m_visiblePages.
        for (PhotoView *page : QSet<PhotoView *>(m_visiblePages))
            recyclePage(page);
        m_selectedIndex = -1;
        m_title.clear();
        return;
    }
    index = clampedIndex(index, int(m_items.size()));
    m_selectedIndex = -1;
    // An index of -1 matches no photo, so calculatePages doesn't take pages left from the old list
    // for photos already displayed.
    for (PhotoView *page : std::as_const(m_visiblePages))
        page->setIndex(-1);
    const qreal P = pageWidth();
    const qreal H = m_pagingScrollView->height();
    m_pagingScrollView->setContentSize(contentSizeForPagingScrollView());
    m_scrollMemo = {index, 0};
    if (index == 0) {
        m_pagingScrollView->setContentOffset(QPointF(0, 0));
        calculatePages();
    } else {
        // If the strip already rests on the target page, the scroll below would move nothing;
        // going back to 0 first makes it a real move. With a page width of 820, photo 3 rests at x
        // 2460.
        const QPointF offset = m_pagingScrollView->contentOffset();
        if (offset.x() == P * index)
            m_pagingScrollView->setContentOffset(QPointF(0, offset.y()));
        m_pagingScrollView->scrollRectToVisible(
            QRectF(P * index, m_pagingScrollView->bounds().y(), P, H), false);
        // Repeats what the scroll's callback may have done already; pages in place are then found
        // and skipped.
        calculatePages();
    }
    // Before the first layout the strip has no width: the first layout restores this photo.
    if (!(P > 0))
        m_selectedIndex = index;
    displayImageAtIndex(index);
}

// Brings the pages in line with the scroll offset: pages outside the range are recycled first, so
// that the loop after it can reuse them for the indexes that came into view. It also updates the
// selected index and tells the delegate when that changes.
void PagedPhotoView::calculatePages()
{
    if (m_items.isEmpty())
        return;
    const int n = int(m_items.size());
    const qreal P = pageWidth();
    const QRectF bounds = m_pagingScrollView->bounds();
    const PageRange range = visiblePages(bounds.left(), bounds.right(), P, n);
    for (PhotoView *page : QSet<PhotoView *>(m_visiblePages)) {
        if (!range.contains(page->index()))
            recyclePage(page);
    }
    for (int index = range.first; index <= range.last; ++index) {
        if (isDisplayingPageForIndex(index))
            continue;
        PhotoView *page = dequeueRecycledPage();
        if (!page)
            page = new PhotoView(m_pagingScrollView);
        // Filled before it is shown, so a reused page doesn't flash its former photo.
        configurePage(page, index);
        page->show();
        m_visiblePages.insert(page);
    }
    m_selectedIndex = PhotoPaging::selectedIndex(m_pagingScrollView->contentOffset().x(), P, n);
    // Scrolling calls this many times per page, but the delegate hears only of a change. The title
    // is set before the call, so the delegate can read it there.
    if (m_selectedIndex != m_lastIndex) {
        if (m_delegate) {
            m_title = titleForUrl(m_items.at(m_selectedIndex));
            m_delegate->photoDisplayed();
        }
        m_lastIndex = m_selectedIndex;
    }
    // Left to the end, when all the new pages are placed and the grab shows the finished slide.
    if (m_transitionPending)
        performTransition();
}

// Hides the page but leaves its index and image alone, which lets configurePage recognise a photo
// that comes back.
void PagedPhotoView::recyclePage(PhotoView *page)
{
    m_visiblePages.remove(page);
    m_pagingScrollView->forget(page);
    page->hide();
    m_recycledPages.insert(page);
}

PhotoView *PagedPhotoView::dequeueRecycledPage()
{
    if (m_recycledPages.isEmpty())
        return nullptr;
    PhotoView *page = *m_recycledPages.begin();
    m_recycledPages.remove(page);
    return page;
}

bool PagedPhotoView::isDisplayingPageForIndex(int index) const
{
    return visiblePage(index) != nullptr;
}

PhotoView *PagedPhotoView::visiblePage(int index) const
{
    for (PhotoView *page : m_visiblePages) {
        if (page->index() == index)
            return page;
    }
    return nullptr;
}

QList<PhotoView *> PagedPhotoView::visiblePageList() const
{
    return m_visiblePages.values();
}

// Places the page and gives it its photo. Outside a slideshow that is the thumbnail, and the full
// image follows when the scroll ends; in a slideshow the full image is loaded at once and a
// transition is requested.
void PagedPhotoView::configurePage(PhotoView *page, int index)
{
    // Needed even when the photo is unchanged, since recyclePage dropped the page's frame.
    m_pagingScrollView->setPageFrame(page, frameForPageAtIndex(index));
    if (page->index() == index && page->hasImage() && !page->isThumbnail()) {
        // A recycled page that already shows this photo: the slide still gets its full interval.
        if (m_playing)
            armSlideTimer();
        return;
    }
    page->setIndex(index);
    if (m_playing) {
        putFullImage(page, index, imageAtIndex(index));
        m_transitionPending = true;
    } else {
        page->displayImage(thumbnailAtIndex(index), true, true);
    }
}

// Returns a null image when there is no usable thumbnail, after queueing the download.
Image PagedPhotoView::thumbnailAtIndex(int index)
{
    const QUrl &url = m_items.at(index);
    Setting *setting = Setting::sharedInstance();
    if (std::optional<Image> thumbnail = setting->getMediaThumbnail(url); thumbnail && !thumbnail->isNull())
        return *thumbnail;
    const QString path = setting->getMediaThumbnailPath(url);
    // A damaged or partial file goes, so that the download writes it anew.
    if (!path.isEmpty())
        QFile::remove(path);
    queueDownload(url, false);
    return {};
}

// Reads the cached file, or queues a download and returns a null image. `announced` means the file
// was just reported as downloaded, so failing to read it counts against further attempts. During a
// slideshow a successful read also starts the slide's interval, so a slide still downloading isn't
// timed.
Image PagedPhotoView::imageAtIndex(int index, bool announced)
{
    const QUrl &url = m_items.at(index);
    const QString path = Setting::sharedInstance()->getImageCachePath(url);
    // Decoded for the page's size: a large photo reads far faster so, and the page asks for the whole
    // bitmap only once it is zoomed in (putFullImage).
    const QSize page = (frameForPageAtIndex(index).size() * devicePixelRatioF()).toSize();
    Image image = path.isEmpty() ? Image() : imageFromFile(path, page);
    if (image.isNull()) {
        if (!path.isEmpty())
            QFile::remove(path);
        queueDownload(url, announced);
        return {};
    }
    if (m_playing)
        armSlideTimer();
    return image;
}

void PagedPhotoView::putFullImage(PhotoView *page, int index, const Image &image)
{
    page->displayImage(image, false, false);
    // A scale below 1 means the bitmap was decoded smaller than the file. The path is captured by
    // value, so the later full read doesn't depend on m_items.
    if (!image.isNull() && image.scale < 1.0) {
        const QString path = Setting::sharedInstance()->getImageCachePath(m_items.at(index));
        page->setFullResolutionSource([path] { return imageFromFile(path); });
    }
}

void PagedPhotoView::queueDownload(const QUrl &url, bool announced)
{
    // The failure is noted before the limit is asked, so it already counts in this decision.
    // Without the limit, a file that never decodes would be downloaded, announced, removed and
    // queued again without end.
    RequeueLimit &limit = RequeueLimit::session();
    if (announced)
        limit.noteUnreadableDownload(url);
    if (limit.mayQueue(url))
        MediaCenter::defaultCenter()->addMediaURLToDownloadQueue(url);
}

void PagedPhotoView::displayImageAtIndex(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    QList<PhotoView *> waiting;
    for (PhotoView *page : std::as_const(m_visiblePages)) {
        if (page->index() == index && page->isThumbnail())
            waiting << page;
    }
    // Leaves before the decode when no page still shows a thumbnail; this runs after every scroll.
    if (waiting.isEmpty())
        return;
    const Image image = imageAtIndex(index);
    for (PhotoView *page : std::as_const(waiting))
        putFullImage(page, index, image);
}

void PagedPhotoView::updateImageAtUrl(const QUrl &url)
{
    const QString posted = url.toString();
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).toString() == posted) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    // A copy, because the delegate called inside the loop may change the set of visible pages.
    for (PhotoView *page : QSet<PhotoView *>(m_visiblePages)) {
        if (page->index() != index)
            continue;
        // In a slideshow this read also arms the timer, which resumes a show that was waiting for
        // the photo.
        putFullImage(page, int(index), imageAtIndex(int(index), true));
        if (m_delegate)
            m_delegate->photoDisplayed();
    }
}

bool PagedPhotoView::isTransitionRunning() const
{
    return !m_transition.isNull();
}

bool PagedPhotoView::isSlideTimerActive() const
{
    return m_timer->isActive();
}

void PagedPhotoView::armSlideTimer()
{
    const double seconds = Setting::sharedInstance()->slideInterval;
    // Clamped to 0 seconds up to one day: 2.5 gives 2500 ms, and the maximum of 86,400,000 ms
    // still fits an int. Starting a running timer restarts it.
    m_timer->start(int(std::clamp(seconds, 0.0, 86400.0) * 1000));
}

void PagedPhotoView::setAwake(bool awake)
{
    // Keeps acquire and release paired: repeated calls to stop() release the shared hold only
    // once.
    if (awake == m_awake)
        return;
    m_awake = awake;
    if (awake)
        ScreenAwake::shared().acquire();
    else
        ScreenAwake::shared().release();
}

// Works as a toggle: a call during the show stops it. Otherwise it queues the photos not yet in
// the cache, as far as the download limit allows, and gives the current slide a full interval.
void PagedPhotoView::play()
{
    if (m_playing) {
        stop();
        return;
    }
    if (m_items.isEmpty())
        return;
    Setting *setting = Setting::sharedInstance();
    const QList<QUrl> missing = slideshowDownloads(m_items, m_selectedIndex, [setting](const QUrl &url) {
        const QString path = setting->getImageCachePath(url);
        return !path.isEmpty() && QFile::exists(path);
    });
    QList<QUrl> allowed;
    for (const QUrl &url : missing) {
        if (RequeueLimit::session().mayQueue(url))
            allowed << url;
    }
    if (!allowed.isEmpty())
        MediaCenter::defaultCenter()->addMediaURLsToDownloadQueue(allowed);
    m_playing = true;
    armSlideTimer();
    setAwake(true);
}

void PagedPhotoView::stop()
{
    m_timer->stop();
    setAwake(false);
    m_playing = false;
    // A request left over here would start a transition on a later scroll made by the user.
    m_transitionPending = false;
}

// Grabs the old slide, jumps to the next and lets calculatePages build the transition. The jump,
// configurePage and performTransition have to run inside showPhotoAtIndex, because the old picture
// is kept only for that call.
void PagedPhotoView::showNextSlide()
{
    if (!m_playing || m_items.isEmpty())
        return;
    const int index =
        nextSlideIndex(m_pagingScrollView->contentOffset().x(), pageWidth(), int(m_items.size()));
    // A transition still running is removed before the grab, which would otherwise capture it half
    // finished.
    if (m_transition)
        delete m_transition.data();
    m_transitionFrom = grab();
    showPhotoAtIndex(index);
    m_transitionFrom = QPixmap();
    // No new page came up (a list of one, or the photo's page was still on screen): the slide
    // that stays keeps the show going once its image is there.
    if (m_playing && !m_timer->isActive()) {
        if (PhotoView *page = visiblePage(index); page && page->hasImage() && !page->isThumbnail())
            armSlideTimer();
    }
}

void PagedPhotoView::showPhotoAtIndex(int index)
{
    const qreal P = pageWidth();
    // Animated only outside a slideshow; during one the strip jumps and the overlay supplies the
    // motion.
    m_pagingScrollView->scrollRectToVisible(
        QRectF(P * index, m_pagingScrollView->bounds().y(), P, m_pagingScrollView->height()), !m_playing);
}

void PagedPhotoView::performTransition()
{
    m_transitionPending = false;
    // Pages can also come up in a slideshow through a resize or a scroll by hand; there is no old
    // picture then, and no transition.
    if (m_transitionFrom.isNull())
        return;
    int type = Setting::sharedInstance()->transitionType;
    if (type < TransitionRandom || type > TransitionFade)
        type = TransitionFade;
    if (type == TransitionRandom) {
        // Four equally likely outcomes: 1, 2 and 3 are used directly as the type, and 0 becomes
        // TransitionFade. It can't stay 0, or the choice could give TransitionRandom again.
        const quint32 r = QRandomGenerator::global()->generate() % 4;
        type = r == 0 ? TransitionFade : int(r);
    }
    const QPixmap to = grab();
    m_transition = new TransitionOverlay(this, m_transitionFrom, to, type);
}

void PagedPhotoView::next()
{
    stop();
    // At the end of the list there is no next index and the strip stays where it is, though the
    // show has been stopped.
    if (const auto index =
            nextIndex(m_pagingScrollView->contentOffset().x(), pageWidth(), int(m_items.size())))
        m_pagingScrollView->scrollRectToVisible(
            frameForPageAtIndex(*index).adjusted(-PageMargin, 0, PageMargin, 0), true);
}

void PagedPhotoView::prev()
{
    stop();
    if (const auto index =
            previousIndex(m_pagingScrollView->contentOffset().x(), pageWidth(), int(m_items.size())))
        m_pagingScrollView->scrollRectToVisible(
            frameForPageAtIndex(*index).adjusted(-PageMargin, 0, PageMargin, 0), true);
}

// Takes the selected photo out of the list and reloads at the index that follows from the shorter
// list. The photo's file is not touched here.
void PagedPhotoView::moveToTrash()
{
    stop();
    if (m_selectedIndex >= 0 && m_selectedIndex < m_items.size())
        m_items.removeAt(m_selectedIndex);
    const std::optional<int> index = indexAfterRemoval(m_selectedIndex, int(m_items.size()));
    // load assigns to m_items, so it is handed a separate list and not a reference to the member
    // itself. For an emptied list the index 0 is ignored.
    load(QList<QUrl>(m_items), index.value_or(0));
}

bool PagedPhotoView::removeItem(const QUrl &url)
{
    const qsizetype index = m_items.indexOf(url);
    if (index < 0)
        return false;
    if (index == m_selectedIndex) {
        moveToTrash();
        return true;
    }
    stop();
    m_items.removeAt(index);
    // Removing an earlier photo moves the selected one down: with 5 selected, removing 2 selects
    // 4, while removing 7 leaves 5.
    const int selected = m_selectedIndex - (index < m_selectedIndex ? 1 : 0);
    load(QList<QUrl>(m_items), selected);
    return true;
}

void PagedPhotoView::autoZoom()
{
    if (PhotoView *page = visiblePage(m_selectedIndex))
        page->autoZoom();
}

// Remembers the scroll position in terms of pages, so it must run while the strip still has its
// old width. It also suspends calculatePages until resizeEvent or adjustPagedView clears
// m_rotating.
void PagedPhotoView::recalculateContentOffset()
{
    m_rotating = true;
    qreal P = pageWidth();
    if (!(P > 0)) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        P = screen ? screen->geometry().width() : 0;
    }
    m_scrollMemo = rememberScroll(m_pagingScrollView->contentOffset().x(), P);
}

void PagedPhotoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_inited)
        recalculateContentOffset();
    // The strip is wider than the view by a margin on each side, which keeps the gaps between
    // photos out of sight at rest. For a view 800 wide and a margin of 10 it starts at -10 and is
    // 820 wide.
    m_pagingScrollView->setGeometry(-int(PageMargin), 0, width() + 2 * int(PageMargin), height());
    if (m_pagingScrollView->contentSize() != contentSizeForPagingScrollView() || !m_inited) {
        // The selected photo takes precedence over the page remembered from the offset, so the
        // same photo is in view after the resize.
        if (m_selectedIndex >= 0)
            m_scrollMemo.firstPage = m_selectedIndex;
        adjustPagedView();
        m_inited = true;
    }
    m_rotating = false;
    if (m_transition)
        m_transition->setGeometry(rect());
}

void PagedPhotoView::adjustPagedView()
{
    m_pagingScrollView->setContentSize(contentSizeForPagingScrollView());
    for (PhotoView *page : std::as_const(m_visiblePages)) {
        // Centre and zoom are read before the new frame changes the page's bounds, and restored
        // after the zoom limits have been worked out for those bounds.
        const QPointF centre = page->pointToCenterAfterRotation();
        const qreal scale = page->scaleToRestoreAfterRotation();
        m_pagingScrollView->setPageFrame(page, frameForPageAtIndex(page->index()));
        page->setMaxMinZoomScalesForCurrentBounds();
        page->restoreCenterPoint(centre, scale);
    }
    const qreal P = pageWidth();
    m_pagingScrollView->setContentOffset(QPointF(restoredScroll(m_scrollMemo, P), 0));
    m_rotating = false;
    // A list loaded before the strip had a size gets its pages now.
    if (!m_items.isEmpty() && m_visiblePages.isEmpty() && P > 0) {
        calculatePages();
        displayImageAtIndex(m_selectedIndex);
    }
}

void PagedPhotoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}

void PagedPhotoView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void PagedPhotoView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // The release that ends a double-click is no click of its own.
    if (m_sinceDoubleClick.isValid() && m_sinceDoubleClick.elapsed() < QApplication::doubleClickInterval())
        return;
    m_tapTimer->start(QApplication::doubleClickInterval());
}

void PagedPhotoView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_tapTimer->stop();
    m_sinceDoubleClick.start();
    if (doubleTapped)
        doubleTapped();
}
