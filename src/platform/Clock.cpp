/*
 * Supplies the system's current local time while no other clock is installed.
 */
#include "platform/Clock.h"

namespace {

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace

template<>
Clock *Installable<Clock>::fallback()
{
    static SystemClock systemClock;
    return &systemClock;
}
