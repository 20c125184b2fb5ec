#pragma once

#include "platform/ui/ViewController.h"

#include <QColor>
#include <QList>
#include <QPointer>

class NavigationBar;
class QStackedWidget;
class Toolbar;

// A stack of screens under a navigation bar, with an optional bottom toolbar. It owns the
// controllers on its stack; a controller leaving the stack is deleted once control returns to the
// event loop (the pop calls hand it back for that long).
class NavigationController : public ViewController
{
    Q_OBJECT
public:
    explicit NavigationController(ViewController *root = nullptr, QWidget *parent = nullptr);
    ~NavigationController() override;

    void pushViewController(ViewController *controller, bool animated = true);
    // Nothing happens on the root screen (answers nullptr).
    ViewController *popViewController(bool animated = true);
    QList<ViewController *> popToRootViewController(bool animated = true);
    QList<ViewController *> popToViewController(ViewController *controller, bool animated = true);
    void setViewControllers(const QList<ViewController *> &controllers, bool animated = false);

    QList<ViewController *> viewControllers() const;
    ViewController *topViewController() const;
    ViewController *rootViewController() const;

    NavigationBar *navigationBar() const { return m_bar; }
    Toolbar *toolbar() const { return m_toolbar; }
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    // The bottom toolbar starts hidden, as the screens show it only where they have items.
    bool isToolbarHidden() const { return m_toolbarHidden; }
    void setToolbarHidden(bool hidden, bool animated = false);

    // Bar colours, also applied to the bottom toolbar.
    void setBarTintColor(const QColor &color);
    void setTintColor(const QColor &color);
    void setTitleTextColor(const QColor &color);
    // A translucent bar lies over the content instead of above it.
    void setTranslucent(bool translucent);
    bool isTranslucent() const;

    QSize sizeHint() const override;

signals:
    void didShowViewController(ViewController *controller);

protected:
    ViewController *appearanceChild() const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void transition(const QList<ViewController *> &next, bool animated);
    void adopt(ViewController *controller);
    void refreshBars();
    void layoutChildren();

    NavigationBar *m_bar = nullptr;
    QStackedWidget *m_stack = nullptr;
    Toolbar *m_toolbar = nullptr;
    QList<QPointer<ViewController>> m_controllers;
    bool m_barHidden = false;
    bool m_toolbarHidden = true;
};
