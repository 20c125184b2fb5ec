#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>

class QVariantAnimation;

// The scroll layer of the photo viewer: a content offset over a content size, dragged with the
// mouse, optionally snapping to whole pages, with animated scrolls and the delegate callbacks the
// viewer relies on. A click that did not drag is passed on to the parent (the next responder), so
// the screen above sees the taps.
class ScrollView : public QWidget
{
    Q_OBJECT
public:
    explicit ScrollView(QWidget *parent = nullptr);
    ~ScrollView() override;

    QPointF contentOffset() const { return m_offset; }
    void setContentOffset(const QPointF &offset, bool animated = false);
    QSizeF contentSize() const { return m_contentSize; }
    void setContentSize(const QSizeF &size);
    // The visible part in content coordinates.
    QRectF bounds() const { return QRectF(m_offset, QSizeF(size())); }
    QPointF maximumContentOffset() const;
    // Scrolls the least distance that shows `rect` (content coordinates), within the content.
    void scrollRectToVisible(const QRectF &rect, bool animated);

    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool paging) { m_paging = paging; }
    // How quickly a released drag comes to rest: the glide to the page lasts longer the higher it is.
    void setDecelerationRate(qreal rate) { m_decelerationRate = rate; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }
    bool isScrollAnimating() const;
    void stopScrollAnimation();

    // The delegate's callbacks: every change of the offset, the end of the glide after a drag, and
    // the end of an animated scroll asked for in code.
    std::function<void()> didScroll;
    std::function<void()> didEndDecelerating;
    std::function<void()> didEndScrollingAnimation;

protected:
    // The offset or the content changed: place the content again.
    virtual void layoutContent() { }
    // Whether a drag starting here moves this view; when not, the parent gets the drag.
    virtual bool pansOnDrag() const { return true; }
    // The offset a released drag glides to (paging: the page it was flung towards).
    virtual QPointF restingOffset(const QPointF &dragDelta) const;
    void setOffsetNow(const QPointF &offset);

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void animateTo(const QPointF &target, bool decelerating);

    QPointF m_offset;
    QSizeF m_contentSize;
    bool m_paging = false;
    qreal m_decelerationRate = 0.998;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_decelerating = false;
    QPointF m_pressPosition;
    QPointF m_pressOffset;
    QVariantAnimation *m_animation = nullptr;
};
