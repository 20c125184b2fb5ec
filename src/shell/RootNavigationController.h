#pragma once

#include "platform/ui/NavigationController.h"

// The phone's navigation root. It allows every interface orientation.
class RootNavigationController : public NavigationController
{
    Q_OBJECT
public:
    using NavigationController::NavigationController;

    // Portrait, upside down, landscape left and right.
    static constexpr unsigned AllInterfaceOrientations = 30;
    unsigned supportedInterfaceOrientations() const { return AllInterfaceOrientations; }
};
