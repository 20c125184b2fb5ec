#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <functional>

class QKeyEvent;
class QWidget;

// The desktop's stand-ins for the touch gestures and hardware keys the screens were designed for,
// the same in every window of the application (one instance, filtering the whole application):
// - back: Alt+Left, Backspace while no text field has the keyboard, and the mouse back button do
//   what the navigation bar's back item does in the window they reach;
// - Escape dismisses the frontmost popover, sheet or alert, whichever window has the keyboard
//   (the window itself handles it when it is the frontmost one);
// - Ctrl+Q asks to quit (quitRequested), as a termination signal does.
// Menus keep their own keys while they are open.
class DesktopInput : public QObject
{
    Q_OBJECT
public:
    explicit DesktopInput(QObject *parent = nullptr);
    ~DesktopInput() override;

    // What the back item of the frontmost navigation stack in `window` does; false when that stack
    // shows no back item.
    static bool goBack(QWidget *window);

    // Calls `handler` on a long press of `view`, which on the desktop is a right-click (or the
    // context-menu key), with the position in `view`'s coordinates. Pass a scroll area's viewport.
    static void onLongPress(QWidget *view, std::function<void(const QPoint &)> handler);

signals:
    void quitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool keyPressed(QWidget *receiver, QKeyEvent *event);
    bool dismissFrontmost(QWidget *receiverWindow);

    // Popovers, sheets and alerts in the order they were shown.
    QList<QPointer<QWidget>> m_dismissable;
    bool m_redirecting = false;
};

// `frame` moved, and shrunk where it is larger, so that it lies inside the available geometry of the
// screen showing `window` (menus and popovers never hang off the screen or under its panels).
QRect keepOnScreen(const QRect &frame, const QWidget *window);
// The available geometry of the screen showing `window` (the primary screen without one).
QRect availableScreenArea(const QWidget *window);
