/*
 * Wraps a FileSearchView in a screen and ties it to the screen's life cycle. The URL and delegate
 * go straight to the view, so they can be set at any time, while the appear and disappear steps
 * handle the navigation bar and keyboard focus.
 */
#include "files/ui/search/FileSearchVC.h"

#include "files/ui/search/FileSearchView.h"
#include "platform/ui/NavigationController.h"

FileSearchVC::FileSearchVC(FileSearch *search, QWidget *parent)
    : ViewController(parent), m_view(new FileSearchView(search, this))
{
    m_view->setViewController(this);
    setPreferredContentSize(QSize(640, 560));
}

FileSearchVC::~FileSearchVC() = default;

void FileSearchVC::setUrl(const QUrl &url)
{
    m_view->setUrl(url);
}

void FileSearchVC::setSearchDelegate(FileSearchDelegate *delegate)
{
    m_view->setSearchDelegate(delegate);
}

void FileSearchVC::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Paired with viewWillDisappear(), which shows the bar again for the next screen. Without a
    // navigation controller both do nothing.
    if (NavigationController *navigation = navigationController())
        navigation->setNavigationBarHidden(true, animated);
}

void FileSearchVC::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    m_view->focusSearchField();
}

void FileSearchVC::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (NavigationController *navigation = navigationController())
        navigation->setNavigationBarHidden(false, animated);
}

void FileSearchVC::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    m_view->setGeometry(rect());
}
