/*
 * Lays out the movie controls and translates between the slider's whole milliseconds and the
 * seconds used outside. The player's times come in through setTimes, which updates both labels,
 * the range and the handle. The user's moves go out as seekRequested and do not change playback
 * here. Moving the handle from setTimes emits none of the slider signals connected below, so
 * playback progress is not reported back as a seek.
 */
#include "media/ui/videoplayer/VideoControlBar.h"

#include "media/ui/MediaTimeText.h"
#include "platform/ui/ImageNamed.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>

namespace {

QToolButton *controlButton(const QString &image, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(iconNamed(image));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel *timeLabel(QWidget *parent)
{
    auto *label = new QLabel(MediaTimeText::timeText(-1), parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    QFont font = label->font();
    font.setPointSize(12);
    label->setFont(font);
    // Wide enough for "-0:00:00", so the slider does not jump as the text changes.
    label->setMinimumWidth(QFontMetrics(font).horizontalAdvance(QStringLiteral("-0:00:00")) + 4);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

VideoControlBar::VideoControlBar(QWidget *parent)
    : QWidget(parent),
      m_play(controlButton(QStringLiteral("player_play"), this)),
      m_fullScreen(controlButton(QStringLiteral("player_fullscreen"), this)),
      m_slider(new QSlider(Qt::Horizontal, this)),
      m_elapsed(timeLabel(this)),
      m_remaining(timeLabel(this))
{
    setFixedHeight(Height);
    m_slider->setFocusPolicy(Qt::NoFocus);
    // Nothing can be sought until setTimes brings a duration above 0.
    m_slider->setRange(0, 0);
    m_slider->setEnabled(false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(4);
    layout->addWidget(m_play);
    layout->addWidget(m_elapsed);
    layout->addWidget(m_slider, 1);
    layout->addWidget(m_remaining);
    layout->addWidget(m_fullScreen);
    connect(m_play, &QToolButton::clicked, this, &VideoControlBar::playPauseClicked);
    connect(m_fullScreen, &QToolButton::clicked, this, &VideoControlBar::fullScreenClicked);
    // Only the user's moves seek: a click on the groove at once, a drag where it is let go (the time
    // labels follow the drag meanwhile).
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        // SliderMove is the drag itself, which sliderReleased reports once at its end. The code
        // reads sliderPosition because Qt emits actionTriggered before value() has caught up.
        if (action != QAbstractSlider::SliderMove)
            emit seekRequested(m_slider->sliderPosition() / 1000.0);
    });
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) {
        m_elapsed->setText(MediaTimeText::timeText(value / 1000.0));
        m_remaining->setText(MediaTimeText::remainingText(value / 1000.0, m_duration));
    });
    connect(m_slider, &QSlider::sliderReleased, this,
        [this] { emit seekRequested(m_slider->sliderPosition() / 1000.0); });
}

void VideoControlBar::setPlaying(bool playing)
{
    m_play->setIcon(iconNamed(playing ? QStringLiteral("player_pause") : QStringLiteral("player_play")));
}

void VideoControlBar::setTimes(double position, double duration)
{
    // Kept for the drag handler, which receives only a position and needs the duration to work out
    // the remaining time.
    m_duration = duration;
    // With neither number above 0, the label returns to the text it was created with.
    m_elapsed->setText(MediaTimeText::timeText(duration > 0 || position > 0 ? position : -1));
    m_remaining->setText(MediaTimeText::remainingText(position, duration));
    m_slider->setEnabled(duration > 0);
    // The range is set before the value, since the slider limits a value to its current range. A
    // duration of 90.5 gives 0 to 90500, and a position of 95 is then held at 90500. The inner max
    // keeps the clamp's upper bound from falling below its lower one when the duration is
    // negative.
    m_slider->setRange(0, duration > 0 ? int(duration * 1000) : 0);
    // A drag in progress keeps the user's place.
    if (!m_slider->isSliderDown())
        m_slider->setValue(int(std::clamp(position, 0.0, std::max(duration, 0.0)) * 1000));
}

QString VideoControlBar::elapsedText() const
{
    return m_elapsed->text();
}

QString VideoControlBar::remainingText() const
{
    return m_remaining->text();
}

void VideoControlBar::paintEvent(QPaintEvent *)
{
    // The alpha of 160 out of 255 lets what lies behind the bar show through.
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 160));
}
