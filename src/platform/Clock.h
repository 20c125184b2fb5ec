#pragma once

#include <QDateTime>

// The time source of the application; tests install their own.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    static Clock *current();
    // Installs `clock` (not owned); nullptr restores the system clock.
    static void setCurrent(Clock *clock);
};
