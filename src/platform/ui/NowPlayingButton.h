#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>

class BarButtonItem;

// The small animated equaliser a screen puts in its navigation bar while music plays: four bars
// that move every 0.25 s while the music player has a song started (also while it is paused) and
// keep their heights otherwise. A single tap runs the action.
class NowPlayingButton : public QWidget
{
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit NowPlayingButton(QWidget *parent = nullptr);
    ~NowPlayingButton() override;

    // A new bar button (owned by `parent`) whose view is a new button running `action`.
    static BarButtonItem *nowPlayingBarItem(Action action, QObject *parent);

    void addTarget(Action action) { m_action = std::move(action); }
    // Keeps the origin; 24 x 16 points.
    void sizeToFit();
    QSize sizeHint() const override { return {24, 16}; }

    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor &color);
    // The bar heights, fractions in [0, 1).
    const std::array<double, 4> &melodies() const { return m_melodies; }
    // One animation step (the timer's tick).
    void ticked();
    bool timerActive() const { return m_timer.isActive(); }

    // Tests: what counts as playing (default: the music player has a song started) and the
    // pseudo-random fractions in [0, 1).
    void setPlayingSource(std::function<bool()> source) { m_isPlaying = std::move(source); }
    void setRandomSource(std::function<double()> source) { m_random = std::move(source); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double nextRandom();

    std::array<double, 4> m_melodies {};
    QTimer m_timer;
    QColor m_tint = Qt::white;
    Action m_action;
    std::function<bool()> m_isPlaying;
    std::function<double()> m_random;
    int m_tapCount = 0;
};
