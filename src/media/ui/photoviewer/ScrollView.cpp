/*
 * Moves content behind a fixed window by changing one offset, either straight away, by animation
 * or by dragging with the left button. Each change ends in setOffsetNow(), which lays the content
 * out again and then tells the owner. A drag runs from press through move to release, where
 * restingOffset() picks the place to stop and animateTo() glides there. The end of a glide after a
 * drag and that of a requested animation are reported through separate callbacks, told apart by
 * one flag.
 */
#include "media/ui/photoviewer/ScrollView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace {

// Past an edge a drag moves the content half as far, so that it bounces rather than runs away.
qreal rubberBand(qreal value, qreal minimum, qreal maximum)
{
    // With a minimum of 0, a wanted offset of -40 becomes -20.
    if (value < minimum)
        return minimum + (value - minimum) / 2;
    if (value > maximum)
        return maximum + (value - maximum) / 2;
    return value;
}

} // namespace

ScrollView::ScrollView(QWidget *parent) : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { setOffsetNow(value.toPointF()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Read and cleared before the callback, which may start another animation that sets the
        // flag anew.
        const bool decelerated = m_decelerating;
        m_decelerating = false;
        if (decelerated) {
            if (didEndDecelerating)
                didEndDecelerating();
        } else if (didEndScrollingAnimation) {
            didEndScrollingAnimation();
        }
    });
}

ScrollView::~ScrollView()
{
    // No callback may reach an owner that is being destroyed.
    didScroll = {};
    didEndDecelerating = {};
    didEndScrollingAnimation = {};
    m_animation->stop();
}

void ScrollView::setContentOffset(const QPointF &offset, bool animated)
{
    if (animated) {
        animateTo(offset, false);
        return;
    }
    // A running animation would overwrite the new offset on its next tick.
    stopScrollAnimation();
    setOffsetNow(offset);
}

void ScrollView::setContentSize(const QSizeF &size)
{
    // The offset is not adjusted in this function, so a caller that shrinks the content sets a
    // fitting offset afterwards, as PhotoView::applyZoom() does.
    if (m_contentSize == size)
        return;
    m_contentSize = size;
    layoutContent();
    update();
}

QPointF ScrollView::maximumContentOffset() const
{
    // Content smaller than the view gives 0 and not a negative limit, which keeps the clamps that
    // use it valid.
    return QPointF(std::max<qreal>(0, m_contentSize.width() - width()),
        std::max<qreal>(0, m_contentSize.height() - height()));
}

void ScrollView::scrollRectToVisible(const QRectF &rect, bool animated)
{
    // Moves no further than needed: with a view 100 wide at offset 0, a rectangle from 150 to 180
    // leads to offset 80. One wider or taller than the view is aligned to its left or top edge.
    QPointF target = m_offset;
    const QRectF visible = bounds();
    if (rect.left() < visible.left() || rect.width() > visible.width())
        target.setX(rect.left());
    else if (rect.right() > visible.right())
        target.setX(rect.right() - visible.width());
    if (rect.top() < visible.top() || rect.height() > visible.height())
        target.setY(rect.top());
    else if (rect.bottom() > visible.bottom())
        target.setY(rect.bottom() - visible.height());
    const QPointF maximum = maximumContentOffset();
    target =
        QPointF(std::clamp<qreal>(target.x(), 0, maximum.x()), std::clamp<qreal>(target.y(), 0, maximum.y()));
    setContentOffset(target, animated);
}

bool ScrollView::isScrollAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void ScrollView::stopScrollAnimation()
{
    if (!isScrollAnimating())
        return;
    m_decelerating = false;
    // A stopped animation does not emit finished(), so neither end callback runs for a movement
    // that is cut short.
    m_animation->stop();
}

void ScrollView::setOffsetNow(const QPointF &offset)
{
    // No change means no callback, so a didScroll handler that sets the same offset again does not
    // loop.
    if (offset == m_offset)
        return;
    m_offset = offset;
    layoutContent();
    update();
    if (didScroll)
        didScroll();
}

QPointF ScrollView::restingOffset(const QPointF &dragDelta) const
{
    const QPointF maximum = maximumContentOffset();
    QPointF resting(
        std::clamp<qreal>(m_offset.x(), 0, maximum.x()), std::clamp<qreal>(m_offset.y(), 0, maximum.y()));
    const qreal page = width();
    if (!m_paging || page <= 0)
        return resting;
    // A drag of a sixth of a page turns it; a shorter one falls back to the page it started on.
    const int pages = std::max(1, int(std::ceil(m_contentSize.width() / page - 1e-6)));
    // Counts from the page where the press began, not from where the drag has got to. With pages
    // 600 wide and a press at offset 600, a drag of -120 rests at 1200 and one of -90 returns to
    // 600. The clamp stops it at the first and last page.
    int target = int(std::lround(m_pressOffset.x() / page));
    if (dragDelta.x() < -page / 6)
        ++target;
    else if (dragDelta.x() > page / 6)
        --target;
    resting.setX(std::clamp(target, 0, pages - 1) * page);
    return resting;
}

void ScrollView::animateTo(const QPointF &target, bool decelerating)
{
    m_animation->stop();
    if (target == m_offset) {
        // Nothing to glide over: the callbacks still say the movement has ended.
        if (decelerating ? bool(didEndDecelerating) : bool(didEndScrollingAnimation))
            (decelerating ? didEndDecelerating : didEndScrollingAnimation)();
        return;
    }
    // Set before start(), as the finished handler uses it to choose the callback.
    m_decelerating = decelerating;
    const qreal distance = std::hypot(target.x() - m_offset.x(), target.y() - m_offset.y());
    const qreal pages = width() > 0 ? distance / width() : 1;
    // The base is 300 ms, or between 200 and 500 after a drag, depending on the deceleration rate.
    // It grows with the root of the distance: at base 300, a quarter page takes 150 ms, one page
    // 300, and nine pages stop at the cap of 450.
    const int base = decelerating ? int(200 + 300 * std::clamp<qreal>(1 - m_decelerationRate, 0, 1)) : 300;
    m_animation->setDuration(int(base * std::clamp<qreal>(std::sqrt(pages), 0.5, 1.5)));
    m_animation->setStartValue(m_offset);
    m_animation->setEndValue(target);
    m_animation->start();
}

void ScrollView::mousePressEvent(QMouseEvent *event)
{
    // An ignored press goes on to the parent widget, so a page that has nothing to pan leaves the
    // drag to what lies around it.
    if (event->button() != Qt::LeftButton || !pansOnDrag()) {
        event->ignore();
        return;
    }
    // Stopping first lets the user catch moving content; the press offset below is then the place
    // where it was caught.
    stopScrollAnimation();
    m_pressed = true;
    m_dragging = false;
    // Global coordinates stay steady even if this widget itself is moved during the drag.
    m_pressPosition = event->globalPosition();
    m_pressOffset = m_offset;
    event->accept();
}

void ScrollView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        event->ignore();
        return;
    }
    const QPointF delta = event->globalPosition() - m_pressPosition;
    // Small movements still count as a click. Once the threshold is passed the drag goes on, even
    // if the pointer returns to its start.
    if (!m_dragging && delta.manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    // A paging view gives way sideways even when it holds a single page, so the drag is still felt
    // there.
    const QPointF maximum = maximumContentOffset();
    const QPointF wanted = m_pressOffset - delta;
    // An axis the content does not overflow stays put.
    const qreal x =
        m_contentSize.width() > width() || m_paging ? rubberBand(wanted.x(), 0, maximum.x()) : m_offset.x();
    const qreal y = m_contentSize.height() > height() ? rubberBand(wanted.y(), 0, maximum.y()) : m_offset.y();
    setOffsetNow(QPointF(x, y));
    event->accept();
}

void ScrollView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || !m_dragging) {
        m_pressed = false;
        // A click, not a drag: the next responder handles it.
        event->ignore();
        return;
    }
    m_pressed = false;
    m_dragging = false;
    // Also brings content dragged past an edge back within its limits. The glide counts as
    // deceleration, so it ends in didEndDecelerating.
    animateTo(restingOffset(event->globalPosition() - m_pressPosition), true);
    event->accept();
}

void ScrollView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The screen's double-click gesture, not a second press.
    event->ignore();
}

void ScrollView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}
