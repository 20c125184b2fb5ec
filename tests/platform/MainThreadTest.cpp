/*
 * Checks that runOnMain runs at once on the main thread, is queued from a worker, and blocks the
 * worker when its second argument is true.
 */
#include "platform/MainThread.h"
#include "support/TestSupport.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

TEST(MainThread, RunsDirectlyOnTheMainThreadAndQueuedFromWorkers)
{
    bool ranInline = false;
    runOnMain([&] { ranInline = true; });
    EXPECT_TRUE(ranInline);

    std::atomic<bool> onMain {false};
    std::atomic<bool> returnedBeforeRun {false};
    std::atomic<bool> ran {false};
    std::thread worker([&] {
        runOnMain([&] {
            onMain = isMainThread();
            ran = true;
        });
        returnedBeforeRun = !ran;
    });
    // Joining before the loop turns keeps the queued call pending, so ran is still false when the
    // worker reads it.
    worker.join();
    EXPECT_TRUE(returnedBeforeRun);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return ran.load(); }));
    EXPECT_TRUE(onMain);
}

TEST(MainThread, WaitingCallBlocksTheWorkerUntilItHasRun)
{
    std::atomic<bool> ranBeforeReturn {false};
    std::atomic<bool> done {false};
    bool ran = false;
    std::thread worker([&] {
        runOnMain([&] { ran = true; }, true);
        ranBeforeReturn = ran;
        done = true;
    });
    // The loop must turn before join(): the worker waits for this thread, and joining first would
    // deadlock.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(ranBeforeReturn);
}
