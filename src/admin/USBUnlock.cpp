/*
 * Passes the passcode to the reader's configuration and, in a separate step after success, updates
 * the app's own state.
 */
#include "admin/USBUnlock.h"

#include "Shared/Setting/Setting.h"
#include "device/Configuration.h"
#include "platform/NotificationNames.h"

namespace USBUnlock {

bool verify(const QString &passcode)
{
    return Configuration::defaultConfiguration()->verifyUSBPassword(passcode);
}

void markUnlocked()
{
    Setting *setting = Setting::sharedInstance();
    if (const ServerItemPtr current = setting->serverItem()) {
        // The flag is set on a copy, so code still holding the old item does not see it change.
        auto changed = std::make_shared<ServerItem>(*current);
        changed->loggedIn = true;
        setting->setServerItem(changed);
    }
    if (const StorageInfoPtr usb = Setting::storageForType(StorageTypeUSB))
        usb->needLogin = false;
    // Posted last, so observers find the state above already updated.
    Setting::postNotificationOnMainThread(Notifications::USBDeviceUnlocked, QVariant());
}

} // namespace USBUnlock
