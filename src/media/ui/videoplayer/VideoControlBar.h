#pragma once

#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

// The movie player's own controls: play/pause, the seek slider between the elapsed and the remaining
// time, and full screen. It only reports the user's moves; the player screen feeds it the times.
class VideoControlBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Height = 36;

    explicit VideoControlBar(QWidget *parent = nullptr);

    void setPlaying(bool playing);
    // Seconds; a duration of 0 or less is unknown (the slider is then disabled).
    void setTimes(double position, double duration);

    QToolButton *playButton() const { return m_play; }
    QToolButton *fullScreenButton() const { return m_fullScreen; }
    QSlider *slider() const { return m_slider; }
    QString elapsedText() const;
    QString remainingText() const;

signals:
    void playPauseClicked();
    void fullScreenClicked();
    // A position the user chose on the slider, in seconds.
    void seekRequested(double seconds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *m_play = nullptr;
    QToolButton *m_fullScreen = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_elapsed = nullptr;
    QLabel *m_remaining = nullptr;
    double m_duration = 0;
};
