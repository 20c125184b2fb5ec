// readerctl: drives the reader through the core classes, for end-to-end tests and scripts.

#include "Commands.h"

#include "Shared/Setting/Setting.h"
#include "device/Configuration.h"
#include "platform/Alerts.h"
#include "platform/AppPaths.h"
#include "platform/AppServices.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

#ifdef READERCTL_ALL_COMMANDS
// Built only with READERCTL_ALL_COMMANDS, since the smaller build hands its help to the full
// program. A command without arguments gets no trailing space, because the separator is added only
// when its usage text is not empty.
void printUsage(QTextStream &err, const QList<CommandEntry> &commands)
{
    err << "usage: readerctl [--reader IP] [--interface NAME] [--documents DIR] [--reader-ca FILE]\n"
           "                 [--user NAME] [--password TEXT] [--model NAME]\n"
           "                 [--discovery-port N] [--command-port N] [--tls-port N] COMMAND [ARGS...]\n"
           "commands:\n";
    for (const CommandEntry &entry : commands)
        err << "  " << entry.name << (entry.usage.isEmpty() ? QString() : QLatin1Char(' ') + entry.usage)
            << '\n';
    err.flush();
}
#endif

// Messages the core shows (the low-battery tip) are printed; questions go unanswered.
class PrintingAlerts : public AlertPresenter
{
public:
    explicit PrintingAlerts(QTextStream &out) : m_out(out) { }
    void showMessage(const QString &message, const QString &title) override
    {
        m_out << "alert: " << title << ": " << message << Qt::endl;
    }
    // The answer callback is dropped, so a command that waits for a choice has to install its own
    // presenter while it runs, as runTransfer does for the overwrite question before it puts this
    // one back.
    void showConfirmation(
        int, const QString &, const QString &, const QStringList &, const QObject *, Answer) override
    { }
    void showTextInput(int, const QString &, const QString &, const QString &, bool, const QStringList &,
        const QObject *, TextAnswer) override
    { }

private:
    QTextStream &m_out;
};

#ifndef READERCTL_ALL_COMMANDS
// The library and media commands live in readerctl-media beside this program, which has every
// command: the storage and transfer commands then start without loading the codec libraries (tens
// of milliseconds of dynamic linking per run). Whatever this program does not know goes there,
// unchanged: the help, usage errors and those commands.
int runFullProgram(char **argv, QTextStream &err)
{
    const QByteArray full = QFile::encodeName(QCoreApplication::applicationDirPath() + "/readerctl-media");
    // The array still needs its program name in slot 0. It points into the buffer of `full`, which
    // has to stay alive and unchanged until execv has been called.
    argv[0] = const_cast<char *>(full.constData());
    ::execv(full.constData(), argv);
    // execv returns only when it fails; on success the process image is replaced and nothing below
    // runs.
    err << "readerctl: cannot run " << QFile::decodeName(full) << ": " << strerror(errno) << Qt::endl;
    return ExitFailed;
}
#endif

// Accepts 1 to 65535. The port is written even when the text is refused, cut to 16 bits: "65537"
// stores 1 and returns false, so callers must check the result before using the value.
bool toPort(const QString &text, quint16 *port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    *port = static_cast<quint16>(value);
    return ok && value > 0 && value <= 65535;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
#ifdef READERCTL_ALL_COMMANDS
    const QList<CommandEntry> commands =
        deviceCommands() + storageCommands() + mediaCommands() + libraryCommands() + transferCommands();
#else
    const QList<CommandEntry> commands = deviceCommands() + storageCommands() + transferCommands();
#endif
    // Ends main with an exit status in both builds. In the smaller one the problem text is not
    // printed here, because the full program receives the same arguments, parses them again and
    // reports the problem itself.
    auto usage = [&](const QString &problem) {
#ifdef READERCTL_ALL_COMMANDS
        if (!problem.isEmpty())
            err << "readerctl: " << problem << '\n';
        printUsage(err, commands);
        return int(ExitUsage);
#else
        Q_UNUSED(problem);
        return runFullProgram(argv, err);
#endif
    };

    ReaderctlContext context;
    context.out = &out;
    context.err = &err;
    // Zero stands for "not given". It cannot clash with a real choice, because toPort refuses 0.
    quint16 discoveryPort = 0, commandPort = 0, tlsPort = 0;
    const QStringList args = app.arguments().mid(1);
    qsizetype i = 0;
    // Global options end at the first argument without a leading "--", so options after the
    // command name belong to the command. With "--user bob copy --sync a b", the loop stops at
    // index 2, the name is "copy" and the command receives "--sync a b".
    for (; i < args.size() && args[i].startsWith(QLatin1String("--")); ++i) {
        const QString &opt = args[i];
        if (opt == QLatin1String("--help"))
            return usage({});
        // Every option except --help takes a value, and the next argument is taken as that value
        // even if it starts with "--" itself.
        if (i + 1 >= args.size())
            return usage(QStringLiteral("%1 needs a value").arg(opt));
        const QString value = args[++i];
        bool good = true;
        if (opt == QLatin1String("--reader"))
            context.readerIP = value;
        else if (opt == QLatin1String("--interface"))
            context.interfaceName = value;
        else if (opt == QLatin1String("--documents"))
            context.documentsDir = value;
        else if (opt == QLatin1String("--reader-ca"))
            context.readerCAFile = value;
        else if (opt == QLatin1String("--user"))
            context.user = value;
        else if (opt == QLatin1String("--password"))
            context.password = value;
        else if (opt == QLatin1String("--model"))
            context.model = value;
        else if (opt == QLatin1String("--discovery-port"))
            good = toPort(value, &discoveryPort);
        else if (opt == QLatin1String("--command-port"))
            good = toPort(value, &commandPort);
        else if (opt == QLatin1String("--tls-port"))
            good = toPort(value, &tlsPort);
        else
            return usage(QStringLiteral("unknown option %1").arg(opt));
        if (!good)
            return usage(QStringLiteral("bad value for %1: %2").arg(opt, value));
    }
    if (i >= args.size())
        return usage(QStringLiteral("no command given"));
    const QString name = args[i];
    const QStringList commandArgs = args.mid(i + 1);
    const auto found = std::find_if(
        commands.begin(), commands.end(), [&](const CommandEntry &entry) { return entry.name == name; });
    if (found == commands.end())
        return usage(QStringLiteral("unknown command %1").arg(name));
    if (found->needsReader && context.readerIP.isEmpty())
        return usage(QStringLiteral("%1 needs --reader IP").arg(name));

    // Never empty the application's own temporary folder: this tool gets a private one.
    QTemporaryDir temporary;
    if (!temporary.isValid()) {
        err << "readerctl: cannot create a temporary folder" << Qt::endl;
        return ExitFailed;
    }
    // The folder is deleted when `temporary` goes out of scope at the end of main, so whatever
    // uses it has to finish before then.
    AppPaths::setTemporaryOverride(temporary.path());
    if (!context.documentsDir.isEmpty())
        AppPaths::setDocumentsOverride(context.documentsDir);

    PrintingAlerts alerts(out);
    // The presenter is a local object registered by pointer, so it has to be unregistered before
    // main returns.
    AlertPresenter::setCurrent(&alerts);
    Configuration *configuration = Configuration::defaultConfiguration();
    if (discoveryPort)
        configuration->setDiscoveryPort(discoveryPort);
    if (commandPort)
        configuration->setCommandPort(commandPort);
    if (tlsPort)
        configuration->setTlsPort(tlsPort);
    configuration->setInterfaceName(context.interfaceName);
    configuration->setReaderCAFile(context.readerCAFile);
    Setting *setting = Setting::sharedInstance();
    // Without --reader the current server item is left as Setting has it; a command may still
    // choose a reader itself, as the transfer commands do from a URL.
    if (!context.readerIP.isEmpty()) {
        configuration->setServerIP(context.readerIP, false);
        configuration->setModel(context.model);
        // Only the exact text "zkw2" selects level 2; any other model, including none given, gets
        // level 1.
        configuration->setApiLevel(context.model == QLatin1String("zkw2") ? ApiLevel2 : ApiLevel1);
        auto item = std::make_shared<ServerItem>();
        item->ip = item->name = context.readerIP;
        item->host = QStringLiteral("http://%1:8080").arg(context.readerIP);
        item->model = context.model;
        item->apiLevel = configuration->apiLevel();
        // An empty --user keeps the name a new ServerItem starts with, while the password is
        // assigned even when empty.
        if (!context.user.isEmpty())
            item->username = context.user;
        item->password = context.password;
        setting->setServerItem(item);
    }

    int status = ExitFailed;
    if (found->onMainThread) {
        status = found->run(context, commandArgs);
    } else {
        // Commands block like the application's workers do, while the main thread keeps its loop.
        std::thread worker([&] {
            // The worker writes `status` and main reads it only after join, so it needs no lock.
            status = found->run(context, commandArgs);
            runOnMain([] { QCoreApplication::quit(); });
        });
        // This loop has to run while the command does: runTransfer, for one, passes steps to the
        // main thread through runOnMain and waits for them. It ends when the worker asks for quit.
        app.exec();
        worker.join();
    }
    // Every worker is joined and the media archives written while the folders still exist.
    AppServices::shutdown();
    AlertPresenter::setCurrent(nullptr);
    // The command was found but refused its arguments, so only its own usage line is printed,
    // after any error it wrote itself.
    if (status == ExitUsage)
        err << "usage: readerctl [global options] " << found->name << ' ' << found->usage << '\n';
    out.flush();
    err.flush();
    return status;
}
