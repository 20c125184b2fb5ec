/*
 * Checks that Background::run does its work on another thread and hands the result to a callback
 * on the main thread while the context object lives. Work with a return value reports an optional,
 * work without one a bool, and both report failure through the same callback. waitForIdle is the
 * usual point after which the tests read what workers and callbacks have written. joinAll also
 * closes the door to new work until reopen is called.
 */
#include "platform/Background.h"
#include "platform/MainThread.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QObject>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <semaphore>
#include <stdexcept>
#include <thread>

using TestSupport::waitUntil;

namespace {

// Notes on which thread it was released.
struct ReleaseProbe
{
    // Holds 0 until a release, then 1 for the main thread or 2 for another. The declared
    // destructor leaves the struct without a move constructor, so moving the callback copies the
    // probe; each copy writes here and the last one released decides.
    std::shared_ptr<std::atomic<int>> releasedOnMain;
    ~ReleaseProbe()
    {
        if (releasedOnMain)
            *releasedOnMain = isMainThread() ? 1 : 2;
    }
};

} // namespace

TEST(Background, ResultReachesTheMainThreadWhileItsContextLives)
{
    QObject context;
    // The outer optional tells whether the callback ran, the inner one whether the work gave a
    // value. Failed work would leave the outer set and the inner empty.
    std::optional<std::optional<std::thread::id>> received;
    bool doneOnMain = false;
    Background::run(
        &context, [] { return std::this_thread::get_id(); },
        [&](std::optional<std::thread::id> worker) {
            received = worker;
            doneOnMain = isMainThread();
        });
    ASSERT_TRUE(waitUntil([&] { return received.has_value(); }));
    ASSERT_TRUE(received->has_value());
    EXPECT_NE(**received, std::this_thread::get_id());
    EXPECT_TRUE(doneOnMain);
    Background::waitForIdle();
    EXPECT_EQ(Background::runningCount(), 0);
}

TEST(Background, DestroyedContextDropsTheResultAndReleasesItOnTheMainThread)
{
    auto context = std::make_unique<QObject>();
    // Holds the worker inside its work until the context is gone.
    std::binary_semaphore release(0);
    bool delivered = false;
    auto releasedOnMain = std::make_shared<std::atomic<int>>(0);
    Background::run(
        context.get(),
        [&release] {
            release.acquire();
            return 7;
        },
        [&delivered, probe = ReleaseProbe {releasedOnMain}](std::optional<int>) { delivered = true; });
    // The order matters: were the worker let go first, its result could be delivered before the
    // context is destroyed.
    context.reset();
    release.release();
    Background::waitForIdle();
    EXPECT_FALSE(delivered);
    EXPECT_EQ(releasedOnMain->load(), 1);
}

TEST(Background, ThrownExceptionsAreLoggedAndReportedAsFailures)
{
    const LogCapture log;
    QObject context;
    std::optional<std::optional<int>> valued;
    std::optional<bool> plain;
    // The return type is spelled out because a body that only throws would be taken as void, and
    // the callback would then get a bool instead of an optional.
    Background::run(
        &context, []() -> int { throw std::runtime_error("disk on fire"); },
        [&](std::optional<int> result) { valued = result; });
    // An int is not a std::exception and has no message, so the log can only say "unknown
    // exception".
    Background::run(
        &context, [] { throw 42; }, [&](bool ok) { plain = ok; });
    Background::run(
        &context, [] {}, [](bool ok) { EXPECT_TRUE(ok); });
    Background::waitForIdle();
    ASSERT_TRUE(valued.has_value());
    // The callback is still called after a throw, with an empty optional, so callers always learn
    // that the work ended.
    EXPECT_FALSE(valued->has_value());
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(*plain);
    const QStringList lines = log.lines("zk.platform");
    EXPECT_EQ(lines.filter(QStringLiteral("disk on fire")).size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("unknown exception")).size(), 1);
}

TEST(Background, JoinAllWaitsForEveryWorkerAndRefusesNewWorkUntilReopened)
{
    QObject context;
    std::atomic<int> finished {0};
    // The sleep keeps workers running when joinAll is called, so it really has to wait for them.
    for (int i = 0; i < 4; ++i) {
        Background::run(
            &context,
            [&finished] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                ++finished;
            },
            [](bool) {});
    }
    // A worker that waits for the main thread before it ends does not hold the join up.
    Background::run(
        &context, [] { runOnMain([] {}, true); }, [](bool) {});
    EXPECT_GT(Background::runningCount(), 0);
    // This is the main thread, which the last worker is waiting for. A join that merely blocked
    // would leave the two waiting for each other.
    Background::joinAll();
    EXPECT_EQ(finished.load(), 4);
    EXPECT_EQ(Background::runningCount(), 0);

    const LogCapture log;
    bool ran = false;
    Background::run(
        &context, [&ran] { ran = true; }, [](bool) {});
    Background::waitForIdle();
    EXPECT_FALSE(ran);
    // Refused work does not throw; it leaves one log line, and its function is not run.
    EXPECT_EQ(log.lines("zk.platform").filter(QStringLiteral("refused")).size(), 1);

    // The refusal holds for the whole process, so later tests depend on this call as well.
    Background::reopen();
    Background::run(
        &context, [&ran] { ran = true; }, [](bool) {});
    Background::waitForIdle();
    EXPECT_TRUE(ran);
}
