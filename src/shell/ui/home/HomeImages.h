#pragma once

#include <QImage>
#include <QString>

// A named image of the home screen; names the image set lacks ("storage_usb", "storage_sd_none",
// "setup_wifi", "warning", "tool_more" ...) are drawn here, so the screen never shows a hole.
// Main thread only.
QImage homeImage(const QString &name);
