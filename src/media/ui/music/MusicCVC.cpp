/*
 * Lays out and paints one song row. The static layout works out the rectangles from the cell, the
 * edit mode and whether there is a second line; paint fetches the entry's fields, asks for that
 * layout and draws into it. Since layout keeps no state, other code can call it to find where a
 * part was drawn, and it must then pass the same cell and mode.
 */
#include "media/ui/music/MusicCVC.h"

#include "Shared/MediaPlayer/MusicSort.h"
#include "Shared/MediaPlayer/NowPlayingText.h"
#include "platform/ui/ImageNamed.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

const QColor grey(0xac, 0xac, 0xac);
constexpr double coverSide = 33;

QFont systemFont(int points)
{
    QFont font;
    font.setPixelSize(points);
    return font;
}

} // namespace

QString MusicCVC::subtitle(const MediaMetadataFields &fields)
{
    return NowPlayingText::artistAndAlbum(fields.artist, fields.album);
}

// Works from the left edge inwards. Outside edit mode, with the cell at x = 0, the cover spans 16
// to 49 and the labels start at 65. In edit mode the check image's width plus 16 is added to both,
// and the labels end 16 before the right edge instead of 8 before the detail image.
MusicCVC::Layout MusicCVC::layout(const QRectF &cell, bool editing, bool hasSubtitle)
{
    Layout out;
    const double x = cell.left(), y = cell.top(), w = cell.width(), h = cell.height();
    double labelsLeft = x + 65, labelsRight = 0, borderLeft = x + 16;
    double coverLeft = x + 16;
    if (editing) {
        // The size comes from the unchecked image, and paint draws the checked one into the same
        // rectangle.
        const QSizeF check = imagePointSize(imageNamed(QStringLiteral("file_check_off")));
        out.check = QRectF(QPointF(x + 16, y + (h - check.height()) / 2), check);
        coverLeft = x + 16 + check.width() + 16;
        labelsLeft = coverLeft + coverSide + 16;
        labelsRight = x + w - 16;
        borderLeft = coverLeft;
    } else {
        const QSizeF detail = imagePointSize(imageNamed(QStringLiteral("file_detail")));
        out.detail = QRectF(QPointF(x + w - 6 - detail.width(), y + (h - detail.height()) / 2), detail);
        labelsRight = out.detail.left() - 8;
    }
    out.cover = QRectF(coverLeft, y + (h - coverSide) / 2, coverSide, coverSide);
    const double nameHeight = QFontMetricsF(systemFont(14)).height();
    // A cell too narrow for its labels gets a width of 0, not a negative one.
    const double labelsWidth = std::max(0.0, labelsRight - labelsLeft);
    const double middle = y + h / 2;
    // Two lines leave a gap of 4 around the middle: in a cell 44 high the name ends at 20 and the
    // second line starts at 24.
    if (hasSubtitle) {
        out.name = QRectF(labelsLeft, middle - 2 - nameHeight, labelsWidth, nameHeight);
        out.subtitle = QRectF(labelsLeft, middle + 2, labelsWidth, QFontMetricsF(systemFont(10)).height());
    } else {
        out.name = QRectF(labelsLeft, middle - nameHeight / 2, labelsWidth, nameHeight);
    }
    // Half a point up, a pen 1 wide covers exactly the cell's last point: 43 to 44 in a cell 44
    // high. On the edge itself the clip would cut off half of it.
    out.border = QLineF(borderLeft, y + h - 0.5, x + w, y + h - 0.5);
    return out;
}

void MusicCVC::paint(QPainter &painter, const MediaCellState &cell) const
{
    // A cell without an entry is drawn from default fields.
    const MediaMetadataFields fields = cell.entry ? cell.entry->fields() : MediaMetadataFields();
    const QString line = subtitle(fields);
    const Layout parts = layout(cell.rect, cell.editing, !line.isEmpty());
    painter.save();
    painter.setClipRect(cell.rect);
    painter.fillRect(cell.rect, cell.checked ? PhotoCellPainter::checkedBackground() : QColor(Qt::white));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (cell.editing) {
        painter.drawImage(parts.check,
            imageNamed(cell.checked ? QStringLiteral("file_check_on") : QStringLiteral("file_check_off")));
    }
    painter.drawImage(parts.cover, cell.thumbnail.isNull() ? imageNamed(placeholderImage()) : cell.thumbnail);

    painter.setPen(QColor(Qt::black));
    painter.setFont(systemFont(14));
    const QString name = MusicSort::displayName(fields);
    painter.drawText(parts.name, Qt::AlignLeft | Qt::AlignVCenter,
        painter.fontMetrics().elidedText(name, Qt::ElideMiddle, int(parts.name.width())));
    if (!line.isEmpty()) {
        painter.setPen(grey);
        painter.setFont(systemFont(10));
        painter.drawText(parts.subtitle, Qt::AlignLeft | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(line, Qt::ElideRight, int(parts.subtitle.width())));
    }
    if (!parts.detail.isEmpty())
        painter.drawImage(parts.detail, imageNamed(QStringLiteral("file_detail")));
    painter.setPen(QPen(grey, 1));
    painter.drawLine(parts.border);
    painter.restore();
}
