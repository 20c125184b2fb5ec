#pragma once

#include <QString>
#include <exception>

// Logs an uncaught exception or a fatal signal as two lines, "CRASH: ..." and "Stack Trace: ...",
// to stderr (and the system log when that is safe), then lets the process end as it would have.
namespace CrashHandler {

// Installs the terminate handler and the fatal-signal handlers (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT). Safe to call more than once.
void install();

// The text after "CRASH: " for an exception (its type and what() where it has one).
QString describeException(std::exception_ptr exception);

// The text after "Stack Trace: ": the caller's frames on one line.
QString currentStackTrace();

} // namespace CrashHandler
