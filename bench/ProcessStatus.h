#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in KiB; -1 when it cannot be read.
inline long long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
