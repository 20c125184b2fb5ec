/*
 * Runs the reader-sim and readerctl executables as separate processes in two network namespaces,
 * so that a test can compare what readerctl reports with what the simulator did. A test starts the
 * simulator first, then calls readerctl, and reads the effect back from state.json and sim.log in
 * the temporary directory. The directory and the namespaces are new for each test, as gtest builds
 * a fresh fixture object every time. Simulators are stopped before the network they run in goes
 * away.
 */
#pragma once

// The fixture of the end-to-end tests: namespaces, the simulated reader and readerctl.

#include "TestNetwork.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class ReaderEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString whyNot;
        m_net = TestNetwork::create(readerAddresses(), &whyNot);
        // A skip in SetUp leaves out the test body, but gtest still calls TearDown, which then
        // finds no simulators and a null m_net.
        if (!m_net)
            GTEST_SKIP() << "network namespaces unavailable: " << whyNot.toStdString();
    }

    void TearDown() override
    {
        stopSimulators();
        m_net.reset();
    }

    void stopSimulators()
    {
        // A simulator that crashed (or tripped a sanitizer) fails the test.
        for (auto &sim : m_sims) {
            sim->terminate();
            if (!sim->waitForFinished(15000))
                sim->kill();
            // QProcess reports a process ended by the signal itself as CrashExit, so the simulator
            // has to handle terminate() and leave with code 0.
            EXPECT_EQ(sim->exitStatus(), QProcess::NormalExit) << sim->readAllStandardError().toStdString();
            EXPECT_EQ(sim->exitCode(), 0);
        }
        m_sims.clear();
    }

    virtual int readerAddresses() const { return 1; }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Starts the simulator in the reader namespace and waits until every reader is bound.
    void startSimulator(const QStringList &args, int readers = 1)
    {
        // The first reader block gets the first address and "state.json"; later blocks bring their own.
        QStringList all = {QStringLiteral("--log"), path(QStringLiteral("sim.log")),
            QStringLiteral("--tls-ca-dir"), path(QStringLiteral("ca")), QStringLiteral("--address"),
            TestNetwork::readerAddress(), QStringLiteral("--state-file"), path(QStringLiteral("state.json"))};
        all += args;
        auto sim =
            m_net->start(TestNetwork::Reader, TestSupport::builtTool(QStringLiteral("reader-sim")), all);
        QByteArray seen;
        // Output is collected across reads because one read may end in the middle of the ready
        // line. The 30 seconds apply to each wait, not to the whole start.
        while (seen.count("reader-sim ready") < readers) {
            ASSERT_TRUE(sim->waitForReadyRead(30000))
                << "the simulator did not start: " << sim->readAllStandardError().toStdString();
            seen += sim->readAllStandardOutput();
        }
        m_sims.push_back(std::move(sim));
    }

    TestNetwork::Result readerctl(const QStringList &args, bool withReader = true) const
    {
        QStringList all = {QStringLiteral("--documents"), path(QStringLiteral("docs"))};
        if (withReader)
            all << QStringLiteral("--reader") << TestNetwork::readerAddress();
        return m_net->run(
            TestNetwork::Phone, TestSupport::builtTool(QStringLiteral("readerctl")), all + args);
    }

    QJsonObject state() const
    {
        // Text that does not parse gives an empty object, so a poll that meets a half-written file
        // sees no keys and tries again.
        return QJsonDocument::fromJson(TestSupport::readFile(path(QStringLiteral("state.json")))).object();
    }

    // The reader's clock was set, as MMDDhhmmYYYY.
    bool waitUntilClockSet() const
    {
        // For example, "031514302024" matches as 15 March 2024, 14:30, while a year-first
        // "202403151430" fails because 20 is no month.
        static const QRegularExpression clock(QStringLiteral(
            "^(0[1-9]|1[0-2])(0[1-9]|[12][0-9]|3[01])([01][0-9]|2[0-3])[0-5][0-9]20[0-9]{2}$"));
        return TestSupport::waitUntil(
            [&] { return clock.match(state().value(QStringLiteral("system_time")).toString()).hasMatch(); },
            10000);
    }

    QString simLog() const
    {
        return QString::fromUtf8(TestSupport::readFile(path(QStringLiteral("sim.log"))));
    }

    // Requests of one channel ("udp", "tcp", "tls") the simulator logged.
    QStringList logged(const QString &channel) const
    {
        QStringList lines;
        const QStringList all = simLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : all) {
            // The channel is the second space-separated field of a log line, counted from 0.
            if (line.section(QLatin1Char(' '), 1, 1) == channel)
                lines << line;
        }
        return lines;
    }

    // Members are destroyed in reverse order: processes, then network, then the directory holding
    // their files.
    QTemporaryDir m_dir;
    std::unique_ptr<TestNetwork> m_net;
    std::vector<std::unique_ptr<QProcess>> m_sims;
};

class TwoReaders : public ReaderEndToEnd
{
protected:
    // Takes effect because SetUp runs after construction, when the virtual call reaches this
    // override.
    int readerAddresses() const override { return 2; }
};

inline std::string show(const TestNetwork::Result &r)
{
    // Both texts go into one arg() call, so a "%1" inside the output is not taken for a
    // placeholder.
    return QStringLiteral("exit %1\nout: %2\nerr: %3").arg(r.exitCode).arg(r.out, r.err).toStdString();
}
