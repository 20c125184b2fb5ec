/*
 * Runs the built readerctl tool as a separate process and checks its copy and move commands
 * against a password-protected Apache server on this machine. The fixture starts the server and
 * lays out local files; its readerctl() helper adds the login and documents folder to each command
 * line, feeds standard input and hands back exit code and output. The tests then read the files on
 * both sides, not only what the tool printed. They tell three exit codes apart: 0 for done, 1 for
 * a run that was cancelled or had a failed item, 2 for arguments that were refused.
 */
#include "support/HttpTestSupport.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <unistd.h>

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

    // a.txt exists on both sides with different bytes, so copying it collides and the surviving
    // text shows which side won; b.txt is local only and copies without a question. The login
    // given to the server must match the one readerctl() passes.
    void SetUp() override
    {
        m_apache = std::make_unique<ApacheServer>(ApacheServer::Options {QStringLiteral("admin:pw"), true});
        ASSERT_TRUE(m_apache->addFile(QStringLiteral("up/a.txt"), "old a"));
        ASSERT_TRUE(m_apache->start()) << m_apache->error().toStdString();
        ASSERT_TRUE(writeFile(m_dir.path() + QStringLiteral("/src/a.txt"), "new a"));
        ASSERT_TRUE(writeFile(m_dir.path() + QStringLiteral("/src/b.txt"), "new b"));
    }

    // `wrapper` runs readerctl through another program (its arguments first, then readerctl's).
    Run readerctl(const QStringList &args, const QByteArray &input = {}, const QStringList &wrapper = {})
    {
        QProcess process;
        // Relative arguments resolve below m_dir, so a URL mistaken for a relative path would
        // leave its traces there, where the file URL test looks for them.
        process.setWorkingDirectory(m_dir.path());
        QStringList command = wrapper;
        command << TestSupport::builtTool(QStringLiteral("readerctl")) << QStringLiteral("--documents")
                << m_dir.path() + QStringLiteral("/Documents") << QStringLiteral("--user")
                << QStringLiteral("admin") << QStringLiteral("--password") << QStringLiteral("pw") << args;
        // takeFirst() shortens the same list that start() takes by reference, so the program does
        // not show up among its own arguments. With a wrapper, the wrapper is the program and
        // readerctl is one of its arguments.
        process.start(command.takeFirst(), command);
        process.write(input);
        // Closing the channel gives the tool an end of input; without it a question left
        // unanswered would wait until the time limit below.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        // Standard output comes first and standard error after it, whatever order they were
        // written in, so callers search the text and do not rely on positions.
        return {process.exitCode(),
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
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
        // Each case starts from the old a.txt and no b.txt; otherwise an earlier overwrite would
        // leave "new a" behind, and a leftover b.txt would raise a question of its own.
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

TEST_F(ReaderctlTransferTest, FileUrlsNameLocalFilesAndOtherFormsAreRefused)
{
    const QString dest = m_dir.path() + QStringLiteral("/dest dir");
    ASSERT_TRUE(QDir().mkpath(dest));
    ASSERT_TRUE(writeFile(src(QStringLiteral("c d.txt")), "spaced"));
    // The space becomes %20 and the closing slash stays, so the last case can append "none/" and
    // name a folder that does not exist.
    const QString destUrl = QUrl::fromLocalFile(dest + QLatin1Char('/')).toString(QUrl::FullyEncoded);
    const struct
    {
        const char *label;
        QStringList args;
        int exitCode;
        const char *arrives; // the file that must be in dest afterwards
    } cases[] = {
        {"file URL destination", {src(QStringLiteral("a.txt")), destUrl}, 0, "a.txt"},
        {"file URL source with an escaped space",
            {QUrl::fromLocalFile(src(QStringLiteral("c d.txt"))).toString(QUrl::FullyEncoded), dest}, 0,
            "c d.txt"},
        {"file URL on localhost",
            {src(QStringLiteral("b.txt")),
                QStringLiteral("file://localhost") + QUrl::fromLocalFile(dest).path(QUrl::FullyEncoded)},
            0, "b.txt"},
        {"file URL of another computer",
            {src(QStringLiteral("a.txt")),
                QStringLiteral("file://elsewhere") + QUrl::fromLocalFile(dest).path(QUrl::FullyEncoded)},
            2, nullptr},
        {"another scheme", {QStringLiteral("ftp://elsewhere/a.txt"), dest}, 2, nullptr},
        {"missing folder behind a file URL",
            {src(QStringLiteral("a.txt")), destUrl + QStringLiteral("none/")}, 2, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const Run run = readerctl(QStringList {QStringLiteral("copy")} + c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out.toStdString();
        // The successful cases use different file names, so a file left by an earlier one cannot
        // satisfy the check for a later one.
        if (c.arrives) {
            EXPECT_FALSE(readFile(dest + QLatin1Char('/') + QString::fromLatin1(c.arrives)).isEmpty());
        } else {
            EXPECT_TRUE(run.out.contains(QStringLiteral("readerctl: "))) << run.out.toStdString();
        }
        // Never taken for a relative path.
        EXPECT_FALSE(QFileInfo::exists(m_dir.path() + QStringLiteral("/file:")));
        EXPECT_FALSE(QFileInfo::exists(m_dir.path() + QStringLiteral("/ftp:")));
    }
}

TEST_F(ReaderctlTransferTest, FailedItemsSayWhy)
{
    if (getuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        GTEST_SKIP() << "needs root and unshare for a read-only folder";
    const QString locked = m_dir.path() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    // The folder is read-only for this one run, even for root.
    const QStringList readOnly {QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"),
        QStringLiteral("-c"),
        QStringLiteral(
            "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\""),
        QStringLiteral("sh"), locked};
    // The wrapper's arguments end with "sh" as $0 and the folder as $1; readerctl's command line
    // follows. The script mounts the folder onto itself, makes that mount read-only, drops $1 with
    // shift and then runs the rest. unshare -m gives it mounts of its own, so nothing has to be
    // unmounted afterwards.
    const Run run = readerctl(
        {QStringLiteral("copy"), m_apache->baseUrl() + QStringLiteral("/up/a.txt"), locked}, {}, readOnly);
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("1 failed"))) << run.out.toStdString();
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("failed: webdav://127.0.0.1/up/a.txt: Read-only file system")))
        << run.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(locked + QStringLiteral("/a.txt")));
}
