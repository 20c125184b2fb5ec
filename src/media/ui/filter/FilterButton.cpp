/*
 * Draws the sheet's confirm button as a rounded bar with a centred label, and turns a single left
 * tap into FilterSheet::onConfirmed. Mouse events stop at the button instead of passing on to the
 * sheet behind it.
 */
#include "media/ui/filter/FilterButton.h"

#include "media/ui/filter/FilterOptionButton.h"
#include "media/ui/filter/FilterSheet.h"
#include "platform/Localization.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>

// The outline becomes a polygon and then a region, so each pixel is either in or out, without
// smoothed edges.
QRegion roundedMask(const QSize &size, int radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

FilterButton::FilterButton(QWidget *parent) : Toolbar(parent), m_labelTitle(new QLabel(this))
{
    // Rows and the button are 43 points high, not a toolbar's 44.
    setMinimumHeight(0);
    // Lifts the upper height limit as well, so that the sheet's geometry alone decides the size.
    setMaximumHeight(QWIDGETSIZE_MAX);
    setBarTintColor(QColor(0xf7, 0xf7, 0xf7));
    QFont font;
    font.setBold(true);
    font.setPixelSize(16);
    m_labelTitle->setFont(font);
    m_labelTitle->setText(localized("OK"));
    QPalette palette = m_labelTitle->palette();
    palette.setColor(QPalette::WindowText, keyWindowTintColor());
    m_labelTitle->setPalette(palette);
    m_labelTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_labelTitle->adjustSize();
}

void FilterButton::resizeEvent(QResizeEvent *event)
{
    Toolbar::resizeEvent(event);
    m_labelTitle->adjustSize();
    m_labelTitle->move((width() - m_labelTitle->width()) / 2, (height() - m_labelTitle->height()) / 2);
    // A mask is fixed to the size it was made for, so it is rebuilt at every resize.
    setMask(roundedMask(size(), 4));
}

void FilterButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

// Qt reports a double tap as press, release, double click, release. The flag marks the last
// release, so the sheet is confirmed once.
void FilterButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_secondTap = true;
    event->accept();
}

void FilterButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool single = !m_secondTap;
    m_secondTap = false;
    // Letting go outside the button cancels the tap.
    if (single && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_filterSheet)
        m_filterSheet->onConfirmed();
}
