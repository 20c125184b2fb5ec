/*
 * Wraps a RichTextView in a navigation screen: setUrl only stores the address, load hands it to
 * the view, and the view's deleted signal pops the screen, provided it sits in a navigation
 * controller.
 */
#include "files/ui/document/Phone_RichTextVC.h"

#include "files/ui/document/RichTextView.h"
#include "platform/ui/NavigationController.h"

#include <QVBoxLayout>

Phone_RichTextVC::Phone_RichTextVC(QWidget *parent)
    : BlueTitleViewController(parent), m_view(new RichTextView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setViewController(this);
    setHidesBottomBarWhenPushed(true);
    connect(m_view, &RichTextView::deleted, this, [this] {
        if (NavigationController *navigation = navigationController())
            navigation->popViewController(true);
    });
}

void Phone_RichTextVC::load()
{
    m_view->loadURL(m_url);
}
