#pragma once

#include "platform/ui/BarButtonItem.h"

#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

class NavigationController;
class QDialog;

enum class PresentationStyle {
    // A modal dialog window over the presenter's window (put a NavigationController in it for a bar).
    FormSheet,
    // Covers the presenter's whole window.
    FullScreen,
};

// A screen. Its navigation item (title, prompt, bar buttons, toolbar items) is shown by the
// NavigationController holding it; the appearance callbacks fire on push, pop, presentation and
// dismissal, in the order will-disappear old, will-appear new, did-disappear old, did-appear new.
class ViewController : public QWidget
{
    Q_OBJECT
public:
    explicit ViewController(QWidget *parent = nullptr);
    ~ViewController() override;

    // Navigation item.
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString prompt() const { return m_prompt; }
    void setPrompt(const QString &prompt);
    // A widget shown in place of the title (not owned until shown; the bar reparents it).
    QWidget *titleView() const { return m_titleView; }
    void setTitleView(QWidget *view);
    QList<BarButtonItem *> leftBarButtonItems() const;
    void setLeftBarButtonItems(const QList<BarButtonItem *> &items);
    BarButtonItem *leftBarButtonItem() const;
    void setLeftBarButtonItem(BarButtonItem *item);
    QList<BarButtonItem *> rightBarButtonItems() const;
    // The first item sits at the right edge, the next ones to its left.
    void setRightBarButtonItems(const QList<BarButtonItem *> &items);
    BarButtonItem *rightBarButtonItem() const;
    void setRightBarButtonItem(BarButtonItem *item);
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides);
    QList<BarButtonItem *> toolbarItems() const;
    void setToolbarItems(const QList<BarButtonItem *> &items);
    // Hides the navigation controller's bottom toolbar while this (non-root) screen is on top.
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBar; }
    void setHidesBottomBarWhenPushed(bool hides) { m_hidesBottomBar = hides; }
    // Size wanted inside a popover or form sheet; empty means the container's default.
    QSize preferredContentSize() const { return m_preferredContentSize; }
    void setPreferredContentSize(const QSize &size) { m_preferredContentSize = size; }

    // The navigation controller whose stack holds this screen, if any.
    NavigationController *navigationController() const;
    // The controller that presented this one (or its navigation controller), if it is presented.
    ViewController *presentingViewController() const;
    // What this controller (or its navigation controller) presents right now, if anything.
    ViewController *presentedViewController() const;

    // Presents `controller` (taking ownership; it is deleted once dismissed). The presenter is the
    // outermost controller holding this one; it gets the disappear and, on dismissal, the appear
    // callbacks. While the same presenter shows another controller, `controller` is dropped (deleted).
    void present(ViewController *controller, PresentationStyle style, bool animated = true,
        std::function<void()> completion = {});
    // Dismisses what this controller presents or, when it presents nothing, its own presentation.
    void dismiss(bool animated = true, std::function<void()> completion = {});

    // What closing a form sheet's window (or Escape) does: with a handler on the sheet's top screen
    // or on the presented controller, that handler runs (usually the screen's Cancel action) and the
    // sheet stays until it is dismissed; without one the sheet is dismissed.
    void setCloseRequestHandler(std::function<void()> handler) { m_closeRequest = std::move(handler); }

    bool isViewLoaded() const { return m_viewLoaded; }
    // Runs viewDidLoad once.
    void loadViewIfNeeded();
    // True while this screen is shown and nothing is pushed or presented over it.
    bool isTopViewController() const;
    // True between viewWillAppear and viewWillDisappear.
    bool isAppearing() const
    {
        return m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared;
    }

    // Appearance transitions, called by containers (navigation controller, presentation, window host);
    // repeated calls for the state already reached do nothing.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

signals:
    // The title, prompt, title view, bar buttons or toolbar items changed.
    void navigationItemChanged();

protected:
    virtual void viewDidLoad() { }
    virtual void viewWillAppear(bool animated) { Q_UNUSED(animated); }
    virtual void viewDidAppear(bool animated) { Q_UNUSED(animated); }
    virtual void viewWillDisappear(bool animated) { Q_UNUSED(animated); }
    virtual void viewDidDisappear(bool animated) { Q_UNUSED(animated); }

    // Containers forward appearance to the child they show; the base has none.
    virtual ViewController *appearanceChild() const { return nullptr; }

private:
    friend class NavigationController;
    friend class Popover;
    friend class FormSheetDialog;
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    ViewController *presentationHost();
    void adoptItems(const QList<BarButtonItem *> &items);
    void releaseItems(const QList<QPointer<BarButtonItem>> &old);
    void finishDismissal(bool animated, bool byUser, std::function<void()> completion);

    QString m_title;
    QString m_prompt;
    QPointer<QWidget> m_titleView;
    QList<QPointer<BarButtonItem>> m_leftItems;
    QList<QPointer<BarButtonItem>> m_rightItems;
    QList<QPointer<BarButtonItem>> m_toolbarItems;
    bool m_hidesBackButton = false;
    bool m_hidesBottomBar = false;
    QSize m_preferredContentSize;

    QPointer<NavigationController> m_navigationController;
    QPointer<ViewController> m_presenting;
    QPointer<ViewController> m_presented;
    PresentationStyle m_presentationStyle = PresentationStyle::FullScreen;
    // The window or overlay that shows this controller while it is presented.
    QPointer<QWidget> m_presentationWindow;
    bool m_dismissing = false;
    bool m_presenterWasShown = false;
    // Set while a popover shows this controller: dismiss() closes the popover.
    std::function<void(bool animated)> m_dismissHook;
    std::function<void()> m_closeRequest;

    bool m_viewLoaded = false;
    Appearance m_appearance = Appearance::Disappeared;
    bool m_transitionAnimated = false;
};
