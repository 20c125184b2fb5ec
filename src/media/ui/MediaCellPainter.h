#pragma once

#include "Shared/MediaPlayer/MediaMetadata.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QUrl>

class QPainter;

// What one cell shows: its rectangle in the view, its entry, the thumbnail (null while none is
// cached) and its edit-mode state.
struct MediaCellState
{
    QRectF rect;
    MediaMetadataPtr entry;
    QUrl url;
    QImage thumbnail;
    bool editing = false;
    bool checked = false;
};

// Paints one cell of a media grid. A screen plugs its own into the grid's delegate; the photo cell
// below is the default and the base of cells that add to it.
class MediaCellPainter
{
public:
    virtual ~MediaCellPainter() = default;
    virtual void paint(QPainter &painter, const MediaCellState &cell) const = 0;
    // The named image shown while an entry has no thumbnail.
    virtual QString placeholderImage() const { return QStringLiteral("image_thumbnail"); }
};

// The photo cell: the thumbnail fitted into the cell (aspect kept), and in edit mode the check mark
// in the bottom-right corner; a checked cell gets a light blue background.
class PhotoCellPainter : public MediaCellPainter
{
public:
    void paint(QPainter &painter, const MediaCellState &cell) const override;

    static QColor checkedBackground() { return QColor(236, 244, 255); }
    // `image` fitted into `bounds` with its aspect kept, centred.
    static QRectF aspectFitRect(const QSizeF &image, const QRectF &bounds);

protected:
    // The thumbnail, or the placeholder when it has none.
    void paintImage(QPainter &painter, const MediaCellState &cell) const;
    // The check mark at its natural size in the bottom-right corner (edit mode only).
    void paintCheck(QPainter &painter, const MediaCellState &cell) const;
};
