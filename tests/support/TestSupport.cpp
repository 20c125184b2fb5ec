/*
 * Helpers for tests: waiting with the event loop running, whole-file access and the paths of built
 * tools.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace TestSupport {

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Keeps the loop from spinning when no events are pending.
        QThread::msleep(1);
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as a failure too.
    return file.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString builtTool(const QString &name)
{
    // Each tool sits in a folder of its own name: "reader-sim" gives tools/reader-sim/reader-sim.
    return QStringLiteral(ZK_BINARY_DIR "/tools/") + name + QLatin1Char('/') + name;
}

} // namespace TestSupport
