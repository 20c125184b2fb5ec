/*
 * Paints the ordinary photo cell and, for videos outside edit mode, writes the duration over it.
 */
#include "media/ui/picker/PickerCellPainter.h"

#include "Shared/Setting/Setting.h"

#include <QFont>
#include <QPainter>
#include <cmath>

void PickerCellPainter::paint(QPainter &painter, const MediaCellState &cell) const
{
    // The base cell comes first, so that the text lies on top of the thumbnail.
    PhotoCellPainter::paint(painter, cell);
    const int type = Setting::detectFileType(cell.url.path());
    if (!cell.entry || cell.editing || (type != FileTypeVideo && type != FileTypeOtherVideo))
        return;
    const QString text = durationText(int(std::trunc(cell.entry->duration())));
    QFont font = painter.font();
    font.setPointSizeF(10);
    painter.save();
    painter.setFont(font);
    const QRectF label = cell.rect.adjusted(0, 0, -2, 0);
    // The black copy, one pixel right and down, is a shadow that keeps the white text readable on
    // bright pictures.
    painter.setPen(Qt::black);
    painter.drawText(label.translated(1, 1), Qt::AlignRight | Qt::AlignBottom, text);
    painter.setPen(Qt::white);
    painter.drawText(label, Qt::AlignRight | Qt::AlignBottom, text);
    painter.restore();
}

// 75 gives "01:15" and 3675 gives "1:01:15": the hours are not padded, the other parts are.
QString PickerCellPainter::durationText(int seconds)
{
    const auto two = [](int value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); };
    if (seconds < 3600)
        return two((seconds % 3600) / 60) + QLatin1Char(':') + two(seconds % 60);
    return QString::number(seconds / 3600) + QLatin1Char(':') + two((seconds % 3600) / 60) +
        QLatin1Char(':') + two(seconds % 60);
}
