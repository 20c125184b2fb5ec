#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <functional>
#include <optional>
#include <type_traits>

// One way to run work off the main thread. Every worker is registered, so that quitting joins them
// all; a result goes to the main thread and only while its context object still lives.
namespace Background {

// What `done` receives: the work's result, or nothing when the work threw (the exception is logged).
// Work that returns nothing gives `done` a bool: true when it returned.
template<class Result>
using Outcome = std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>>;

namespace detail {
// Starts `job` on a registered worker; false (the job is dropped) once the workers are being joined.
bool start(std::function<void()> job);
// Runs `work` and answers true, or logs what it threw and answers false.
bool guarded(const std::function<void()> &work);
// Queues `fn` to the main thread.
void toMain(std::function<void()> fn);
} // namespace detail

// Runs `work()` on a worker; then, on the main thread and only if `context` has not been destroyed,
// `done(outcome)`. `work` must capture values, never a widget. `done`'s captures are released on the
// main thread.
template<class Work, class Done>
void run(QObject *context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work &>;
    QPointer<QObject> guard(context);
    auto deliverable = std::make_shared<Done>(std::move(done));
    detail::start([guard, work = std::move(work), deliverable]() mutable {
        auto outcome = std::make_shared<Outcome<Result>>();
        if constexpr (std::is_void_v<Result>)
            *outcome = detail::guarded([&] { work(); });
        else
            detail::guarded([&] { outcome->emplace(work()); });
        // The worker keeps no reference to `done`: the main thread holds the last one.
        detail::toMain([guard, deliverable = std::move(deliverable), outcome] {
            if (guard)
                (*deliverable)(std::move(*outcome));
        });
    });
}

// Workers started and not yet joined.
int runningCount();
// Waits until every worker has ended, keeping the main thread's events turning (a worker may wait
// for the main thread before it ends). New work may still start.
void waitForIdle();
// Refuses new work, then waits for every worker and joins it. Used at quit.
void joinAll();
// Accepts work again after joinAll() (tests that start a fresh set of process objects).
void reopen();

} // namespace Background
