#pragma once

#include <QString>

// Facts about the machine; tests install their own.
class SystemInfo
{
public:
    virtual ~SystemInfo() = default;
    // Free bytes of the file system holding `path`, or -1 when unknown.
    virtual qint64 freeSpace(const QString &path) const;
    // The machine name reported by uname(2) (the "machine" field).
    virtual QString machineName() const;

    static SystemInfo *current();
    // Installs `info` (not owned); nullptr restores the real one.
    static void setCurrent(SystemInfo *info);
};
