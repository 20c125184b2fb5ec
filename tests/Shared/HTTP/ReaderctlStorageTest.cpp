/*
 * Runs the built readerctl tool as a child process and judges it by its exit code, its output and
 * what it leaves on the server or on disk. One fixture puts it against an Apache that asks for a
 * login, the other against scripted replies that Apache does not give. Both go through
 * runReaderctl(), which waits for the process to end before the test looks at anything.
 */
#include "support/HttpTestSupport.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

using HttpTestSupport::fileSha256;
using HttpTestSupport::patternData;
using HttpTestSupport::sha256;

namespace {

// What one finished run left behind, with both output streams decoded as UTF-8.
struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Puts the shared options before the command and its arguments, and points the tool at a Documents
// folder below `dir`. Without the password flag no login is passed at all, which is how the tests
// provoke a refusal.
ToolRun runReaderctl(const QString &dir, const QStringList &args, bool withPassword)
{
    QStringList all {QStringLiteral("--documents"), dir + QStringLiteral("/Documents")};
    if (withPassword)
        all << QStringLiteral("--user") << QStringLiteral("admin") << QStringLiteral("--password")
            << QStringLiteral("pw");
    QProcess process;
    process.start(TestSupport::builtTool(QStringLiteral("readerctl")), all + args);
    // Blocks this thread, so a scripted server in the same process has to answer from another one.
    // After 60 seconds the expectation fails, but the function still returns what it has.
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

// Starts each test with a small tree on an Apache that requires the login "admin:pw", the same one
// runReaderctl() passes.
class ReaderctlStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_apache = std::make_unique<ApacheServer>(ApacheServer::Options {QStringLiteral("admin:pw"), true});
        ASSERT_TRUE(m_apache->addFile(QStringLiteral("DCIM/100MEDIA/a.jpg"), "jpeg"));
        ASSERT_TRUE(m_apache->addFile(QStringLiteral("notes.txt"), "hello"));
        // Named like a picture but placed under "config": the recursive media listing must leave
        // it out.
        ASSERT_TRUE(m_apache->addFile(QStringLiteral("config/c.jpg"), "never"));
        ASSERT_TRUE(m_apache->start()) << m_apache->error().toStdString();
    }

    ToolRun readerctl(const QStringList &args, bool withPassword = true)
    {
        return runReaderctl(m_dir.path(), args, withPassword);
    }

    QString url(const QString &path) const { return m_apache->baseUrl() + path; }

    QTemporaryDir m_dir;
    std::unique_ptr<ApacheServer> m_apache;
};

TEST_F(ReaderctlStorageTest, ListsAndChangesTheTree)
{
    const ToolRun list = readerctl({QStringLiteral("ls"), url(QStringLiteral("/"))});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    QStringList lines = list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The order in which the server lists a folder is not fixed, so the lines are sorted before
    // they are compared. Capitals sort first, which puts DCIM ahead of config.
    lines.sort();
    EXPECT_EQ(lines,
        (QStringList {
            QStringLiteral("16 5 notes.txt"), QStringLiteral("29 0 DCIM"), QStringLiteral("29 0 config")}));

    const ToolRun media = readerctl({QStringLiteral("ls"), url(QStringLiteral("/")),
        QStringLiteral("--recursive"), QStringLiteral("--media")});
    EXPECT_EQ(media.exitCode, 0);
    // The second number is the size, 4 for the bytes "jpeg". A recursive listing prints the path
    // from the root, where the plain one prints the bare name.
    EXPECT_EQ(media.out, QStringLiteral("6 4 /DCIM/100MEDIA/a.jpg\n"));

    EXPECT_EQ(readerctl({QStringLiteral("mkdir"), url(QStringLiteral("/New/"))}).exitCode, 0);
    EXPECT_TRUE(QFileInfo(m_apache->pathOf(QStringLiteral("New"))).isDir());
    // The name is taken by a folder, so the rename must fail and leave notes.txt in place; the
    // next rename depends on that.
    EXPECT_EQ(
        readerctl({QStringLiteral("mv"), url(QStringLiteral("/notes.txt")), QStringLiteral("DCIM")}).exitCode,
        1);
    EXPECT_EQ(readerctl({QStringLiteral("mv"), url(QStringLiteral("/notes.txt")), QStringLiteral("n.txt")})
                  .exitCode,
        0);
    // One call removes a file and a folder. Repeating it for the file further down must fail,
    // because the item is gone by then.
    EXPECT_EQ(readerctl({QStringLiteral("rm"), url(QStringLiteral("/n.txt")), url(QStringLiteral("/New/"))})
                  .exitCode,
        0);
    EXPECT_FALSE(QFileInfo::exists(m_apache->pathOf(QStringLiteral("n.txt"))));
    EXPECT_FALSE(QFileInfo::exists(m_apache->pathOf(QStringLiteral("New"))));
    EXPECT_EQ(readerctl({QStringLiteral("rm"), url(QStringLiteral("/n.txt"))}).exitCode, 1);

    // Without credentials nobody answers the login: a failure, not a hang, and said as such.
    const ToolRun refused = readerctl({QStringLiteral("ls"), url(QStringLiteral("/"))}, false);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QLatin1String("unauthorised"))) << refused.err.toStdString();
    // By now notes.txt has been renamed and removed, so the item really is missing. Without a
    // login the tool cannot know that, and has to report the refusal instead.
    const ToolRun copy =
        readerctl({QStringLiteral("copy"), url(QStringLiteral("/notes.txt")), m_dir.path()}, false);
    EXPECT_EQ(copy.exitCode, 1);
    EXPECT_TRUE(copy.err.contains(QLatin1String("unauthorised"))) << copy.err.toStdString();
    EXPECT_FALSE(copy.err.contains(QLatin1String("no such item")));
    // A command without its address is a usage error and exits with 2, apart from the 1 of an
    // operation that failed.
    EXPECT_EQ(readerctl({QStringLiteral("ls")}).exitCode, 2);
}

TEST_F(ReaderctlStorageTest, FetchesAndPutsFiles)
{
    // Three bytes over 1 MiB, so the last piece is a short one.
    const QByteArray data = patternData(1024 * 1024 + 3);
    const QString source = m_dir.path() + QStringLiteral("/source.bin");
    ASSERT_TRUE(TestSupport::writeFile(source, data));
    // The escaped space in the address must become a real one in the file name on the server.
    EXPECT_EQ(readerctl({QStringLiteral("put"), source, url(QStringLiteral("/up%20here.bin"))}).exitCode, 0);
    EXPECT_EQ(fileSha256(m_apache->pathOf(QStringLiteral("up here.bin"))), sha256(data));
    EXPECT_EQ(readerctl({QStringLiteral("put"), source, url(QStringLiteral("/x.bin"))}, false).exitCode, 1);

    const QString back = m_dir.path() + QStringLiteral("/back.bin");
    const ToolRun fetch = readerctl({QStringLiteral("fetch"), url(QStringLiteral("/up%20here.bin")), back});
    EXPECT_EQ(fetch.exitCode, 0) << fetch.err.toStdString();
    EXPECT_EQ(fileSha256(back), sha256(data));

    // A missing file fails and leaves what was at the target alone.
    const ToolRun missing = readerctl({QStringLiteral("fetch"), url(QStringLiteral("/none.bin")), back});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(fileSha256(back), sha256(data));
    // The pattern matches partial files next to the target; a failed fetch must not leave one
    // there.
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("back.bin.part*")}, QDir::Files).size(), 0);
}

namespace {

// Builds the smallest listing that describes one folder: its address and the collection type. The
// address goes into the XML as it is, so it must not hold characters that need escaping.
QByteArray folderEntry(const QByteArray &href)
{
    return R"(<?xml version="1.0"?><D:multistatus xmlns:D="DAV:"><D:response><D:href>)" + href +
        "</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop>"
        "</D:propstat></D:response></D:multistatus>";
}

} // namespace

// Servers that behave as nginx, lighttpd or a broken reader do, where Apache does not.
class ReaderctlScriptedTest : public ::testing::Test
{
protected:
    // Always passes the login; these servers do not check it.
    ToolRun readerctl(const QStringList &args) { return runReaderctl(m_dir.path(), args, true); }
    QString url(const QString &path) const { return m_server->baseUrl() + path; }

    QTemporaryDir m_dir;
    std::unique_ptr<ScriptedServer> m_server;
};

// A folder address given without its slash must be resolved before anything is changed. The tool
// has to end up at "/Dir/" and send DELETE and MOVE there, whichever way the server rejects the
// bare name.
TEST_F(ReaderctlScriptedTest, FolderNamedWithoutItsSlashIsFoundFirst)
{
    using Reply = ScriptedServer::Reply;
    using Request = ScriptedServer::Request;
    const struct
    {
        const char *label;
        Reply bareFolder; // what a request on "/Dir" gets
    } servers[] = {
        {"conflict, as nginx answers", {ScriptedServer::response(409, "Conflict")}},
        {"permanent redirect, as lighttpd answers",
            {ScriptedServer::response(308, {}, {{"Location", "/Dir/"}})}},
    };
    for (const auto &server : servers) {
        SCOPED_TRACE(server.label);
        const Reply bare = server.bareFolder;
        m_server = std::make_unique<ScriptedServer>([bare](const Request &request) {
            // Tested before the method, so a lookup of the bare name is rejected just like a
            // change would be.
            if (request.target == "/Dir")
                return bare;
            if (request.method == "PROPFIND" && request.target == "/Dir/")
                return Reply {ScriptedServer::response(207, folderEntry("/Dir/"))};
            // Lookups of anything else, "/None" among them, find nothing, which must lead to the
            // message "no such item".
            if (request.method == "PROPFIND")
                return Reply {ScriptedServer::response(404, {})};
            return Reply {ScriptedServer::response(request.method == "MOVE" ? 201 : 204, {})};
        });
        ASSERT_TRUE(m_server->isListening());
        const ToolRun removed = readerctl({QStringLiteral("rm"), url(QStringLiteral("/Dir"))});
        EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
        const ToolRun moved =
            readerctl({QStringLiteral("mv"), url(QStringLiteral("/Dir")), QStringLiteral("Other")});
        EXPECT_EQ(moved.exitCode, 0) << moved.err.toStdString();
        const ToolRun missing = readerctl({QStringLiteral("rm"), url(QStringLiteral("/None"))});
        EXPECT_EQ(missing.exitCode, 1);
        EXPECT_TRUE(missing.err.contains(QLatin1String("no such item"))) << missing.err.toStdString();

        QList<QByteArray> changes;
        // Lookups are left out, since their number does not matter. What remains are the requests
        // that change something, so a DELETE sent to "/Dir" or to "/None" would show up here.
        for (const Request &request : m_server->requests()) {
            if (request.method != "PROPFIND")
                changes << request.method + ' ' + request.target + ' ' + request.header("Destination");
        }
        // DELETE has no Destination, hence the space at its end. The target of the MOVE is a full
        // address and keeps the slash of a folder.
        EXPECT_EQ(changes,
            (QList<QByteArray> {"DELETE /Dir/ ", "MOVE /Dir/ " + m_server->baseUrl().toUtf8() + "/Other/"}));
        m_server.reset();
    }
}

TEST_F(ReaderctlScriptedTest, UnreadableListingSaysSo)
{
    // The status says success but the XML breaks off in the middle of a tag.
    m_server = std::make_unique<ScriptedServer>([](const ScriptedServer::Request &) {
        return ScriptedServer::Reply {
            ScriptedServer::response(207, "<D:multistatus xmlns:D=\"DAV:\"><D:resp")};
    });
    ASSERT_TRUE(m_server->isListening());
    const ToolRun list = readerctl({QStringLiteral("ls"), url(QStringLiteral("/"))});
    EXPECT_EQ(list.exitCode, 1);
    EXPECT_TRUE(list.err.contains(QLatin1String("could not be read"))) << list.err.toStdString();
    // 207 is the normal status of a listing, so showing it as the cause would mislead the user.
    EXPECT_FALSE(list.err.contains(QLatin1String("207")));
}
