#pragma once

#include "platform/Installable.h"

// Asks the reader for the lock state of its secured USB drive (a SecuredUSBStatus code); a blocking
// exchange, so called on worker threads only. Tests install their own answer.
class SecuredUSBQuery : public Installable<SecuredUSBQuery>
{
public:
    virtual ~SecuredUSBQuery() = default;
    virtual int usbStatus() = 0;
};
// The reader's secured channel (Configuration::getUSBStatus).
template<>
SecuredUSBQuery *Installable<SecuredUSBQuery>::fallback();
