/*
 * Draws one grid cell in layers: the checked background, then the picture, then the check mark on
 * top. paint() fixes that order, and an image that cannot be found skips its layer without
 * stopping the others.
 */
#include "media/ui/MediaCellPainter.h"

#include "platform/ui/ImageNamed.h"

#include <QPainter>

QRectF PhotoCellPainter::aspectFitRect(const QSizeF &image, const QRectF &bounds)
{
    if (image.isEmpty() || bounds.isEmpty())
        return {};
    // A 400x300 image in 100x100 bounds scales to 100x75 and starts 12.5 below the top edge.
    const QSizeF fitted = image.scaled(bounds.size(), Qt::KeepAspectRatio);
    return QRectF(bounds.center().x() - fitted.width() / 2, bounds.center().y() - fitted.height() / 2,
        fitted.width(), fitted.height());
}

void PhotoCellPainter::paint(QPainter &painter, const MediaCellState &cell) const
{
    if (cell.editing && cell.checked)
        painter.fillRect(cell.rect, checkedBackground());
    paintImage(painter, cell);
    paintCheck(painter, cell);
}

void PhotoCellPainter::paintImage(QPainter &painter, const MediaCellState &cell) const
{
    const QImage image = cell.thumbnail.isNull() ? imageNamed(placeholderImage()) : cell.thumbnail;
    if (image.isNull())
        return;
    // Only the ratio matters here, since aspectFitRect() scales small images up as well as large
    // ones down.
    const QSizeF size = cell.thumbnail.isNull() ? imagePointSize(image) : QSizeF(image.size());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(aspectFitRect(size, cell.rect), image);
    painter.restore();
}

void PhotoCellPainter::paintCheck(QPainter &painter, const MediaCellState &cell) const
{
    if (!cell.editing)
        return;
    const QImage check =
        imageNamed(cell.checked ? QStringLiteral("file_check_on") : QStringLiteral("file_check_off"));
    if (check.isNull())
        return;
    const QSizeF size = imagePointSize(check);
    // QRectF's bottomRight() is the true corner, so a 20x20 mark in a 100x100 cell at the origin
    // starts at (80, 80).
    painter.drawImage(QRectF(cell.rect.bottomRight() - QPointF(size.width(), size.height()), size), check);
}
