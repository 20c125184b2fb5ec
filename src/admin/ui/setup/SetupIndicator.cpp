/*
 * Paints a row of step dots between two thin lines, filling those up to the current step. The
 * setters store the numbers unchecked and request a repaint.
 */
#include "admin/ui/setup/SetupIndicator.h"

#include <QPainter>

SetupIndicator::SetupIndicator(QWidget *parent) : QWidget(parent) { }

void SetupIndicator::setTotalSteps(int steps)
{
    m_totalSteps = steps;
    update();
}

void SetupIndicator::setCurrentStep(int step)
{
    m_currentStep = step;
    update();
}

void SetupIndicator::paintEvent(QPaintEvent *)
{
    constexpr qreal diameter = 12;
    constexpr qreal pitch = 24;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0xe5, 0xe5, 0xe5));
    p.setPen(QColor(0xcc, 0xcc, 0xcc));
    p.drawLine(0, 0, width(), 0);
    p.drawLine(0, height() - 1, width(), height() - 1);
    // Centres the row: n dots span 24n - 12, half of which is 12n - 6. For two dots in a width of
    // 320, left is 142 and the dots cover 142 to 154 and 166 to 178, around 160. The 12 and the 6
    // depend on pitch being twice the diameter.
    const qreal left = width() / 2.0 - (diameter * m_totalSteps - 6);
    const qreal top = (height() - diameter) / 2.0;
    p.setPen(QPen(QColor(0x81, 0x81, 0x81), 1));
    for (int i = 0; i < m_totalSteps; ++i) {
        // Steps count from 1 and i from 0, so step 1 fills just the first dot.
        p.setBrush(i < m_currentStep ? QColor(0xac, 0xac, 0xac) : QColor(Qt::white));
        p.drawEllipse(QRectF(left + i * pitch, top, diameter, diameter));
    }
}
