/*
 * Keeps a stack of screens and shows the last one between a navigation bar and an optional
 * toolbar. Pushing, popping and replacing screens all compute the wanted list and pass it to
 * transition(), which adopts newcomers, runs the appearance calls, updates the bars and releases
 * the screens that left. refreshBars() fills both bars from the top screen and ends in
 * layoutChildren(), which positions everything by hand. The list holds QPointers, so it is read
 * through viewControllers(), which leaves out deleted screens.
 */
#include "platform/ui/NavigationController.h"

#include "platform/ui/NavigationBar.h"
#include "platform/ui/Toolbar.h"

#include <QResizeEvent>
#include <QStackedWidget>

NavigationController::NavigationController(ViewController *root, QWidget *parent) : ViewController(parent)
{
    m_stack = new QStackedWidget(this);
    m_bar = new NavigationBar(this);
    m_toolbar = new Toolbar(this);
    m_toolbar->hide();
    connect(m_bar, &NavigationBar::backRequested, this, [this] { popViewController(true); });
    // The stack and both bars must exist by now, as either branch ends up in refreshBars().
    if (root)
        setViewControllers({root}, false);
    else
        refreshBars();
}

NavigationController::~NavigationController()
{
    // The bars must not hand widgets back to controllers that are being destroyed with us.
    m_bar->showItem(nullptr, nullptr);
    m_toolbar->setItems({});
}

QList<ViewController *> NavigationController::viewControllers() const
{
    QList<ViewController *> out;
    for (const auto &c : m_controllers)
        if (c)
            out.append(c);
    return out;
}

ViewController *NavigationController::topViewController() const
{
    const auto list = viewControllers();
    return list.isEmpty() ? nullptr : list.last();
}

ViewController *NavigationController::rootViewController() const
{
    const auto list = viewControllers();
    return list.isEmpty() ? nullptr : list.first();
}

ViewController *NavigationController::appearanceChild() const
{
    return topViewController();
}

void NavigationController::pushViewController(ViewController *controller, bool animated)
{
    auto list = viewControllers();
    // A screen can be on the stack only once, so pushing one that is already there does nothing,
    // as does pushing null or the controller itself.
    if (!controller || list.contains(controller) || controller == this)
        return;
    list.append(controller);
    transition(list, animated);
}

ViewController *NavigationController::popViewController(bool animated)
{
    auto list = viewControllers();
    if (list.size() < 2)
        return nullptr;
    ViewController *popped = list.takeLast();
    transition(list, animated);
    return popped;
}

QList<ViewController *> NavigationController::popToRootViewController(bool animated)
{
    auto list = viewControllers();
    if (list.size() < 2)
        return {};
    // With A, B, C on the stack, B and C are returned and A stays.
    const QList<ViewController *> popped = list.mid(1);
    transition({list.first()}, animated);
    return popped;
}

QList<ViewController *> NavigationController::popToViewController(ViewController *controller, bool animated)
{
    auto list = viewControllers();
    const qsizetype index = list.indexOf(controller);
    // An unknown screen gives -1, and the top screen has nothing above it; both leave the stack
    // alone. With A, B, C, D and a target of B, the index is 1: C and D are popped, and the first
    // two stay.
    if (index < 0 || index == list.size() - 1)
        return {};
    const QList<ViewController *> popped = list.mid(index + 1);
    transition(list.mid(0, index + 1), animated);
    return popped;
}

void NavigationController::setViewControllers(const QList<ViewController *> &controllers, bool animated)
{
    // The first occurrence decides the place: A, B, A becomes A, B. An empty result is allowed and
    // leaves the bars without a screen to show.
    QList<ViewController *> unique;
    for (ViewController *c : controllers)
        if (c && c != this && !unique.contains(c))
            unique.append(c);
    transition(unique, animated);
}

void NavigationController::adopt(ViewController *controller)
{
    // A screen taken from another navigation controller leaves that one's list and widget stack
    // first, so that two controllers never list it together.
    if (NavigationController *other = controller->m_navigationController; other && other != this) {
        other->m_controllers.removeAll(controller);
        other->m_stack->removeWidget(controller);
    }
    controller->m_navigationController = this;
    // Adding the screen also makes the widget stack its Qt parent.
    m_stack->addWidget(controller);
    connect(controller, &ViewController::navigationItemChanged, this, [this, controller] {
        if (topViewController() == controller)
            refreshBars();
    });
    // A screen deleted while on the stack simply leaves it; the bars follow once it is gone.
    connect(
        controller, &QObject::destroyed, this,
        [this] {
            // The deleted screen's QPointer is null by now, so this is the last screen still
            // alive.
            if (ViewController *top = topViewController())
                m_stack->setCurrentWidget(top);
            refreshBars();
        },
        Qt::QueuedConnection);
}

void NavigationController::transition(const QList<ViewController *> &next, bool animated)
{
    // Taken before the list is replaced below, as the old top and the screens to release are both
    // worked out from it.
    const QList<ViewController *> before = viewControllers();
    ViewController *oldTop = before.isEmpty() ? nullptr : before.last();
    ViewController *newTop = next.isEmpty() ? nullptr : next.last();

    // New screens must be in the widget stack before setCurrentWidget() can select one of them.
    for (ViewController *c : next)
        if (!before.contains(c))
            adopt(c);
    m_controllers.clear();
    for (ViewController *c : next)
        m_controllers.append(c);

    // Only a controller on screen passes appearance on to its screens.
    const bool onScreen = isAppearing();
    // Appearance calls and the bar update may run code that deletes a screen, so both tops are
    // checked through these guards afterwards.
    QPointer<ViewController> oldGuard(oldTop);
    QPointer<ViewController> newGuard(newTop);
    if (oldTop != newTop) {
        // Both begin calls come before the switch, and both end calls after the new screen and its
        // bars are in place.
        if (onScreen && oldTop)
            oldTop->beginAppearanceTransition(false, animated);
        if (onScreen && newGuard)
            newGuard->beginAppearanceTransition(true, animated);
        if (newGuard)
            m_stack->setCurrentWidget(newGuard);
        refreshBars();
        if (onScreen && oldGuard)
            oldGuard->endAppearanceTransition();
        if (onScreen && newGuard)
            newGuard->endAppearanceTransition();
    } else {
        // The top stays, but the screens beneath it may have changed, and with them the back
        // button and its title.
        refreshBars();
    }

    // Controllers that left the stack are released once control returns to the event loop.
    for (ViewController *c : before) {
        if (next.contains(c))
            continue;
        if (c->m_navigationController == this) {
            c->m_navigationController = nullptr;
            m_stack->removeWidget(c);
            // Also drops the destroyed handler, so the deletion requested below does not refresh
            // the bars once more.
            disconnect(c, nullptr, this, nullptr);
        }
        c->hide();
        c->deleteLater();
    }
    // Sent last, when the stack is settled, and only if a new top exists and is still alive.
    if (oldTop != newTop && newGuard)
        emit didShowViewController(newGuard);
}

void NavigationController::refreshBars()
{
    const auto list = viewControllers();
    ViewController *top = list.isEmpty() ? nullptr : list.last();
    ViewController *previous = list.size() > 1 ? list.at(list.size() - 2) : nullptr;
    m_bar->showItem(top, previous);
    m_toolbar->setItems(top ? top->toolbarItems() : QList<BarButtonItem *> {});
    // A screen's wish to hide the toolbar counts only above the root; with a single screen
    // m_toolbarHidden alone decides.
    const bool toolbarShown =
        !m_toolbarHidden && !(top && list.size() > 1 && top->hidesBottomBarWhenPushed());
    m_toolbar->setVisible(toolbarShown);
    m_bar->setVisible(!m_barHidden);
    // Comes last because the layout depends on the toolbar's visibility and on the prompt, both
    // set above.
    layoutChildren();
}

void NavigationController::layoutChildren()
{
    const int w = width();
    const int h = height();
    const int barHeight = m_barHidden ? 0 : m_bar->sizeHint().height();
    const int toolHeight = m_toolbar->isHidden() ? 0 : Toolbar::Height;
    m_bar->setGeometry(0, 0, w, barHeight);
    m_toolbar->setGeometry(0, h - toolHeight, w, toolHeight);
    // With a height of 480, a bar of 74 and no toolbar, opaque bars leave the content 406 starting
    // at 74, while translucent ones let it fill all 480. The qMax keeps the height from going
    // negative in a window smaller than its bars.
    if (isTranslucent())
        m_stack->setGeometry(0, 0, w, h);
    else
        m_stack->setGeometry(0, barHeight, w, qMax(0, h - barHeight - toolHeight));
    // Keeps the bars above the content, which reaches beneath them when translucent.
    m_bar->raise();
    m_toolbar->raise();
}

void NavigationController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // No Qt layout manages these children, so each resize has to place them again.
    layoutChildren();
}

QSize NavigationController::sizeHint() const
{
    // Small content is raised to 320 by 240 before the bars are added: with a plain bar and no
    // toolbar the hint is 320 by 284.
    QSize content = m_stack->sizeHint().expandedTo(QSize(320, 240));
    const int barHeight = m_barHidden ? 0 : m_bar->sizeHint().height();
    const int toolHeight = m_toolbar->isHidden() ? 0 : Toolbar::Height;
    return {content.width(), content.height() + barHeight + toolHeight};
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    // The animation argument is ignored and the change is immediate; an unchanged value skips
    // rebuilding the bars.
    if (m_barHidden == hidden)
        return;
    m_barHidden = hidden;
    refreshBars();
}

void NavigationController::setToolbarHidden(bool hidden, bool)
{
    if (m_toolbarHidden == hidden)
        return;
    // Clearing the flag does not force the toolbar into view, as refreshBars() also asks the top
    // screen.
    m_toolbarHidden = hidden;
    refreshBars();
}

void NavigationController::setBarTintColor(const QColor &color)
{
    m_bar->setBarTintColor(color);
    m_toolbar->setBarTintColor(color);
}

void NavigationController::setTintColor(const QColor &color)
{
    m_bar->setTintColor(color);
    m_toolbar->setTintColor(color);
    // Builds the bar items again, as they are given the tint when their widgets are created.
    refreshBars();
}

void NavigationController::setTitleTextColor(const QColor &color)
{
    m_bar->setTitleTextColor(color);
}

void NavigationController::setTranslucent(bool translucent)
{
    m_bar->setTranslucent(translucent);
    m_toolbar->setTranslucent(translucent);
    // The content area switches between the full height and the space between the bars, so it must
    // be placed again.
    layoutChildren();
}

bool NavigationController::isTranslucent() const
{
    // The navigation bar holds the setting for the whole controller, so there is no second copy to
    // keep in step.
    return m_bar->isTranslucent();
}
