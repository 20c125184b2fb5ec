/*
 * Checks what the process writes when it crashes and how it takes a request to quit. The crash
 * tests run in child processes, whose standard error is matched against a two-line pattern and
 * whose ending signal is compared. The quit test raises its signals in the test process itself,
 * with a QuitSignals object alive to receive them.
 */
#include "shell/CrashHandler.h"
#include "shell/QuitSignals.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

// Both lines, each on its own line and nothing between them.
const char *const TwoLines = "CRASH: [^\n]*%s[^\n]*\nStack Trace: [^\n]+\n";

// The text becomes part of a regular expression and has wildcards on both sides, so "SIG" accepts
// any signal name that starts that way.
std::string expectTwoLines(const char *crash)
{
    char pattern[256];
    std::snprintf(pattern, sizeof pattern, TwoLines, crash);
    return pattern;
}

[[noreturn]] void throwUncaught()
{
    CrashHandler::install();
    // An exception leaving a thread's function reaches std::terminate.
    std::thread([] { throw std::runtime_error("reader went away"); }).join();
    // Terminate has ended the process before this line; the call keeps the [[noreturn]] promise on
    // paths the compiler can't rule out.
    std::abort();
}

} // namespace

TEST(CrashHandlerDeathTest, AnUncaughtExceptionIsLoggedInTwoLines)
{
    // This style starts the test program afresh for the child, so it doesn't inherit a fork of a
    // process with threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(throwUncaught(), ::testing::KilledBySignal(SIGABRT),
        expectTwoLines("std::runtime_error: reader went away"));
}

TEST(CrashHandlerDeathTest, AFatalSignalIsLoggedInTwoLinesAndStillEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signal : {SIGSEGV, SIGFPE, SIGBUS}) {
        SCOPED_TRACE(signal);
        // The block runs in the child, so the handlers installed there leave the test process as
        // it was.
        EXPECT_EXIT(
            {
                CrashHandler::install();
                std::raise(signal);
            },
            ::testing::KilledBySignal(signal), expectTwoLines(signal == SIGSEGV ? "SIGSEGV" : "SIG"));
    }
}

TEST(CrashHandler, DescribesWhatWasThrown)
{
    EXPECT_EQ(CrashHandler::describeException(std::make_exception_ptr(std::logic_error("bad state"))),
        QStringLiteral("std::logic_error: bad state"));
    EXPECT_EQ(CrashHandler::describeException(std::make_exception_ptr(42)), QStringLiteral("int"));
    EXPECT_FALSE(CrashHandler::describeException(nullptr).isEmpty());
    const QString trace = CrashHandler::currentStackTrace();
    EXPECT_FALSE(trace.isEmpty());
    // The log gives the trace a single line, so the text may hold no line break.
    EXPECT_FALSE(trace.contains(QLatin1Char('\n')));
}

TEST(QuitSignals, TerminateAndInterruptAskForAQuit)
{
    QuitSignals quitSignals;
    ASSERT_TRUE(quitSignals.isActive());
    QSignalSpy quit(&quitSignals, &QuitSignals::quitRequested);
    for (int signal : {SIGTERM, SIGINT}) {
        // The spy keeps the signals of earlier rounds, so each round waits for one more than it
        // found.
        const qsizetype before = quit.size();
        std::raise(signal);
        // The request arrives through the event loop, not inside raise(), hence the wait.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return quit.size() == before + 1; })) << signal;
        EXPECT_EQ(quit.last().at(0).toInt(), signal);
    }
}
