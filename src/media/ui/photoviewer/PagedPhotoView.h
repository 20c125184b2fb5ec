#pragma once

#include "Shared/MediaPlayer/PhotoPaging.h"
#include "platform/Image.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class PhotoView;
class QTimer;
class ScrollView;
class PagingScrollView;
class TransitionOverlay;

// Told when the photo on screen changes and when the full image of a page on screen arrives.
class PagedPhotoViewDelegate
{
public:
    virtual ~PagedPhotoViewDelegate() = default;
    virtual void photoDisplayed() = 0;
};

// The engine of the full-screen photo viewer: a horizontally paged strip of zoomable pages over a
// list of photo URLs, of which only the pages on screen exist, recycled while the user pages. A page
// shows the cached thumbnail while the strip moves and the full image once it rests; a photo whose
// cached files are missing is queued for download and redrawn when it is announced. It also runs
// the slideshow. Main thread only.
class PagedPhotoView : public QWidget
{
    Q_OBJECT
public:
    enum TransitionType {
        TransitionRandom = 0,
        TransitionMoveIn,
        TransitionPush,
        TransitionReveal,
        TransitionFade
    };
    static constexpr int TransitionMs = 750;

    explicit PagedPhotoView(QWidget *parent = nullptr);
    ~PagedPhotoView() override;

    void load(const QList<QUrl> &items, int index);
    // Starts a slideshow from the photo on screen, or stops the running one.
    void play();
    void stop();
    void next();
    void prev();
    // Takes the photo on screen out of the list.
    void moveToTrash();
    // Takes `url` out of the list wherever it stands: the photo on screen as moveToTrash does,
    // another one keeping the photo on screen. False when the list does not hold it.
    bool removeItem(const QUrl &url);
    void autoZoom();
    // Remembers the strip's position before the screen changes this view's size.
    void recalculateContentOffset();

    const QList<QUrl> &items() const { return m_items; }
    int selectedIndex() const { return m_selectedIndex; }
    QString title() const { return m_title; }
    bool playing() const { return m_playing; }
    PagedPhotoViewDelegate *pagedViewDelegate() const { return m_delegate; }
    void setPagedViewDelegate(PagedPhotoViewDelegate *delegate) { m_delegate = delegate; }
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const { return m_background; }

    ScrollView *pagingScrollView() const;
    // The page on screen that shows `index`, if any.
    PhotoView *visiblePage(int index) const;
    QList<PhotoView *> visiblePageList() const;
    int recycledPageCount() const { return int(m_recycledPages.size()); }
    bool isSlideTimerActive() const;
    bool isTransitionRunning() const;

    // The screen's gestures on the photo: a click that did not drag, once the double-click interval
    // has passed without a second click; and a double-click.
    std::function<void()> tapped;
    std::function<void()> doubleTapped;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    qreal pageWidth() const;
    void calculatePages();
    void configurePage(PhotoView *page, int index);
    void displayImageAtIndex(int index);
    Image thumbnailAtIndex(int index);
    // `announced`: the photo's download has just been announced.
    Image imageAtIndex(int index, bool announced = false);
    // Shows the full image on `page`, with the way to its whole bitmap when it was decoded smaller.
    void putFullImage(PhotoView *page, int index, const Image &image);
    void showPhotoAtIndex(int index);
    void showNextSlide();
    void performTransition();
    void updateImageAtUrl(const QUrl &url);
    void adjustPagedView();
    QRectF frameForPageAtIndex(int index) const;
    QSizeF contentSizeForPagingScrollView() const;
    PhotoView *dequeueRecycledPage();
    bool isDisplayingPageForIndex(int index) const;
    void queueDownload(const QUrl &url, bool announced);
    void armSlideTimer();
    void setAwake(bool awake);
    void recyclePage(PhotoView *page);

    QList<QUrl> m_items;
    PagingScrollView *m_pagingScrollView = nullptr;
    QSet<PhotoView *> m_recycledPages;
    QSet<PhotoView *> m_visiblePages;
    PhotoPaging::ScrollMemo m_scrollMemo;
    int m_selectedIndex = -1;
    int m_lastIndex = -1;
    QTimer *m_timer = nullptr;
    QTimer *m_tapTimer = nullptr;
    QElapsedTimer m_sinceDoubleClick;
    bool m_playing = false;
    bool m_awake = false;
    PagedPhotoViewDelegate *m_delegate = nullptr; // not owned
    bool m_rotating = false;
    bool m_inited = false;
    QString m_title;
    QColor m_background = Qt::white;
    // The strip as it looked before a slide moved on, and whether a slide waits for its transition.
    QPixmap m_transitionFrom;
    bool m_transitionPending = false;
    QPointer<TransitionOverlay> m_transition;
    std::unique_ptr<QObject> m_observer;
};
