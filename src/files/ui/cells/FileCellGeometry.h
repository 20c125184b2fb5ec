#pragma once

#include <QRectF>
#include <QSize>
#include <QSizeF>

// Where the parts of a FileCVC go, in the cell's own coordinates (points). Pure, so that the
// delegates and the tests share one source.
struct FileCVCLayout
{
    QRectF icon;
    QRectF check;
    QRectF name;
    QRectF subtitle;
    QRectF detail;
    QRectF separator;
    bool checkVisible = false;
    bool subtitleVisible = false;
    bool detailVisible = false;
    bool separatorVisible = false;
};

namespace FileCellGeometry {

// The grid tile of every grid layout.
constexpr QSizeF DefaultItemSize(93, 110);
constexpr qreal RowIconSide = 33;

// A tile: `nameLineHeight` is one line of the name font (the label is two lines high).
FileCVCLayout tileLayout(const QSizeF &bounds, const QSizeF &iconSize, const QSizeF &checkSize,
    qreal nameLineHeight, bool editing);

// A row: the label heights are those of one line of their fonts.
FileCVCLayout rowLayout(const QSizeF &bounds, const QSizeF &checkSize, const QSizeF &detailSize,
    qreal nameHeight, qreal subtitleHeight, bool hasSubtitle, bool editing);

// The layout part way (0..1) between two layouts, for the animated change of selection mode.
FileCVCLayout interpolate(const FileCVCLayout &from, const FileCVCLayout &to, qreal progress);

// FileTVC: the check image in selection mode, and where it slides from and to.
constexpr qreal TableCheckSide = 30;
QRectF tableCheckRect(const QSizeF &bounds);
QRectF tableCheckHiddenRect(const QSizeF &bounds);

// The list row width for a grid of `gridWidth` points (half above 600, a third above 1000).
int listRowWidth(int gridWidth);
// The size of one cell: the tile in grid mode, else a 44-point row.
QSize itemSize(bool gridMode, int gridWidth);

} // namespace FileCellGeometry
