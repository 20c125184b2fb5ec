/*
 * Keeps the latest video frame and paints it on black, fitted to the widget, with a message and a
 * subtitle on top. A valid frame is stored, passed by time to the handler, which may change the
 * subtitle, and only then is a repaint requested. The setters for subtitle, message and inset also
 * just store and request, so changes made together can share one paintEvent(), where all drawing
 * happens.
 */
#include "media/ui/videoplayer/VideoSurface.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVideoSink>

namespace {

constexpr int maxLines = 3;
constexpr int minFontSize = 8;

// The lines of `text` wrapped into `width` with `font`.
QStringList wrapLines(const QString &text, const QFont &font, double width)
{
    QStringList lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Setting the width is what decides where the line breaks, so it must come before the
            // length is read.
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

} // namespace

VideoSurface::VideoSurface(QWidget *parent) : QWidget(parent), m_sink(new QVideoSink(this))
{
    // Qt does not erase the background of such a widget, so paintEvent() has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoSurface::frameArrived);
}

VideoSurface::~VideoSurface()
{
    // The sink outlives this part of the object (it goes with the widget's children): a frame it
    // announced from here on must not reach a surface that is half gone.
    m_sink->disconnect(this);
}

void VideoSurface::frameArrived(const QVideoFrame &frame)
{
    // An invalid frame leaves the last picture in place; clearFrame() is what removes it.
    if (!frame.isValid())
        return;
    m_frame = frame;
    // Frame times are in microseconds: 2500000 becomes 2.5 seconds.
    if (m_frameHandler)
        m_frameHandler(frame.startTime() >= 0 ? frame.startTime() / 1e6 : -1);
    if (++m_frames == 1)
        emit firstFrameShown();
    update();
}

void VideoSurface::clearFrame()
{
    m_frame = QVideoFrame();
    m_frames = 0;
    update();
}

void VideoSurface::setSubtitleText(const QString &text)
{
    QString normalized = text;
    // Done before the comparison, so the same text set again for each frame requests no repaint.
    // wrapLines() splits at "\n" only.
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (normalized == m_subtitle)
        return;
    m_subtitle = normalized;
    update();
}

void VideoSurface::setMessage(const QString &message)
{
    m_message = message;
    update();
}

void VideoSurface::setBottomInset(int points)
{
    if (points == m_bottomInset)
        return;
    m_bottomInset = points;
    update();
}

QRectF VideoSurface::pictureRect(const QRectF &bounds, const QSizeF &frameSize)
{
    if (frameSize.isEmpty())
        return bounds;
    // A 1920x1080 frame in 400x300 bounds becomes 400x225, placed 37.5 below the top.
    QSizeF size = frameSize.scaled(bounds.size(), Qt::KeepAspectRatio);
    return QRectF(bounds.x() + (bounds.width() - size.width()) / 2,
        bounds.y() + (bounds.height() - size.height()) / 2, size.width(), size.height());
}

QRectF VideoSurface::subtitleRect(const QRectF &picture)
{
    const double height = std::min(80.0, picture.height());
    return QRectF(picture.left(), picture.bottom() - height, picture.width(), height);
}

void VideoSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    QRectF picture = rect();
    if (m_frame.isValid()) {
        picture = pictureRect(rect(), m_frame.size());
        QVideoFrame::PaintOptions options;
        options.paintFlags = QVideoFrame::PaintOptions::DontDrawSubtitles;
        QVideoFrame frame = m_frame;
        frame.paint(&painter, picture, options);
    }
    if (!m_message.isEmpty()) {
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_message);
    }
    if (m_subtitle.isEmpty())
        return;

    // Only the part of the controls that reaches into the picture lifts the subtitle. With a
    // height of 400, a picture ending at 360 and an inset of 48, the 40 points of black bar absorb
    // most of it and the band rises by 8.
    const QRectF uncovered =
        picture.adjusted(0, 0, 0, -std::max(0.0, m_bottomInset - (height() - picture.bottom())));
    const QRectF band = subtitleRect(uncovered).adjusted(4, 0, -4, 0);
    QFont font = this->font();
    font.setBold(true);
    QStringList lines;
    // Shrunk until the text fits the width in at most three lines and the band's height.
    for (int size = m_fontSize; size >= minFontSize; --size) {
        font.setPointSize(size);
        lines = wrapLines(m_subtitle, font, band.width());
        if (lines.size() <= maxLines && QFontMetricsF(font).lineSpacing() * lines.size() <= band.height())
            break;
    }
    // Text that does not fit even at the smallest size loses the lines after the third.
    lines = lines.mid(0, maxLines);
    const QFontMetricsF metrics(font);
    QPainterPath path;
    // Text is placed by its baseline, hence the ascent. Two lines with spacing 20 and ascent 15
    // around a centre of 300 get baselines at 295 and 315.
    double y = band.center().y() - metrics.lineSpacing() * lines.size() / 2 + metrics.ascent();
    for (const QString &line : std::as_const(lines)) {
        const double x = band.center().x() - metrics.horizontalAdvance(line) / 2;
        path.addText(QPointF(x, y), font, line);
        y += metrics.lineSpacing();
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // A dark edge keeps white text readable over a light picture.
    painter.strokePath(path, QPen(QColor(0, 0, 0, 200), 3));
    // The fill comes after the stroke and covers its inner half, so the letters keep their full
    // weight.
    painter.fillPath(path, Qt::white);
}
