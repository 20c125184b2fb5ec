/*
 * Finishes the launch for the tablet layout by wrapping the home screen in a navigation
 * controller.
 */
#include "shell/AppDelegate_iPad.h"

#include "platform/ui/NavigationController.h"
#include "shell/ui/home/MainVC.h"

AppDelegate_iPad::AppDelegate_iPad() : AppDelegate(true) { }

AppDelegate_iPad::~AppDelegate_iPad() = default;

bool AppDelegate_iPad::didFinishLaunching()
{
    // A repeated call keeps the first root, because finishLaunching() gives the home screen away.
    if (!m_rootViewController) {
        m_rootViewController = new NavigationController(homeVC());
        finishLaunching(m_rootViewController);
    }
    return true;
}

NavigationController *AppDelegate_iPad::rootViewController() const
{
    return m_rootViewController;
}
