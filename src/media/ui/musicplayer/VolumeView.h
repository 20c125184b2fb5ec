#pragma once

#include <QAudioOutput>
#include <QPointer>
#include <QWidget>

class QMediaDevices;
class QSlider;
class QToolButton;

// The volume slider and the audio-route button of the now-playing screen, over the music player's
// audio output: the slider sets its volume, the button's menu lists the system's outputs and moves
// the sound to the chosen one. Without an output (nothing started yet) both are disabled.
class VolumeView : public QWidget
{
    Q_OBJECT
public:
    explicit VolumeView(QWidget *parent = nullptr);
    ~VolumeView() override;

    void setAudioOutput(QAudioOutput *output);
    QAudioOutput *audioOutput() const { return m_output; }
    QSlider *slider() const { return m_slider; }
    QToolButton *routeButton() const { return m_route; }
    // Rebuilds the route menu from the system's outputs, the current one checked.
    void updateRoutes();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showVolume();

    QSlider *m_slider;
    QToolButton *m_route;
    QMediaDevices *m_devices;
    QPointer<QAudioOutput> m_output;
};
