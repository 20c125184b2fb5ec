/*
 * Paints a video cell in layers: the inherited photo cell first, then the badge and the duration
 * over it.
 */
#include "media/ui/videos/VideoCVC.h"

#include "media/ui/videos/VideoLibraryRules.h"
#include "platform/ui/ImageNamed.h"

#include <QPainter>

void VideoCVC::paint(QPainter &painter, const MediaCellState &cell) const
{
    PhotoCellPainter::paint(painter, cell);
    const QImage badge = imageNamed(QStringLiteral("video_recorder"));
    const QSizeF badgeSize = imagePointSize(badge);
    painter.drawImage(
        QRectF(QPointF(cell.rect.left() + 2, cell.rect.bottom() - 2 - badgeSize.height()), badgeSize), badge);
    // A cell without an entry has no duration to read, so it ends with the badge.
    if (cell.editing || !cell.entry)
        return;
    QFont font = painter.font();
    font.setPointSize(10);
    painter.save();
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QString text = VideoLibraryRules::durationLabel(*cell.entry);
    const QFontMetricsF metrics(font);
    // The box is exactly as wide as the text and ends 2 short of the right edge, so a longer
    // duration grows leftwards.
    const QRectF label(cell.rect.right() - 2 - metrics.horizontalAdvance(text),
        cell.rect.bottom() - metrics.height(), metrics.horizontalAdvance(text), metrics.height());
    painter.drawText(label, Qt::AlignRight | Qt::AlignBottom, text);
    painter.restore();
}
