/*
 * Turns an action sheet's description into a popup menu and reports one button index when it
 * closes. showSheet builds the entries, with the index and the red marking stored as properties of
 * their QActions; popupPosition picks a place from the kind of anchor, and the frame is then
 * fitted to the window and the screen. Closing runs through aboutToHide, triggered and a queued
 * call, which delivers the result. m_menu remembers the latest menu; the visibility and dismiss
 * calls fall back to a search of the key window.
 */
#include "platform/ui/ActionSheetMenuPresenter.h"

#include "Shared/Setting/Setting.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/DesktopInput.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WindowHost.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <QTabBar>

namespace {
const char *const IndexProperty = "zkButtonIndex";
const char *const DestructiveProperty = "zkDestructive";

QWidget *keyWindow()
{
    if (WindowHost *host = WindowHost::keyHost())
        return host->window();
    return QApplication::activeWindow();
}
} // namespace

ActionSheetMenu::ActionSheetMenu(QWidget *parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("ActionSheet"));
    // The click that closes the menu is not handed on: a second tap on the control only closes it.
    setAttribute(Qt::WA_NoMouseReplay);
}

int ActionSheetMenu::buttonIndex(const QAction *action)
{
    if (!action)
        return -1;
    // The title header and the separators carry no index property, so they give -1 instead of the
    // 0 that toInt() makes of an invalid QVariant.
    const QVariant index = action->property(IndexProperty);
    return index.isValid() ? index.toInt() : -1;
}

void ActionSheetMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenu::initStyleOption(option, action);
    if (action && action->property(DestructiveProperty).toBool()) {
        const QColor red(0xe0, 0x20, 0x20);
        // HighlightedText is included so that the entry stays red while it is selected.
        for (auto role :
            {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText})
            option->palette.setColor(role, red);
    }
}

ActionSheetMenuPresenter::ActionSheetMenuPresenter(QObject *parent) : QObject(parent) { }

ActionSheetMenuPresenter::~ActionSheetMenuPresenter()
{
    // Unregisters only itself, so a presenter set as current later stays in place.
    if (ActionSheetPresenter::current() == this)
        ActionSheetPresenter::setCurrent(nullptr);
    delete m_menu.data();
}

ActionSheetMenuPresenter *ActionSheetMenuPresenter::install()
{
    // qApp owns the presenter; the QPointer turns null when it is destroyed, and the next call
    // then builds and registers a new one.
    static QPointer<ActionSheetMenuPresenter> shared;
    if (!shared) {
        shared = new ActionSheetMenuPresenter(qApp);
        ActionSheetPresenter::setCurrent(shared);
    }
    return shared;
}

ActionSheetMenu *ActionSheetMenuPresenter::findActionSheet(QWidget *view)
{
    if (!view)
        return nullptr;
    for (QObject *child : view->children()) {
        if (auto *menu = qobject_cast<ActionSheetMenu *>(child)) {
            if (menu->isVisible())
                return menu;
        }
        if (auto *widget = qobject_cast<QWidget *>(child)) {
            if (ActionSheetMenu *found = findActionSheet(widget))
                return found;
        }
    }
    return nullptr;
}

bool ActionSheetMenuPresenter::hasVisibleSheet() const
{
    return (m_menu && m_menu->isVisible()) || findActionSheet(keyWindow());
}

void ActionSheetMenuPresenter::dismissVisibleSheet()
{
    // Hiding a menu made by showSheet without a choice reports the cancel index through
    // aboutToHide.
    ActionSheetMenu *menu = (m_menu && m_menu->isVisible()) ? m_menu.data() : findActionSheet(keyWindow());
    if (menu)
        menu->hide();
}

namespace {

// Moves `frame` into `area` where it fits there; a larger frame keeps its place on that axis.
QRect keepInside(QRect frame, const QRect &area)
{
    // The size test keeps qBound's lower limit at or below its upper one. With an area from 100 to
    // 499 and a frame 150 wide at 420, the upper limit is 499 + 1 - 150 = 350, so the frame ends
    // up at 350 to 499.
    if (frame.width() <= area.width())
        frame.moveLeft(qBound(area.left(), frame.left(), area.right() + 1 - frame.width()));
    if (frame.height() <= area.height())
        frame.moveTop(qBound(area.top(), frame.top(), area.bottom() + 1 - frame.height()));
    return frame;
}

} // namespace

// Returns the menu's top left corner in global coordinates, before it is fitted, and writes the
// window it belongs to into hostOut. Without a widget to hang on, such as a bar item that is not
// shown, the menu opens at the mouse pointer.
QPoint ActionSheetMenuPresenter::popupPosition(
    const ActionSheetSpec &sheet, QMenu *menu, QWidget **hostOut) const
{
    const QSize size = menu->sizeHint();
    QObject *anchor = sheet.anchor.data();
    QWidget *widget = nullptr;
    enum { Below, Above, InView } where = Below;
    QRect local;
    if (auto *item = qobject_cast<BarButtonItem *>(anchor)) {
        widget = item->widget();
        // A toolbar sits at the bottom of the window: its buttons' menus open upwards.
        for (QWidget *parent = widget; parent; parent = parent->parentWidget()) {
            if (qobject_cast<Toolbar *>(parent)) {
                where = Above;
                break;
            }
        }
    } else if (qobject_cast<Toolbar *>(anchor) || qobject_cast<QTabBar *>(anchor)) {
        widget = static_cast<QWidget *>(anchor);
        where = Above;
    } else if (auto *view = qobject_cast<QWidget *>(anchor)) {
        widget = view;
        const Setting *setting = Setting::existingInstance();
        const bool tablet = setting ? setting->deviceIsiPad : true;
        // Only a tablet view with a given rect opens below that rect; a phone, or a view without
        // one, uses InView. A missing Setting counts as a tablet.
        if (tablet && !sheet.rect.isEmpty())
            local = sheet.rect;
        else
            where = InView;
    }
    *hostOut = widget ? widget->window() : keyWindow();
    if (!widget)
        return QCursor::pos();
    if (local.isEmpty())
        local = widget->rect();
    const QRect global(widget->mapToGlobal(local.topLeft()), local.size());
    switch (where) {
    case Above:
        // With an anchor whose top is 700 and a menu 200 high, y is 500 and the menu's last row is
        // 699, just above the anchor.
        return QPoint(global.center().x() - size.width() / 2, global.top() - size.height());
    case InView:
        // A phone's sheet rises from the bottom of the view.
        return QPoint(global.center().x() - size.width() / 2, global.bottom() - size.height());
    case Below:
        break;
    }
    return QPoint(global.left(), global.bottom() + 1);
}

void ActionSheetMenuPresenter::showSheet(const ActionSheetSpec &sheet, std::function<void(int)> dismissed)
{
    auto *menu = new ActionSheetMenu();
    if (!sheet.title.isEmpty()) {
        QAction *header = menu->addAction(sheet.title);
        header->setEnabled(false);
        menu->addSeparator();
    }
    for (int i = 0; i < sheet.buttonTitles.size(); ++i) {
        QAction *action = menu->addAction(sheet.buttonTitles.at(i));
        action->setProperty(IndexProperty, i);
        action->setProperty(DestructiveProperty, i == sheet.destructiveButtonIndex);
    }
    menu->addSeparator();
    QAction *cancel = menu->addAction(sheet.cancelButtonTitle);
    cancel->setProperty(IndexProperty, sheet.cancelButtonIndex);

    QWidget *host = nullptr;
    QRect frame(popupPosition(sheet, menu, &host), menu->sizeHint());
    if (host) {
        const QRect window(host->mapToGlobal(QPoint(0, 0)), host->size());
        const Setting *setting = Setting::existingInstance();
        const bool tablet = setting ? setting->deviceIsiPad : true;
        if (!tablet && qobject_cast<Toolbar *>(sheet.anchor.data())) {
            // A phone's sheet for the whole toolbar spans the window's bottom edge.
            menu->setMinimumWidth(window.width());
            frame =
                QRect(window.left(), window.bottom() + 1 - frame.height(), window.width(), frame.height());
        }
        frame = keepInside(frame, window);
    }
    // The screen has the last word over the window. Only the corner is used, so a size shrunk by
    // keepOnScreen does not reach the menu. Passing the flags to setParent keeps the menu a popup,
    // and as a child of the host it can be found by findActionSheet.
    const QPoint position = keepOnScreen(frame, host).topLeft();
    if (host)
        menu->setParent(host, menu->windowFlags());
    m_menu = menu;

    struct Outcome
    {
        int index = 0;
        bool reported = false;
    };
    // Shared by the handlers and the queued call, so it can outlive the menu. It starts at the
    // cancel index: a close without a choice reports that, while choosing entry 2 overwrites it
    // with 2 before the queued call runs.
    auto outcome = std::make_shared<Outcome>();
    outcome->index = sheet.cancelButtonIndex;
    connect(menu, &QMenu::triggered, menu, [outcome](QAction *action) {
        const int index = ActionSheetMenu::buttonIndex(action);
        if (index >= 0)
            outcome->index = index;
    });
    // aboutToHide comes before triggered: the close is reported from the event loop, once the
    // chosen entry (if any) is known.
    QPointer<ActionSheetMenu> guarded(menu);
    connect(menu, &QMenu::aboutToHide, this, [this, guarded, outcome, dismissed = std::move(dismissed)]() {
        if (outcome->reported)
            return;
        outcome->reported = true;
        // Posted to the presenter, so the call is dropped if that is destroyed first. The menu may
        // be gone with its host by then, hence the guarded pointer; `dismissed` still runs.
        QMetaObject::invokeMethod(
            this,
            [guarded, outcome, dismissed]() {
                if (guarded)
                    guarded->deleteLater();
                dismissed(outcome->index);
            },
            Qt::QueuedConnection);
    });
    menu->popup(position);
}
