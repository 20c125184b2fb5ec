#include "shell/AppDelegate_iPhone.h"

#include "shell/MainVC.h"
#include "shell/RootNavigationController.h"

AppDelegate_iPhone::AppDelegate_iPhone() : AppDelegate(false) { }

AppDelegate_iPhone::~AppDelegate_iPhone() = default;

bool AppDelegate_iPhone::didFinishLaunching()
{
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
