#pragma once

#include "platform/Installable.h"

#include <QDateTime>

// The time source of the application (the system clock unless a test installs its own).
class Clock : public Installable<Clock>
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};
template<>
Clock *Installable<Clock>::fallback();
