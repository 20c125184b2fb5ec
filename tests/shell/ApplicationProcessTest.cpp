/*
 * Runs the built application as a real child process and judges it from outside: by exit status,
 * standard error and the files that appear in its documents folder. SetUp() creates the private
 * folder tree, start() launches a process in it and runOnce() also waits for a clean end. Tests
 * that leave the application running wait for isUp() or for a copied file before they send a
 * signal or start a second launch. TearDown() kills whatever still runs, so a failed assertion
 * leaves no process behind.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using TestSupport::readFile;
using TestSupport::waitUntil;
using TestSupport::writeFile;

namespace {

constexpr int Bound = 60000; // an upper bound for slow sanitizer builds, never a measurement

// Runs the built application on a documents folder of its own, with private runtime, cache and
// data folders so that parallel runs never share a single-instance channel.
class ApplicationProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_docs = m_root.filePath(QStringLiteral("Documents"));
        for (const char *dir : {"runtime", "cache", "data", "config", "Documents", "outside"})
            ASSERT_TRUE(QDir().mkpath(m_root.filePath(QLatin1String(dir))));
        QFile::setPermissions(m_root.filePath(QStringLiteral("runtime")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // `withDocuments`: the launch names the test's documents folder (--documents).
    QProcess *start(const QStringList &arguments, bool captureErrors = false, bool withDocuments = true)
    {
        auto *process = new QProcess;
        // The fixture takes ownership before the start, so TearDown() reaches the process even if
        // a later step fails. The returned pointer stays valid for the whole test.
        m_processes.emplace_back(process);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Lets the application run without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_root.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
        process->setProcessEnvironment(environment);
        // Separate channels keep standard error readable through the QProcess; otherwise it goes
        // straight to the test's own output.
        process->setProcessChannelMode(
            captureErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        // A test that crashes the application on purpose leaves no core file behind.
        process->setChildProcessModifier([] {
            // This runs in the child before the application is loaded, so the test's own limit
            // stays as it is.
            const struct rlimit none = {0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        });
        const QStringList documents =
            withDocuments ? QStringList {QStringLiteral("--documents"), m_docs} : QStringList();
        process->start(QStringLiteral(ZK_BINARY_DIR "/zembrik-wireless"), documents + arguments);
        EXPECT_TRUE(process->waitForStarted(Bound));
        return process;
    }

    // Runs to the end: handed-in files are taken in before the quit hook fires.
    void runOnce(const QStringList &arguments)
    {
        QProcess *process =
            start(QStringList {QStringLiteral("--quit-after"), QStringLiteral("0")} + arguments);
        ASSERT_TRUE(process->waitForFinished(Bound));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }

    // The settings file serves as the sign of a finished start-up. It stays behind after an exit,
    // so remove it before waiting for another start in the same folder.
    bool isUp() const { return QFileInfo::exists(m_docs + QStringLiteral("/.Settings/.settings")); }

    QString outside(const QString &name) const { return m_root.filePath(QStringLiteral("outside/") + name); }
    QString docs(const QString &name) const { return m_docs + QLatin1Char('/') + name; }
    QStringList documentEntries() const
    {
        // Hidden entries have to be listed, or .Settings would be missing. Sorting by name lets a
        // test compare the whole list, which also exposes leftovers such as an Inbox.
        return QDir(m_docs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Declared before m_processes and so destroyed after it: the folder is removed once no process
    // object is left.
    QTemporaryDir m_root;
    QString m_docs;
    std::vector<std::unique_ptr<QProcess>> m_processes;

    void TearDown() override
    {
        for (auto &process : m_processes) {
            // Waiting after the kill makes sure the process no longer writes into the folder when
            // that is removed.
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(Bound);
            }
        }
    }
};

} // namespace

TEST_F(ApplicationProcessTest, FirstStartCreatesTheSettingsFolderAndQuitsCleanly)
{
    runOnce({});
    const QString settings = docs(QStringLiteral(".Settings"));
    for (const char *entry : {"ImageCaches", "MediaMetaData", "FileCaches"})
        EXPECT_TRUE(QFileInfo(settings + QLatin1Char('/') + QLatin1String(entry)).isDir()) << entry;
    EXPECT_TRUE(QFileInfo(settings + QStringLiteral("/.settings")).isFile());
    EXPECT_EQ(documentEntries(), QStringList {QStringLiteral(".Settings")});

    // The phone layout starts the same way.
    runOnce({QStringLiteral("--idiom=phone")});
}

TEST_F(ApplicationProcessTest, TerminateAndInterruptEndTheApplicationWithSuccess)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // The file from the SIGTERM round would make isUp() true at once, and SIGINT could then
        // arrive before the new process is ready for it. In the first round there is nothing to
        // remove.
        QFile::remove(docs(QStringLiteral(".Settings/.settings")));
        QProcess *process = start({});
        ASSERT_TRUE(waitUntil([&] { return isUp(); }, Bound));
        ASSERT_EQ(::kill(pid_t(process->processId()), signal), 0);
        ASSERT_TRUE(process->waitForFinished(Bound));
        // NormalExit rules out death by the signal itself, which QProcess reports as CrashExit.
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }
}

TEST_F(ApplicationProcessTest, HandedInFilesAreCopiedUnderAFreeNumberedName)
{
    ASSERT_TRUE(writeFile(docs(QStringLiteral("report.pdf")), "kept"));
    ASSERT_TRUE(writeFile(outside(QStringLiteral("report.pdf")), "first"));
    runOnce({outside(QStringLiteral("report.pdf"))});
    EXPECT_EQ(readFile(docs(QStringLiteral("report(1).pdf"))), QByteArray("first"));

    // A number already in the name is counted on, not added to: report(1).pdf is taken, so the
    // copy becomes report(2).pdf rather than report(1)(1).pdf.
    ASSERT_TRUE(writeFile(outside(QStringLiteral("report(1).pdf")), "second"));
    runOnce({outside(QStringLiteral("report(1).pdf"))});
    EXPECT_EQ(readFile(docs(QStringLiteral("report(2).pdf"))), QByteArray("second"));

    EXPECT_EQ(readFile(docs(QStringLiteral("report.pdf"))), QByteArray("kept"));
    // Copied, never moved; the Inbox is gone once the file is in place.
    EXPECT_EQ(readFile(outside(QStringLiteral("report.pdf"))), QByteArray("first"));
    EXPECT_EQ(readFile(outside(QStringLiteral("report(1).pdf"))), QByteArray("second"));
    EXPECT_FALSE(QFileInfo::exists(docs(QStringLiteral("Inbox"))));
}

TEST_F(ApplicationProcessTest, FoldersAndPipesHandedInAreRefused)
{
    ASSERT_TRUE(QDir().mkpath(outside(QStringLiteral("album"))));
    ASSERT_TRUE(writeFile(outside(QStringLiteral("album/photo.jpg")), "jpeg"));
    // Opening a pipe for reading normally blocks until a writer appears, so a launch that tried it
    // would run into Bound.
    ASSERT_EQ(::mkfifo(QFile::encodeName(outside(QStringLiteral("pipe"))).constData(), 0600), 0);
    // Handed in last: its arrival shows that the two refusals before it do not stop the rest.
    ASSERT_TRUE(writeFile(outside(QStringLiteral("ok.txt")), "fine"));

    // The pipe must not hold the start-up: nothing ever writes to it.
    runOnce({outside(QStringLiteral("album")), outside(QStringLiteral("pipe")),
        outside(QStringLiteral("ok.txt"))});
    EXPECT_EQ(documentEntries(), (QStringList {QStringLiteral(".Settings"), QStringLiteral("ok.txt")}));
}

TEST_F(ApplicationProcessTest, ASecondLaunchHandsItsFileToTheRunningOne)
{
    QProcess *first = start({});
    // The second launch must find a running instance, or it would become one itself and never end.
    ASSERT_TRUE(waitUntil([&] { return isUp(); }, Bound));

    ASSERT_TRUE(writeFile(outside(QStringLiteral("song.mp3")), "ID3"));
    // Without --quit-after, only a hand-off lets the second launch end by itself.
    QProcess *second = start({outside(QStringLiteral("song.mp3"))});
    ASSERT_TRUE(second->waitForFinished(Bound));
    EXPECT_EQ(second->exitCode(), 0);
    // The running instance makes the copy, and may do so after the second launch has ended.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(docs(QStringLiteral("song.mp3"))); }, Bound));
    EXPECT_EQ(readFile(docs(QStringLiteral("song.mp3"))), QByteArray("ID3"));
    EXPECT_EQ(first->state(), QProcess::Running);

    // A launch without --documents and with other options reaches the same running instance.
    ASSERT_TRUE(writeFile(outside(QStringLiteral("notes.txt")), "other"));
    // Names no documents folder, yet the file has to land in the first instance's folder, because
    // that process takes it in.
    QProcess *third =
        start({QStringLiteral("--idiom=phone"), outside(QStringLiteral("notes.txt"))}, false, false);
    ASSERT_TRUE(third->waitForFinished(Bound));
    EXPECT_EQ(third->exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(docs(QStringLiteral("notes.txt"))); }, Bound));
    EXPECT_EQ(first->state(), QProcess::Running);

    first->terminate();
    ASSERT_TRUE(first->waitForFinished(Bound));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
}

TEST_F(ApplicationProcessTest, AFatalSignalIsLoggedInTwoLines)
{
    // A file handed in is taken in once the event loop runs, long after the handler is in place.
    ASSERT_TRUE(writeFile(outside(QStringLiteral("ready.txt")), "up"));
    QProcess *process = start({outside(QStringLiteral("ready.txt"))}, true);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(docs(QStringLiteral("ready.txt"))); }, Bound));
    ASSERT_EQ(::kill(pid_t(process->processId()), SIGSEGV), 0);
    ASSERT_TRUE(process->waitForFinished(Bound));
    // After logging, the process must still die by the signal, not turn it into an ordinary exit.
    EXPECT_EQ(process->exitStatus(), QProcess::CrashExit);
    const QStringList lines = QString::fromUtf8(process->readAllStandardError()).split(QLatin1Char('\n'));
    // Other output may come first, so the line is searched for. The pattern has to match a whole
    // line, hence the trailing .*; the stack trace must follow directly.
    const qsizetype crash = lines.indexOf(QRegularExpression(QStringLiteral("^CRASH: SIGSEGV.*")));
    ASSERT_GE(crash, 0) << lines.join(QLatin1Char('\n')).toStdString();
    // Keeps the at() call below in range if the output ends with the crash line.
    ASSERT_LT(crash + 1, lines.size());
    EXPECT_TRUE(lines.at(crash + 1).startsWith(QStringLiteral("Stack Trace: ")));
}
