#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class NavigationController;
class SideBarView;

// The phone's side bar: a nearly invisible overlay over the whole navigation controller that takes
// the touches outside the menu panel, which slides in from the right. It deletes itself once the
// panel has slid out again.
class SideBarController : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PanelWidth = 260;
    static constexpr int SlideMs = 300;

    SideBarController();

    void showSideBar(NavigationController *navigation);
    // Runs once: later calls (a second tap during the slide) change nothing.
    void dismiss(std::function<void()> completion = {});

    SideBarView *sideBarView() const { return m_panel; }
    bool isDismissing() const { return m_dismissing; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect panelFrame() const;

    QPointer<QWidget> m_covered;
    SideBarView *m_panel = nullptr;
    bool m_dismissing = false;
};
