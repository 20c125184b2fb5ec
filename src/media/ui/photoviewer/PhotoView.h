#pragma once

#include "Shared/MediaPlayer/PhotoPaging.h"
#include "media/ui/photoviewer/ScrollView.h"
#include "platform/Image.h"

#include <QImage>
#include <QPixmap>
#include <functional>

class QVariantAnimation;

// One page of the paged viewer: the photo (or its thumbnail, or the placeholder) in a zoomable
// scroll view. The image is drawn upright whatever orientation its file carries.
class PhotoView : public ScrollView
{
    Q_OBJECT
public:
    explicit PhotoView(QWidget *parent = nullptr);
    ~PhotoView() override;

    // The item shown; -1 for none.
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    bool isThumbnail() const { return m_isThumbnail; }
    bool hasImage() const { return m_hasImage; }
    bool zoomingIn() const { return m_zoomingIn; }
    // The upright picture shown (null for the placeholder).
    const QImage &shownImage() const { return m_image; }

    // A null image shows the placeholder. The busy indicator is not shown: pages wait quietly.
    void displayImage(const Image &image, bool showThumbnail, bool startIndicator);
    // Where the whole bitmap comes from when the image shown was decoded for the page's size only:
    // asked for once, when the page draws it larger than that bitmap (zoomed in or grown).
    void setFullResolutionSource(std::function<Image()> source) { m_fullResolution = std::move(source); }
    void setMaxMinZoomScalesForCurrentBounds();
    PhotoPaging::ZoomScales zoomScales() const { return m_scales; }
    qreal zoomScale() const { return m_zoom; }
    // Clamped to the limits; `anchor` (page coordinates, default the centre) keeps its image point.
    void setZoomScale(qreal scale, bool animated, std::optional<QPointF> anchor = std::nullopt);
    bool isZoomAnimating() const;
    // The double-click step of the zoom cycle; nothing on a thumbnail page.
    void autoZoom();

    // Size changes: the image point in the page's centre and the zoom to keep (0 when fully zoomed
    // out, so that it stays so), then both restored under the new bounds.
    QPointF pointToCenterAfterRotation() const;
    qreal scaleToRestoreAfterRotation() const;
    void restoreCenterPoint(const QPointF &point, qreal scale);
    QPointF minimumContentOffset() const { return {}; }

protected:
    bool pansOnDrag() const override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool zoomable() const { return m_hasImage && !m_isThumbnail; }
    QPointF origin() const;
    void applyZoom(qreal scale, const QPointF &imagePoint, const QPointF &anchor);
    void zoomBy(qreal factor, const QPointF &anchor);
    void drawScaled(QPainter &painter, const QRectF &target);

    int m_index = -1;
    bool m_zoomingIn = false;
    bool m_isThumbnail = true;
    bool m_hasImage = false;
    // The image view fills the page (thumbnail, placeholder, or a photo smaller than the page).
    bool m_fillsBounds = true;
    QImage m_image;
    QSizeF m_imageSize; // natural size in points
    QSizeF m_viewSize; // the image view's size at zoom 1
    qreal m_zoom = 1.0;
    PhotoPaging::ZoomScales m_scales;
    QVariantAnimation *m_zoomAnimation = nullptr;
    std::function<Image()> m_fullResolution;
    QPixmap m_scaled; // the picture at the size last painted
    QSize m_scaledFor;
};
