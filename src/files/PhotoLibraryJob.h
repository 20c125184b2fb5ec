#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class ProgressAlert;

// One import or export between the photo library and a storage, on a thread of its own, behind a
// progress alert of its own. Its cancel flag and answers are its own: another job, or the transfer
// queue, never sees or resets them.
class PhotoLibraryJob
{
public:
    virtual ~PhotoLibraryJob();
    PhotoLibraryJob(const PhotoLibraryJob &) = delete;
    PhotoLibraryJob &operator=(const PhotoLibraryJob &) = delete;

    // Main thread: shows nothing yet; `finished` runs on the main thread once the job's thread has
    // returned, and may destroy the job.
    void start(std::function<void()> finished);
    // Any thread: the alert's Cancel. Stops the running request too.
    void cancel()
    {
        m_cancelled = true;
        cancelled();
    }
    bool isCancelled() const { return m_cancelled; }
    bool isRunning() const { return m_running; }
    // Main thread: joins the job's thread once it has returned.
    void join();

protected:
    PhotoLibraryJob();
    virtual void run() = 0;
    // After a cancel, on the cancelling thread: stops what the flag alone would not reach soon.
    virtual void cancelled() { }

    // From the job's thread, in order, without waiting for the main thread.
    void showProgress(const QString &title);
    void report(const QString &text, float fraction);
    void dismissProgress();
    // "Processing NAME 12.3% ..." and the like: `format` holds "%@" and "%.1f%%".
    static QString progressText(const char *format, const QString &name, double fraction);

    QObject *context() const { return m_context.get(); }
    std::atomic<bool> m_cancelled {false};

private:
    std::unique_ptr<QObject> m_context; // lives on the main thread; answers come through it
    std::unique_ptr<ProgressAlert> m_alert; // main thread
    std::thread m_thread;
    std::atomic<bool> m_running {false};
};
