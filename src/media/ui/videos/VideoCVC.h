#pragma once

#include "media/ui/MediaCellPainter.h"

// The video grid's cell: the thumbnail's centred square, a recorder badge at the bottom left and the
// duration at the bottom right; in edit mode the check mark takes the duration's place.
class VideoCVC : public PhotoCellPainter
{
public:
    void paint(QPainter &painter, const MediaCellState &cell) const override;
    QString placeholderImage() const override { return QStringLiteral("video_thumbnail"); }
};
