/*
 * Decides on the upgrade offer by comparing the reader's version with a fixed newest one.
 */
#include "shell/ui/home/FirmwareOffer.h"

#include "Shared/Setting/Utilities.h"

QString newestFirmwareVersion()
{
    return QStringLiteral("2.0.0.6");
}

bool shouldOfferFirmwareUpgrade(int batteryLevel, int apiLevel, const std::optional<QString> &firmwareVersion)
{
    if (batteryLevel <= 1 || apiLevel <= 1 || !firmwareVersion)
        return false;
    // Text that gives no version means no offer; so does an equal or newer version.
    const auto current = Version::versionFromText(*firmwareVersion);
    const auto newest = Version::versionFromText(newestFirmwareVersion());
    return current && newest && current->compare(*newest) == -1;
}
