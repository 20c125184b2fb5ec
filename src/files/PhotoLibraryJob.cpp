/*
 * Runs a job's run() on a thread of its own and passes its progress to an alert on the main
 * thread. start() creates the alert and the thread; from then on the alert is touched through
 * calls posted to the context object, which keeps them in order.
 */
#include "files/PhotoLibraryJob.h"

#include "Shared/HTTP/ThreadEventLoop.h"
#include "files/JobProgressAlert.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/ScreenAwake.h"

#include <QPointer>

// The context belongs to the thread that constructs the job, so that has to be the main thread.
PhotoLibraryJob::PhotoLibraryJob() : m_context(std::make_unique<QObject>()) { }

PhotoLibraryJob::~PhotoLibraryJob()
{
    // Sets the flag directly, because a subclass's cancelled() can no longer be reached here. A
    // subclass whose members run() uses must join in its own destructor; the join below then does
    // nothing.
    m_cancelled = true;
    join();
    if (m_alert)
        m_alert->dismiss();
}

void PhotoLibraryJob::start(std::function<void()> finished)
{
    m_alert = JobProgressAlerts::current()->create();
    // Set before the thread exists, so isRunning() is true as soon as start() returns.
    m_running = true;
    QPointer<QObject> context(m_context.get());
    m_thread = std::thread([this, context, finished = std::move(finished)] {
        prepareThreadEventLoop();
        {
            // Holds the screen awake while the job runs.
            ScreenAwakeHold awake;
            run();
        }
        m_running = false;
        // Posted as the thread's last step, since `finished` may destroy the job, whose destructor
        // joins this thread.
        runOnThreadOf(context, [finished] { finished(); });
    });
}

void PhotoLibraryJob::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void PhotoLibraryJob::showProgress(const QString &title)
{
    runOnThreadOf(m_context.get(), [this, title] {
        if (m_alert)
            m_alert->show(title, [this] { cancel(); });
    });
}

void PhotoLibraryJob::report(const QString &text, float fraction)
{
    runOnThreadOf(m_context.get(), [this, text, fraction] {
        if (m_alert)
            m_alert->update(text, double(fraction));
    });
}

void PhotoLibraryJob::dismissProgress()
{
    runOnThreadOf(m_context.get(), [this] {
        if (m_alert)
            m_alert->dismiss();
    });
}

// The raw format is the key for the translation, so the placeholders are filled afterwards. A
// fraction of 0.1234 becomes "12.3%".
QString PhotoLibraryJob::progressText(const char *format, const QString &name, double fraction)
{
    QString text = localized(format);
    text.replace(QLatin1String("%@"), name);
    text.replace(QLatin1String("%.1f%%"), QString::number(fraction * 100.0, 'f', 1) + QLatin1Char('%'));
    return text;
}
