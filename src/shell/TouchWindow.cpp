/*
 * Hosts the root controller and turns media keys into player operations. An application-wide event
 * filter watches window activations and moves the key status, and with it the receiving state, on
 * or off. A media key passes through deliverRemoteControlEvent(), which checks that state, and
 * then remoteControlReceivedWithEvent(), which checks the player before driving it. The player is
 * not owned, so it must be unset here before it is destroyed.
 */
#include "shell/TouchWindow.h"

#include "Shared/Setting/Setting.h"
#include "platform/ui/WindowHost.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>

TouchWindow::TouchWindow(QWidget *parent) : QMainWindow(parent), m_host(new WindowHost(this))
{
    setCentralWidget(m_host);
    setFocusPolicy(Qt::StrongFocus);
    // Activation of every window of the application tells whether this one stays the key window.
    qApp->installEventFilter(this);
}

TouchWindow::~TouchWindow() = default;

ViewController *TouchWindow::rootViewController() const
{
    return m_host->rootViewController();
}

void TouchWindow::setRootViewController(ViewController *controller)
{
    m_host->setRootViewController(controller);
}

void TouchWindow::setBackgroundColor(const QColor &color)
{
    m_background = color;
    applyPalette();
}

void TouchWindow::setTintColor(const QColor &color)
{
    m_tint = color;
    applyPalette();
}

// Starts from the current palette, so roles without a valid colour of their own stay as they are.
void TouchWindow::applyPalette()
{
    QPalette palette = this->palette();
    if (m_background.isValid())
        palette.setColor(QPalette::Window, m_background);
    if (m_tint.isValid()) {
        palette.setColor(QPalette::Highlight, m_tint);
        palette.setColor(QPalette::Link, m_tint);
    }
    setPalette(palette);
    // Without a background colour the window leaves its filling to the default painting.
    setAutoFillBackground(m_background.isValid());
}

void TouchWindow::makeKeyAndVisible()
{
    show();
    raise();
    activateWindow();
    // The window is key from here on, whether or not the window system activates it yet.
    becomeKeyWindow();
}

void TouchWindow::becomeKeyWindow()
{
    // A repeated activation must not pull the focus away from the widget that has it.
    if (m_isKeyWindow)
        return;
    m_isKeyWindow = true;
    m_receivingRemoteControl = true;
    setFocus(Qt::ActiveWindowFocusReason);
}

void TouchWindow::resignKeyWindow()
{
    m_isKeyWindow = false;
    m_receivingRemoteControl = false;
}

// Climbs the parent chain, which for a dialog leads on to the window that owns it. A window
// without a parent ends at null and does not belong.
bool TouchWindow::belongsToThisWindow(const QWidget *widget) const
{
    for (; widget; widget = widget->parentWidget()) {
        if (widget == this)
            return true;
    }
    return false;
}

bool TouchWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Another application taking the focus, or a sheet or alert of this window, leaves this the
    // key window; only another window of ours becoming active takes the key status.
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // Qt sends WindowActivate to child widgets too; only top-level windows count here.
        if (widget->isWindow()) {
            if (widget == this)
                becomeKeyWindow();
            else if (!belongsToThisWindow(widget))
                resignKeyWindow();
        }
    }
    // The filter only observes: the event still reaches its receiver.
    return QMainWindow::eventFilter(watched, event);
}

int TouchWindow::subtypeForMediaKey(int key)
{
    switch (key) {
    case Qt::Key_MediaPlay:
        return RemoteControlEvent::Play;
    case Qt::Key_MediaPause:
        return RemoteControlEvent::Pause;
    case Qt::Key_MediaStop:
        return RemoteControlEvent::Stop;
    case Qt::Key_MediaTogglePlayPause:
        return RemoteControlEvent::TogglePlayPause;
    case Qt::Key_MediaNext:
        return RemoteControlEvent::NextTrack;
    case Qt::Key_MediaPrevious:
        return RemoteControlEvent::PreviousTrack;
    default:
        return RemoteControlEvent::None;
    }
}

void TouchWindow::keyPressEvent(QKeyEvent *event)
{
    const int subtype = subtypeForMediaKey(event->key());
    // Keys that are not media keys keep their normal handling.
    if (subtype == RemoteControlEvent::None) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    deliverRemoteControlEvent({RemoteControlEvent::Type::RemoteControl, subtype});
    // Accepted even when no operation ran, so an ignored media key does not travel on to a parent.
    event->accept();
}

bool TouchWindow::deliverRemoteControlEvent(const RemoteControlEvent &event)
{
    return m_receivingRemoteControl && remoteControlReceivedWithEvent(event);
}

// Returns true only when a player method was called. For example, NextTrack with three songs calls
// nextSong(true) and returns true; with no songs it returns false and leaves the player alone.
bool TouchWindow::remoteControlReceivedWithEvent(const RemoteControlEvent &event)
{
    if (event.type != RemoteControlEvent::Type::RemoteControl || !m_target)
        return false;
    // Asks for the existing settings object only; when there is none, no video counts as playing.
    // While one plays, the music player must not react.
    const Setting *setting = Setting::existingInstance();
    if (setting && setting->playingVideo.load())
        return false;
    if (m_target->songCount() <= 0)
        return false;
    switch (event.subtype) {
    case RemoteControlEvent::Play:
        m_target->play();
        return true;
    case RemoteControlEvent::Pause:
        m_target->pause();
        return true;
    case RemoteControlEvent::Stop:
        m_target->stop();
        return true;
    case RemoteControlEvent::TogglePlayPause:
        m_target->playOrPause();
        return true;
    case RemoteControlEvent::NextTrack:
        m_target->nextSong(true);
        return true;
    case RemoteControlEvent::PreviousTrack:
        m_target->prevSong(true);
        return true;
    default:
        // Seeking is not handled.
        return false;
    }
}
