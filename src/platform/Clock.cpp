#include "platform/Clock.h"

#include <atomic>

namespace {

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

SystemClock g_systemClock;
std::atomic<Clock *> g_clock {nullptr};

} // namespace

Clock *Clock::current()
{
    Clock *clock = g_clock.load();
    return clock ? clock : &g_systemClock;
}

void Clock::setCurrent(Clock *clock)
{
    g_clock.store(clock);
}
