#pragma once

#include "../device/e2e/TestNetwork.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The parent side of tests whose screens run in a copy of the test program inside the phone's
// namespace (the child tests, suite `childSuite`, told apart by `childVariable` being set), while
// the simulated reader runs in the reader's namespace; nothing of the test process itself talks to
// a network it did not make.
class NamespacedReaderTest : public ::testing::Test
{
protected:
    NamespacedReaderTest(const char *childVariable, const char *childSuite, int childTimeoutMs)
        : m_childVariable(childVariable), m_childSuite(childSuite), m_childTimeoutMs(childTimeoutMs)
    { }

    bool inChild() const { return qEnvironmentVariableIsSet(m_childVariable); }

    void SetUp() override
    {
        if (inChild())
            GTEST_SKIP() << "the child runs only its own tests";
        ASSERT_TRUE(m_dir.isValid());
        QString whyNot;
        m_net = TestNetwork::create(1, &whyNot);
        if (!m_net)
            GTEST_SKIP() << "network namespaces unavailable: " << whyNot.toStdString();
    }
    void TearDown() override
    {
        if (m_sim) {
            m_sim->terminate();
            if (!m_sim->waitForFinished(15000))
                m_sim->kill();
        }
        m_sim.reset();
        m_net.reset();
    }

    // Starts the simulator at the reader's address, its CA folder and log in the test's folder, and
    // waits until it is ready.
    void startSimulator(const QStringList &args)
    {
        const QStringList common = {QStringLiteral("--address"), TestNetwork::readerAddress(),
            QStringLiteral("--tls-ca-dir"), m_dir.filePath(QStringLiteral("ca")), QStringLiteral("--log"),
            m_dir.filePath(QStringLiteral("sim.log"))};
        m_sim = m_net->start(
            TestNetwork::Reader, TestSupport::builtTool(QStringLiteral("reader-sim")), common + args);
        QByteArray seen;
        while (!seen.contains("reader-sim ready")) {
            ASSERT_TRUE(m_sim->waitForReadyRead(30000))
                << "the simulator did not start: " << m_sim->readAllStandardError().toStdString();
            seen += m_sim->readAllStandardOutput();
        }
    }

    // Runs one child test inside the phone's namespace and fails with its output when it fails.
    void runChild(const char *test)
    {
        qputenv(m_childVariable, "1");
        const TestNetwork::Result result =
            m_net->run(TestNetwork::Phone, QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                        .arg(QString::fromUtf8(m_childSuite), QString::fromUtf8(test))},
                m_childTimeoutMs);
        qunsetenv(m_childVariable);
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString() << result.err.toStdString();
        EXPECT_TRUE(result.out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << result.out.toStdString();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TestNetwork> m_net;
    std::unique_ptr<QProcess> m_sim;

private:
    const char *m_childVariable;
    const char *m_childSuite;
    int m_childTimeoutMs;
};
