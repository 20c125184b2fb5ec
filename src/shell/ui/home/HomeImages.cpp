/*
 * Provides the home screen's images by name. A named image from the application comes first;
 * otherwise a small picture is painted in code, once for each name, and kept for later calls. The
 * painters work in points on a canvas of double resolution.
 */
#include "shell/ui/home/HomeImages.h"

#include "platform/ui/ImageNamed.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

// The ratio of 2 lets callers draw in points: canvas(60, 60) holds 120 x 120 pixels. The fill is
// needed because a new QImage starts with undefined contents.
QImage canvas(int width, int height)
{
    QImage image(width * 2, height * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(2);
    return image;
}

// A drive drawn in points: a rounded body with a connector (USB) or a clipped corner (SD).
QImage drawStorage(bool sd, bool available)
{
    QImage image = canvas(60, 60);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body = available ? QColor(0x02, 0x5a, 0xbd) : QColor(0xb4, 0xb4, 0xb4);
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    if (sd) {
        QPainterPath card;
        card.moveTo(18, 8);
        card.lineTo(46, 8);
        card.lineTo(46, 52);
        card.lineTo(14, 52);
        card.lineTo(14, 14);
        // Closing from (14, 14) back to (18, 8) makes the clipped corner.
        card.closeSubpath();
        p.drawPath(card);
        p.setBrush(Qt::white);
        // Four contacts, starting at x = 21, 27, 33 and 39; the last ends at 42, inside the card's
        // edge at 46.
        for (int i = 0; i < 4; ++i)
            p.drawRect(QRectF(21 + i * 6, 12, 3, 9));
    } else {
        p.drawRoundedRect(QRectF(20, 22, 20, 32), 4, 4);
        p.setBrush(body.lighter(130));
        p.drawRect(QRectF(24, 8, 12, 14));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(27, 12, 2, 3));
        p.drawRect(QRectF(31, 12, 2, 3));
    }
    // Drawn last, so that the red stroke lies over the grey body.
    if (!available) {
        p.setPen(QPen(QColor(0xe0, 0x40, 0x40), 3));
        p.drawLine(QPointF(12, 52), QPointF(48, 8));
    }
    return image;
}

QImage drawWifi()
{
    QImage image = canvas(44, 36);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x99, 0x99, 0x99), 3, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        // Radii 8, 16 and 24 around (22, 32). drawArc() counts in sixteenths of a degree, so each
        // arc runs from 45 to 135 degrees, centred on the top.
        const qreal r = 8 + i * 8;
        p.drawArc(QRectF(22 - r, 32 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    // The 3-point pen is still set and adds 1.5 to the dot's radius of 2.
    p.setBrush(QColor(0x99, 0x99, 0x99));
    p.drawEllipse(QPointF(22, 31), 2, 2);
    return image;
}

QImage drawWarning()
{
    QImage image = canvas(28, 26);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(14, 1);
    triangle.lineTo(27, 25);
    triangle.lineTo(1, 25);
    triangle.closeSubpath();
    p.fillPath(triangle, QColor(0xf0, 0xa0, 0x20));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14, 9), QPointF(14, 17));
    // The round cap turns this single point into a dot 3 points wide.
    p.drawPoint(QPointF(14, 21.5));
    return image;
}

QImage drawMore()
{
    QImage image = canvas(24, 24);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x02, 0x5a, 0xbd));
    // Dots centred at x = 5, 12 and 19, symmetric in the 24-point width.
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(5 + i * 7, 12), 2.2, 2.2);
    return image;
}

} // namespace

QImage homeImage(const QString &name)
{
    QImage named = imageNamed(name);
    if (!named.isNull())
        return named;
    // Shared by all calls and not locked, so calls must not overlap between threads.
    static QHash<QString, QImage> drawn;
    if (const auto it = drawn.constFind(name); it != drawn.cend())
        return *it;
    QImage image;
    if (name == QLatin1String("storage_usb") || name == QLatin1String("storage_usb_none"))
        image = drawStorage(false, name == QLatin1String("storage_usb"));
    else if (name == QLatin1String("storage_sd") || name == QLatin1String("storage_sd_none"))
        image = drawStorage(true, name == QLatin1String("storage_sd"));
    else if (name == QLatin1String("setup_wifi"))
        image = drawWifi();
    else if (name == QLatin1String("warning"))
        image = drawWarning();
    else if (name == QLatin1String("tool_more"))
        image = drawMore();
    // An unknown name is stored as a null image too, and the caller receives that null image.
    drawn.insert(name, image);
    return image;
}
