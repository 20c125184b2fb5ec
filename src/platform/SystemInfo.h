#pragma once

#include "platform/Installable.h"

#include <QString>

// Facts about the machine (the real ones unless a test installs its own).
class SystemInfo : public Installable<SystemInfo>
{
public:
    virtual ~SystemInfo() = default;
    // Free bytes of the file system holding `path`, or -1 when unknown.
    virtual qint64 freeSpace(const QString &path) const;
    // The machine name reported by uname(2) (the "machine" field).
    virtual QString machineName() const;
};
template<>
SystemInfo *Installable<SystemInfo>::fallback();
