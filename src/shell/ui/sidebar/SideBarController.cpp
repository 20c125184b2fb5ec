/*
 * Lays an overlay on a navigation controller, slides the menu panel in from the right and later
 * takes both down again. showSideBar makes the overlay a child of the covered widget and watches
 * that widget's resizes. dismiss slides the panel out, detaches the overlay, schedules its
 * deletion and only then runs the completion. A chosen row takes the same way, so its action is
 * posted after the overlay has left the screen.
 */
#include "shell/ui/sidebar/SideBarController.h"

#include "platform/ui/NavigationController.h"
#include "shell/ui/sidebar/SideBarView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

SideBarController::SideBarController() = default;

QRect SideBarController::panelFrame() const
{
    return {width() - PanelWidth, 0, PanelWidth, height()};
}

void SideBarController::showSideBar(NavigationController *navigation)
{
    m_covered = navigation;
    setParent(navigation);
    setGeometry(navigation->rect());
    navigation->installEventFilter(this);

    m_panel = new SideBarView(this);
    m_panel->setPanelLayout(true);
    m_panel->setDeliveryHandler([this](int action) { dismiss([action] { SideBarView::post(action); }); });
    // Starts one panel width beyond its resting place: at width 390 it rests at x = 130 and starts
    // at 390.
    m_panel->setGeometry(panelFrame().translated(PanelWidth, 0));
    raise();
    // setParent() leaves a widget hidden, so it has to be shown explicitly.
    show();

    auto *slide = new QPropertyAnimation(m_panel, "pos", this);
    slide->setDuration(SlideMs);
    slide->setEndValue(panelFrame().topLeft());
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void SideBarController::dismiss(std::function<void()> completion)
{
    if (m_dismissing)
        return;
    m_dismissing = true;
    // The slide in, if still running, gives way to the slide out.
    for (QPropertyAnimation *running : findChildren<QPropertyAnimation *>())
        running->stop();
    // With no start value the slide begins where the panel stands, even halfway in.
    auto *slide = new QPropertyAnimation(m_panel, "pos", this);
    slide->setDuration(SlideMs);
    slide->setEndValue(QPoint(width(), 0));
    connect(slide, &QPropertyAnimation::finished, this, [this, completion = std::move(completion)] {
        hide();
        if (m_covered)
            m_covered->removeEventFilter(this);
        setParent(nullptr);
        // Deferred, because this runs inside a signal of the overlay's own child and the
        // completion is still to be called.
        deleteLater();
        if (completion)
            completion();
    });
    slide->start();
}

bool SideBarController::eventFilter(QObject *watched, QEvent *event)
{
    // While the panel slides out, a resize is ignored, as setting the frame would pull the panel
    // back in.
    if (watched == m_covered && event->type() == QEvent::Resize && !m_dismissing) {
        setGeometry(m_covered->rect());
        m_panel->setGeometry(panelFrame());
    }
    return QWidget::eventFilter(watched, event);
}

void SideBarController::paintEvent(QPaintEvent *)
{
    // Nearly invisible, yet it takes the touches outside the panel.
    QPainter(this).fillRect(rect(), QColor(255, 255, 255, 1));
}

void SideBarController::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void SideBarController::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->position().x() < width() - PanelWidth)
        dismiss();
}
