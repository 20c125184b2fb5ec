#include "platform/MainThread.h"

#include "platform/ThreadAnnotations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <memory>

namespace {

// Set when a waiting caller may go on: the call ran, or it was dropped with its context. An atomic
// rather than a condition variable, whose wait inside the C++ library ThreadSanitizer cannot follow.
struct Completion
{
    std::atomic<bool> done {false};

    void finish()
    {
        done.store(true, std::memory_order_release);
        done.notify_all();
    }
    void wait()
    {
        while (!done.load(std::memory_order_acquire))
            done.wait(false, std::memory_order_acquire);
    }
};

const QEvent::Type handOffType = QEvent::Type(QEvent::registerEventType());

// Announces its hand-over to ThreadSanitizer, which cannot see the locks of Qt's event queue.
class HandOffEvent : public QEvent
{
public:
    HandOffEvent(QObject *context, std::function<void()> fn, std::shared_ptr<Completion> completion)
        : QEvent(handOffType), m_context(context), m_fn(std::move(fn)), m_completion(std::move(completion))
    { }
    ~HandOffEvent() override
    {
        if (m_completion)
            m_completion->finish();
    }
    void run()
    {
        announceAcquire(this);
        if (m_context)
            m_fn();
        m_fn = nullptr;
    }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_fn;
    std::shared_ptr<Completion> m_completion;
};

// Lives on the target thread for one call, then deletes itself.
class HandOffReceiver : public QObject
{
protected:
    bool event(QEvent *event) override
    {
        if (event->type() != handOffType)
            return QObject::event(event);
        static_cast<HandOffEvent *>(event)->run();
        deleteLater();
        return true;
    }
};

} // namespace

bool isMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void runOnThreadOf(QObject *context, std::function<void()> fn, bool wait)
{
    if (!context)
        return;
    if (context->thread() == QThread::currentThread()) {
        fn();
        return;
    }
    auto completion = wait ? std::make_shared<Completion>() : nullptr;
    auto *receiver = new HandOffReceiver;
    receiver->moveToThread(context->thread());
    auto *event = new HandOffEvent(context, std::move(fn), completion);
    announceRelease(event);
    QCoreApplication::postEvent(receiver, event);
    if (completion)
        completion->wait();
}

void runOnMain(std::function<void()> fn, bool wait)
{
    if (isMainThread()) {
        fn();
        return;
    }
    runOnThreadOf(QCoreApplication::instance(), std::move(fn), wait);
}
