/*
 * Drives the shared FileHandle through whole copy and move tasks and checks what the queue
 * accepts, announces and leaves behind. A task starts with a destination chooser; it is then
 * refused with a message, cancelled, or queued for a worker that may stop at an overwrite question
 * until the test answers. The fixture records messages, questions and posted notifications, and
 * the tests compare these with the files on disk. FileHandle and Setting are shared instances, so
 * a task has to be finished before the next case begins.
 */
#include "TransferTestSupport.h"

#include "Shared/Setting/Setting.h"
#include "platform/NotificationCenter.h"
#include "platform/ScreenAwake.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

using HttpTestSupport::patternData;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Compared word for word with the messages that the queue shows.
const QString subfolderMessage = QStringLiteral("Error: Could not copy/move folder to its subfolder.");
const QString sameFolderMessage = QStringLiteral("Error: Could not copy/move files in same folder.");

QUrl readerUrl(const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("webdav"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPath(path);
    return url;
}

} // namespace

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class QueueTest : public TransferTest
{ };

TEST_F(QueueTest, RefusesCopiesIntoThemselvesAndTheirOwnFolder)
{
    // Every request of an accepted reader task finds nothing.
    ScriptedServer reader([](const ScriptedServer::Request &) {
        return ScriptedServer::Reply {ScriptedServer::response(404, "missing")};
    });
    ASSERT_TRUE(reader.isListening());
    useReader(reader.baseUrl());
    ASSERT_TRUE(writeFile(docPath(QStringLiteral("a/b/c/x.txt")), "x"));
    ASSERT_TRUE(writeFile(docPath(QStringLiteral("a/x.jpg")), "jpg"));
    // The folder a/bc shares its first letters with a/b but is not inside it, which makes it the
    // destination for the common-prefix case.
    ASSERT_TRUE(QDir().mkpath(docPath(QStringLiteral("a/bc"))));

    // The refused cases cover local and reader items alike. The accepted ones are near misses:
    // a/bc/ begins with the text a/b yet is a sibling, and the last two have equal paths on
    // different sides, so a check that compares paths without their schemes would wrongly refuse
    // them.
    const struct
    {
        const char *label;
        QUrl item;
        QUrl dest;
        QString message; // empty: accepted
    } cases[] = {
        {"folder into its subfolder", localUrl("a/b/"), localUrl("a/b/c/"), subfolderMessage},
        {"folder into itself", localUrl("a/b/"), localUrl("a/b/"), subfolderMessage},
        {"file into its own folder", localUrl("a/x.jpg"), localUrl("a/"), sameFolderMessage},
        {"file into its own folder without a final slash", localUrl("a/x.jpg"), localUrl("a"),
            sameFolderMessage},
        {"reader folder into its subfolder", readerUrl("/a/b/"), readerUrl("/a/b/c/"), subfolderMessage},
        {"reader file into its own folder", readerUrl("/a/x.jpg"), readerUrl("/a/"), sameFolderMessage},
        {"sibling with a common prefix", localUrl("a/b/"), localUrl("a/bc/"), {}},
        {"reader file into the local folder of the same path", readerUrl(docPath("a/x.jpg")), localUrl("a/"),
            {}},
        {"local file into the reader folder of the same path", localUrl("a/x.jpg"), readerUrl(docPath("a/")),
            {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared for each case, so that messages() holds only what this case caused.
        m_alerts.clear();
        const FileTaskPtr task = queue({c.item}, c.dest);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages().isEmpty());
            // An accepted task has left the chooser by the time queue() returns.
            EXPECT_EQ(FileHandle::instance()->currentTask(), nullptr);
            // Waits here so that no task of one case is still running when the next is queued.
            ASSERT_TRUE(waitIdle());
            // Done means that the task ran to its end, not that its items arrived: the reader
            // cases end this way too, although the server answers 404 to everything.
            EXPECT_EQ(task->state, FileTaskStateDone);
        } else {
            // Compares the whole list, so a second message would fail the case as well.
            EXPECT_EQ(messages(), QStringList {c.message});
            // A refused task stays with the chooser and is never queued.
            EXPECT_EQ(FileHandle::instance()->currentTask(), task);
            EXPECT_FALSE(FileHandle::instance()->isTransferring());
            EXPECT_EQ(task->state, FileTaskStatePending);
        }
    }
    // The accepted sibling copy arrived in full.
    EXPECT_EQ(readFile(docPath(QStringLiteral("a/bc/b/c/x.txt"))), "x");
}

TEST_F(QueueTest, CancelledChooserQueuesNothing)
{
    // No destination is set: the task is added as it is and waits for a notification from the
    // chooser to supply one.
    const FileTaskPtr task = std::make_shared<FileTask>();
    task->items = {localUrl(QStringLiteral("x"))};
    FileHandle::instance()->addFileTask(task);
    NotificationCenter::defaultCenter()->post(QStringLiteral("FileSelectCancelNotification"));
    EXPECT_EQ(FileHandle::instance()->currentTask(), nullptr);
    // The chooser's observers are gone: a late answer starts nothing.
    NotificationCenter::defaultCenter()->post(
        QStringLiteral("FileCopyNotification"), localUrl(QStringLiteral("d/")));
    EXPECT_FALSE(FileHandle::instance()->isTransferring());
    // The test still holds its own pointer, so it can see that the late answer did not change the
    // task's state.
    EXPECT_EQ(task->state, FileTaskStatePending);
}

TEST_F(QueueTest, TwoTasksRunInOneRunWithOneStartAndOneEndPost)
{
    ApacheServer apache;
    ASSERT_TRUE(apache.addFile(QStringLiteral("DCIM/a.jpg"), patternData(5000)));
    ASSERT_TRUE(apache.start()) << apache.error().toStdString();
    useReader(apache.baseUrl());
    // The existing file of the same name is what brings up the overwrite question.
    ASSERT_TRUE(writeFile(docPath(QStringLiteral("in/a.jpg")), "old"));
    ASSERT_TRUE(writeFile(docPath(QStringLiteral("src/b.txt")), "b"));
    ASSERT_TRUE(QDir().mkpath(docPath(QStringLiteral("out"))));

    // The first task waits at the overwrite question until waitIdle() answers, so the second is
    // queued while the first runs.
    const FileTaskPtr first =
        queue({itemUrl(QStringLiteral("/DCIM/a.jpg"))}, localUrl(QStringLiteral("in/")));
    const FileTaskPtr second =
        queue({localUrl(QStringLiteral("src/b.txt"))}, localUrl(QStringLiteral("out/")));
    // The running task counts as pending too, hence two and not one.
    EXPECT_EQ(FileHandle::instance()->pendingTasks(), 2);
    // Waiting for the queue uses this answer for the first task's question; without it the copy
    // could not go on.
    m_answers = {OverwriteOnce};
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(first->state, FileTaskStateDone);
    EXPECT_EQ(second->state, FileTaskStateDone);
    EXPECT_EQ(readFile(docPath(QStringLiteral("in/a.jpg"))), patternData(5000));
    EXPECT_EQ(readFile(docPath(QStringLiteral("out/b.txt"))), "b");
    EXPECT_EQ(first->totalItems, 1);
    EXPECT_EQ(first->transferredSize, 5000);

    QList<Post> starts;
    // The same notification name is posted at the start and at the end of a run, and the
    // transferring flag tells them apart. Two tasks in one run must therefore give two posts, true
    // and then false, where separate runs would give four.
    for (const Post &post : posts()) {
        if (post.name == QLatin1String("FileStartTransferringNotification"))
            starts << post;
    }
    ASSERT_EQ(starts.size(), 2);
    EXPECT_TRUE(starts[0].inTransferring);
    EXPECT_FALSE(starts[1].inTransferring);
    const QList<Post> all = posts();
    // Four is the least that the checks below need: the editing post, the two start posts and the
    // last progress post. It also keeps the index size() - 2 in range.
    ASSERT_GE(all.size(), 4);
    EXPECT_EQ(all.first().name, QStringLiteral("EditingFinishedNotification"));
    EXPECT_EQ(all[all.size() - 2].name, QStringLiteral("FileTransferInProgressNotification"));
    // The last progress post must already carry the cleared flag, before the closing start post
    // follows it.
    EXPECT_FALSE(all[all.size() - 2].inTransferring);
    EXPECT_EQ(all.last().name, QStringLiteral("FileStartTransferringNotification"));
    // Searched for anywhere in the list, since the place of the refresh among the other posts is
    // not fixed here.
    bool refreshedOut = false;
    for (const Post &post : all)
        refreshedOut |= post.name == QLatin1String("RefreshContentOfDirectoryNotification") &&
            post.object.toUrl() == localUrl(QStringLiteral("out/"));
    EXPECT_TRUE(refreshedOut);

    // The idle timer and screen holds taken during the run must be back at zero, and the shared
    // progress and flag reset, or the next run would begin with leftovers.
    EXPECT_EQ(FileHandle::instance()->timerIdleCount(), 0);
    EXPECT_EQ(ScreenAwake::shared().count(), 0);
    EXPECT_EQ(Setting::sharedInstance()->transferredProgress, 0.0f);
    EXPECT_FALSE(Setting::sharedInstance()->inTransferring);
}

// The task is a move, so the source must also survive: deleting it after the failed copy would
// lose the only file with the new content.
TEST_F(QueueTest, LocalCopyOntoAnExistingNameFailsWithoutAsking)
{
    ASSERT_TRUE(writeFile(docPath(QStringLiteral("a/x.txt")), "new"));
    ASSERT_TRUE(writeFile(docPath(QStringLiteral("b/x.txt")), "old"));
    const FileTaskPtr task =
        queue({localUrl(QStringLiteral("a/x.txt"))}, localUrl(QStringLiteral("b/")), FileTaskActionMove);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_EQ(readFile(docPath(QStringLiteral("b/x.txt"))), "old");
    EXPECT_EQ(readFile(docPath(QStringLiteral("a/x.txt"))), "new");
    EXPECT_EQ(task->failedItems, 1);
}

// Each caller makes two waits on the same task: a short one that must run out while the worker is
// held at the question, and a long one that must end early because the work does.
TEST_F(QueueTest, WaitUntilIdleEndsWithTheWorkOrAtItsDeadlineOnEitherThread)
{
    ApacheServer apache;
    ASSERT_TRUE(apache.addFile(QStringLiteral("DCIM/a.jpg"), patternData(5000)));
    ASSERT_TRUE(apache.start()) << apache.error().toStdString();
    useReader(apache.baseUrl());

    // The wait as the main thread makes it, or as another thread does while the main thread turns.
    const auto onMain = [](QDeadlineTimer deadline) {
        return FileHandle::instance()->waitUntilIdle(deadline);
    };
    // The main thread has to keep handling events while the other thread waits, as the answer to
    // the question is delivered there.
    const auto onOther = [](QDeadlineTimer deadline) {
        std::atomic<bool> done {false};
        bool idle = false;
        std::thread waiter([&] {
            // A plain bool is enough here, because it is read only after the join.
            idle = FileHandle::instance()->waitUntilIdle(deadline);
            done = true;
        });
        // The limit of 120 seconds is twice the longest deadline used below, so the waiter has
        // ample time to give up by itself first.
        const bool returned = TestSupport::waitUntil([&] { return done.load(); }, 120000);
        waiter.join();
        return returned && idle;
    };
    const struct
    {
        const char *label;
        // std::function lets the two lambdas, which have different types, share one table.
        std::function<bool(QDeadlineTimer)> wait;
    } callers[] = {{"main thread", onMain}, {"another thread", onOther}};
    for (const auto &caller : callers) {
        SCOPED_TRACE(caller.label);
        // Written again for each caller: the round before has replaced it, and the final
        // comparison would otherwise pass without a new copy.
        ASSERT_TRUE(writeFile(docPath(QStringLiteral("in/a.jpg")), "old"));
        m_alerts.clear();
        queue({itemUrl(QStringLiteral("/DCIM/a.jpg"))}, localUrl(QStringLiteral("in/")));
        // Only when the question is up is the worker certain to be held, so the short wait cannot
        // end through finished work.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return questions().size() == 1; }, 20000));

        // The worker waits for the answer to the overwrite question: the wait gives up at its deadline,
        // not before.
        const QDeadlineTimer shortBound(200);
        EXPECT_FALSE(caller.wait(shortBound));
        EXPECT_TRUE(shortBound.hasExpired());
        EXPECT_TRUE(FileHandle::instance()->isTransferring());

        // Answered while the wait runs, the work ends, and its end is what ends the wait: a bound far
        // beyond the copy's length is left unused.
        QObject context;
        // The timer fires only when the main thread handles events, so the answer comes during the
        // wait below and not before it. On the main thread this also shows that the wait itself
        // handles events. The context object drops a timer that is still pending when the round
        // ends.
        QTimer::singleShot(0, &context, [this] { m_alerts.answerLast(OverwriteOnce); });
        const QDeadlineTimer farBound(60000);
        EXPECT_TRUE(caller.wait(farBound));
        EXPECT_FALSE(farBound.hasExpired());
        EXPECT_FALSE(FileHandle::instance()->isTransferring());
        EXPECT_EQ(readFile(docPath(QStringLiteral("in/a.jpg"))), patternData(5000));
    }
}
