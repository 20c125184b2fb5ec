#pragma once

#include <QString>
#include <QVideoFrame>
#include <QWidget>
#include <functional>

class QVideoSink;

// The picture of the movie player, painted from its video sink, with the subtitle drawn over the
// bottom of the picture by the application itself (white bold text, at most three lines, shrunk to
// fit the width).
class VideoSurface : public QWidget
{
    Q_OBJECT
public:
    explicit VideoSurface(QWidget *parent = nullptr);
    ~VideoSurface() override;

    QVideoSink *videoSink() const { return m_sink; }
    // Called with each new frame's time in seconds (-1 when the frame carries none) before it is
    // painted, so that the subtitle set from it shows with that very frame.
    void setFrameHandler(std::function<void(double seconds)> handler) { m_frameHandler = std::move(handler); }

    QString subtitleText() const { return m_subtitle; }
    void setSubtitleText(const QString &text);
    // A message drawn in the middle in place of the picture (empty: none).
    void setMessage(const QString &message);
    void setSubtitleFontSize(int points) { m_fontSize = points; }
    // Points at the bottom that the player's controls cover; the subtitle stays above them.
    void setBottomInset(int points);
    // Frames shown since the last clearFrame().
    qint64 framesShown() const { return m_frames; }
    void clearFrame();

    // Where the picture is drawn inside `bounds` (its aspect kept), and the subtitle's band: the
    // bottom 80 points of the picture.
    static QRectF pictureRect(const QRectF &bounds, const QSizeF &frameSize);
    static QRectF subtitleRect(const QRectF &picture);

signals:
    void firstFrameShown();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void frameArrived(const QVideoFrame &frame);

    QVideoSink *m_sink = nullptr;
    QVideoFrame m_frame;
    std::function<void(double)> m_frameHandler;
    QString m_subtitle;
    QString m_message;
    int m_fontSize = 24;
    int m_bottomInset = 0;
    qint64 m_frames = 0;
};
