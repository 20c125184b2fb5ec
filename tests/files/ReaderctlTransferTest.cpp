#include "support/HttpTestSupport.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using TestSupport::readFile;
using TestSupport::writeFile;

class ReaderctlTransferTest : public ::testing::Test
{
protected:
    struct Run
    {
        int exitCode = -1;
        QString out;
    };

    void SetUp() override
    {
        m_apache = std::make_unique<ApacheServer>(ApacheServer::Options {QStringLiteral("admin:pw"), true});
        ASSERT_TRUE(m_apache->addFile(QStringLiteral("up/a.txt"), "old a"));
        ASSERT_TRUE(m_apache->start()) << m_apache->error().toStdString();
        ASSERT_TRUE(writeFile(m_dir.path() + QStringLiteral("/src/a.txt"), "new a"));
        ASSERT_TRUE(writeFile(m_dir.path() + QStringLiteral("/src/b.txt"), "new b"));
    }

    Run readerctl(const QStringList &args, const QByteArray &input = {})
    {
        QProcess process;
        process.start(TestSupport::builtTool(QStringLiteral("readerctl")),
            QStringList {QStringLiteral("--documents"), m_dir.path() + QStringLiteral("/Documents"),
                QStringLiteral("--user"), QStringLiteral("admin"), QStringLiteral("--password"),
                QStringLiteral("pw")} +
                args);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
    }

    QString src(const QString &name) const { return m_dir.path() + QStringLiteral("/src/") + name; }

    QTemporaryDir m_dir;
    std::unique_ptr<ApacheServer> m_apache;
};

TEST_F(ReaderctlTransferTest, OverwriteModesAnswerTheQuestion)
{
    const struct
    {
        const char *mode;
        QByteArray input;
        QByteArray expected; // the reader's a.txt afterwards
        int exitCode;
    } cases[] = {
        {"skip-all", {}, "old a", 0}, {"ask", "3\n", "old a", 0}, // Skip
        {"ask", "Overwrite\n", "new a", 0}, {"ask", "", "old a", 1}, // no answer: Cancel
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.input.toStdString());
        ASSERT_TRUE(writeFile(m_apache->pathOf(QStringLiteral("up/a.txt")), "old a"));
        QFile::remove(m_apache->pathOf(QStringLiteral("up/b.txt")));
        const Run run =
            readerctl({QStringLiteral("copy"), QStringLiteral("--overwrite"), QString::fromLatin1(c.mode),
                          src(QStringLiteral("a.txt")), src(QStringLiteral("b.txt")),
                          m_apache->baseUrl() + QStringLiteral("/up")},
                c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("question: File already exists: a.txt")))
            << run.out.toStdString();
        EXPECT_EQ(readFile(m_apache->pathOf(QStringLiteral("up/a.txt"))), c.expected);
        // b.txt goes before a cancel or after any other answer.
        EXPECT_EQ(readFile(m_apache->pathOf(QStringLiteral("up/b.txt"))), c.exitCode == 0 ? "new b" : "");
    }
}

TEST_F(ReaderctlTransferTest, MoveBringsAReaderFolderHome)
{
    const QString home = m_dir.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home));
    const Run run = readerctl({QStringLiteral("move"), m_apache->baseUrl() + QStringLiteral("/up"), home});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("progress 100%"))) << run.out.toStdString();
    EXPECT_EQ(readFile(home + QStringLiteral("/up/a.txt")), "old a");
    EXPECT_FALSE(QDir(m_apache->pathOf(QStringLiteral("up"))).exists());
}
