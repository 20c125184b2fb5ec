/*
 * Copies and moves files between the local documents folder and one or two real Apache servers,
 * then compares the bytes on both sides. Each test fills the source and target directly on disk,
 * scripts the answers to coming questions in m_answers where it needs them, queues a task and lets
 * waitIdle() run it to its end before checking. The checks cover the target tree, what stayed at
 * the source, the questions asked and the task's own counts and failure reasons. Tests that loop
 * over cases reuse the same folders, so each round first restores the state that the last one
 * changed.
 */
#include "TransferTestSupport.h"

#include "Shared/Setting/Setting.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sys/stat.h>

using HttpTestSupport::patternData;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

using Tree = QList<QPair<QString, QByteArray>>;

// A folder with a nested folder, an empty folder and a file beside it.
const Tree sampleTree = {
    {QStringLiteral("Album/Sub/deep.bin"), patternData(70000, 2)},
    {QStringLiteral("Album/one.bin"), patternData(100 * 1024, 1)},
    {QStringLiteral("Album/two words.txt"), "two"},
    {QStringLiteral("top.bin"), patternData(3000, 3)},
};

QUrl onReader(const QString &host, const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("webdav"));
    url.setHost(host);
    url.setPath(path);
    return url;
}

// A name that is not valid UTF-8: "café.txt" with its "é" as the one Latin-1 byte.
const QByteArray latin1Name = "caf\xe9.txt";

// Writes a file whose name is given as raw bytes. Only the folder passes through encodeName(); a
// name held in a QString could not carry the lone byte 0xE9 to the disk unchanged.
bool writeRawName(const QString &folder, const QByteArray &name, const QByteArray &data)
{
    if (!QDir().mkpath(folder))
        return false;
    FILE *file = std::fopen((QFile::encodeName(folder) + '/' + name).constData(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(data.constData(), 1, size_t(data.size()), file) == size_t(data.size());
    // fclose() stands first so that the file is closed even after a short write, and its result
    // counts because buffered data may fail only then.
    return std::fclose(file) == 0 && written;
}

bool rawNameExists(const QString &folder, const QByteArray &name)
{
    struct stat info = {};
    return ::lstat((QFile::encodeName(folder) + '/' + name).constData(), &info) == 0;
}

QStringList reasonsOf(const FileTaskPtr &task)
{
    QStringList reasons;
    for (const FailedItem &failure : task->failures())
        reasons << failure.reason;
    return reasons;
}

} // namespace

class ApacheRouteTest : public TransferTest
{
protected:
    void startReaders(bool second = false)
    {
        m_reader = std::make_unique<ApacheServer>();
        ASSERT_TRUE(m_reader->start()) << m_reader->error().toStdString();
        useReader(m_reader->baseUrl());
        if (!second)
            return;
        m_other = std::make_unique<ApacheServer>();
        ASSERT_TRUE(m_other->start()) << m_other->error().toStdString();
        // A second reader, known under its own host name.
        auto other = std::make_shared<ServerItem>();
        other->ip = otherHost;
        other->name = otherHost;
        other->host = m_other->baseUrl();
        Setting::sharedInstance()->cloudServers = {other};
    }

    static void place(const QString &root, const Tree &tree)
    {
        for (const auto &file : tree)
            ASSERT_TRUE(writeFile(root + QLatin1Char('/') + file.first, file.second));
    }

    const QString readerHost = QStringLiteral("127.0.0.1");
    const QString otherHost = QStringLiteral("localhost");
    std::unique_ptr<ApacheServer> m_reader;
    std::unique_ptr<ApacheServer> m_other;
};

TEST_F(ApacheRouteTest, EveryRouteCopiesAndMovesFilesAndFolderTreesIntact)
{
    startReaders(true);
    enum Side { Local, Reader, Other };
    const struct
    {
        const char *label;
        Side from;
        Side to;
    } routes[] = {
        {"local to reader", Local, Reader},
        {"reader to local", Reader, Local},
        {"within one reader", Reader, Reader},
        {"between two readers", Reader, Other},
        {"local to local", Local, Local},
    };
    const auto rootOf = [&](Side side) {
        return side == Local ? docs() : side == Reader ? m_reader->root() : m_other->root();
    };
    const auto urlOf = [&](Side side, const QString &path) {
        if (side == Local)
            return localUrl(path);
        return onReader(side == Reader ? readerHost : otherHost, QLatin1Char('/') + path);
    };
    for (const auto &route : routes) {
        for (const int action : {int(FileTaskActionCopy), int(FileTaskActionMove)}) {
            SCOPED_TRACE(std::string(route.label) + (action == FileTaskActionMove ? " (move)" : " (copy)"));
            const QString from = rootOf(route.from);
            const QString to = rootOf(route.to);
            // The last round left files in dest and, after a copy, in src too. Without the
            // clean-up they would raise overwrite questions, and this test expects none.
            QDir(from + QStringLiteral("/src")).removeRecursively();
            QDir(to + QStringLiteral("/dest")).removeRecursively();
            place(from + QStringLiteral("/src"), sampleTree);
            ASSERT_TRUE(QDir().mkpath(from + QStringLiteral("/src/Album/Empty")));
            ASSERT_TRUE(QDir().mkpath(to + QStringLiteral("/dest")));
            handOver(from);
            handOver(to);

            // A folder is queued with a slash at the end of its URL and a file without one.
            const FileTaskPtr task = queue({urlOf(route.from, QStringLiteral("src/Album/")),
                                               urlOf(route.from, QStringLiteral("src/top.bin"))},
                urlOf(route.to, QStringLiteral("dest/")), action);
            ASSERT_TRUE(waitIdle());
            EXPECT_EQ(task->state, FileTaskStateDone);
            EXPECT_EQ(task->failedItems, 0);
            EXPECT_TRUE(questions().isEmpty());
            // The comparison goes by position, so sampleTree has to be in the order in which
            // tree() lists: "Album/Sub" stands before "Album/one" because capitals sort first.
            EXPECT_EQ(tree(to + QStringLiteral("/dest")), sampleTree);
            // The tree comparison covers files only, so the empty folder needs a check of its own.
            EXPECT_TRUE(QFileInfo(to + QStringLiteral("/dest/Album/Empty")).isDir());
            // Only the two queued items are due to go; src itself was not queued, so the check
            // asks that it is empty, not that it is missing.
            if (action == FileTaskActionMove)
                EXPECT_TRUE(
                    QDir(from + QStringLiteral("/src")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
            else
                EXPECT_EQ(tree(from + QStringLiteral("/src")), sampleTree);
            if (route.from != route.to) {
                // Sizes are known here: the bytes were counted.
                EXPECT_EQ(task->totalItems, 7);
                // The seven are the folders Album, Sub and Empty and the four files of sampleTree.
                EXPECT_EQ(task->transferredItems, 7);
                EXPECT_EQ(quint64(task->transferredSize), task->totalSize.load());
            } else {
                // Within one storage the task counts its items, not their bytes.
                EXPECT_EQ(task->totalItems, 2);
                // The two are Album and top.bin, the items that were queued; the size total counts
                // the same two.
                EXPECT_EQ(task->totalSize, 2u);
            }
        }
    }
}

TEST_F(ApacheRouteTest, OverwriteAnswersLastAsLongAsTheyShould)
{
    startReaders();
    const Tree fresh = {{QStringLiteral("a.bin"), "new a"}, {QStringLiteral("b.bin"), "new b"},
        {QStringLiteral("c.bin"), "new c"}};
    const Tree old = {{QStringLiteral("a.bin"), "old a"}, {QStringLiteral("b.bin"), "old b"},
        {QStringLiteral("c.bin"), "old c"}};
    const struct
    {
        const char *label;
        QList<int> answers;
        QString kept; // which targets keep their old bytes
        int questions;
        int state;
    } cases[] = {
        {"Overwrite asks again at the next", {OverwriteOnce, OverwriteOnce, OverwriteOnce}, "", 3,
            FileTaskStateDone},
        {"Overwrite all asks once", {OverwriteAll}, "", 1, FileTaskStateDone},
        {"Skip lasts for one item", {SkipOnce, OverwriteOnce, SkipOnce}, "ac", 3, FileTaskStateDone},
        {"Skip All asks once", {SkipAll}, "abc", 1, FileTaskStateDone},
        {"Cancel ends the task", {0}, "abc", 1, FileTaskStateCancelled},
    };
    for (const bool upload : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.label) + (upload ? " (to the reader)" : " (from the reader)"));
            const QString source =
                upload ? docPath(QStringLiteral("src")) : m_reader->pathOf(QStringLiteral("src"));
            const QString target =
                upload ? m_reader->pathOf(QStringLiteral("dest")) : docPath(QStringLiteral("dest"));
            place(source, fresh);
            place(target, old);
            handOver(m_reader->root());
            // Both lists are set afresh, so that the number of questions belongs to this case
            // alone.
            m_alerts.clear();
            m_answers = c.answers;
            QList<QUrl> items;
            for (const auto &file : fresh)
                items << (upload ? localUrl(QStringLiteral("src/") + file.first)
                                 : itemUrl(QStringLiteral("/src/") + file.first));
            const FileTaskPtr task =
                queue(items, upload ? itemUrl(QStringLiteral("/dest/")) : localUrl(QStringLiteral("dest/")));
            ASSERT_TRUE(waitIdle());
            const QStringList asked = questions();
            // This has to stop the test on a mismatch, because first() below needs at least one
            // question.
            ASSERT_EQ(asked.size(), c.questions);
            // The question names the target's file name only.
            EXPECT_EQ(asked.first(), QStringLiteral("File already exists: a.bin"));
            EXPECT_EQ(task->state, c.state);
            Tree expected;
            for (int i = 0; i < 3; ++i) {
                const bool kept = c.kept.contains(QLatin1Char('a' + i));
                expected.append(kept ? old[i] : fresh[i]);
            }
            EXPECT_EQ(tree(target), expected);
        }
    }
}

// An answer given for a folder does not carry over to the files in it: OverwriteOnce lets Trip
// merge into the reader's Trip, where a.jpg arrives freely, and b.jpg still asks. Skipping it
// leaves both versions of b.jpg where they were, and a skip does not keep the task from ending as
// done.
TEST_F(ApacheRouteTest, MovedFolderKeepsASkippedFileAndItsFolder)
{
    startReaders();
    place(docPath(QStringLiteral("Trip")), {{QStringLiteral("a.jpg"), "a"}, {QStringLiteral("b.jpg"), "b"}});
    ASSERT_TRUE(m_reader->addFile(QStringLiteral("DCIM/Trip/b.jpg"), "reader b"));
    handOver(m_reader->root());
    m_answers = {OverwriteOnce, SkipOnce}; // the folder exists (merge into it), then b.jpg
    const FileTaskPtr task =
        queue({localUrl(QStringLiteral("Trip/"))}, itemUrl(QStringLiteral("/DCIM/")), FileTaskActionMove);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(questions(),
        (QStringList {
            QStringLiteral("File already exists: Trip"), QStringLiteral("File already exists: b.jpg")}));
    EXPECT_EQ(tree(m_reader->pathOf(QStringLiteral("DCIM/Trip"))),
        (Tree {{QStringLiteral("a.jpg"), "a"}, {QStringLiteral("b.jpg"), "reader b"}}));
    // The skipped file stays at its source, and so does its folder.
    EXPECT_EQ(tree(docPath(QStringLiteral("Trip"))), (Tree {{QStringLiteral("b.jpg"), "b"}}));
    EXPECT_EQ(task->state, FileTaskStateDone);
}

// The empty folder is created locally but not deleted from the reader, whereas the folder with a
// file is deleted once that file has arrived. The two differ only in having content, so a change
// to how moved folders are removed shows up here.
TEST_F(ApacheRouteTest, EmptyReaderFolderMovedToLocalStaysOnTheReader)
{
    startReaders();
    ASSERT_TRUE(m_reader->addFolder(QStringLiteral("Empty")));
    ASSERT_TRUE(m_reader->addFile(QStringLiteral("Full/x.txt"), "x"));
    handOver(m_reader->root());
    ASSERT_TRUE(QDir().mkpath(docPath(QStringLiteral("in"))));
    queue({itemUrl(QStringLiteral("/Empty/")), itemUrl(QStringLiteral("/Full/"))},
        localUrl(QStringLiteral("in/")), FileTaskActionMove);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(QFileInfo(docPath(QStringLiteral("in/Empty"))).isDir());
    EXPECT_EQ(readFile(docPath(QStringLiteral("in/Full/x.txt"))), "x");
    EXPECT_TRUE(QFileInfo(m_reader->pathOf(QStringLiteral("Empty"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(m_reader->pathOf(QStringLiteral("Full"))));
}

TEST_F(ApacheRouteTest, LowSpaceShowsTheSizesAndWritesNothing)
{
    startReaders();
    ASSERT_TRUE(m_reader->addFile(QStringLiteral("big.bin"), patternData(100)));
    ASSERT_TRUE(m_reader->addFile(QStringLiteral("bigger.bin"), patternData(200)));
    handOver(m_reader->root());
    ASSERT_TRUE(QDir().mkpath(docPath(QStringLiteral("in"))));
    // Ten bytes are less than either file needs, so both are turned down, each with a warning that
    // names its own size.
    m_system.free = 10;
    const FileTaskPtr task =
        queue({itemUrl(QStringLiteral("/big.bin")), itemUrl(QStringLiteral("/bigger.bin"))},
            localUrl(QStringLiteral("in/")));
    ASSERT_TRUE(waitIdle());
    // The next item is still tried.
    EXPECT_EQ(messages(),
        (QStringList {
            QStringLiteral(
                "Low disk space warning: The file size is 100 bytes, but the free disk space is 10 bytes"),
            QStringLiteral(
                "Low disk space warning: The file size is 200 bytes, but the free disk space is 10 bytes")}));
    // Hidden entries are included in the check because a partial file has a name that begins with
    // a dot.
    EXPECT_TRUE(
        QDir(docPath(QStringLiteral("in"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_EQ(task->failedItems, 2);
}

// The server demands a login, and the password comes from the scripted prompt. The test shows that
// a demand for a login is not taken for a missing target: the question about a.bin still comes,
// and with the skip the reader keeps its old bytes.
TEST_F(ApacheRouteTest, LoginProtectedReaderStillAsksBeforeReplacing)
{
    ApacheServer::Options options;
    options.auth = QStringLiteral("admin:secret");
    m_reader = std::make_unique<ApacheServer>(options);
    ASSERT_TRUE(m_reader->addFile(QStringLiteral("dest/a.bin"), "old"));
    ASSERT_TRUE(m_reader->start()) << m_reader->error().toStdString();
    useReader(m_reader->baseUrl());
    m_prompt.push(true, QStringLiteral("secret"));
    ASSERT_TRUE(writeFile(docPath(QStringLiteral("a.bin")), "new"));
    m_answers = {SkipOnce};
    queue({localUrl(QStringLiteral("a.bin"))}, itemUrl(QStringLiteral("/dest/")));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(questions(), QStringList {QStringLiteral("File already exists: a.bin")});
    EXPECT_EQ(readFile(m_reader->pathOf(QStringLiteral("dest/a.bin"))), "old");
}

// The folder holds ok.txt and a file whose name is not valid UTF-8, so the reader's listing has an
// entry that gives no usable name. Deleting the whole folder after the move would lose that file
// unseen; ok.txt alone may be taken from the source.
TEST_F(ApacheRouteTest, MovedReaderFolderKeepsWhatItsListingCouldNotUse)
{
    startReaders(true);
    const struct
    {
        const char *label;
        bool toOther; // to the second reader; otherwise to the local storage
    } cases[] = {{"reader to local", false}, {"reader to reader", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QDir(m_reader->pathOf(QStringLiteral("src"))).removeRecursively();
        ASSERT_TRUE(m_reader->addFile(QStringLiteral("src/dir/ok.txt"), "ok"));
        ASSERT_TRUE(writeRawName(m_reader->pathOf(QStringLiteral("src/dir")), latin1Name, "latin-1"));
        handOver(m_reader->root());
        const QString destRoot =
            c.toOther ? m_other->pathOf(QStringLiteral("dest")) : docPath(QStringLiteral("dest"));
        QDir(destRoot).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(destRoot));
        handOver(m_other->root());
        const QUrl dest =
            c.toOther ? onReader(otherHost, QStringLiteral("/dest/")) : localUrl(QStringLiteral("dest/"));

        const FileTaskPtr task = queue({itemUrl(QStringLiteral("/src/dir/"))}, dest, FileTaskActionMove);
        ASSERT_TRUE(waitIdle());

        EXPECT_EQ(readFile(destRoot + QStringLiteral("/dir/ok.txt")), "ok");
        // The entry the listing could not use is still there, and so is its folder.
        EXPECT_TRUE(rawNameExists(m_reader->pathOf(QStringLiteral("src/dir")), latin1Name));
        EXPECT_FALSE(QFileInfo::exists(m_reader->pathOf(QStringLiteral("src/dir/ok.txt"))));
        EXPECT_EQ(task->state, FileTaskStateDone);
        // Both the unusable entry and the folder that had to stay are failures, with their reasons.
        EXPECT_EQ(task->failedItems, 2);
        const QStringList reasons = reasonsOf(task);
        // The size is settled first because both reasons are read by index below. The order counts
        // as well: the entry fails first, and the folder fails afterwards because the entry is
        // still in it.
        ASSERT_EQ(reasons.size(), 2);
        EXPECT_TRUE(reasons[0].contains(QLatin1String("cannot be used"))) << reasons[0].toStdString();
        EXPECT_TRUE(reasons[1].contains(QLatin1String("the folder was kept"))) << reasons[1].toStdString();
    }
}

// The outcome for the odd name depends on the route: a copy inside the local storage passes the
// bytes on as they are, while a route to the reader reports the entry as failed. A copy then
// counts 1 failure and a move 2, since the source folder cannot go either.
TEST_F(ApacheRouteTest, LocalNameThatIsNotUtf8IsCopiedByItsBytesOrCountedAsFailed)
{
    startReaders();
    const struct
    {
        const char *label;
        bool toReader;
        int action;
        int failed;
    } cases[] = {
        {"copy to the reader", true, FileTaskActionCopy, 1},
        {"move to the reader", true, FileTaskActionMove, 2}, // the entry, and its folder that stays
        {"copy within the local storage", false, FileTaskActionCopy, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QDir(docPath(QStringLiteral("src"))).removeRecursively();
        QDir(docPath(QStringLiteral("dest"))).removeRecursively();
        QDir(m_reader->pathOf(QStringLiteral("dest"))).removeRecursively();
        ASSERT_TRUE(writeFile(docPath(QStringLiteral("src/dir/ok.txt")), "ok"));
        ASSERT_TRUE(writeRawName(docPath(QStringLiteral("src/dir")), latin1Name, "latin-1"));
        ASSERT_TRUE(m_reader->addFolder(QStringLiteral("dest")));
        ASSERT_TRUE(QDir().mkpath(docPath(QStringLiteral("dest"))));
        handOver(m_reader->root());
        const QString destRoot =
            c.toReader ? m_reader->pathOf(QStringLiteral("dest")) : docPath(QStringLiteral("dest"));

        const FileTaskPtr task = queue({localUrl(QStringLiteral("src/dir/"))},
            c.toReader ? itemUrl(QStringLiteral("/dest/")) : localUrl(QStringLiteral("dest/")), c.action);
        ASSERT_TRUE(waitIdle());

        EXPECT_EQ(readFile(destRoot + QStringLiteral("/dir/ok.txt")), "ok");
        EXPECT_EQ(task->failedItems, c.failed) << reasonsOf(task).join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(rawNameExists(destRoot + QStringLiteral("/dir"), latin1Name), c.failed == 0);
        // Whatever did not go stays at its source.
        EXPECT_TRUE(rawNameExists(docPath(QStringLiteral("src/dir")), latin1Name));
    }
}

// The folder's listing after the uploads names each file as the reader spells it in its reply: every
// one is found there, so a move takes its source, whatever characters the name holds.
TEST_F(ApacheRouteTest, FolderMovedToTheReaderFindsEveryNameInItsListing)
{
    startReaders();
    // These names mix characters that have a meaning in URLs with quotes, accented letters and an
    // emoji. In a request, "100% sure #1?.txt" must have its %, # and ? escaped, or the path would
    // end at the # and the rest would be lost.
    const QStringList names {QStringLiteral("100% sure #1?.txt"), QStringLiteral("a+b;c=d&e.bin"),
        QStringLiteral("caf\u00e9 \u00fc\u00df.bin"), QStringLiteral("[x] 'q' \"w\".bin"),
        QStringLiteral("emoji \U0001F600.bin")};
    Tree expected;
    for (int i = 0; i < names.size(); ++i) {
        // Sizes run from 900 to 904 bytes, so a file that arrived under another one's name would
        // show.
        ASSERT_TRUE(writeFile(docPath(QStringLiteral("src/odd/") + names[i]), patternData(900 + i, i)));
        expected.append({names[i], patternData(900 + i, i)});
    }
    // The trees are compared by position, so the expected list is put in name order: the name that
    // starts with "[x]" moves from fourth place to second, behind "100%" and ahead of the names
    // that begin with small letters.
    std::sort(
        expected.begin(), expected.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    ASSERT_TRUE(m_reader->addFolder(QStringLiteral("dest")));
    handOver(m_reader->root());

    const FileTaskPtr task =
        queue({localUrl(QStringLiteral("src/odd/"))}, itemUrl(QStringLiteral("/dest/")), FileTaskActionMove);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(task->failedItems, 0) << reasonsOf(task).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(tree(m_reader->pathOf(QStringLiteral("dest/odd"))), expected);
    // The folder can only be gone if each of its files was found in the reader's listing; one name
    // read differently would keep its file and the folder.
    EXPECT_FALSE(QFileInfo::exists(docPath(QStringLiteral("src/odd"))));
}
