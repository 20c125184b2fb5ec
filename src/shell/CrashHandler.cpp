/*
 * Reports a crash and then lets the process die with the default action. install() prepares
 * everything the signal path needs in advance: the symbol pipe, a warmed-up backtrace and an
 * alternate stack. Fatal signals go through fixed static buffers and write(), whereas uncaught
 * exceptions reach terminateHandler(), which runs in ordinary context and may use QString and
 * syslog. Both paths share g_crashing, so one crash is reported once.
 */
#include "shell/CrashHandler.h"

#include <QByteArray>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <memory>
#include <syslog.h>
#include <typeinfo>
#include <unistd.h>

namespace {

constexpr int MaxFrames = 64;
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<bool> g_installed {false};
// Claimed by whichever handler reports first. A different fatal signal raised while reporting
// finds it set, skips the report and goes straight to the default action.
std::atomic<bool> g_crashing {false};
// The signal handler formats the symbols through this pipe: backtrace_symbols_fd allocates nothing.
int g_symbolPipe[2] = {-1, -1};

// Continues after a partial write and retries when a signal interrupts it; on any other error the
// rest is dropped, as there is nowhere left to report it.
void writeAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        length -= size_t(written);
    }
}

// A fixed buffer that the signal handler can fill without allocating.
struct LineBuffer
{
    char data[16384];
    size_t length = 0;

    // Stops at 16383 characters; text beyond that is cut without notice.
    void append(const char *text, size_t count)
    {
        for (size_t i = 0; i < count && length + 1 < sizeof data; ++i)
            data[length++] = text[i];
    }
    void append(const char *text) { append(text, std::strlen(text)); }
    void appendHex(uintptr_t value)
    {
        // Digits are filled in from the end, lowest first: 0x1a2f stores f, 2, a, 1 backwards and
        // reads "1a2f". The do loop runs at least once, so zero gives "0x0".
        char digits[2 + 2 * sizeof value];
        size_t count = 0;
        do {
            digits[sizeof digits - 1 - count++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value != 0);
        append("0x");
        append(digits + sizeof digits - count, count);
    }
};

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV (segmentation fault)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGFPE:
        return "SIGFPE (arithmetic exception)";
    case SIGABRT:
        return "SIGABRT (abort)";
    default:
        return "fatal signal";
    }
}

void appendSymbols(LineBuffer &line, void *const *frames, int count)
{
    if (g_symbolPipe[0] >= 0) {
        // Everything is written before anything is read, within one thread. The non-blocking pipe
        // makes this work: text that does not fit is cut instead of stalling the write, and the
        // read loop ends when the pipe is empty although its write end is still open.
        backtrace_symbols_fd(frames, count, g_symbolPipe[1]);
        static LineBuffer raw;
        raw.length = 0;
        char chunk[512];
        ssize_t got;
        while ((got = ::read(g_symbolPipe[0], chunk, sizeof chunk)) > 0)
            raw.append(chunk, size_t(got));
        if (raw.length > 0) {
            // One frame a line from the pipe becomes one line for the log.
            for (size_t i = 0; i < raw.length; ++i) {
                // "a\nb\n" becomes "a | b": the final newline adds no separator.
                if (raw.data[i] != '\n')
                    line.append(&raw.data[i], 1);
                else if (i + 1 < raw.length)
                    line.append(" | ");
            }
            return;
        }
    }
    // Reached without a pipe or when nothing came through it; the bare addresses can still be
    // resolved later.
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            line.append(" | ");
        line.appendHex(reinterpret_cast<uintptr_t>(frames[i]));
    }
}

void fatalSignalHandler(int signal, siginfo_t *info, void *)
{
    if (!g_crashing.exchange(true)) {
        // Static: a stack overflow runs this on the small alternate stack.
        static LineBuffer crash;
        crash.append("CRASH: ");
        crash.append(signalName(signal));
        // An abort has no faulting address to show.
        if (info && signal != SIGABRT) {
            crash.append(" at ");
            crash.appendHex(reinterpret_cast<uintptr_t>(info->si_addr));
        }
        crash.append("\n");
        // Written before the stack is walked, so this line survives if the backtrace itself
        // faults.
        writeAll(STDERR_FILENO, crash.data, crash.length);

        void *frames[MaxFrames];
        const int count = backtrace(frames, MaxFrames);
        static LineBuffer trace;
        trace.append("Stack Trace: ");
        appendSymbols(trace, frames, count);
        trace.append("\n");
        writeAll(STDERR_FILENO, trace.data, trace.length);
    }
    // End as the signal would have ended the process.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // SA_NODEFER left the signal unblocked, so the default action takes effect here and not after
    // the return.
    raise(signal);
}

void logLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    // The text goes in as an argument because it may contain percent signs.
    syslog(LOG_CRIT, "%s", bytes.constData());
    writeAll(STDERR_FILENO, bytes.constData(), size_t(bytes.size()));
    writeAll(STDERR_FILENO, "\n", 1);
}

[[noreturn]] void terminateHandler()
{
    if (!g_crashing.exchange(true)) {
        logLine(QStringLiteral("CRASH: ") + CrashHandler::describeException(std::current_exception()));
        logLine(QStringLiteral("Stack Trace: ") + CrashHandler::currentStackTrace());
    }
    // With the default action back, abort() does not pass through fatalSignalHandler().
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

QString demangled(const char *name)
{
    int status = 0;
    // The demangler returns malloc'd memory, hence std::free. "St13runtime_error" becomes
    // "std::runtime_error"; a name it cannot decode is shown as it is.
    std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && text ? text.get() : name);
}

} // namespace

namespace CrashHandler {

void install()
{
    if (g_installed.exchange(true))
        return;
    if (pipe2(g_symbolPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_symbolPipe[0] = g_symbolPipe[1] = -1;
    // The first backtrace() loads its unwinder; doing that inside a signal handler could allocate.
    void *warmUp[2];
    backtrace(warmUp, 2);

    stack_t current = {};
    // An alternate stack that is already in place is kept. Ours is static because it must outlive
    // this call.
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        static char alternateStack[1 << 16];
        stack_t stack = {};
        stack.ss_sp = alternateStack;
        stack.ss_size = sizeof alternateStack;
        sigaltstack(&stack, nullptr);
    }

    std::set_terminate(terminateHandler);
    for (int signal : FatalSignals) {
        struct sigaction action = {};
        action.sa_sigaction = fatalSignalHandler;
        // SA_RESETHAND makes a second identical fault inside the handler end the process instead
        // of recursing.
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESETHAND | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

QString describeException(std::exception_ptr exception)
{
    if (!exception)
        return QStringLiteral("terminate called without an active exception");
    try {
        // Rethrowing is how the type behind an exception_ptr is reached:
        // std::runtime_error("disk") gives "std::runtime_error: disk", a thrown int gives "int".
        std::rethrow_exception(exception);
    } catch (const std::exception &error) {
        return demangled(typeid(error).name()) + QStringLiteral(": ") + QString::fromUtf8(error.what());
    } catch (...) {
        const std::type_info *type = abi::__cxa_current_exception_type();
        return type ? demangled(type->name()) : QStringLiteral("unknown exception");
    }
}

QString currentStackTrace()
{
    void *frames[MaxFrames];
    const int count = backtrace(frames, MaxFrames);
    // The array and its strings are one allocation, so a single free suffices. If it is null, the
    // frames are listed as hex addresses.
    std::unique_ptr<char *, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    QStringList lines;
    // Frame 0 is this function.
    for (int i = 1; i < count; ++i)
        lines << (symbols ? QString::fromUtf8(symbols.get()[i]) : QString::number(quintptr(frames[i]), 16));
    return lines.join(QStringLiteral(" | "));
}

} // namespace CrashHandler
