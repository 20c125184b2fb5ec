#pragma once

#include <QString>

// Unlocking the reader's secured USB drive with its passcode.
namespace USBUnlock {

// Sends the passcode over the secured channel (blocking: a worker only). True only when the
// reader accepted it; an untrusted certificate ends the connection before the passcode goes out.
bool verify(const QString &passcode);
// Main thread: the reader is logged in, the first USB volume needs no login, and
// "USBDeviceUnlockedNotification" is posted.
void markUnlocked();

} // namespace USBUnlock
