#pragma once

#include "platform/ui/ViewController.h"

class SideBarView;

// The tablet's side bar: a screen whose view is the menu, shown inside a popover.
class SideBarVC : public ViewController
{
    Q_OBJECT
public:
    explicit SideBarVC(QWidget *parent = nullptr);

    SideBarView *sideBarView() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    SideBarView *m_view;
};
