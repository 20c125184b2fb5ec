#include "platform/Background.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QMetaObject>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <thread>

namespace {

struct Worker
{
    std::thread thread;
    bool finished = false;
};

std::mutex g_mutex;
std::condition_variable g_changed;
std::list<Worker> g_workers;
bool g_closed = false;

// Joins the workers that have ended; called with the lock held (their join does not block).
void reapLocked()
{
    for (auto it = g_workers.begin(); it != g_workers.end();) {
        if (it->finished) {
            it->thread.join();
            it = g_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void waitUntilNoneRunning()
{
    const bool onMain = isMainThread();
    std::unique_lock lock(g_mutex);
    for (;;) {
        reapLocked();
        if (g_workers.empty())
            return;
        if (onMain) {
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            lock.lock();
            g_changed.wait_for(lock, std::chrono::milliseconds(2));
        } else {
            g_changed.wait(lock);
        }
    }
}

} // namespace

namespace Background::detail {

bool start(std::function<void()> job)
{
    std::lock_guard lock(g_mutex);
    reapLocked();
    if (g_closed) {
        qCWarning(lcPlatform) << "Background work refused: the application is quitting";
        return false;
    }
    Worker &worker = g_workers.emplace_back();
    // The list node stays put until it is reaped, which needs `finished`, set last under the lock.
    worker.thread = std::thread([&worker, job = std::move(job)]() mutable {
        job();
        job = nullptr;
        std::lock_guard lock(g_mutex);
        worker.finished = true;
        g_changed.notify_all();
    });
    return true;
}

bool guarded(const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const std::exception &error) {
        qCCritical(lcPlatform) << "Background work failed:" << error.what();
    } catch (...) {
        qCCritical(lcPlatform) << "Background work failed with an unknown exception";
    }
    return false;
}

void toMain(std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcPlatform) << "Background result dropped: no application object";
        return;
    }
    // Through the one hand-off to the main thread, which ThreadSanitizer can follow.
    runOnThreadOf(app, std::move(fn));
}

} // namespace Background::detail

namespace Background {

int runningCount()
{
    std::lock_guard lock(g_mutex);
    int running = 0;
    for (const Worker &worker : g_workers)
        running += worker.finished ? 0 : 1;
    return running;
}

void waitForIdle()
{
    waitUntilNoneRunning();
    // The results the last workers queued are delivered (or dropped) before this returns.
    if (isMainThread())
        QCoreApplication::processEvents();
}

void joinAll()
{
    {
        std::lock_guard lock(g_mutex);
        g_closed = true;
    }
    waitForIdle();
}

void reopen()
{
    std::lock_guard lock(g_mutex);
    g_closed = false;
}

} // namespace Background
