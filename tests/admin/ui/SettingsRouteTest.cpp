/*
 * Checks how ShellRouter shows the settings for both values of Setting::deviceIsiPad. One root
 * screen serves both halves, first at the bottom of a navigation stack and then as the presenter
 * of a sheet with a NavigationController of its own. The push is undone before the flag changes,
 * so the second route starts from the bare root.
 */
#include "Shared/Setting/Setting.h"
#include "admin/ui/settings/ConfigurationVC.h"
#include "platform/RecordingAlertPresenter.h"
#include "platform/ui/NavigationController.h"
#include "shell/ShellRouter.h"
#include "support/ScopedServices.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

TEST(SettingsRoute, SettingsArePushedOnAPhoneAndAFormSheetOnATablet)
{
    QTemporaryDir dir;
    std::optional<ScopedServices> services(std::in_place, dir.path());
    RecordingAlertPresenter alerts;
    alerts.install();
    // A QPointer turns null when its screen is destroyed, so the router's lambda cannot hand out a
    // stale address.
    QPointer<ViewController> root = new ViewController;
    auto navigation = std::make_unique<NavigationController>(root);
    ShellRouter router([&] { return root.data(); });

    Setting *setting = Setting::sharedInstance();
    setting->deviceIsiPad = false;
    router.showSideBarRoute(root, SideBarRoute::Settings, {});
    auto *pushed = qobject_cast<ConfigurationVC *>(navigation->topViewController());
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->title(), QStringLiteral("Settings"));
    EXPECT_EQ(pushed->rightBarButtonItem(), nullptr) << "the back button leaves a phone's settings";
    navigation->popViewController(false);

    setting->deviceIsiPad = true;
    router.showSideBarRoute(root, SideBarRoute::Settings, {});
    auto *sheet = qobject_cast<NavigationController *>(root->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    auto *presented = qobject_cast<ConfigurationVC *>(sheet->rootViewController());
    ASSERT_NE(presented, nullptr);
    EXPECT_EQ(presented->title(), QStringLiteral("Settings"));
    ASSERT_NE(presented->rightBarButtonItem(), nullptr);
    EXPECT_EQ(presented->rightBarButtonItem()->title(), QStringLiteral("Close"));
    presented->rightBarButtonItem()->trigger();
    // Polled, since the dismissal need not be complete when trigger() returns.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !root->presentedViewController(); }));
    EXPECT_TRUE(alerts.alerts().isEmpty());

    // The screens go before the services, and the presenter is unset because it is a local of this
    // test.
    navigation.reset();
    services.reset();
    AlertPresenter::setCurrent(nullptr);
}
