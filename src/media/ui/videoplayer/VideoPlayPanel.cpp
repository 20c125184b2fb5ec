/*
 * Paints a still picture, or plain grey when there is none, and keeps a button in its centre. A
 * click on the button reaches play(), which hands the panel to the one stored action. The panel
 * neither starts playback nor hides itself, so both are left to that action.
 */
#include "media/ui/videoplayer/VideoPlayPanel.h"

#include "platform/ui/ImageNamed.h"

#include <QPainter>
#include <QToolButton>

VideoPlayPanel::VideoPlayPanel(QWidget *parent) : QWidget(parent), m_button(new QToolButton(this))
{
    const QImage image = imageNamed(QStringLiteral("video_play"));
    m_button->setIcon(QIcon(QPixmap::fromImage(image)));
    m_button->setIconSize(imagePointSize(image).toSize());
    m_button->setAutoRaise(true);
    m_button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_button->resize(m_button->sizeHint());
    m_button->setFocusPolicy(Qt::NoFocus);
    connect(m_button, &QToolButton::clicked, this, &VideoPlayPanel::play);
}

void VideoPlayPanel::addTarget(QObject *target, std::function<void(VideoPlayPanel *)> action)
{
    // One target and action are held at a time, so a second call replaces the first pair.
    m_target = target;
    m_action = std::move(action);
}

void VideoPlayPanel::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void VideoPlayPanel::play()
{
    if (m_target && m_action)
        m_action(this);
}

void VideoPlayPanel::resizeEvent(QResizeEvent *)
{
    m_button->move((width() - m_button->width()) / 2, (height() - m_button->height()) / 2);
}

void VideoPlayPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_image.isNull()) {
        painter.fillRect(rect(), QColor(0xcc, 0xcc, 0xcc));
        return;
    }
    painter.fillRect(rect(), Qt::black);
    // An image of 1600x900 points in a 320x320 panel becomes 320x180 and is drawn from y = 70,
    // with black bars above and below.
    const QSizeF size = imagePointSize(m_image).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(
        QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), m_image);
}
