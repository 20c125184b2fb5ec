/*
 * Runs the single-instance channel end to end inside one process: one object listens on a Unix
 * socket, another forwards files and URLs to it, and a signal spy sees what arrives. The socket
 * path follows XDG_RUNTIME_DIR, so the fixture points that at a temporary folder before a test and
 * puts the old value back afterwards. Client calls block, so they run on a second thread whenever
 * a live listener has to answer from the main thread's event loop.
 */
#include "shell/SingleInstance.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Each test gets its own runtime folder, so parallel runs never meet.
class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_oldRuntime); }

    QTemporaryDir m_runtime;
    QByteArray m_oldRuntime;
};

// The sending side blocks, so it runs on a thread while the receiver's event loop turns.
bool forwardFromThread(const QStringList &files, const QList<QUrl> &urls)
{
    // -1 means still sending, 0 refused and 1 delivered. It is atomic because the main thread
    // polls it while the sender writes it.
    std::atomic<int> result {-1};
    std::thread sender([&] {
        SingleInstance later;
        result = later.forwardToRunning(files, urls) ? 1 : 0;
    });
    const bool finished = TestSupport::waitUntil([&] { return result.load() >= 0; }, 20000);
    // Joined even after a timeout, since destroying a joinable std::thread ends the process. A
    // result that comes after the wait gave up still counts as a failure, because finished was
    // fixed before the join.
    sender.join();
    return finished && result == 1;
}

} // namespace

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsFilesToTheRunningOne)
{
    SingleInstance running;
    ASSERT_EQ(running.listen(), SingleInstance::ListenResult::Listening);
    EXPECT_TRUE(SingleInstance::serverName().startsWith(m_runtime.path()));
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(SingleInstance::serverName()).constData(), &info), 0);
    // 077 covers the group and other permission bits: mode 0600 leaves 0, while 0660 would leave
    // 060.
    EXPECT_EQ(info.st_mode & 077, 0u) << "the socket is for this user only";

    QSignalSpy received(&running, &SingleInstance::received);
    // The newline inside the second name shows that the list is not split at line ends on the way.
    const QStringList files {QStringLiteral("/data/report.pdf"), QStringLiteral("/data/new\nline.txt")};
    const QList<QUrl> urls {QUrl(QStringLiteral("fb://authorize#token"))};
    ASSERT_TRUE(forwardFromThread(files, urls));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received.at(0).at(0).toStringList(), files);
    EXPECT_EQ(received.at(0).at(1).value<QList<QUrl>>(), urls);

    // A launch with nothing to hand in still reaches it (to bring the window forward).
    ASSERT_TRUE(forwardFromThread({}, {}));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return received.size() == 2; }));

    // Nothing a launch is given changes the channel: another session (runtime folder) is another one.
    const QString sessionChannel = SingleInstance::serverName();
    QTemporaryDir otherRuntime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(otherRuntime.path()));
    SingleInstance otherSession;
    EXPECT_NE(SingleInstance::serverName(), sessionChannel);
    EXPECT_FALSE(otherSession.forwardToRunning({}, {}, 1000));
}

TEST_F(SingleInstanceTest, ASecondListenerDefersAndAStaleSocketIsReplaced)
{
    {
        SingleInstance first;
        ASSERT_EQ(first.listen(), SingleInstance::ListenResult::Listening);
        // Both listeners are alive at once here. The scope then ends both, because the bind below
        // fails if the socket path still exists.
        SingleInstance second;
        EXPECT_EQ(second.listen(), SingleInstance::ListenResult::OtherRunning);
    }
    // A socket file nobody listens on, as a crashed instance leaves it.
    const QByteArray name = QFile::encodeName(SingleInstance::serverName());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The strict comparison leaves room for the terminating zero, which the zeroed struct already
    // holds.
    ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // Binding creates the socket file and closing the descriptor does not remove it, so the path
    // stays with nobody behind it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    SingleInstance restarted;
    EXPECT_FALSE(restarted.forwardToRunning({}, {}, 1000));
    EXPECT_EQ(restarted.listen(), SingleInstance::ListenResult::Listening);
}

TEST_F(SingleInstanceTest, GarbageFromAPeerIsDropped)
{
    SingleInstance running;
    ASSERT_EQ(running.listen(), SingleInstance::ListenResult::Listening);
    QSignalSpy received(&running, &SingleInstance::received);

    std::atomic<bool> done {false};
    std::thread peer([&] {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::serverName());
        if (socket.waitForConnected(5000)) {
            // A length far over the limit, then a well-sized message with a wrong header.
            socket.write(QByteArray::fromHex("7fffffff") + QByteArray(16, 'x'));
            socket.waitForBytesWritten(5000);
            socket.waitForDisconnected(5000);
        }
        QLocalSocket second;
        second.connectToServer(SingleInstance::serverName());
        if (second.waitForConnected(5000)) {
            // The prefix 00000004 matches the four bytes of "oops", so the length is right and
            // only the content can get the message refused.
            second.write(QByteArray::fromHex("00000004") + QByteArray("oops"));
            second.waitForBytesWritten(5000);
            second.waitForDisconnected(5000);
        }
        done = true;
    });
    // The listener lives on this thread, so its event loop has to turn for the peer's connections
    // to be handled at all.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return done.load(); }, 20000));
    peer.join();
    EXPECT_EQ(received.size(), 0);
}
