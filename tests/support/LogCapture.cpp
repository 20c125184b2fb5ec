/*
 * Collects Qt log messages through the process-wide message handler. The handler is a plain
 * function, so its state is global and only one LogCapture may live at a time.
 */
#include "support/LogCapture.h"

#include <QString>
#include <mutex>

namespace {

std::mutex g_mutex;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        std::lock_guard lock(g_mutex);
        g_lines << QString::fromLatin1(context.category ? context.category : "default") +
                QStringLiteral(": ") + message;
    }
    // Runs after the lock is released, so the previous handler is not called under it.
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

LogCapture::LogCapture()
{
    std::lock_guard lock(g_mutex);
    g_lines.clear();
    g_previous = qInstallMessageHandler(capture);
}

LogCapture::~LogCapture()
{
    // The old handler returns first, so later messages no longer reach the list cleared below.
    qInstallMessageHandler(g_previous);
    std::lock_guard lock(g_mutex);
    g_previous = nullptr;
    g_lines.clear();
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(g_mutex);
    return g_lines;
}

QStringList LogCapture::lines(const char *category) const
{
    const QString prefix = QString::fromLatin1(category) + QStringLiteral(": ");
    QStringList found;
    // Walks a copy that lines() took under the lock.
    for (const QString &line : lines()) {
        if (line.startsWith(prefix))
            found << line.mid(prefix.size());
    }
    return found;
}
