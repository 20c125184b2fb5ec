/*
 * Computes where each part of a file cell goes, as plain arithmetic on sizes with no widget or
 * painter. Tile and row layouts each fill a whole FileCVCLayout from the cell's bounds and the
 * measured sizes of its parts, and a blend of two such layouts gives the frames of an animation.
 * The table helpers place the selection mark and its hidden position, and the size helpers pick a
 * cell's size from the grid's width. No state is kept, so equal arguments give equal results.
 */
#include "files/ui/cells/FileCellGeometry.h"

namespace FileCellGeometry {

// With bounds 93 x 110 and a line height of 15, the name takes the bottom 30 points and the icon
// is centred in the 80 above. The subtitle, detail and separator stay empty and hidden.
FileCVCLayout tileLayout(
    const QSizeF &bounds, const QSizeF &iconSize, const QSizeF &checkSize, qreal nameLineHeight, bool editing)
{
    FileCVCLayout l;
    const qreal w = bounds.width();
    const qreal h = bounds.height();
    const qreal nameHeight = 2 * nameLineHeight;
    l.name = QRectF(4, h - nameHeight, w - 8, nameHeight);
    const qreal above = h - nameHeight;
    l.icon = QRectF(
        (w - iconSize.width()) / 2, (above - iconSize.height()) / 2, iconSize.width(), iconSize.height());
    // Anchored to the icon's bottom right corner, so the mark follows icons of differing sizes.
    l.check = QRectF(l.icon.right() - checkSize.width(), l.icon.bottom() - checkSize.height(),
        checkSize.width(), checkSize.height());
    l.checkVisible = editing;
    return l;
}

FileCVCLayout rowLayout(const QSizeF &bounds, const QSizeF &checkSize, const QSizeF &detailSize,
    qreal nameHeight, qreal subtitleHeight, bool hasSubtitle, bool editing)
{
    FileCVCLayout l;
    const qreal w = bounds.width();
    const qreal h = bounds.height();
    const qreal mid = h / 2;
    l.detail = QRectF(
        w - 6 - detailSize.width(), (h - detailSize.height()) / 2, detailSize.width(), detailSize.height());
    l.check = QRectF(16, (h - checkSize.height()) / 2, checkSize.width(), checkSize.height());
    // A check 22 wide moves the icon from 16 to 16 + 22 + 16 = 54.
    const qreal iconX = editing ? l.check.right() + 16 : 16;
    l.icon = QRectF(iconX, (h - RowIconSide) / 2, RowIconSide, RowIconSide);
    const qreal labelX = l.icon.right() + 16;
    const qreal labelRight = editing ? w - 16 : l.detail.left() - 8;
    const qreal labelWidth = std::max<qreal>(0, labelRight - labelX);
    if (hasSubtitle) {
        l.name = QRectF(labelX, mid - 2 - nameHeight, labelWidth, nameHeight);
        l.subtitle = QRectF(labelX, mid + 2, labelWidth, subtitleHeight);
    } else {
        l.name = QRectF(labelX, (h - nameHeight) / 2, labelWidth, nameHeight);
        // Zero height at the usual place lets a blend with a subtitled row grow the line where it
        // stands.
        l.subtitle = QRectF(labelX, mid + 2, labelWidth, 0);
    }
    const qreal separatorX = editing ? l.icon.left() : 16;
    l.separator = QRectF(separatorX, h - 1, w - separatorX, 1);
    l.checkVisible = editing;
    l.subtitleVisible = hasSubtitle;
    l.detailVisible = !editing;
    l.separatorVisible = true;
    return l;
}

namespace {
QRectF lerp(const QRectF &a, const QRectF &b, qreal t)
{
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t,
        a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t);
}
} // namespace

FileCVCLayout interpolate(const FileCVCLayout &from, const FileCVCLayout &to, qreal progress)
{
    // The flags come from the start layout until progress reaches 1; the rectangles are blended
    // below.
    FileCVCLayout l = progress < 1 ? from : to;
    l.icon = lerp(from.icon, to.icon, progress);
    l.check = lerp(from.check, to.check, progress);
    l.name = lerp(from.name, to.name, progress);
    l.subtitle = lerp(from.subtitle, to.subtitle, progress);
    l.detail = lerp(from.detail, to.detail, progress);
    l.separator = lerp(from.separator, to.separator, progress);
    // While moving, both the mark and the button are drawn (one fading in, the other out).
    if (progress > 0 && progress < 1) {
        l.checkVisible = from.checkVisible || to.checkVisible;
        l.detailVisible = from.detailVisible || to.detailVisible;
    }
    return l;
}

QRectF tableCheckRect(const QSizeF &bounds)
{
    return QRectF(6, (bounds.height() - TableCheckSide) / 2, TableCheckSide, TableCheckSide);
}

QRectF tableCheckHiddenRect(const QSizeF &bounds)
{
    // Moves x from 6 to -30, so the 30-point mark ends exactly at the row's left edge.
    return tableCheckRect(bounds).translated(-36, 0);
}

int listRowWidth(int gridWidth)
{
    // Both limits are exclusive and the division drops the remainder: 1000 gives 500, 1001 gives
    // 333.
    if (gridWidth > 1000)
        return gridWidth / 3;
    if (gridWidth > 600)
        return gridWidth / 2;
    return gridWidth;
}

QSize itemSize(bool gridMode, int gridWidth)
{
    if (gridMode)
        return DefaultItemSize.toSize();
    return {listRowWidth(gridWidth), 44};
}

} // namespace FileCellGeometry
