/*
 * Shows a controller in a frameless window beside an anchor and closes it on an outside click, on
 * Escape, or when the anchor's window hides. presentFromRect() converts the anchor to global
 * coordinates, lets placePopover() choose the side, then shows the window and installs an
 * application-wide event filter. Every close goes through close(), which runs the content's
 * disappearance transition and reports to the owner only when the user caused it. After an outside
 * press the filter stays installed until the matching release has been eaten, with
 * m_swallowRelease carrying that state between the two events.
 */
#include "platform/ui/Popover.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/DesktopInput.h"
#include "platform/ui/ScreenLogging.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace {

const QSize DefaultPopoverSize(320, 480);

// Centres the popover on the anchor along one axis and clamps only that axis. The other coordinate
// is left unclamped so that placePopover() can see that a side does not fit. With an anchor at
// (100, 50) of 40 x 20 and a size of 200 x 100, Up gives x = 100 + (40 - 200) / 2 = 20 and y = 70,
// just under the anchor.
QRect frameFor(PopoverArrow arrow, const QRect &anchor, const QSize &size, const QRect &bounds)
{
    auto clampX = [&](int x) {
        // The inner qMax keeps the upper limit from dropping below the lower one when the popover
        // is wider than the bounds; it then sticks to the left edge.
        return qBound(bounds.left(), x, qMax(bounds.left(), bounds.right() + 1 - size.width()));
    };
    auto clampY = [&](int y) {
        return qBound(bounds.top(), y, qMax(bounds.top(), bounds.bottom() + 1 - size.height()));
    };
    const int centeredX = clampX(anchor.left() + (anchor.width() - size.width()) / 2);
    const int centeredY = clampY(anchor.top() + (anchor.height() - size.height()) / 2);
    switch (arrow) {
    case PopoverArrow::Up:
        return {QPoint(centeredX, anchor.bottom() + 1), size};
    case PopoverArrow::Down:
        return {QPoint(centeredX, anchor.top() - size.height()), size};
    case PopoverArrow::Left:
        return {QPoint(anchor.right() + 1, centeredY), size};
    case PopoverArrow::Right:
        return {QPoint(anchor.left() - size.width(), centeredY), size};
    default:
        return {QPoint(centeredX, centeredY), size};
    }
}

} // namespace

PopoverPlacement placePopover(
    const QRect &anchor, const QSize &size, const QRect &bounds, PopoverArrows arrows)
{
    // With no direction set the loop below would try nothing, so None is read as no restriction.
    if (arrows == PopoverArrows(PopoverArrow::None))
        arrows = PopoverArrow::Any;
    const PopoverArrow order[] = {
        PopoverArrow::Up, PopoverArrow::Down, PopoverArrow::Left, PopoverArrow::Right};
    PopoverArrow first = PopoverArrow::None;
    for (PopoverArrow arrow : order) {
        if (!arrows.testFlag(arrow))
            continue;
        if (first == PopoverArrow::None)
            first = arrow;
        const QRect frame = frameFor(arrow, anchor, size, bounds);
        if (bounds.contains(frame))
            return {frame, arrow};
    }
    // Nothing fits: the first allowed side, pushed inside the bounds as far as it goes.
    QRect frame = frameFor(first, anchor, size, bounds);
    // Only the position changes, not the size: a popover larger than the bounds starts at their
    // top left and runs over the far edges.
    frame.moveLeft(
        qBound(bounds.left(), frame.left(), qMax(bounds.left(), bounds.right() + 1 - size.width())));
    frame.moveTop(qBound(bounds.top(), frame.top(), qMax(bounds.top(), bounds.bottom() + 1 - size.height())));
    return {frame, first};
}

Popover::Popover(ViewController *content, QObject *parent) : QObject(parent), m_content(content)
{
    auto *frame = new QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    frame->setObjectName(QStringLiteral("zkPopover"));
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(1);
    auto *layout = new QVBoxLayout(frame);
    // Leaves one pixel on each side for the frame's line. presentFromRect() adds the same two
    // pixels to each dimension, so 320 x 480 of content gets a 322 x 482 window.
    layout->setContentsMargins(1, 1, 1, 1);
    if (content) {
        // The layout makes the content a child of the frame, so the content is deleted together
        // with the window.
        layout->addWidget(content);
        // dismiss() on the content (or a screen inside it) closes the popover, as a programmatic close.
        QPointer<Popover> self(this);
        content->m_dismissHook = [self](bool animated) {
            if (self)
                self->dismiss(animated);
        };
    }
    m_window = frame;
}

Popover::~Popover()
{
    // Closing as a non-user close keeps `dismissed` and the handler from firing during
    // destruction.
    close(false, false);
    // close() leaves the filter installed while a release is still to be swallowed, and does
    // nothing when already hidden, so it is removed here in every case.
    qApp->removeEventFilter(this);
    if (m_content)
        m_content->m_dismissHook = nullptr;
    // The owner may go from a handler running inside the content: the window goes later.
    if (m_window) {
        m_window->hide();
        m_window->deleteLater();
    }
}

QSize Popover::contentSize() const
{
    if (!m_size.isEmpty())
        return m_size;
    if (m_content && !m_content->preferredContentSize().isEmpty())
        return m_content->preferredContentSize();
    return DefaultPopoverSize;
}

bool Popover::isVisible() const
{
    return m_window && m_window->isVisible();
}

void Popover::presentFromBarButtonItem(BarButtonItem *item, PopoverArrows arrows, bool animated)
{
    QWidget *anchor = item ? item->widget() : nullptr;
    if (!anchor) {
        qCWarning(lcUi) << "Popover: the bar button item is not on screen";
        return;
    }
    presentFromRect(anchor->rect(), anchor, arrows, animated);
}

void Popover::presentFromRect(const QRect &rect, QWidget *view, PopoverArrows arrows, bool animated)
{
    if (!m_window || !view)
        return;
    QWidget *anchorWindow = view->window();
    const QRect local = rect.isNull() ? view->rect() : rect;
    const QRect anchor(view->mapToGlobal(local.topLeft()), local.size());
    // Inside the screen that shows the window, clear of its panels, even where the window is not.
    const QSize size = contentSize() + QSize(2, 2);
    const PopoverPlacement placement = placePopover(anchor, size, availableScreenArea(anchorWindow), arrows);
    m_arrow = placement.arrow;

    m_window->setGeometry(keepOnScreen(placement.frame, anchorWindow));
    m_anchorWindow = anchorWindow;
    // A second call while showing only moves the window; the transition and the filter setup must
    // not run twice.
    if (isVisible())
        return;
    m_swallowRelease = false;
    // Asking for the id forces the native window to exist; otherwise windowHandle() could be null
    // and the transient parent could not be set before the window shows.
    m_window->winId();
    if (QWindow *handle = m_window->windowHandle())
        handle->setTransientParent(anchorWindow->windowHandle());
    if (m_content)
        m_content->beginAppearanceTransition(true, animated);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // Installed on the application, not on the window, because the clicks that matter land on
    // other widgets.
    qApp->installEventFilter(this);
    if (m_content)
        m_content->endAppearanceTransition();
}

void Popover::dismiss(bool animated)
{
    close(false, animated);
}

void Popover::close(bool byUser, bool animated)
{
    // Makes repeated closes harmless: one showing gets one disappearance transition and at most
    // one report.
    if (!isVisible())
        return;
    // A pending release still has to pass through the filter, which then removes itself in
    // eventFilter().
    if (!m_swallowRelease)
        qApp->removeEventFilter(this);
    if (m_content)
        m_content->beginAppearanceTransition(false, animated);
    m_window->hide();
    if (m_content)
        m_content->endAppearanceTransition();
    if (byUser) {
        // A slot connected to the signal may delete the popover, so its members are read again
        // only if it still exists.
        QPointer<Popover> self(this);
        emit dismissed();
        if (self && m_onDismiss) {
            // The copy keeps the callable alive while it runs, even if it replaces the stored
            // handler or deletes the popover.
            const auto handler = m_onDismiss;
            handler();
        }
    }
}

bool Popover::isInside(QWidget *widget) const
{
    // Parents cross window boundaries, so an alert or menu opened from the content counts as inside.
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (w == m_window)
            return true;
    // A modal dialog or a menu that came up while the popover shows is its own business.
    QWidget *top = widget->window();
    return top->isModal() || top->windowType() == Qt::Popup;
}

bool Popover::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A popover never outlives the window it points into.
    if (type == QEvent::Hide && watched == m_anchorWindow.data() && isVisible()) {
        // Not a user's close, so nothing is reported, and returning false lets the hide event
        // carry on.
        close(false, false);
        return false;
    }
    if (type == QEvent::MouseButtonRelease && m_swallowRelease) {
        m_swallowRelease = false;
        if (!isVisible())
            qApp->removeEventFilter(this);
        return true;
    }
    // Escape inside the popover closes it as an outside click would.
    if (type == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
        static_cast<QWidget *>(watched)->window() == m_window.data()) {
        close(true, true);
        return true;
    }
    // Qt sends a double-click event in place of the second press, so both types count as a press.
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) || !watched->isWidgetType())
        return false;
    if (isInside(static_cast<QWidget *>(watched)))
        return false;
    // The tap that closes the popover does nothing else, as with a dimmed background.
    m_swallowRelease = true;
    // The flag has to be set before this call: with it clear, close() would remove the filter and
    // the matching release would reach the widget under the pointer.
    close(true, true);
    return true;
}
