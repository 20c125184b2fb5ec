#pragma once

#include <QFlags>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>

#include "platform/ui/ViewController.h"

class BarButtonItem;

enum class PopoverArrow { None = 0, Up = 1, Down = 2, Left = 4, Right = 8, Any = 15 };
Q_DECLARE_FLAGS(PopoverArrows, PopoverArrow)
Q_DECLARE_OPERATORS_FOR_FLAGS(PopoverArrows)

// Where a popover of `size` goes next to `anchor` (both in global coordinates) within `bounds`:
// an up arrow puts it below the anchor, down above, left to the right, right to the left. The first
// allowed direction that fits wins, in that order; when none fits, the first allowed one, clamped.
struct PopoverPlacement
{
    QRect frame;
    PopoverArrow arrow = PopoverArrow::None;
};
PopoverPlacement placePopover(
    const QRect &anchor, const QSize &size, const QRect &bounds, PopoverArrows arrows);

// A frameless tool window showing one controller next to an anchor. A mouse press outside it
// closes it and fires `dismissed` (the user's close); windows opened from inside it (alerts, menus,
// dialogs) count as inside. dismiss() closes without firing it.
class Popover : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of `content`.
    explicit Popover(ViewController *content, QObject *parent = nullptr);
    ~Popover() override;

    ViewController *contentViewController() const { return m_content; }
    // Defaults to the content's preferred size, else 320 x 480.
    QSize contentSize() const;
    void setContentSize(const QSize &size) { m_size = size; }

    // `rect` is in `view`'s coordinates; an empty rect means the whole view.
    void presentFromRect(
        const QRect &rect, QWidget *view, PopoverArrows arrows = PopoverArrow::Any, bool animated = true);
    void presentFromBarButtonItem(
        BarButtonItem *item, PopoverArrows arrows = PopoverArrow::Any, bool animated = true);
    void dismiss(bool animated = true);
    bool isVisible() const;
    // The window showing the content while visible (for tests and anchoring).
    QWidget *window() const { return m_window; }
    PopoverArrow arrowDirection() const { return m_arrow; }

    // Called after a close by an outside click, as well as the `dismissed` signal.
    void setDismissHandler(std::function<void()> handler) { m_onDismiss = std::move(handler); }

signals:
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isInside(QWidget *widget) const;
    void close(bool byUser, bool animated);

    QPointer<ViewController> m_content;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_anchorWindow;
    QSize m_size;
    PopoverArrow m_arrow = PopoverArrow::None;
    bool m_swallowRelease = false;
    std::function<void()> m_onDismiss;
};
