#pragma once

#include "media/ui/MediaCellPainter.h"

#include <QRectF>

// A song row of the music library: the 33-point cover, the name over the artist and album line,
// the detail button at the right and a line along the bottom; in edit mode the check mark at the
// left pushes the rest to the right and the detail button goes.
class MusicCVC : public MediaCellPainter
{
public:
    void paint(QPainter &painter, const MediaCellState &cell) const override;
    QString placeholderImage() const override { return QStringLiteral("music_album_cover"); }

    // Where the parts of a row go within `cell` (view coordinates).
    struct Layout
    {
        QRectF check; // empty outside edit mode
        QRectF cover;
        QRectF name;
        QRectF subtitle; // empty without a subtitle
        QRectF detail; // empty in edit mode
        QLineF border;
    };
    static Layout layout(const QRectF &cell, bool editing, bool hasSubtitle);
    // The second line of a row: "artist - album", or whichever of them there is.
    static QString subtitle(const MediaMetadataFields &fields);
};
