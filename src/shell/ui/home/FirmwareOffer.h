#pragma once

#include <QString>
#include <optional>

// Whether a reader gets the firmware upgrade offer: battery above low (1), API level above 1,
// and a known firmware version older than the newest one. A missing version offers nothing.
bool shouldOfferFirmwareUpgrade(
    int batteryLevel, int apiLevel, const std::optional<QString> &firmwareVersion);

// The newest firmware version the application carries an image for.
QString newestFirmwareVersion();
