/*
 * Implements a screen's navigation item, its appearance callbacks and modal presentation. A
 * presentation is recorded on the outermost controller, found by presentationHost, and linked both
 * ways: the host's m_presented and the shown controller's m_presenting. present and
 * finishDismissal drive the begin and end appearance calls on both sides, and those calls pass
 * down through appearanceChild. Bar item lists hold guarded pointers, and their setters emit
 * navigationItemChanged so that the bar can follow.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenLogging.h"

#include <QDialog>
#include <QEvent>
#include <QVBoxLayout>

namespace {

constexpr const char *AdoptedProperty = "zkAdoptedBy";
const QSize DefaultFormSheetSize(540, 620);

// Keeps a full-screen presentation covering its window as the window resizes.
class CoverTracker : public QObject
{
public:
    // Being a child of the cover, the tracker is deleted with it, and Qt then removes the event
    // filter from the window.
    CoverTracker(QWidget *cover, QWidget *window) : QObject(cover), m_cover(cover)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && m_cover)
            m_cover->setGeometry(static_cast<QWidget *>(watched)->rect());
        // The event is only observed; the window still handles its own resize.
        return false;
    }

private:
    QPointer<QWidget> m_cover;
};

} // namespace

// The window of a form sheet: a close request goes to the screens' handler when they have one.
class FormSheetDialog : public QDialog
{
public:
    FormSheetDialog(ViewController *presented, QWidget *parent) : QDialog(parent), m_presented(presented) { }

    // QDialog sends Escape and the window's close button here. With a handler the dialog stays
    // open and the handler decides; without one, QDialog::reject emits finished, which present has
    // connected to finishDismissal.
    void reject() override
    {
        if (auto handler = closeHandler()) {
            handler();
            return;
        }
        QDialog::reject();
    }

private:
    // Searches from the innermost shown screen outwards: for a navigation controller N showing
    // screen S the chain is S, N, so a handler on S wins over one on N.
    std::function<void()> closeHandler() const
    {
        QList<ViewController *> chain;
        for (ViewController *c = m_presented; c; c = c->appearanceChild())
            chain.prepend(c);
        for (ViewController *c : chain)
            if (c->m_closeRequest)
                return c->m_closeRequest;
        return {};
    }

    QPointer<ViewController> m_presented;
};

namespace {

// An item may be destroyed while still listed; its pointer is then null and is left out here.
QList<BarButtonItem *> live(const QList<QPointer<BarButtonItem>> &items)
{
    QList<BarButtonItem *> out;
    for (const auto &item : items)
        if (item)
            out.append(item);
    return out;
}

QList<QPointer<BarButtonItem>> guarded(const QList<BarButtonItem *> &items)
{
    QList<QPointer<BarButtonItem>> out;
    for (BarButtonItem *item : items)
        if (item)
            out.append(item);
    return out;
}

} // namespace

ViewController::ViewController(QWidget *parent) : QWidget(parent) { }

ViewController::~ViewController()
{
    // A presentation cannot outlive its presenter: close it without callbacks.
    if (m_presented) {
        // Cleared before the window is hidden, because the dialog's finished handler tests
        // m_presenting and so starts no dismissal towards a presenter that is being destroyed.
        m_presented->m_presenting = nullptr;
        if (QWidget *w = m_presented->m_presentationWindow) {
            w->hide();
            w->deleteLater();
        }
    }
}

void ViewController::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit navigationItemChanged();
}

void ViewController::setPrompt(const QString &prompt)
{
    if (m_prompt == prompt)
        return;
    m_prompt = prompt;
    emit navigationItemChanged();
}

void ViewController::setTitleView(QWidget *view)
{
    if (m_titleView == view)
        return;
    m_titleView = view;
    emit navigationItemChanged();
}

QList<BarButtonItem *> ViewController::leftBarButtonItems() const
{
    return live(m_leftItems);
}

void ViewController::setLeftBarButtonItems(const QList<BarButtonItem *> &items)
{
    // The new list is stored before the old one is released, so an item in both survives. Going
    // from A, B to B, C releases only A. The right and toolbar setters keep the same order.
    const auto old = m_leftItems;
    adoptItems(items);
    m_leftItems = guarded(items);
    releaseItems(old);
    emit navigationItemChanged();
}

BarButtonItem *ViewController::leftBarButtonItem() const
{
    const auto items = leftBarButtonItems();
    return items.isEmpty() ? nullptr : items.first();
}

void ViewController::setLeftBarButtonItem(BarButtonItem *item)
{
    setLeftBarButtonItems(item ? QList<BarButtonItem *> {item} : QList<BarButtonItem *> {});
}

QList<BarButtonItem *> ViewController::rightBarButtonItems() const
{
    return live(m_rightItems);
}

void ViewController::setRightBarButtonItems(const QList<BarButtonItem *> &items)
{
    const auto old = m_rightItems;
    adoptItems(items);
    m_rightItems = guarded(items);
    releaseItems(old);
    emit navigationItemChanged();
}

BarButtonItem *ViewController::rightBarButtonItem() const
{
    const auto items = rightBarButtonItems();
    return items.isEmpty() ? nullptr : items.first();
}

void ViewController::setRightBarButtonItem(BarButtonItem *item)
{
    setRightBarButtonItems(item ? QList<BarButtonItem *> {item} : QList<BarButtonItem *> {});
}

void ViewController::setHidesBackButton(bool hides)
{
    if (m_hidesBackButton == hides)
        return;
    m_hidesBackButton = hides;
    emit navigationItemChanged();
}

QList<BarButtonItem *> ViewController::toolbarItems() const
{
    return live(m_toolbarItems);
}

void ViewController::setToolbarItems(const QList<BarButtonItem *> &items)
{
    const auto old = m_toolbarItems;
    adoptItems(items);
    m_toolbarItems = guarded(items);
    releaseItems(old);
    emit navigationItemChanged();
}

// Only items without a parent are taken over. The property marks them, so that releaseItems can
// tell them from items whose owner made them children of this controller itself.
void ViewController::adoptItems(const QList<BarButtonItem *> &items)
{
    for (BarButtonItem *item : items) {
        if (item && !item->parent()) {
            item->setParent(this);
            item->setProperty(AdoptedProperty, true);
        }
    }
}

void ViewController::releaseItems(const QList<QPointer<BarButtonItem>> &old)
{
    // Items this controller adopted go once no list of it holds them any more.
    for (const auto &item : old) {
        if (!item || item->parent() != this || !item->property(AdoptedProperty).toBool())
            continue;
        // One item may sit in several lists, so leaving one of them is not enough to delete it.
        if (m_leftItems.contains(item) || m_rightItems.contains(item) || m_toolbarItems.contains(item))
            continue;
        // Deferred because the list may be replaced from within the item's own trigger.
        item->deleteLater();
    }
}

NavigationController *ViewController::navigationController() const
{
    return m_navigationController;
}

// Climbs through the enclosing navigation controllers; a screen outside any is its own host. All
// screens of one stack therefore share a single presentation slot.
ViewController *ViewController::presentationHost()
{
    ViewController *host = this;
    while (host->m_navigationController)
        host = host->m_navigationController;
    return host;
}

ViewController *ViewController::presentingViewController() const
{
    auto *host = const_cast<ViewController *>(this)->presentationHost();
    return host->m_presenting;
}

ViewController *ViewController::presentedViewController() const
{
    auto *host = const_cast<ViewController *>(this)->presentationHost();
    return host->m_presented;
}

void ViewController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    // Set before the callback, so that a nested call from viewDidLoad does not run it a second
    // time.
    m_viewLoaded = true;
    viewDidLoad();
}

bool ViewController::isTopViewController() const
{
    if (!isAppearing() || presentedViewController())
        return false;
    if (m_navigationController && m_navigationController->topViewController() != this)
        return false;
    return true;
}

// Each begin must be followed by endAppearanceTransition to reach the settled state. A controller
// hears the callback before its child does, and a call that changes nothing returns before
// reaching the child. Reversing midway is allowed: from Appearing, a call with false goes straight
// to Disappearing, without viewDidAppear.
void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing) {
        if (isAppearing())
            return;
        loadViewIfNeeded();
        m_appearance = Appearance::Appearing;
        m_transitionAnimated = animated;
        viewWillAppear(animated);
    } else {
        if (!isAppearing())
            return;
        m_appearance = Appearance::Disappearing;
        // Kept so that the matching end call reports the same animated value.
        m_transitionAnimated = animated;
        viewWillDisappear(animated);
    }
    if (ViewController *child = appearanceChild())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_transitionAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_transitionAnimated);
    } else {
        // Already settled: nothing was begun, so the child is not told either.
        return;
    }
    if (ViewController *child = appearanceChild())
        child->endAppearanceTransition();
}

void ViewController::present(
    ViewController *controller, PresentationStyle style, bool animated, std::function<void()> completion)
{
    ViewController *host = presentationHost();
    if (!controller || controller == host)
        return;
    // One presentation per host. The completion of a dropped controller is not called.
    if (host->m_presented) {
        qCWarning(lcUi) << "ViewController: already presenting; the new presentation is dropped";
        controller->deleteLater();
        return;
    }
    host->m_presented = controller;
    controller->m_presenting = host;
    controller->m_presentationStyle = style;
    controller->m_dismissing = false;

    QWidget *window = host->window();
    if (style == PresentationStyle::FormSheet) {
        auto *dialog = new FormSheetDialog(controller, window);
        dialog->setObjectName(QStringLiteral("zkFormSheet"));
        auto *layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller);
        const QSize wanted = controller->preferredContentSize();
        dialog->resize(wanted.isEmpty() ? DefaultFormSheetSize : wanted);
        // The sheet takes its title from the innermost shown screen, as it stands at this moment.
        ViewController *shown = controller;
        while (ViewController *child = shown->appearanceChild())
            shown = child;
        dialog->setWindowTitle(shown->title());
        QPointer<ViewController> guard(controller);
        // The user closing the window (or Escape) is a dismissal like any other.
        connect(dialog, &QDialog::finished, controller, [guard] {
            // A dismissal started by code has already set m_dismissing, so only a close that came
            // from the dialog itself gets through. byUser is true because the dialog is already
            // hidden.
            if (guard && !guard->m_dismissing && guard->m_presenting)
                guard->finishDismissal(false, true, {});
        });
        controller->m_presentationWindow = dialog;
    } else {
        controller->setParent(window);
        controller->setGeometry(window->rect());
        new CoverTracker(controller, window);
        // A full-screen controller is its own presentation window; finishDismissal relies on this
        // to choose what to delete.
        controller->m_presentationWindow = controller;
    }

    // Only a presenter that was on screen comes back on screen when this goes.
    controller->m_presenterWasShown = host->isAppearing();
    host->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    if (auto *dialog = qobject_cast<QDialog *>(controller->m_presentationWindow.data())) {
        // open() shows the dialog as window-modal and returns at once, so the end calls below run
        // while the sheet is on screen.
        dialog->open();
    } else {
        controller->show();
        controller->raise();
    }
    host->endAppearanceTransition();
    controller->endAppearanceTransition();
    if (completion)
        completion();
}

// Tries three cases in order: what the host presents, the host's own presentation, then the
// popover hook. If sheet S was presented by H, dismiss on H closes S, and so does dismiss on S
// while S presents nothing. When no case applies, completion is not called.
void ViewController::dismiss(bool animated, std::function<void()> completion)
{
    ViewController *host = presentationHost();
    if (host->m_presented) {
        host->m_presented->finishDismissal(animated, false, std::move(completion));
    } else if (host->m_presenting) {
        host->finishDismissal(animated, false, std::move(completion));
    } else if (host->m_dismissHook) {
        // Copied so that the function stays alive even if closing the popover clears the member or
        // deletes the host.
        const auto hook = host->m_dismissHook;
        hook(animated);
        if (completion)
            completion();
    }
}

// Shared end of every dismissal, whether asked for by code or by the user closing the sheet. A
// second call while one is under way returns without running its completion.
void ViewController::finishDismissal(bool animated, bool byUser, std::function<void()> completion)
{
    if (m_dismissing)
        return;
    m_dismissing = true;
    // Whatever this presents goes first, without its own callbacks to the presenter.
    if (m_presented)
        m_presented->finishDismissal(false, false, {});

    // A presenter that is going away itself gets no appearance of its own.
    QPointer<ViewController> host = m_presenting;
    // Say A presents B and B presents C. Dismissing B first closes C, whose host B is already
    // marked m_dismissing and so gets no appear callbacks; then B closes, and A reappears if it
    // was on screen when it presented B.
    const bool hostAppears = host && !host->m_dismissing && m_presenterWasShown;
    QPointer<ViewController> self(this);
    beginAppearanceTransition(false, animated);
    // Both links are cut before the host's viewWillAppear, so code running there already finds
    // nothing presented.
    if (host)
        host->m_presented = nullptr;
    m_presenting = nullptr;
    if (host && hostAppears)
        host->beginAppearanceTransition(true, animated);
    // After a close by the user the dialog has hidden itself already.
    if (self && m_presentationWindow && !byUser)
        m_presentationWindow->hide();
    if (self)
        endAppearanceTransition();
    if (host && hostAppears)
        host->endAppearanceTransition();
    if (self) {
        // Deleting a form sheet's dialog also deletes the controller, its child; a full-screen
        // controller has no separate window and deletes itself. Both are deferred, as the call may
        // come from a handler inside the screen.
        if (m_presentationWindow && m_presentationWindow != this)
            m_presentationWindow->deleteLater();
        else
            deleteLater();
    }
    if (completion)
        completion();
}
