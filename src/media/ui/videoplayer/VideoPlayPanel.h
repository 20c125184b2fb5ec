#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

// The poster laid over the movie player until playback starts: the video's thumbnail (when the
// library has one) and a play button in its middle.
class VideoPlayPanel : public QWidget
{
    Q_OBJECT
public:
    explicit VideoPlayPanel(QWidget *parent = nullptr);

    // The action runs with the panel on a tap of the play button, only while `target` lives.
    void addTarget(QObject *target, std::function<void(VideoPlayPanel *)> action);
    void setImage(const QImage &image);
    void play();
    QToolButton *button() const { return m_button; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *m_button = nullptr;
    QImage m_image;
    QPointer<QObject> m_target;
    std::function<void(VideoPlayPanel *)> m_action;
};
