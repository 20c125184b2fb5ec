#pragma once

#include "shell/AppDelegate.h"

class RootNavigationController;

// The phone's delegate: the navigation root is a RootNavigationController.
class AppDelegate_iPhone : public AppDelegate
{
    Q_OBJECT
public:
    AppDelegate_iPhone();
    ~AppDelegate_iPhone() override;

    bool didFinishLaunching() override;
    NavigationController *rootViewController() const override;

private:
    QPointer<RootNavigationController> m_rootViewController;
};
