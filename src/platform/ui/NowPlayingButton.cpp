/*
 * Draws four bars whose heights change on a 250 ms timer, and turns a completed single click into
 * a callback. ticked() rewrites m_melodies and asks for a repaint, and paintEvent() only reads
 * them. The press and double-click handlers note the kind of click in m_tapCount, from which the
 * release handler decides whether to run the action.
 */
#include "platform/ui/NowPlayingButton.h"

#include "Shared/MediaPlayer/AudioPlayer.h"
#include "platform/ui/BarButtonItem.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cstdlib>

NowPlayingButton::NowPlayingButton(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("Now Playing"));
    for (double &height : m_melodies)
        height = nextRandom();
    m_timer.setInterval(250);
    connect(&m_timer, &QTimer::timeout, this, &NowPlayingButton::ticked);
    m_timer.start();
}

NowPlayingButton::~NowPlayingButton() = default;

BarButtonItem *NowPlayingButton::nowPlayingBarItem(Action action, QObject *parent)
{
    auto *button = new NowPlayingButton;
    button->sizeToFit();
    button->addTarget(std::move(action));
    auto *item = BarButtonItem::custom(button, parent);
    item->setObjectName(QStringLiteral("nowPlaying"));
    // The item owns the button until a bar shows it.
    QObject::connect(item, &QObject::destroyed, button, [guard = QPointer<NowPlayingButton>(button)] {
        // A parent means a bar has taken the widget and will delete it, so only a parentless
        // button is released here.
        if (guard && !guard->parent())
            guard->deleteLater();
    });
    return item;
}

void NowPlayingButton::sizeToFit()
{
    setGeometry(QRect(geometry().topLeft(), QSize(24, 16)));
    setFixedSize(24, 16);
}

void NowPlayingButton::setTintColor(const QColor &color)
{
    m_tint = color;
    update();
}

double NowPlayingButton::nextRandom()
{
    if (m_random)
        return m_random();
    // Dividing by 2^31, one more than the largest 32-bit int, keeps the result below 1.
    return double(std::rand()) / 2147483648.0;
}

void NowPlayingButton::ticked()
{
    const bool playing = m_isPlaying ? m_isPlaying() : AudioPlayer::sharedPlayer()->playing();
    if (!playing)
        return;
    m_melodies[0] = nextRandom();
    // Each bar follows its left neighbour a little, so the four move like one sound.
    for (size_t i = 1; i < m_melodies.size(); ++i) {
        double height = nextRandom() + m_melodies[i - 1];
        // Two fractions add up to less than 2, so one subtraction is enough: 0.7 + 0.6 = 1.3
        // becomes 0.3.
        if (height > 1)
            height -= 1;
        m_melodies[i] = height;
    }
    update();
}

void NowPlayingButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area = rect();
    for (size_t i = 0; i < m_melodies.size(); ++i) {
        const double height = m_melodies[i] * area.height();
        // Bars 3 wide start at 0, 7, 14 and 21, so the last ends at 24, the fixed width. They grow
        // up from the bottom edge: a height of 0.5 fills the lower 8 of 16.
        painter.fillRect(QRectF(area.left() + 7.0 * double(i), area.bottom() - height, 3, height), m_tint);
    }
}

void NowPlayingButton::mousePressEvent(QMouseEvent *event)
{
    m_tapCount = 1;
    event->accept();
}

void NowPlayingButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers press, release, double-click, release. The first release has already run the
    // action, so the 2 keeps the second from running it again.
    m_tapCount = 2;
    event->accept();
}

void NowPlayingButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Only a single tap opens the player: the second click of a double click does not.
    if (m_tapCount == 1 && rect().contains(event->position().toPoint()) && m_action)
        m_action();
    m_tapCount = 0;
}
