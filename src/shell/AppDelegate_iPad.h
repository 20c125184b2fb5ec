#pragma once

#include "shell/AppDelegate.h"

// The tablet's delegate: the navigation root is a plain navigation controller.
class AppDelegate_iPad : public AppDelegate
{
    Q_OBJECT
public:
    AppDelegate_iPad();
    ~AppDelegate_iPad() override;

    bool didFinishLaunching() override;
    NavigationController *rootViewController() const override;

private:
    QPointer<NavigationController> m_rootViewController;
};
