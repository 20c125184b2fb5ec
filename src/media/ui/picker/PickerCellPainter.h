#pragma once

#include "media/ui/MediaCellPainter.h"

// The picker's cell: a photo's thumbnail, and for a video its duration in the bottom-right corner
// (hidden in edit mode, where the check mark sits).
class PickerCellPainter : public PhotoCellPainter
{
public:
    void paint(QPainter &painter, const MediaCellState &cell) const override;

    // Whole seconds as "mm:ss", from an hour on "h:mm:ss".
    static QString durationText(int seconds);
};
