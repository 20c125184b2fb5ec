/*
 * Hosts a ConfigurationView over the whole screen and tells it when the screen comes and goes. The
 * view is made in viewDidLoad(), which must run before the appear and disappear handlers, as they
 * use it unchecked.
 */
#include "admin/ui/settings/ConfigurationVC.h"

#include "Shared/Setting/Setting.h"
#include "admin/ui/settings/ConfigurationView.h"
#include "platform/Localization.h"
#include "platform/ui/NavigationController.h"

ConfigurationVC::ConfigurationVC(QWidget *parent) : ViewController(parent) { }

ConfigurationVC::~ConfigurationVC() = default;

void ConfigurationVC::viewDidLoad()
{
    m_view = new ConfigurationView(this);
    // The view finds the navigation controller through this pointer; without it a tapped row could
    // not push its screen.
    m_view->setViewController(this);
    m_view->setGeometry(rect());
    m_view->show();
    if (Setting::sharedInstance()->deviceIsiPad)
        setRightBarButtonItem(new BarButtonItem(
            localized("Close"), [this] { onClose(); }, this));
}

void ConfigurationVC::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    m_view->setOnTop(true);
    m_view->reload();
}

void ConfigurationVC::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    // Keeps the view's timer from starting scans while another screen is in front.
    m_view->setOnTop(false);
}

void ConfigurationVC::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // No view exists until viewDidLoad(), and a resize may come earlier.
    if (m_view)
        m_view->setGeometry(rect());
}

void ConfigurationVC::onClose()
{
    if (NavigationController *navigation = navigationController())
        navigation->dismiss(true);
}
