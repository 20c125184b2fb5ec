/*
 * Runs transfers against a reader that lives in memory and can be told to fail, stall or stay
 * silent at a chosen request. MemoryReader keeps paths and bytes in a map and answers from it, but
 * first offers each request to an intercept that a test may set. A test fills the reader and the
 * documents folder, queues a task, and after waitIdle() compares the stored files, the request log
 * and the task's failures. The request handler and the test share the map and the intercept, so
 * both are guarded by one mutex.
 */
#include "TransferTestSupport.h"

#include "Shared/HTTP/NetworkLimits.h"
#include "files/ReaderLink.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using HttpTestSupport::patternData;
using Reply = ScriptedServer::Reply;
using Request = ScriptedServer::Request;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// A reader that keeps its files in memory; `intercept` may answer a request in its place.
class MemoryReader
{
public:
    using Intercept = std::function<std::optional<Reply>(const Request &, const QByteArray &path)>;

    MemoryReader() : m_server([this](const Request &request) { return handle(request); }) { }

    void put(const QByteArray &path, const QByteArray &data)
    {
        std::lock_guard lock(m_mutex);
        m_files[path] = data;
    }
    void remove(const QByteArray &path)
    {
        std::lock_guard lock(m_mutex);
        m_files.remove(path);
    }
    // Returns a copy made under the lock. nullopt means that the path is missing, which a test can
    // tell from a file that is empty.
    std::optional<QByteArray> file(const QByteArray &path) const
    {
        std::lock_guard lock(m_mutex);
        if (!m_files.contains(path))
            return std::nullopt;
        return m_files.value(path);
    }
    void setIntercept(Intercept intercept)
    {
        std::lock_guard lock(m_mutex);
        m_intercept = std::move(intercept);
    }
    ScriptedServer &server() { return m_server; }
    // "METHOD /path" of every request received.
    QStringList log() const
    {
        // Targets are percent-decoded, so a test writes "GET /src/c d.bin" with a plain space.
        // There is one line per request, which lets a test remember the log's size and later look
        // only at what came after.
        QStringList lines;
        for (const Request &request : m_server.requests())
            lines << QString::fromLatin1(
                request.method + ' ' + QByteArray::fromPercentEncoding(request.target));
        return lines;
    }

private:
    // The href goes in as it is given, without escaping, so names in these tests must not hold XML
    // characters such as < or &. A file asked for by itself is answered with the encoded request
    // target, while a listing gives the raw map key.
    static QByteArray entry(const QByteArray &href, bool folder, qint64 size)
    {
        return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" +
            (folder ? QByteArray("<D:resourcetype><D:collection/></D:resourcetype>")
                    : QByteArray("<D:resourcetype/>")) +
            "<D:getcontentlength>" + QByteArray::number(size) +
            "</D:getcontentlength></D:prop></D:propstat></D:response>";
    }
    static Reply multistatus(const QByteArray &entries)
    {
        return {ScriptedServer::response(207,
            R"(<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">)" + entries +
                "</D:multistatus>",
            {{"Content-Type", "text/xml"}})};
    }
    static Reply status(int code) { return {ScriptedServer::response(code, {})}; }

    Reply handle(const Request &request)
    {
        const QByteArray path = QByteArray::fromPercentEncoding(request.target);
        Intercept intercept;
        {
            // A copy is taken, so that setIntercept() may swap the function while this request
            // still runs the earlier one.
            std::lock_guard lock(m_mutex);
            intercept = m_intercept;
        }
        // Called unlocked, so that it may change the files itself.
        if (intercept) {
            if (auto reply = intercept(request, path))
                return *reply;
        }
        // Held from here to the reply, so that a check for an existing target and the change that
        // follows see the same files. std::mutex cannot be locked twice by one thread, so nothing
        // below may call put(), remove() or file().
        std::lock_guard lock(m_mutex);
        // With the slash at the end, /src matches /src/a.bin but not /src2/a.bin, and /src and
        // /src/ name the same folder.
        const QByteArray folder = path.endsWith('/') ? path : path + '/';
        // Folders have no entry of their own unless MKCOL made them: one that put() filled exists
        // as long as a file lies below it.
        const bool isFolder = path == "/" || m_folders.contains(folder) ||
            std::any_of(m_files.keyBegin(), m_files.keyEnd(),
                [&](const QByteArray &key) { return key.startsWith(folder); });
        if (request.method == "MKCOL") {
            if (isFolder || m_files.contains(path))
                return status(405);
            m_folders.insert(folder);
            return status(201);
        }
        if (request.method == "PROPFIND") {
            if (m_files.contains(path))
                return multistatus(entry(request.target, false, m_files.value(path).size()));
            if (!isFolder)
                return status(404);
            QByteArray entries = entry(folder, true, 0);
            // Depth 1 adds the files directly in the folder. For /src/ the key /src/a.bin is
            // listed and /src/dir/b.bin is left out, because a slash remains after the prefix; the
            // sub-folder itself is not listed either.
            if (request.header("Depth") == "1") {
                for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
                    if (it.key().startsWith(folder) && !it.key().mid(folder.size()).contains('/'))
                        entries += entry(it.key(), false, it.value().size());
                }
            }
            return multistatus(entries);
        }
        if (request.method == "GET")
            return m_files.contains(path) ? Reply {ScriptedServer::response(200, m_files.value(path))}
                                          : status(404);
        if (request.method == "PUT") {
            m_files[path] = request.body;
            return status(201);
        }
        // Only files are looked up here, so a DELETE for a folder is answered with 404.
        if (request.method == "DELETE")
            return status(m_files.remove(path) ? 204 : 404);
        if (request.method == "MOVE" || request.method == "COPY") {
            // The Destination header holds a whole URL. Its path is taken still encoded and
            // decoded once, which gives the same form as the map keys.
            const QByteArray destination = QByteArray::fromPercentEncoding(
                QUrl::fromEncoded(request.header("Destination")).path(QUrl::FullyEncoded).toLatin1());
            if (!m_files.contains(path))
                return status(404);
            // Whether the target was there is noted before it is written: it decides on 412 under
            // "Overwrite: F" and between 204 for a replaced and 201 for a new target.
            const bool existed = m_files.contains(destination);
            if (existed && request.header("Overwrite") == "F")
                return status(412);
            m_files[destination] = m_files.value(path);
            if (request.method == "MOVE")
                m_files.remove(path);
            return status(existed ? 204 : 201);
        }
        return status(405);
    }

    mutable std::mutex m_mutex;
    QMap<QByteArray, QByteArray> m_files;
    QSet<QByteArray> m_folders; // made by MKCOL; others exist by the files below them
    Intercept m_intercept;
    // Declared last: the server calls handle(), which needs the members above, so it must be built
    // after them and is destroyed before them.
    ScriptedServer m_server;
};

} // namespace

class ScriptedRouteTest : public TransferTest
{
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        ASSERT_TRUE(m_reader.server().isListening());
        useReader(m_reader.server().baseUrl());
    }

    // Partial files have hidden names, so the listing needs QDir::Hidden to see them; the pattern
    // asks for a leading dot and "part" further on.
    QStringList partFiles(const QString &folder) const
    {
        return QDir(folder).entryList({QStringLiteral(".*part*")}, QDir::Files | QDir::Hidden);
    }

    MemoryReader m_reader;
};

// Each case moves a.bin onto an older a.bin and lets one request of the route go wrong. The move
// must then leave the source in place, report one failure with its reason and still end as done.
// The COPY cases are queued as moves too: their expected status can only come from a COPY, so they
// count on a move onto an existing target within one reader starting with COPY and not with MOVE.
TEST_F(ScriptedRouteTest, FailedOverwriteKeepsTheOldTargetAndTheSource)
{
    enum Route { Upload, Download, WithinReader };
    const struct
    {
        const char *label;
        Route route;
        QByteArray method; // the request that fails
        // An empty path lets the failure apply to the method on any path.
        QByteArray onPath;
        Reply reply;
        const char *reason; // what the failed item says
        // False where the reader has already stored the new bytes, so that the old target is no
        // longer there to compare. The scripted size of 3 fits the file "old" before the upload
        // and is wrong only afterwards, when 5000 bytes are due.
        bool checksTarget = true;
    } cases[] = {
        {"507 on PUT", Upload, "PUT", {}, {ScriptedServer::response(507, "full")},
            "the reader answered with status 507"},
        {"503 on GET", Download, "GET", "/src/a.bin", {ScriptedServer::response(503, "busy")},
            "the reader answered with status 503"},
        {"COPY refused", WithinReader, "COPY", "/src/a.bin", {ScriptedServer::response(403, "no")},
            "the reader answered with status 403"},
        {"COPY done only in part", WithinReader, "COPY", "/src/a.bin",
            {ScriptedServer::response(207,
                R"(<?xml version="1.0"?><D:multistatus xmlns:D="DAV:"><D:response><D:href>/src/a.bin</D:href>)"
                "<D:status>HTTP/1.1 423 Locked</D:status></D:response></D:multistatus>")},
            "the reader answered with status 207"},
        // The reader accepted the upload, but what it holds afterwards is not the file.
        {"uploaded size differs", Upload, "PROPFIND", "/dest/a.bin",
            {ScriptedServer::response(207,
                R"(<?xml version="1.0"?><D:multistatus xmlns:D="DAV:"><D:response><D:href>/dest/a.bin</D:href>)"
                "<D:propstat><D:prop><D:resourcetype/><D:getcontentlength>3</D:getcontentlength></D:prop>"
                "</D:propstat></D:response></D:multistatus>")},
            "the reader holds 3 bytes instead of 5000", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray fresh = patternData(5000, 7);
        const QString localSource = docPath(QStringLiteral("src/a.bin"));
        const QString localTarget = docPath(QStringLiteral("dest/a.bin"));
        QDir(docPath(QStringLiteral("src"))).removeRecursively();
        QDir(docPath(QStringLiteral("dest"))).removeRecursively();
        m_reader.put("/src/a.bin", fresh);
        m_reader.put("/dest/a.bin", "old");
        ASSERT_TRUE(writeFile(localSource, fresh));
        ASSERT_TRUE(writeFile(localTarget, "old"));
        // The lambda holds c by reference, so it must be taken out again before the round ends, as
        // setIntercept({}) does below.
        m_reader.setIntercept([&c](const Request &request, const QByteArray &path) -> std::optional<Reply> {
            if (request.method == c.method && (c.onPath.isEmpty() || path == c.onPath))
                return c.reply;
            return std::nullopt;
        });
        m_answers = {OverwriteOnce};
        m_alerts.clear();

        QUrl item = itemUrl(QStringLiteral("/src/a.bin"));
        QUrl dest = itemUrl(QStringLiteral("/dest/"));
        if (c.route == Upload)
            item = localUrl(QStringLiteral("src/a.bin"));
        if (c.route == Download)
            dest = localUrl(QStringLiteral("dest/"));
        const FileTaskPtr task = queue({item}, dest, FileTaskActionMove);
        ASSERT_TRUE(waitIdle());
        m_reader.setIntercept({});

        EXPECT_EQ(questions().size(), 1);
        EXPECT_EQ(task->failedItems, 1);
        ASSERT_EQ(task->failures().size(), 1);
        EXPECT_EQ(task->failures().first().item, item);
        EXPECT_EQ(task->failures().first().reason, QString::fromLatin1(c.reason));
        EXPECT_EQ(task->state, FileTaskStateDone);
        if (c.route == Download) {
            EXPECT_EQ(readFile(localTarget), "old");
            EXPECT_TRUE(partFiles(docPath(QStringLiteral("dest"))).isEmpty());
        } else if (c.checksTarget) {
            EXPECT_EQ(m_reader.file("/dest/a.bin"), QByteArray("old"));
        }
        if (c.route == Upload)
            EXPECT_EQ(readFile(localSource), fresh);
        else
            EXPECT_EQ(m_reader.file("/src/a.bin"), fresh);
        // The log runs over all cases so far, so a DELETE sent in an earlier round would be caught
        // here too.
        EXPECT_FALSE(m_reader.log().contains(QStringLiteral("DELETE /src/a.bin")));
        EXPECT_FALSE(m_reader.log().contains(QStringLiteral("DELETE /dest/a.bin")));
    }
}

// A folder goes with one listing per folder: the listing answers for its files, which are not each
// asked for again; a new folder on the reader holds nothing, so its files need no existence check;
// every upload is still checked once it is there, by one listing of the folder after its files.
TEST_F(ScriptedRouteTest, FolderCopiesAskForEachFolderOnceAndCheckEachUpload)
{
    const QStringList files {QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c d.bin")};
    for (int i = 0; i < files.size(); ++i)
        m_reader.put("/src/" + files[i].toUtf8(), patternData(3000, i));
    ASSERT_TRUE(QDir().mkpath(docPath(QStringLiteral("in"))));
    const FileTaskPtr down = queue({itemUrl(QStringLiteral("/src/"))}, localUrl(QStringLiteral("in/")));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(down->failedItems, 0);
    EXPECT_EQ(tree(docPath(QStringLiteral("in/src"))).size(), files.size());
    qsizetype from = 0; // the requests of the current task
    // from is captured by reference, so moving it forward below starts a new count. Whole lines
    // are compared: "PROPFIND /src/" does not count a request for a file in that folder.
    const auto count = [&](const QString &line) { return m_reader.log().mid(from).count(line); };
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(count(QStringLiteral("GET /src/") + file), 1);
        EXPECT_EQ(count(QStringLiteral("PROPFIND /src/") + file), 0);
    }
    EXPECT_EQ(count(QStringLiteral("PROPFIND /src/")), 2); // looked up, then listed once

    from = m_reader.log().size();
    const FileTaskPtr up = queue({localUrl(QStringLiteral("in/src/"))}, itemUrl(QStringLiteral("/up/")));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(up->failedItems, 0);
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        EXPECT_EQ(m_reader.file("/up/src/" + files[i].toUtf8()), patternData(3000, i));
        EXPECT_EQ(count(QStringLiteral("PUT /up/src/") + files[i]), 1);
        EXPECT_EQ(count(QStringLiteral("PROPFIND /up/src/") + files[i]), 0);
    }
    // Looked up before it was made, then listed once every file was put.
    const QStringList upLog = m_reader.log().mid(from);
    EXPECT_EQ(upLog.count(QStringLiteral("PROPFIND /up/src/")), 2);
    // The last listing has to come after the last PUT; one made earlier could not show what the
    // reader holds of the later files.
    EXPECT_GT(upLog.lastIndexOf(QStringLiteral("PROPFIND /up/src/")),
        upLog.lastIndexOf(QRegularExpression(QStringLiteral("^PUT "))));
}

// What the folder's listing shows after the uploads settles each file: one short or missing there
// fails as it would on its own and keeps its source on a move, while the others go; a listing that
// fails checks nothing and removes nothing. The same holds for files selected together, whose
// targets the destination's one listing shows free without a lookup each.
TEST_F(ScriptedRouteTest, UploadsTheFolderListingDoesNotShowKeepTheirSources)
{
    const QStringList files {QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c d.bin")};
    // Each case runs twice: once with the folder src queued as a whole and once with its three
    // files selected. Paths are matched by their end, /src/b.bin for instance, because the
    // destination folder differs in each round.
    const struct
    {
        const char *label;
        std::function<std::optional<Reply>(MemoryReader &, const Request &, const QByteArray &)> intercept;
        QStringList kept; // sources a move leaves
        QString reason; // of each kept file
        bool listed = true; // the destination's listing answers
    } cases[] = {
        {"one file short",
            [](MemoryReader &reader, const Request &request, const QByteArray &path) -> std::optional<Reply> {
                if (request.method != "PUT" || !path.endsWith("/src/b.bin"))
                    return std::nullopt;
                // Keeps 10 of the 3000 bytes and still answers 201, so only a later listing can
                // reveal the loss.
                reader.put(path, request.body.left(10));
                return Reply {ScriptedServer::response(201, {})};
            },
            {QStringLiteral("b.bin")}, QStringLiteral("the reader holds 10 bytes instead of 3000")},
        {"one file missing",
            [](MemoryReader &, const Request &request, const QByteArray &path) -> std::optional<Reply> {
                if (request.method != "PUT" || !path.endsWith("/src/c d.bin"))
                    return std::nullopt;
                return Reply {ScriptedServer::response(201, {})};
            },
            {QStringLiteral("c d.bin")}, QStringLiteral("the reader has no such item")},
        {"listing refused",
            [](MemoryReader &, const Request &request, const QByteArray &path) -> std::optional<Reply> {
                // Only the listing with Depth 1 is refused; a lookup of the folder by another
                // depth still gets its answer.
                if (request.method != "PROPFIND" || !path.endsWith("/src/") || request.header("Depth") != "1")
                    return std::nullopt;
                return Reply {ScriptedServer::response(500, "no")};
            },
            files, QStringLiteral("the upload could not be checked: the reader answered with status 500"),
            false},
    };
    int round = 0;
    for (const auto &c : cases) {
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (selected ? ", files selected" : ", their folder"));
            // A folder of its own each time; the selected files go into one that holds another.
            const QString dest =
                QStringLiteral("/up%1/").arg(++round) + (selected ? QStringLiteral("src/") : QString());
            QDir(docPath(QStringLiteral("in"))).removeRecursively();
            QList<QUrl> items {localUrl(QStringLiteral("in/src/"))};
            if (selected) {
                items.clear();
                // This file makes the destination folder exist, so that the task finds something
                // to list before it uploads.
                m_reader.put(dest.toUtf8() + "other.txt", "other");
            }
            for (int i = 0; i < files.size(); ++i) {
                ASSERT_TRUE(writeFile(docPath(QStringLiteral("in/src/") + files[i]), patternData(3000, i)));
                if (selected)
                    items << localUrl(QStringLiteral("in/src/") + files[i]);
            }
            m_reader.setIntercept([this, &c](const Request &request, const QByteArray &path) {
                return c.intercept(m_reader, request, path);
            });
            const qsizetype from = m_reader.log().size();
            const FileTaskPtr task = queue(items, itemUrl(dest), FileTaskActionMove);
            ASSERT_TRUE(waitIdle());
            m_reader.setIntercept({});
            for (const QString &file : files) {
                // In the first round a.bin goes to /up1/src/a.bin through its folder, in the
                // second to /up2/src/a.bin directly, since dest then already ends in src/.
                const QString target = (selected ? dest : dest + QStringLiteral("src/")) + file;
                // Single lookups are expected only where selected files meet a refused listing:
                // nothing else tells whether their targets are free. A folder that the task has
                // just made is known to be empty and needs none.
                EXPECT_EQ(m_reader.log().mid(from).count(QStringLiteral("PROPFIND ") + target),
                    selected && !c.listed ? 1 : 0)
                    << target.toStdString();
            }

            QStringList failed;
            for (const FailedItem &failure : task->failures()) {
                // The URL of a folder ends in a slash, which makes fileName() empty.
                const QString name = failure.item.fileName();
                if (name.isEmpty())
                    continue; // the folder, kept for what it still holds
                failed << name;
                EXPECT_EQ(failure.reason, c.reason) << name.toStdString();
            }
            failed.sort();
            EXPECT_EQ(failed, c.kept);
            // A folder that keeps a file counts as a failure of its own. With one file short that
            // gives 2 for the folder and 1 for the selected files; with the listing refused it
            // gives 4 and 3.
            EXPECT_EQ(task->failedItems, c.kept.size() + (selected ? 0 : 1));
            EXPECT_TRUE(QFileInfo(docPath(QStringLiteral("in/src"))).isDir());
            for (int i = 0; i < files.size(); ++i) {
                SCOPED_TRACE(files[i].toStdString());
                const QString source = docPath(QStringLiteral("in/src/") + files[i]);
                if (c.kept.contains(files[i]))
                    EXPECT_EQ(readFile(source), patternData(3000, i));
                else
                    EXPECT_FALSE(QFileInfo::exists(source));
            }
        }
    }
}

// Files selected together from two folders may share a name: the second finds the first's upload
// there and asks before it replaces it.
TEST_F(ScriptedRouteTest, SelectedFilesOfOneNameAskBeforeTheSecondReplacesTheFirst)
{
    // same.bin is not in the destination at the start, so a listing made then shows both targets
    // free. The second file must not rely on it once the first has been uploaded.
    m_reader.put("/dest/other.txt", "other");
    ASSERT_TRUE(writeFile(docPath(QStringLiteral("one/same.bin")), patternData(2000, 1)));
    ASSERT_TRUE(writeFile(docPath(QStringLiteral("two/same.bin")), patternData(2500, 2)));
    m_answers = {SkipOnce};
    const FileTaskPtr task =
        queue({localUrl(QStringLiteral("one/same.bin")), localUrl(QStringLiteral("two/same.bin"))},
            itemUrl(QStringLiteral("/dest/")));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(task->failedItems, 0);
    EXPECT_EQ(questions().size(), 1);
    EXPECT_EQ(m_reader.file("/dest/same.bin"), patternData(2000, 1));
}

// Finished items reach the main thread about once a second, not once each, and the last state of
// the task always does.
TEST_F(ScriptedRouteTest, ManySmallFilesNotifyTheMainThreadAboutOnceASecond)
{
    constexpr int files = 40;
    for (int i = 0; i < files; ++i)
        m_reader.put("/src/f" + QByteArray::number(i) + ".bin", patternData(500, i));
    ASSERT_TRUE(QDir().mkpath(docPath(QStringLiteral("in"))));
    QElapsedTimer clock;
    clock.start();
    const FileTaskPtr task = queue({itemUrl(QStringLiteral("/src/"))}, localUrl(QStringLiteral("in/")));
    ASSERT_TRUE(waitIdle());
    const qint64 seconds = clock.elapsed() / 1000;
    EXPECT_EQ(task->failedItems, 0);
    EXPECT_EQ(tree(docPath(QStringLiteral("in/src"))).size(), files);

    int refreshes = 0;
    int lastRefresh = -1;
    int lastProgress = -1;
    const QList<Post> all = posts();
    for (int i = 0; i < all.size(); ++i) {
        // Refreshes of other folders, such as in/, are left out: only those for the folder the
        // files arrive in are limited.
        if (all[i].name == QLatin1String("RefreshContentOfDirectoryNotification") &&
            all[i].object.toUrl().path().endsWith(QLatin1String("/in/src/"))) {
            ++refreshes;
            lastRefresh = i;
        }
        if (all[i].name == QLatin1String("FileTransferInProgressNotification") && all[i].inTransferring)
            lastProgress = i;
    }
    EXPECT_GE(refreshes, 1);
    // Whole seconds are rounded down, and the 2 on top leave room for the part cut off and for the
    // last refresh: a run of 0.4 seconds may post 2, far fewer than its 40 files.
    EXPECT_LE(refreshes, seconds + 2);
    // The folder's last refresh comes with the task's end, after its last file.
    EXPECT_GT(lastRefresh, 0);
    EXPECT_GT(lastProgress, 0);
}

TEST_F(ScriptedRouteTest, CancelDuringTheSecondOfFiveItemsRunsTheNextTask)
{
    QList<QUrl> items;
    for (int i = 1; i <= 5; ++i) {
        const QByteArray path = "/src/f" + QByteArray::number(i) + ".bin";
        m_reader.put(path, patternData(4000, i));
        items << itemUrl(QString::fromLatin1(path));
    }
    // The second file's body stops half-way, as a slow reader's would.
    const QByteArray second = patternData(4000, 2);
    m_reader.setIntercept([second](const Request &request, const QByteArray &path) -> std::optional<Reply> {
        if (request.method != "GET" || path != "/src/f2.bin")
            return std::nullopt;
        Reply reply {ScriptedServer::response(200, second)};
        // data holds headers and body, so counting back from its end stops the reply with 2000 of
        // the 4000 body bytes unsent.
        reply.stallAfter = reply.data.size() - 2000;
        return reply;
    });
    ASSERT_TRUE(QDir().mkpath(docPath(QStringLiteral("in"))));
    ASSERT_TRUE(writeFile(docPath(QStringLiteral("next/n.txt")), "next"));
    const FileTaskPtr first = queue(items, localUrl(QStringLiteral("in/")));
    const FileTaskPtr second_task =
        queue({localUrl(QStringLiteral("next/n.txt"))}, localUrl(QStringLiteral("in/")));

    // The cancel must fall into the second file. Its request in the log shows that it has started;
    // a cancel sent earlier could hit f1.bin, which is expected to arrive whole.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return m_reader.log().contains(QStringLiteral("GET /src/f2.bin")); }, 30000));
    FileHandle::instance()->setTransferCancelled(true);
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(first->state, FileTaskStateCancelled);
    EXPECT_EQ(second_task->state, FileTaskStateDone);
    // f1.bin had arrived before the cancel and stays, f2.bin is not there, and n.txt shows that
    // the cancel ended the first task only.
    EXPECT_EQ(tree(docPath(QStringLiteral("in"))),
        (QList<QPair<QString, QByteArray>> {
            {QStringLiteral("f1.bin"), patternData(4000, 1)}, {QStringLiteral("n.txt"), "next"}}));
    for (const char *late : {"GET /src/f3.bin", "GET /src/f4.bin", "GET /src/f5.bin"})
        EXPECT_FALSE(m_reader.log().contains(QString::fromLatin1(late))) << late;
}

TEST_F(ScriptedRouteTest, ReaderVanishingMidFileFailsWithinTheBoundAndLosesNothing)
{
    NetworkLimits::setTransferStallTimeout(std::chrono::milliseconds(300));
    NetworkLimits::setRequestTimeout(std::chrono::milliseconds(300));
    const QByteArray data = patternData(20000, 5);
    m_reader.put("/src/big.bin", data);
    m_reader.put("/src/small.bin", "small");
    m_reader.setIntercept([](const Request &request, const QByteArray &path) -> std::optional<Reply> {
        if (request.method == "GET" && path == "/src/big.bin") {
            Reply reply {ScriptedServer::response(200, patternData(20000, 5))};
            // The reply stops after 6000 bytes, headers included, so part of the file has already
            // arrived when the limit of 300 ms runs out.
            reply.stallAfter = 6000;
            return reply;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(QDir().mkpath(docPath(QStringLiteral("in"))));
    const FileTaskPtr task =
        queue({itemUrl(QStringLiteral("/src/big.bin")), itemUrl(QStringLiteral("/src/small.bin"))},
            localUrl(QStringLiteral("in/")), FileTaskActionMove);
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(task->failedItems, 1);
    EXPECT_EQ(m_reader.file("/src/big.bin"), data);
    EXPECT_FALSE(m_reader.log().contains(QStringLiteral("DELETE /src/big.bin")));
    // The next item still went, and its source went only after it arrived.
    EXPECT_EQ(tree(docPath(QStringLiteral("in"))),
        (QList<QPair<QString, QByteArray>> {{QStringLiteral("small.bin"), "small"}}));
    // small.bin was moved, so the reader no longer has it; big.bin above is still there because a
    // failed download must not lead to the deletion of its source.
    EXPECT_EQ(m_reader.file("/src/small.bin"), std::nullopt);
}

TEST_F(ScriptedRouteTest, HungReaderIsGivenUpOnOnceForTheUploadAndItsCleanUp)
{
    // The upload's bound runs out on the silent reader; its clean-up there must not wait a whole
    // request bound again (so long here that waiting it would outlast the test).
    NetworkLimits::setTransferStallTimeout(std::chrono::milliseconds(300));
    NetworkLimits::setRequestTimeout(std::chrono::hours(1));
    NetworkLimits::setCleanupGrace(std::chrono::milliseconds(200));
    m_reader.put("/dst/keep.bin", "keep");
    m_reader.setIntercept([](const Request &request, const QByteArray &) -> std::optional<Reply> {
        // PROPFIND is still answered, so the task gets as far as the upload; only the upload and
        // the deletion that cleans up after it are left hanging.
        if (request.method == "PUT" || request.method == "DELETE") {
            Reply silent;
            silent.silent = true;
            return silent;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(TestSupport::writeFile(docPath(QStringLiteral("a.bin")), patternData(1000)));
    const FileTaskPtr task = queue({localUrl(QStringLiteral("a.bin"))}, itemUrl(QStringLiteral("/dst/")));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(task->failedItems, 1);
    // The DELETE was sent, so the clean-up was tried; that waitIdle() returned shows it did not
    // wait out the hour.
    EXPECT_TRUE(m_reader.log().contains(QStringLiteral("DELETE /dst/a.bin")));
    EXPECT_TRUE(QFileInfo::exists(docPath(QStringLiteral("a.bin"))));
}

TEST_F(ScriptedRouteTest, CancelledServerSideCopyKeepsItsTargetAndTheSource)
{
    m_reader.put("/src/a.bin", patternData(3000, 4));
    m_reader.put("/dest/keep.txt", "k");
    // The reader takes its time over the copy; the cancel must not wait for it.
    m_reader.setIntercept([](const Request &request, const QByteArray &) -> std::optional<Reply> {
        if (request.method != "COPY")
            return std::nullopt;
        Reply reply {ScriptedServer::response(201, {})};
        reply.silent = true;
        return reply;
    });
    const FileTaskPtr task =
        queue({itemUrl(QStringLiteral("/src/a.bin"))}, itemUrl(QStringLiteral("/dest/")));
    // The cancel has to come while the COPY is under way, so the test waits until the reader has
    // logged it.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return m_reader.log().contains(QStringLiteral("COPY /src/a.bin")); }, 30000));
    FileHandle::instance()->setTransferCancelled(true);
    ASSERT_TRUE(waitIdle());
    m_reader.setIntercept({});

    EXPECT_EQ(task->state, FileTaskStateCancelled);
    // The reader may still be writing the target: what happens to it is not known, so it stays.
    EXPECT_FALSE(m_reader.log().contains(QStringLiteral("DELETE /dest/a.bin")));
    EXPECT_EQ(m_reader.file("/src/a.bin"), patternData(3000, 4));
    EXPECT_EQ(m_reader.file("/dest/keep.txt"), QByteArray("k"));
}

// A COPY or MOVE is carried out by the reader itself and has a time limit of its own, here 1500
// ms. A reply after 700 ms is past the stall limit of 200 ms but within that bound, so it must
// count. When no reply comes, the reader may or may not have done the work: a move counts as done
// if the files show it, as in the third case, and nothing is deleted on a guess.
TEST_F(ScriptedRouteTest, ServerSideCopyWaitsForItsOwnBoundAndNeverDeletesAnUnknownOutcome)
{
    // The transfer stall limit is far shorter than any of the waits below: it must not apply.
    NetworkLimits::setTransferStallTimeout(std::chrono::milliseconds(200));
    ReaderLink::setServerCopyTimeout(std::chrono::milliseconds(1500));
    const QByteArray data = patternData(3000, 6);
    const struct
    {
        const char *label;
        int action;
        int delayMs; // before the reader answers; -1: it never does
        bool applies; // the reader carries out the request whether or not it answers
        int failed;
        const char *reason;
    } cases[] = {
        {"slow copy is waited for", FileTaskActionCopy, 700, true, 0, nullptr},
        {"unanswered copy", FileTaskActionCopy, -1, false, 1, "the reader did not answer in time"},
        {"unanswered move the reader did", FileTaskActionMove, -1, true, 0, nullptr},
        {"unanswered move the reader did not do", FileTaskActionMove, -1, false, 1,
            "the reader did not answer in time"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Removes what the last case may have left: a target already there would raise an
        // overwrite question, and the check for an absent target would mean nothing.
        m_reader.remove("/dest/a.bin");
        m_reader.put("/src/a.bin", data);
        m_reader.put("/dest/keep.txt", "k");
        // log() has one line per request, so the request count is also the index where this case's
        // lines begin.
        const auto before = m_reader.server().requestCount();
        MemoryReader *reader = &m_reader;
        m_reader.setIntercept(
            [&c, reader, &data](const Request &request, const QByteArray &path) -> std::optional<Reply> {
                if (request.method != "COPY" && request.method != "MOVE")
                    return std::nullopt;
                if (c.applies) {
                    reader->put("/dest/a.bin", data);
                    if (request.method == "MOVE")
                        reader->remove(path);
                }
                Reply reply {ScriptedServer::response(201, {})};
                reply.silent = c.delayMs < 0;
                reply.delayMs = qMax(c.delayMs, 0);
                return reply;
            });
        const FileTaskPtr task =
            queue({itemUrl(QStringLiteral("/src/a.bin"))}, itemUrl(QStringLiteral("/dest/")), c.action);
        ASSERT_TRUE(waitIdle());
        m_reader.setIntercept({});

        EXPECT_EQ(task->failedItems, c.failed);
        if (c.reason) {
            ASSERT_EQ(task->failures().size(), 1);
            EXPECT_TRUE(task->failures().first().reason.contains(QLatin1String(c.reason)))
                << task->failures().first().reason.toStdString();
        }
        const QStringList log = m_reader.log().mid(before);
        EXPECT_FALSE(log.contains(QStringLiteral("DELETE /dest/a.bin")))
            << log.join(QLatin1Char(',')).toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("DELETE /src/a.bin")));
        EXPECT_EQ(m_reader.file("/dest/a.bin"), c.applies ? std::optional<QByteArray>(data) : std::nullopt);
        // After a move that the reader did carry out, the source is gone by the reader's own hand,
        // so it is not looked for there.
        if (c.action == FileTaskActionCopy || !c.applies) {
            EXPECT_EQ(m_reader.file("/src/a.bin"), data);
        }
    }
}

TEST_F(ScriptedRouteTest, ProgressReachesTheWholeForObserversThatRunLate)
{
    m_reader.put("/src/big.bin", patternData(300000, 8));
    ASSERT_TRUE(QDir().mkpath(docPath(QStringLiteral("in"))));
    queue({itemUrl(QStringLiteral("/src/big.bin"))}, localUrl(QStringLiteral("in/")));
    // The start post has to be seen first; then the long sleep below blocks the main thread while
    // the file is on its way.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return std::any_of(m_posts.cbegin(), m_posts.cend(), [](const Post &post) {
                return post.name == QLatin1String("FileStartTransferringNotification");
            });
        },
        30000));
    // The main thread is busy while the file goes: its observers see the posts only after the run.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(waitIdle());

    // Starts below any real progress, so a run without a progress post fails. Posts with other
    // kinds of object are passed over, and the last number has to be exactly 1.
    float last = -1.0f;
    for (const Post &post : std::as_const(m_posts)) {
        if (post.name == QLatin1String("FileTransferInProgressNotification") &&
            post.object.typeId() == QMetaType::Float)
            last = post.object.toFloat();
    }
    EXPECT_EQ(last, 1.0f);
    EXPECT_EQ(readFile(docPath(QStringLiteral("in/big.bin"))), patternData(300000, 8));
}

TEST_F(ScriptedRouteTest, ReaderNamesNeverLeaveTheDestination)
{
    // put() stores the second name with its %2F undecoded, so the listing sees no slash in it and
    // names it as a file of /src/dir/. Once decoded it reads ../../escape.txt, which from in/dir/
    // leads to the documents folder itself.
    m_reader.put("/src/dir/ok.txt", "ok");
    // Listed under its raw name: it decodes to a path that climbs out of the folder.
    m_reader.put("/src/dir/..%2F..%2Fescape.txt", "evil");
    ASSERT_TRUE(QDir().mkpath(docPath(QStringLiteral("in"))));
    queue({itemUrl(QStringLiteral("/src/dir/"))}, localUrl(QStringLiteral("in/")));
    ASSERT_TRUE(waitIdle());
    // The whole documents folder is compared, which covers a climb out of in/dir/ by two levels;
    // the line after it covers one level more.
    EXPECT_EQ(tree(docs()), (QList<QPair<QString, QByteArray>> {{QStringLiteral("in/dir/ok.txt"), "ok"}}));
    EXPECT_FALSE(QFileInfo::exists(docs() + QStringLiteral("/../escape.txt")));
}
