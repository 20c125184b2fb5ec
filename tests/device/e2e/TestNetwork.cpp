/*
 * Builds a private two-sided network out of namespaces and runs programs inside it. Creation tries
 * one or two ways of getting namespaces; each try starts the phone's holder process, then the
 * reader's, and then wires the two with shell scripts. That order matters, because the reader's
 * holder may have to join the phone's user namespace and the wiring needs the process ids of both.
 * Afterwards each command goes through nsenter, aimed at a holder's process id, so the holders
 * must stay alive as long as the network is used.
 */
#include "TestNetwork.h"

#include <QElapsedTimer>
#include <QFile>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Must be called before the process is started, as the modifier runs in the child just before
// exec. The setting survives exec, so it also holds for the sleep that takes the place of unshare.
void dieWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// The holder has entered its namespace once `unshare` has become `sleep`.
bool waitForHolder(QProcess &holder)
{
    if (!holder.waitForStarted(10000))
        return false;
    // The comm entry changes with each exec: it shows unshare, or nsenter before it, until the
    // last step has become sleep. It ends with a newline, hence the trimming below.
    const QString comm = QStringLiteral("/proc/%1/comm").arg(holder.processId());
    QElapsedTimer timer;
    timer.start();
    // The 10 ms waitForFinished in the loop is also the pause between two polls.
    while (timer.elapsed() < 10000) {
        QFile file(comm);
        if (file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == "sleep")
            return true;
        // Also notices at once a holder that could not enter its namespace.
        if (holder.waitForFinished(10) || holder.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

} // namespace

std::unique_ptr<TestNetwork> TestNetwork::create(int readerAddresses, QString *whyNot)
{
    // Root without CAP_SYS_ADMIN (a container) may still make namespaces inside a user namespace.
    QStringList reasons;
    // Root first tries without a user namespace, since usesUserNamespace() then stays false and
    // tests that need the host's root can run. Other users have only the second way.
    for (const bool userNamespace : geteuid() == 0 ? QList<bool> {false, true} : QList<bool> {true}) {
        QString reason;
        if (auto net = build(readerAddresses, userNamespace, &reason))
            return net;
        // The reasons of the failed tries are collected, so root sees both of them. A success
        // after a failed first try leaves *whyNot untouched.
        reasons << reason;
    }
    *whyNot = reasons.join(QStringLiteral("; "));
    return nullptr;
}

// On an early return the unique_ptr destroys the half-built network, and its destructor stops the
// holders that were already started.
std::unique_ptr<TestNetwork> TestNetwork::build(int readerAddresses, bool userNamespace, QString *whyNot)
{
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<TestNetwork> net(new TestNetwork);
    // Set before anything else because enter(), and through it shell(), reads it to choose the
    // nsenter options.
    net->m_userNamespace = userNamespace;
    // In seconds this is about eleven and a half days, so in practice a holder ends by being
    // killed and not by running out.
    const QString longSleep = QStringLiteral("1000000");

    net->m_phoneHolder = std::make_unique<QProcess>();
    dieWithParent(*net->m_phoneHolder);
    net->m_phoneHolder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    net->m_phoneHolder->start(QStringLiteral("unshare"),
        net->m_userNamespace ? QStringList {QStringLiteral("-rn"), QStringLiteral("sleep"), longSleep}
                             : QStringList {QStringLiteral("-n"), QStringLiteral("sleep"), longSleep});
    if (!waitForHolder(*net->m_phoneHolder)) {
        *whyNot = QStringLiteral("unshare could not make a network namespace (%1; %2)")
                      .arg(net->m_userNamespace ? QStringLiteral("user namespaces refused?")
                                                : QStringLiteral("no CAP_SYS_ADMIN?"),
                          net->m_phoneHolder->errorString());
        return nullptr;
    }

    // Without root the reader's namespace must belong to the phone's user namespace.
    QStringList readerArgs;
    QString readerProgram = QStringLiteral("unshare");
    // A second `unshare -r` would make a separate user namespace in which the phone's root has no
    // rights, and moving a veth end into it would be refused. Joining the phone's user namespace
    // first keeps both networks under one owner.
    if (net->m_userNamespace) {
        readerProgram = QStringLiteral("nsenter");
        readerArgs << QStringLiteral("-t") << QString::number(net->m_phoneHolder->processId())
                   << QStringLiteral("-U") << QStringLiteral("--preserve-credentials")
                   << QStringLiteral("unshare");
    }
    readerArgs << QStringLiteral("-n") << QStringLiteral("sleep") << longSleep;
    net->m_readerHolder = std::make_unique<QProcess>();
    dieWithParent(*net->m_readerHolder);
    net->m_readerHolder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    net->m_readerHolder->start(readerProgram, readerArgs);
    if (!waitForHolder(*net->m_readerHolder)) {
        *whyNot = QStringLiteral("cannot create the reader's network namespace");
        return nullptr;
    }

    QString error;
    const QString readerPid = QString::number(net->m_readerHolder->processId());
    QString readerScript = QStringLiteral("set -e; ip link set lo up; ");
    for (int i = 0; i < readerAddresses; ++i)
        readerScript += QStringLiteral("ip addr add %1/24 brd + dev rdzk0; ").arg(readerAddress(i));
    readerScript += QStringLiteral("ip link set rdzk0 up");
    // The phone's script has to run first, because it creates rdzk0 directly inside the reader's
    // namespace. If it fails, && skips the reader's script and the error text stays that of the
    // first failure.
    const bool ok = net->shell(Phone,
                        QStringLiteral("set -e; ip link set lo up; "
                                       "ip link add %1 type veth peer name rdzk0 netns %2; "
                                       "ip addr add %3/24 brd + dev %1; ip link set %1 up")
                            .arg(phoneInterface(), readerPid, phoneAddress()),
                        &error) &&
        net->shell(Reader, readerScript, &error);
    if (!ok) {
        *whyNot = QStringLiteral("cannot set up the veth pair: %1").arg(error);
        return nullptr;
    }
    return net;
}

TestNetwork::~TestNetwork()
{
    // The namespaces and the veth pair go away with their last process.
    for (auto *holder : {m_readerHolder.get(), m_phoneHolder.get()}) {
        // The reader's holder is null when the phone's could not be started.
        if (holder && holder->state() != QProcess::NotRunning) {
            holder->kill();
            // Waits so that the process is gone before its QProcess is destroyed.
            holder->waitForFinished(5000);
        }
    }
}

// The peer is called after the interface with a "p" added, so dead0 gets dead0p. Linux allows 15
// characters in an interface name, which leaves 14 for `name`. Both ends are set up because a veth
// end has no carrier while its peer is down.
bool TestNetwork::addPhoneDeadEnd(const QString &name, const QString &address, QString *error) const
{
    return shell(Phone,
        QStringLiteral("set -e; ip link add %1 type veth peer name %1p; ip addr add %2/24 brd + dev %1; "
                       "ip link set %1p up; ip link set %1 up")
            .arg(name, address),
        error);
}

// Gives, for example, `-t 4321 -n --`. The final `--` keeps nsenter from taking the program's own
// options as its own. Both holders must be running, since the process id is read here.
QStringList TestNetwork::enter(Side side) const
{
    const QProcess &holder = side == Phone ? *m_phoneHolder : *m_readerHolder;
    QStringList args {QStringLiteral("-t"), QString::number(holder.processId())};
    // Without --preserve-credentials nsenter would try to reset the groups, which is refused in a
    // user namespace made by an ordinary user.
    if (m_userNamespace)
        args << QStringLiteral("-U") << QStringLiteral("--preserve-credentials");
    args << QStringLiteral("-n") << QStringLiteral("--");
    return args;
}

// Returns without waiting for the program to start; the caller owns the process.
std::unique_ptr<QProcess> TestNetwork::start(Side side, const QString &program, const QStringList &args) const
{
    auto process = std::make_unique<QProcess>();
    dieWithParent(*process);
    process->start(QStringLiteral("nsenter"), enter(side) + QStringList {program} + args);
    return process;
}

// The exit code stays -1 when the program times out, cannot be started or dies from a signal, so a
// caller that compares with 0 sees these as failures too.
TestNetwork::Result TestNetwork::run(
    Side side, const QString &program, const QStringList &args, int timeoutMs) const
{
    std::unique_ptr<QProcess> process = start(side, program, args);
    Result result;
    if (!process->waitForFinished(timeoutMs)) {
        process->kill();
        process->waitForFinished(5000);
        result.err = QStringLiteral("(did not finish)");
    } else if (process->exitStatus() == QProcess::NormalExit) {
        result.exitCode = process->exitCode();
    }
    result.out = QString::fromUtf8(process->readAllStandardOutput());
    // Appended, not assigned, so that the note about an unfinished program stays in front of
    // whatever it had printed.
    result.err += QString::fromUtf8(process->readAllStandardError());
    return result;
}

// `error` is written only on failure. A script that runs longer than 20 seconds fails as well,
// through the exit code of -1.
bool TestNetwork::shell(Side side, const QString &script, QString *error) const
{
    const Result result = run(side, QStringLiteral("sh"), {QStringLiteral("-c"), script}, 20000);
    if (result.exitCode != 0)
        *error = result.err.trimmed();
    return result.exitCode == 0;
}
