/*
 * Paints one image in the middle of the view. Each show call stores the image together with
 * whether it may be scaled, then asks for a repaint, so the two always change together.
 */
#include "media/ui/musicplayer/AlbumCoverView.h"

#include "platform/ui/ImageNamed.h"

#include <QPainter>

AlbumCoverView::AlbumCoverView(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, QColor(0xdc, 0xdc, 0xdc));
    setPalette(colors);
}

void AlbumCoverView::showCover(const QImage &cover)
{
    m_image = cover;
    m_fit = true;
    update();
}

void AlbumCoverView::showPlaceholder(const QImage &placeholder)
{
    m_image = placeholder;
    m_fit = false;
    update();
}

void AlbumCoverView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF size = imagePointSize(m_image);
    // A square cover in a view of 320 by 384 becomes 320 by 320 and is drawn at y = 32.
    if (m_fit)
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    painter.drawImage(
        QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), m_image);
}
