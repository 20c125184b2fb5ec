// reader-sim: answers on the network as a Zembrik Wireless Reader does, for tests and demos.

#include "Simulator.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

const char kUsage[] =
    "usage: reader-sim [global options] [reader options] [--reader [reader options]]...\n"
    "global:  --log FILE  --tls-ca-dir DIR  --apache-script PATH\n"
    "         --discovery-port N  --phone-port N  --command-port N  --tls-port N  --webdav-port N\n"
    "reader:  --address IPV4  --state-file FILE  --ssid TEXT  --model TEXT  --version TEXT  --battery N\n"
    "         --usb-password CODE  --usb-status N  --plus  --no-discovery  --no-tls  --disk-event TEXT  "
    "--reboot-ms MS\n"
    "         --delay-ms MS  --drop  --split BYTES  --split-gap-ms MS  --fault-match TEXT  "
    "--fault-discovery\n"
    "         --webdav-root DIR  --webdav-user NAME  --webdav-password TEXT  --webdav-state DIR\n";

// Exit code 2 marks a bad command line; failures while starting up exit with 1.
int usage(const QString &problem)
{
    fprintf(stderr, "reader-sim: %s\n%s", qPrintable(problem), kUsage);
    return 2;
}

// Read end, then write end. Both stay -1 until main creates the pipe, which is why the signal
// handlers are installed after it.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed, so Qt
// cannot be called here. The byte wakes the notifier in main, which quits from the event loop.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

// Accepts 0 to 65535 and leaves the port untouched otherwise. The range test comes before the
// cast, which would turn 65536 into 0.
bool toPort(const QString &text, quint16 *port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > 65535)
        return false;
    *port = static_cast<quint16>(value);
    return true;
}

// Accepts zero and positive numbers. The output is written even on failure (0 for text that is no
// number), so callers must look at the result first.
bool toInt(const QString &text, int *out)
{
    bool ok = false;
    *out = text.toInt(&ok);
    return ok && *out >= 0;
}

// Answers an empty string on success, else what is wrong.
QString parse(const QStringList &args, SimulatorOptions *options)
{
    // Reader options given before any --reader belong to this first entry. Each --reader adds
    // another one, so a command line that begins with --reader yields two readers, the first with
    // default settings.
    options->readers.append(ReaderOptions());
    options->apacheScript = QStringLiteral(ZK_SOURCE_DIR "/tools/apache-dav/start-apache");
    const QStringList flags = {QStringLiteral("--reader"), QStringLiteral("--plus"),
        QStringLiteral("--no-discovery"), QStringLiteral("--no-tls"), QStringLiteral("--drop"),
        QStringLiteral("--fault-discovery")};
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &opt = args[i];
        // Looked up again for each argument: --reader appends to the list, which may move its
        // elements and leave an older reference dangling.
        ReaderOptions &r = options->readers.last();
        // These options take no value. The last branch stands for --fault-discovery, so a flag
        // added to the list needs a branch of its own before it.
        if (flags.contains(opt)) {
            if (opt == QLatin1String("--reader"))
                options->readers.append(ReaderOptions());
            else if (opt == QLatin1String("--plus"))
                r.plus = true;
            else if (opt == QLatin1String("--no-discovery"))
                r.discovery = false;
            else if (opt == QLatin1String("--no-tls"))
                r.tls = false;
            else if (opt == QLatin1String("--drop"))
                r.faults.drop = true;
            else
                r.faults.onDiscovery = true;
            continue;
        }
        if (!opt.startsWith(QLatin1String("--")))
            return QStringLiteral("unexpected argument %1").arg(opt);
        if (i + 1 >= args.size())
            return QStringLiteral("%1 needs a value").arg(opt);
        // The next argument is taken as it is, even when it looks like an option: "--ssid --plus"
        // sets the ssid to "--plus". Advancing the index here keeps the loop from reading the
        // value as an option.
        const QString value = args[++i];
        int number = 0;
        // Stays true for free text options; only ports, numbers and the address can turn it false.
        bool good = true;
        if (opt == QLatin1String("--log")) {
            options->logPath = value;
        } else if (opt == QLatin1String("--tls-ca-dir")) {
            options->caDir = value;
        } else if (opt == QLatin1String("--apache-script")) {
            options->apacheScript = value;
        } else if (opt == QLatin1String("--discovery-port")) {
            good = toPort(value, &options->discoveryPort);
        } else if (opt == QLatin1String("--phone-port")) {
            good = toPort(value, &options->phonePort);
        } else if (opt == QLatin1String("--command-port")) {
            good = toPort(value, &options->commandPort);
        } else if (opt == QLatin1String("--tls-port")) {
            good = toPort(value, &options->tlsPort);
        } else if (opt == QLatin1String("--webdav-port")) {
            good = toPort(value, &options->webdavPort);
        } else if (opt == QLatin1String("--address")) {
            r.address = QHostAddress(value);
            // Rejects IPv6 as well as text that is no address, since neither reports the IPv4
            // protocol.
            good = r.address.protocol() == QAbstractSocket::IPv4Protocol;
        } else if (opt == QLatin1String("--state-file")) {
            r.statePath = value;
        } else if (opt == QLatin1String("--ssid")) {
            r.overrides.insert(QStringLiteral("ssid"), value);
        } else if (opt == QLatin1String("--model")) {
            // Only settings named on the command line enter the overrides, so those left out do
            // not replace anything from the state file.
            r.overrides.insert(QStringLiteral("model"), value);
        } else if (opt == QLatin1String("--version")) {
            r.overrides.insert(QStringLiteral("firmware_version"), value);
        } else if (opt == QLatin1String("--battery")) {
            good = toInt(value, &number);
            r.overrides.insert(QStringLiteral("battery"), number);
        } else if (opt == QLatin1String("--usb-password")) {
            // Both usb options edit a copy of the nested object and put it back, so each keeps
            // what the other has set.
            QJsonObject usb = r.overrides.value(QStringLiteral("usb")).toObject();
            usb.insert(QStringLiteral("password"), value);
            // A password alone implies status 1, but an explicit status wins in either order:
            // after "--usb-status 0" the key exists and stays 0, and a later "--usb-status 0"
            // overwrites the 1.
            if (!usb.contains(QStringLiteral("status")))
                usb.insert(QStringLiteral("status"), 1);
            r.overrides.insert(QStringLiteral("usb"), usb);
        } else if (opt == QLatin1String("--usb-status")) {
            good = toInt(value, &number);
            QJsonObject usb = r.overrides.value(QStringLiteral("usb")).toObject();
            usb.insert(QStringLiteral("status"), number);
            r.overrides.insert(QStringLiteral("usb"), usb);
        } else if (opt == QLatin1String("--reboot-ms")) {
            good = toInt(value, &r.rebootMs);
        } else if (opt == QLatin1String("--disk-event")) {
            r.diskEvent = value;
        } else if (opt == QLatin1String("--delay-ms")) {
            good = toInt(value, &r.faults.delayMs);
        } else if (opt == QLatin1String("--split")) {
            good = toInt(value, &r.faults.splitAt);
        } else if (opt == QLatin1String("--split-gap-ms")) {
            good = toInt(value, &r.faults.splitGapMs);
        } else if (opt == QLatin1String("--fault-match")) {
            r.faults.match = value;
        } else if (opt == QLatin1String("--webdav-root")) {
            r.webdavRoot = value;
        } else if (opt == QLatin1String("--webdav-user")) {
            r.webdavUser = value;
        } else if (opt == QLatin1String("--webdav-password")) {
            r.webdavPassword = value;
        } else if (opt == QLatin1String("--webdav-state")) {
            r.webdavState = value;
        } else {
            return QStringLiteral("unknown option %1").arg(opt);
        }
        // One check for all branches. A rejected number may already be stored by now, but parsing
        // stops here and main then exits without using the options.
        if (!good)
            return QStringLiteral("bad value for %1: %2").arg(opt, value);
    }
    // Done after the loop because the two options may come in any order. Both missing is fine, and
    // an empty value counts as missing.
    for (const ReaderOptions &r : std::as_const(options->readers)) {
        if (r.webdavUser.isEmpty() != r.webdavPassword.isEmpty())
            return QStringLiteral("--webdav-user and --webdav-password go together");
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SimulatorOptions options;
    // The first argument is the program name and is skipped.
    const QString problem = parse(app.arguments().mid(1), &options);
    if (!problem.isEmpty())
        return usage(problem);

    if (::pipe(g_signalPipe) != 0)
        return 1;
    // Turns the byte written by the signal handler into a normal event. A signal that arrives
    // before app.exec() is not lost: its byte waits in the pipe until the loop runs.
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    // Declared outside the block so that the exit code outlives the simulator, which is destroyed
    // at the closing brace while the application object still exists.
    int status = 0;
    {
        Simulator simulator(options);
        QString error;
        if (!simulator.start(&error)) {
            fprintf(stderr, "reader-sim: %s\n", qPrintable(error));
            return 1;
        }
        // Printed only once start has succeeded, one line per reader, so a script can wait for
        // these lines before it connects.
        for (const ReaderOptions &r : std::as_const(options.readers))
            printf("reader-sim ready %s\n", qPrintable(r.address.toString()));
        // Stdout is usually block buffered when it goes to a pipe or file, so without the flush a
        // waiting script would see nothing while the event loop runs.
        fflush(stdout);
        status = app.exec();
    }
    return status;
}
