#pragma once

#include "device/AccessPoint.h"

#include <QString>

// Security code of the reader's own network; the wire word of "wpa2_status".
enum SecurityMode : int {
    SecurityModeNone = 0, // "none"
    SecurityModeWEP = 1, // "wep"
    SecurityModeWPA = 2, // "wpa"
    SecurityModeWPA2 = 3, // "wpa2"
    SecurityModeWPA2Mixed = 4, // "wpa2_mixed"
};

// A snapshot of the reader's settings as read over the command protocol.
struct RouterInfo
{
    QString firmwareVersion;
    QString ssid;
    bool visible = false;
    int channel = 0;
    int battery = 0; // 1 means low
    int shutdownTime = 0; // minutes
    int status = SecurityModeNone;
    QString password;

    // The upstream network the reader is joined to.
    QString wifiAP;
    bool wifiSecured = false;
    bool wifiStatus = false;

    // 3G dongle settings.
    QString apn;
    QString apn_pin;
    QString apn_username;
    QString apn_dial_number;
    QString apn_password;

    int apiLevel = 0;
    AccessPointList apList;
    bool autoScan = false;
};
