/*
 * Paints a checkable button as a rounded track with a white knob, at the right while checked and
 * at the left otherwise; the base class keeps the state.
 */
#include "admin/ui/SwitchButton.h"

#include <QPainter>

SwitchButton::SwitchButton(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel outline inside the widget.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(isChecked() ? Qt::NoPen : QPen(QColor(0xd0, 0xd0, 0xd0), 1));
    painter.setBrush(isChecked() ? QColor(0x4c, 0xd9, 0x64) : QColor(0xf2, 0xf2, 0xf2));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 2;
    // At 40 by 20 the track is 39 by 19 and the knob 17, so x is 1.5 when off and 21.5 when on.
    const qreal x = isChecked() ? track.right() - knob - 1 : track.left() + 1;
    painter.setPen(QPen(QColor(0xc8, 0xc8, 0xc8), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 1, knob, knob));
}
