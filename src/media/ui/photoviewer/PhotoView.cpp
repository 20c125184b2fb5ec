/*
 * Shows one photo, thumbnail or placeholder and lets the user zoom into it. displayImage() resets
 * the state and picks the limits; after that, wheel, pinch and double-click go through
 * setZoomScale() to applyZoom(), which sets content size and offset together so that one image
 * point stays put. Painting derives the target rectangle from that size and offset, and fetches
 * the full bitmap when the one at hand becomes too small. A change of size is handled in steps by
 * the owner, which saves centre and scale first and restores them afterwards.
 */
#include "media/ui/photoviewer/PhotoView.h"

#include "Shared/MediaPlayer/ImageHelpers.h"
#include "platform/ui/ImageNamed.h"

#include <QNativeGestureEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString placeholderName = QStringLiteral("Placeholder_V7_Photo");

QRectF centredRect(const QRectF &within, const QSizeF &size)
{
    return QRectF(within.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

} // namespace

PhotoView::PhotoView(QWidget *parent) : ScrollView(parent), m_zoomAnimation(new QVariantAnimation(this))
{
    m_zoomAnimation->setDuration(250);
    m_zoomAnimation->setEasingCurve(QEasingCurve::InOutQuad);
}

PhotoView::~PhotoView() = default;

void PhotoView::displayImage(const Image &image, bool showThumbnail, bool startIndicator)
{
    Q_UNUSED(startIndicator);
    m_zoomAnimation->stop();
    // Drops the source belonging to the previous photo. A new one must therefore be set after this
    // call, not before it.
    m_fullResolution = {};
    m_isThumbnail = image.isNull() ? true : showThumbnail;
    m_hasImage = !image.isNull();
    m_zoom = 1.0;
    m_image = m_hasImage ? uprightBitmap(image) : QImage();
    m_imageSize = m_hasImage ? image.size() : QSizeF();
    m_scaled = QPixmap();
    m_scaledFor = QSize();
    const QSizeF bounds(size());
    // A photo smaller than the page in both directions gets a view as large as the page. On an 800
    // by 600 page a 300 by 200 photo does, while a 300 by 700 one keeps its own size and can be
    // scrolled.
    m_fillsBounds =
        m_isThumbnail || (m_imageSize.width() < bounds.width() && m_imageSize.height() < bounds.height());
    m_viewSize = m_fillsBounds ? bounds : m_imageSize;
    setContentSize(m_isThumbnail ? bounds : m_viewSize);
    setContentOffset({});
    // The limits depend on the view size and thumbnail flag set above, and the next line needs the
    // new minimum.
    setMaxMinZoomScalesForCurrentBounds();
    applyZoom(m_scales.minimum, {}, {});
    update();
}

void PhotoView::setMaxMinZoomScalesForCurrentBounds()
{
    m_scales = PhotoPaging::zoomScales(QSizeF(size()), m_viewSize, m_isThumbnail);
}

QPointF PhotoView::origin() const
{
    return PhotoPaging::centredOrigin(QSizeF(size()), contentSize());
}

void PhotoView::applyZoom(qreal scale, const QPointF &imagePoint, const QPointF &anchor)
{
    // The content size comes first, because origin() and maximumContentOffset() both read it.
    m_zoom = scale;
    setContentSize(m_isThumbnail ? QSizeF(size()) : m_viewSize * scale);
    // Solves for the offset that puts the image point under the anchor. With origin 0, image point
    // 600, scale 0.5 and anchor 200, the offset is 600 * 0.5 - 200 = 100. Near an edge the clamp
    // wins and the point drifts from the anchor.
    const QPointF wanted = imagePoint * scale + origin() - anchor;
    const QPointF maximum = maximumContentOffset();
    setOffsetNow(QPointF(
        std::clamp<qreal>(wanted.x(), 0, maximum.x()), std::clamp<qreal>(wanted.y(), 0, maximum.y())));
    update();
}

void PhotoView::setZoomScale(qreal scale, bool animated, std::optional<QPointF> anchor)
{
    // A NaN would pass through the clamp below and spoil every later size and offset.
    if (!std::isfinite(scale))
        return;
    scale = std::clamp(scale, m_scales.minimum, m_scales.maximum);
    const QPointF at = anchor.value_or(QPointF(width() / 2.0, height() / 2.0));
    const qreal current = m_zoom > 0 ? m_zoom : 1.0;
    // The reverse of the sum in applyZoom(): anchor 200, offset 100 and zoom 0.5 give image point
    // 600. It has to be taken before the zoom changes.
    const QPointF imagePoint = (at + contentOffset() - origin()) / current;
    m_zoomAnimation->stop();
    // Each animated zoom connects its own lambda with its own point and anchor. Left connected,
    // the earlier ones would also run on each tick and pull the photo to old places.
    m_zoomAnimation->disconnect(this);
    if (!animated) {
        applyZoom(scale, imagePoint, at);
        return;
    }
    m_zoomAnimation->setStartValue(m_zoom);
    m_zoomAnimation->setEndValue(scale);
    connect(m_zoomAnimation, &QVariantAnimation::valueChanged, this,
        [this, imagePoint, at](const QVariant &value) { applyZoom(value.toReal(), imagePoint, at); });
    m_zoomAnimation->start();
}

bool PhotoView::isZoomAnimating() const
{
    return m_zoomAnimation->state() == QAbstractAnimation::Running;
}

void PhotoView::autoZoom()
{
    if (m_isThumbnail)
        return;
    // The direction is kept between double-clicks, so that the next step can continue or turn
    // round.
    const PhotoPaging::ZoomStep step = PhotoPaging::autoZoomStep(m_scales, m_zoom, m_zoomingIn);
    m_zoomingIn = step.zoomingIn;
    setZoomScale(step.scale, true);
}

void PhotoView::zoomBy(qreal factor, const QPointF &anchor)
{
    // Written as a negation so that NaN is refused too. A strong pinch inwards can bring the
    // factor to 0 or below.
    if (!zoomable() || !(factor > 0))
        return;
    // During an animation the factor applies to where the zoom was heading: 1.2 on the way from 1
    // to 2 asks for 2.4, within the limits.
    const qreal base = isZoomAnimating() ? m_zoomAnimation->endValue().toReal() : m_zoom;
    setZoomScale(base * factor, false, anchor);
}

QPointF PhotoView::pointToCenterAfterRotation() const
{
    const qreal current = m_zoom > 0 ? m_zoom : 1.0;
    return (QPointF(width() / 2.0, height() / 2.0) + contentOffset() - origin()) / current;
}

qreal PhotoView::scaleToRestoreAfterRotation() const
{
    // The 0 is raised to the new minimum by the clamp in restoreCenterPoint(). The small tolerance
    // absorbs rounding.
    return m_zoom <= m_scales.minimum + 1e-9 ? 0 : m_zoom;
}

void PhotoView::restoreCenterPoint(const QPointF &point, qreal scale)
{
    m_zoomAnimation->stop();
    // Clamps to the current limits, so setMaxMinZoomScalesForCurrentBounds() must have run for the
    // new size before this.
    m_zoom = std::clamp(scale, m_scales.minimum, m_scales.maximum);
    setContentSize(m_isThumbnail ? QSizeF(size()) : m_viewSize * m_zoom);
    setOffsetNow(PhotoPaging::offsetCentring(point * m_zoom, contentSize(), QSizeF(size())));
    update();
}

bool PhotoView::pansOnDrag() const
{
    const QSizeF content = contentSize();
    // Half a pixel of overflow is taken as rounding. When this is false, the base class ignores
    // the press and the drag goes to the parent widget.
    return zoomable() && (content.width() > width() + 0.5 || content.height() > height() + 0.5);
}

void PhotoView::resizeEvent(QResizeEvent *event)
{
    ScrollView::resizeEvent(event);
    if (m_isThumbnail || m_fillsBounds) {
        // A view that fills the page follows its size; a zoomed photo waits for the restore step.
        if (m_fillsBounds)
            m_viewSize = QSizeF(size());
        setContentSize(m_isThumbnail ? QSizeF(size()) : m_viewSize * m_zoom);
    }
}

void PhotoView::wheelEvent(QWheelEvent *event)
{
    if (!zoomable() || event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    // One notch of the wheel zooms by about a fifth.
    zoomBy(std::pow(2.0, event->angleDelta().y() / 480.0), event->position());
    event->accept();
}

bool PhotoView::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && zoomable()) {
            zoomBy(1.0 + gesture->value(), gesture->position());
            return true;
        }
    }
    return ScrollView::event(event);
}

void PhotoView::drawScaled(QPainter &painter, const QRectF &target)
{
    const qreal dpr = devicePixelRatioF();
    // Compares device pixels with the bitmap: at a ratio of 2, a 1000 pixel wide bitmap serves a
    // target of 500, while 501 needs 1002 and triggers the fetch.
    if (m_fullResolution && target.width() * dpr > m_image.width() + 1) {
        // The source is emptied before it is called, so a failed fetch is not repeated on each
        // repaint; the smaller bitmap then stays in use.
        const Image full = std::exchange(m_fullResolution, {})();
        if (!full.isNull()) {
            m_image = uprightBitmap(full);
            m_scaled = QPixmap();
            m_scaledFor = QSize();
        }
    }
    // The cache limit is four times the page's pixels: on an 800 by 600 page at ratio 1, a 1600 by
    // 1200 picture is still kept. The product is taken in 64 bits, as a deep zoom could overflow
    // an int.
    const QSize pixels = (target.size() * dpr).toSize();
    // A picture no larger than about the page is scaled once and kept; a deep zoom is drawn straight
    // from the bitmap, of which the painter then only touches the visible part.
    if (pixels.width() * qint64(pixels.height()) <= 4 * qint64(width() * height() * dpr * dpr)) {
        if (m_scaledFor != pixels || m_scaled.isNull()) {
            m_scaled =
                QPixmap::fromImage(m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            m_scaled.setDevicePixelRatio(dpr);
            m_scaledFor = pixels;
        }
        painter.drawPixmap(target.topLeft(), m_scaled);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

void PhotoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    // The rectangle of the zoomed view in page coordinates: the centring margin moves it in, the
    // scroll offset moves it back.
    const QRectF view(origin() - contentOffset(), contentSize());
    if (!m_hasImage) {
        const QImage placeholder = imageNamed(placeholderName);
        if (!placeholder.isNull())
            painter.drawImage(centredRect(view, imagePointSize(placeholder)), placeholder);
        return;
    }
    if (m_image.isNull() || view.isEmpty())
        return;
    // A thumbnail is fitted into the page, even if that enlarges it. A small photo is centred at
    // its own size times the zoom, and a larger one covers the view exactly.
    QRectF target = view;
    if (m_isThumbnail)
        target = centredRect(view, m_imageSize.scaled(view.size(), Qt::KeepAspectRatio));
    else if (m_fillsBounds)
        target = centredRect(view, m_imageSize * m_zoom);
    drawScaled(painter, QRectF(target.toRect()));
}
