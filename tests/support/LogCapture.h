#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects every log line ("category: message") written while it lives, from any thread, and still
// passes them on to the handler it replaced.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    // The lines of one category ("zk.http").
    QStringList lines(const char *category) const;
    // Every line joined, to look for text that must never be logged.
    QString all() const { return lines().join(QLatin1Char('\n')); }
};
