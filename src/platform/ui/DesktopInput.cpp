/*
 * Watches the application's events to turn keys and mouse buttons into back, dismiss and quit, and
 * fits rectangles to the screen. The event filter records dialogs and popovers in m_dismissable as
 * they are shown; keyPressed later sends Escape to the newest visible one, or hands a back key to
 * goBack, which asks the front controller's navigation bar. m_redirecting is set while an Escape
 * is passed on, so that the filter ignores it. Long presses use a separate filter on the single
 * view.
 */
#include "platform/ui/DesktopInput.h"

#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WindowHost.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScreen>

namespace {

// The popover window's object name (set by Popover).
const QLatin1String PopoverWindowName("zkPopover");

bool isDismissable(const QWidget *window)
{
    return qobject_cast<const QDialog *>(window) || window->objectName() == PopoverWindowName;
}

// The screen on top in `window`: the deepest presentation of its host, else the first controller
// in it (the content of a sheet or a popover).
ViewController *frontController(QWidget *window)
{
    if (!window)
        return nullptr;
    auto *host = qobject_cast<WindowHost *>(window);
    if (!host)
        host = window->findChild<WindowHost *>();
    // findChild also looks into child windows; a host found in one of those does not count for
    // `window`.
    if (host && host->window() == window) {
        ViewController *top = host->rootViewController();
        // Stops at a controller presented in another window, since that one does not cover this
        // window's content.
        while (top && top->presentedViewController() && top->presentedViewController()->window() == window)
            top = top->presentedViewController();
        return top;
    }
    return window->findChild<ViewController *>();
}

// Goes by the input method attribute and not by class, so a custom editor that sets it counts too.
bool isTextField(const QWidget *widget)
{
    return widget && widget->testAttribute(Qt::WA_InputMethodEnabled);
}

bool isBackKey(const QKeyEvent *event, const QWidget *receiver)
{
    // The keypad's Left key carries KeypadModifier as well, so it is masked out before the exact
    // comparisons. Alt+Left goes back even from a text field; Backspace does not.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Left && modifiers == Qt::AltModifier)
        return true;
    return event->key() == Qt::Key_Backspace && modifiers == Qt::NoModifier && !isTextField(receiver);
}

class LongPressFilter : public QObject
{
public:
    // The view is the filter's parent, so the filter is destroyed with it.
    LongPressFilter(QWidget *view, std::function<void(const QPoint &)> handler)
        : QObject(view), m_handler(std::move(handler))
    { }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto *press = static_cast<QMouseEvent *>(event);
            if (press->button() != Qt::RightButton)
                return false;
            m_handler(press->position().toPoint());
            return true;
        }
        case QEvent::ContextMenu: {
            // The right button's menu request follows its press, which was the long press already.
            const auto *request = static_cast<QContextMenuEvent *>(event);
            if (request->reason() != QContextMenuEvent::Mouse)
                m_handler(request->pos());
            return true;
        }
        default:
            return false;
        }
    }

private:
    std::function<void(const QPoint &)> m_handler;
};

} // namespace

DesktopInput::DesktopInput(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

DesktopInput::~DesktopInput()
{
    qApp->removeEventFilter(this);
}

bool DesktopInput::goBack(QWidget *window)
{
    ViewController *top = frontController(window);
    if (!top)
        return false;
    // The front controller can be the navigation controller itself or a screen inside one.
    auto *navigation = qobject_cast<NavigationController *>(top);
    if (!navigation)
        navigation = top->navigationController();
    return navigation && navigation->navigationBar()->goBack();
}

void DesktopInput::onLongPress(QWidget *view, std::function<void(const QPoint &)> handler)
{
    view->installEventFilter(new LongPressFilter(view, std::move(handler)));
}

bool DesktopInput::eventFilter(QObject *watched, QEvent *event)
{
    if (m_redirecting || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::Show:
        if (widget->isWindow() && isDismissable(widget)) {
            // A window shown again moves to the end: with A and B recorded, showing A again gives
            // B, A, and Escape goes to A. Destroyed windows have become null and are dropped here.
            m_dismissable.removeAll(widget);
            m_dismissable.removeAll(nullptr);
            m_dismissable.append(widget);
        }
        return false;
    case QEvent::KeyPress:
        return keyPressed(widget, static_cast<QKeyEvent *>(event));
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::BackButton &&
            !QApplication::activePopupWidget())
            return goBack(widget->window());
        return false;
    default:
        return false;
    }
}

bool DesktopInput::keyPressed(QWidget *receiver, QKeyEvent *event)
{
    const bool ctrlQ = event->key() == Qt::Key_Q && event->modifiers() == Qt::ControlModifier;
    if (ctrlQ || event->matches(QKeySequence::Quit)) {
        emit quitRequested();
        return true;
    }
    // An open menu closes on Escape and moves on arrows by itself.
    if (QApplication::activePopupWidget())
        return false;
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        return dismissFrontmost(receiver->window());
    if (isBackKey(event, receiver))
        return goBack(receiver->window());
    return false;
}

// Returns true when Escape was passed to another window, which stops its delivery to the receiver;
// false lets the receiver handle it.
bool DesktopInput::dismissFrontmost(QWidget *receiverWindow)
{
    for (qsizetype i = m_dismissable.size() - 1; i >= 0; --i) {
        QWidget *front = m_dismissable.at(i);
        if (!front || !front->isVisible())
            continue;
        // The frontmost window closes on its own Escape (a popover, a sheet's close handler, an
        // alert's cancel button).
        if (front == receiverWindow)
            return false;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent runs the application's filters as well; without the flag this Escape would
        // come back into keyPressed.
        const QScopedValueRollback redirecting(m_redirecting, true);
        QCoreApplication::sendEvent(front->focusWidget() ? front->focusWidget() : front, &escape);
        return true;
    }
    return false;
}

QRect availableScreenArea(const QWidget *window)
{
    QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect keepOnScreen(const QRect &frame, const QWidget *window)
{
    // Without a screen the area is an empty QRect, and the frame stays as it is.
    const QRect area = availableScreenArea(window);
    if (area.isEmpty())
        return frame;
    // Shrinking first keeps each lower limit at or below its upper one. On an area from 0 to 1919,
    // a frame 300 wide at 1800 is moved to 1919 + 1 - 300 = 1620.
    QRect fitted(frame.topLeft(), frame.size().boundedTo(area.size()));
    fitted.moveLeft(qBound(area.left(), fitted.left(), area.right() + 1 - fitted.width()));
    fitted.moveTop(qBound(area.top(), fitted.top(), area.bottom() + 1 - fitted.height()));
    return fitted;
}
