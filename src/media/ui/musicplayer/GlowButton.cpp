/*
 * Paints a button as a centred image at its own size, with a white glow behind it while pressed.
 * The images are stored by setImages, and each paint picks one by the pressed state.
 */
#include "media/ui/musicplayer/GlowButton.h"

#include "platform/ui/ImageNamed.h"

#include <QPainter>
#include <QRadialGradient>

GlowButton::GlowButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void GlowButton::setImages(const QString &name, const QImage &normal, const QImage &highlighted)
{
    m_name = name;
    m_normal = normal;
    m_highlighted = highlighted;
    setAccessibleName(name);
    update();
}

void GlowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool down = isDown();
    if (down) {
        // The radius follows the height: 21 for a button 30 high.
        QRadialGradient glow(QRectF(rect()).center(), height() * 0.7);
        glow.setColorAt(0, QColor(255, 255, 255, 230));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        painter.fillRect(rect(), glow);
    }
    // Without a highlighted image the normal one stays, and the glow alone shows the press.
    const QImage &image = down && !m_highlighted.isNull() ? m_highlighted : m_normal;
    if (image.isNull())
        return;
    const QSizeF size = imagePointSize(image);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.drawImage(target, image);
}
