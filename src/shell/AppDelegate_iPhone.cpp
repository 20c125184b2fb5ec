/*
 * Finishes the launch for the phone layout by wrapping the home screen in a
 * RootNavigationController.
 */
#include "shell/AppDelegate_iPhone.h"

#include "shell/RootNavigationController.h"
#include "shell/ui/home/MainVC.h"

AppDelegate_iPhone::AppDelegate_iPhone() : AppDelegate(false) { }

AppDelegate_iPhone::~AppDelegate_iPhone() = default;

bool AppDelegate_iPhone::didFinishLaunching()
{
    // A repeated call keeps the first root, because finishLaunching() gives the home screen away.
    if (!m_rootViewController) {
        m_rootViewController = new RootNavigationController(homeVC());
        finishLaunching(m_rootViewController);
    }
    return true;
}

NavigationController *AppDelegate_iPhone::rootViewController() const
{
    return m_rootViewController;
}
