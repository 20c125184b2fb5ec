/*
 * Gives a window its root controller and keeps that controller's size and appearance in step with
 * the window. Each host also enters itself in a shared list for its lifetime, and the key lookups
 * search that list to find the controller in front.
 */
#include "platform/ui/WindowHost.h"

#include <QApplication>
#include <QList>
#include <QResizeEvent>

namespace {

// Built on first use and kept in creation order, which decides the fallback in keyHost.
QList<QPointer<WindowHost>> &hosts()
{
    static QList<QPointer<WindowHost>> list;
    return list;
}

} // namespace

WindowHost::WindowHost(QWidget *parent) : QWidget(parent)
{
    hosts().append(this);
}

WindowHost::~WindowHost()
{
    hosts().removeAll(this);
    hosts().removeAll(nullptr);
}

void WindowHost::setRootViewController(ViewController *controller)
{
    // Without this test, setting the same root again would delete it as the old one.
    if (controller == m_root)
        return;
    // A hidden host sends no appearance callbacks here; showEvent sends them to the root once the
    // window is shown.
    const bool shown = isVisible();
    QPointer<ViewController> old = m_root;
    if (old && shown)
        old->beginAppearanceTransition(false, false);
    m_root = controller;
    if (controller) {
        controller->setParent(this);
        controller->setGeometry(rect());
        if (shown)
            controller->beginAppearanceTransition(true, false);
        controller->show();
    }
    if (old) {
        if (shown)
            old->endAppearanceTransition();
        old->hide();
        old->deleteLater();
    }
    if (controller && shown)
        controller->endAppearanceTransition();
}

WindowHost *WindowHost::keyHost()
{
    QWidget *active = QApplication::activeWindow();
    WindowHost *first = nullptr;
    for (const auto &host : std::as_const(hosts())) {
        if (!host)
            continue;
        if (active && host->window() == active)
            return host;
        if (!first)
            first = host;
    }
    return first;
}

ViewController *WindowHost::keyRootViewController()
{
    WindowHost *host = keyHost();
    if (!host || !host->m_root)
        return nullptr;
    // Follows the chain of presentations to its end: a root presenting A, which presents B, gives
    // B. With nothing presented the root itself is returned.
    ViewController *top = host->m_root;
    while (ViewController *presented = top->presentedViewController())
        top = presented;
    return top;
}

QSize WindowHost::defaultWindowSize(bool tablet)
{
    return tablet ? QSize(1024, 768) : QSize(375, 667);
}

QSize WindowHost::minimumWindowSize(bool tablet)
{
    return tablet ? QSize(768, 600) : QSize(320, 480);
}

void WindowHost::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_root) {
        m_root->beginAppearanceTransition(true, false);
        m_root->endAppearanceTransition();
    }
}

void WindowHost::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_root) {
        m_root->beginAppearanceTransition(false, false);
        m_root->endAppearanceTransition();
    }
}

void WindowHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_root)
        m_root->setGeometry(rect());
}
