/*
 * Moves a quit signal from the handler into the event loop through a non-blocking pipe, because a
 * handler may only make async-signal-safe calls. The pipe is shared by the whole process.
 */
#include "shell/QuitSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int QuitSignalList[] = {SIGTERM, SIGINT};
int g_pipe[2] = {-1, -1};

void onQuitSignal(int signal)
{
    // The interrupted code may be about to read errno, which write() can change.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a pending quit, so a lost byte changes nothing.
    [[maybe_unused]] const ssize_t ignored = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    // While one instance holds the pipe, a second one stays inactive.
    if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    for (int signal : QuitSignalList) {
        struct sigaction action = {};
        action.sa_handler = onQuitSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    // The handlers go first, so none can write to a closed descriptor.
    for (int signal : QuitSignalList)
        std::signal(signal, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void QuitSignals::readPipe()
{
    unsigned char bytes[16];
    ssize_t got;
    int signal = 0;
    // Draining merges waiting bytes into one request: SIGINT then SIGTERM reports SIGTERM.
    while ((got = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
        signal = bytes[got - 1];
    if (signal == 0)
        return;
    m_lastSignal = signal;
    emit quitRequested(signal);
}
