#pragma once

#include <QList>
#include <QString>

// One Wi-Fi network seen or stored by the reader.
struct AccessPoint
{
    QString ssid;
    QString password;
    // 0 open; otherwise secured (3 from a scan, 2 for the upstream network in use or entered by hand).
    int security = 0;
    int signal = 0;
    bool connected = false; // the reader uses this network now
    bool stored = false; // the reader remembers it

    // Stronger signal first: -1, 0 or 1.
    int compare(const AccessPoint &other) const
    {
        if (signal == other.signal)
            return 0;
        return signal > other.signal ? -1 : 1;
    }
};

using AccessPointList = QList<AccessPoint>;
