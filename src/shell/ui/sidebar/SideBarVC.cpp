/*
 * Keeps one menu view stretched over the whole screen, at construction and after each resize.
 */
#include "shell/ui/sidebar/SideBarVC.h"

#include "shell/ui/sidebar/SideBarView.h"

SideBarVC::SideBarVC(QWidget *parent) : ViewController(parent), m_view(new SideBarView(this))
{
    m_view->setGeometry(rect());
}

void SideBarVC::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    m_view->setGeometry(rect());
}
