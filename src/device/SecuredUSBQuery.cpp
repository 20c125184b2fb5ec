/*
 * Supplies the fallback query, one static object that forwards each question to the default
 * Configuration and blocks until it answers.
 */
#include "device/SecuredUSBQuery.h"

#include "device/Configuration.h"

namespace {

class ReaderUSBQuery : public SecuredUSBQuery
{
public:
    int usbStatus() override { return Configuration::defaultConfiguration()->getUSBStatus(); }
};

} // namespace

template<>
SecuredUSBQuery *Installable<SecuredUSBQuery>::fallback()
{
    static ReaderUSBQuery reader;
    return &reader;
}
