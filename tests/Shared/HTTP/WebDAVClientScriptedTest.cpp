/*
 * Runs WebDAVClient against a scripted server whose handler decides the reply to each request, so
 * a test can delay, cut off, stall or drip an answer and choose when a connection closes. serve()
 * starts the server and makes it the current reader; the client then works on another thread, and
 * the test reads back the results and the requests and connections the server recorded. Time
 * limits, listing caps and the current login prompt are set through static calls that reach
 * clients without being passed to them, so they must be in place before the client runs. A prompt
 * that lives on a test's stack has to be replaced before the test ends.
 */
#include "support/HttpTestSupport.h"

#include "Shared/HTTP/HTTPClient.h"
#include "Shared/HTTP/HTTPPut.h"
#include "Shared/HTTP/LoginPrompt.h"
#include "Shared/HTTP/NetworkLimits.h"
#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/HTTP/WebDAVRequest.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <thread>

using HttpTestSupport::onWorker;
using Reply = ScriptedServer::Reply;
using Request = ScriptedServer::Request;

namespace {

// Builds one entry of a multistatus. The href goes in as it stands, so callers pass it already
// percent-encoded, or broken on purpose. The collection element is what makes an entry a folder;
// the length is 1 for both kinds.
QByteArray entry(const QByteArray &href, bool folder)
{
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" +
        (folder ? QByteArray("<D:resourcetype><D:collection/></D:resourcetype>")
                : QByteArray("<D:resourcetype/>")) +
        "<D:getcontentlength>1</D:getcontentlength></D:prop></D:propstat></D:response>";
}

// Declares the "D" prefix that entry() uses; without this element around them the entries are not
// valid XML.
QByteArray multistatus(const QByteArray &entries)
{
    return R"(<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">)" + entries +
        "</D:multistatus>";
}

Reply multistatusReply(const QByteArray &entries)
{
    return {ScriptedServer::response(207, multistatus(entries), {{"Content-Type", "text/xml"}})};
}

QStringList namesOf(const FileItemList &items)
{
    QStringList names;
    for (const auto &item : items)
        names << item->name;
    return names;
}

} // namespace

class WebDAVScriptedTest : public HttpTest
{
protected:
    // Each call replaces the server and points the reader at the new one, so itemUrl() has to be
    // called after it. What a handler captures by reference must outlive the server.
    void serve(ScriptedServer::Handler handler)
    {
        m_server = std::make_unique<ScriptedServer>(std::move(handler));
        ASSERT_TRUE(m_server->isListening());
        useReader(m_server->baseUrl());
    }

    std::unique_ptr<ScriptedServer> m_server;
};

TEST_F(WebDAVScriptedTest, SendsTheListingRequest)
{
    // The first entry is the folder itself, as a server reports it for depth 1; it must not show
    // up in the list.
    serve([](const Request &) {
        return multistatusReply(entry("/A%20B/", true) + entry("/A%20B/x.jpg", false));
    });
    FileItemList list;
    bool ok = false;
    onWorker([&] {
        WebDAVClient client;
        // Passed without a trailing slash and with a bare space; the request below has to carry
        // "/A%20B/".
        ok = client.listDir(itemUrl(QStringLiteral("/A B")), list);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(namesOf(list), QStringList {QStringLiteral("x.jpg")});
    ASSERT_EQ(m_server->requestCount(), 1);
    const Request request = m_server->requests()[0];
    EXPECT_EQ(request.method, "PROPFIND");
    EXPECT_EQ(request.target, "/A%20B/");
    // Depth 1 asks for the folder and its direct children only.
    EXPECT_EQ(request.header("Depth"), "1");
    EXPECT_EQ(request.body, WebDAVRequest::listingBody());
    // Credentials are not sent before the server asks for them.
    EXPECT_FALSE(request.hasHeader("Authorization"));
}

TEST_F(WebDAVScriptedTest, ListingFailures)
{
    // A complete answer that would list "a.jpg", so the cases built on it fail through their
    // status or the way they are delivered, not through their content.
    const QByteArray good = multistatus(entry("/", true) + entry("/a.jpg", false));
    // A usable body does not make up for a bad status: the 500 case carries the same XML as a good
    // reply. The redirect counts as a failure too and is not followed to a listing.
    const struct
    {
        const char *label;
        Reply reply;
    } cases[] = {
        // The listing limit is shortened below; this reader would answer well, but too late.
        {"answer after the limit", {ScriptedServer::response(207, good), 3000}},
        {"stalls inside the body", {ScriptedServer::response(207, good), 0, 150}},
        {"truncated multistatus", {ScriptedServer::response(207, good.left(good.size() / 2), {}, false)}},
        {"not found", {ScriptedServer::response(404, "<html>Not Found</html>")}},
        {"redirect", {ScriptedServer::response(302, {}, {{"Location", "/elsewhere/"}})}},
        {"server error with multistatus", {ScriptedServer::response(500, good)}},
        {"connection closed", {QByteArray()}},
    };
    // Far below the 3000 ms that the late answer takes, and short enough to end the stalled one
    // quickly.
    NetworkLimits::setListingTimeout(std::chrono::milliseconds(400));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const Reply reply = c.reply;
        serve([reply](const Request &) { return reply; });
        // Starts with one item, so the check can tell an untouched list from one that was cleared
        // or added to.
        FileItemList list {std::make_shared<FileItem>()};
        bool ok = true;
        onWorker([&] {
            WebDAVClient client;
            ok = client.listDir(itemUrl(QStringLiteral("/")), list);
        });
        EXPECT_FALSE(ok);
        EXPECT_EQ(list.size(), 1); // nothing appended
        // Ends this case's server before the next one starts its own.
        m_server.reset();
    }
}

TEST_F(WebDAVScriptedTest, HrefsOutsideTheFolderAreDropped)
{
    // The two ".." entries would lead out of the folder, the second only once it is decoded.
    // "a%2Fb.jpg" decodes to a name with a slash in it, and "%G1" is no valid escape. The folder
    // itself comes twice, and both must be left out. One bad href drops its own entry and does not
    // fail the listing.
    serve([](const Request &) {
        return multistatusReply(entry("/Photos/", true) + entry("/Photos/..", true) +
            entry("/Photos/%2e%2e/", true) + entry("/Photos/a%2Fb.jpg", false) +
            entry("/Photos/ok.jpg", false) + entry("/Photos/bad%G1", false) + entry("/Photos/", true));
    });
    FileItemList list;
    bool ok = false;
    onWorker([&] {
        WebDAVClient client;
        // Recursive, so that a folder wrongly kept would show up as a further request.
        ok = client.listDir(itemUrl(QStringLiteral("/Photos/")), list, true);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(namesOf(list), QStringList {QStringLiteral("/Photos/ok.jpg")});
    EXPECT_EQ(m_server->requestCount(), 1); // no folder to descend into
}

TEST_F(WebDAVScriptedTest, FailedSubfolderFailsTheListing)
{
    // The malformed case loses the last five characters of its closing tag, so the XML never ends
    // properly although its entry is complete.
    const struct
    {
        const char *label;
        Reply reply; // of "/A/"
    } cases[] = {
        {"server error", {ScriptedServer::response(500, "oops")}},
        {"forbidden", {ScriptedServer::response(403, "no")}},
        {"malformed", {ScriptedServer::response(207, multistatus(entry("/A/", true)).chopped(5))}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const Reply failing = c.reply;
        // The root names two subfolders and "/A/" comes first, so its failure is met before "/B/"
        // has been asked for.
        serve([failing](const Request &request) {
            if (request.target == "/")
                return multistatusReply(
                    entry("/", true) + entry("/A/", true) + entry("/B/", true) + entry("/r.jpg", false));
            if (request.target == "/A/")
                return failing;
            return multistatusReply(entry("/B/", true) + entry("/B/b.jpg", false));
        });
        FileItemList list;
        bool ok = true;
        onWorker([&] {
            WebDAVClient client;
            ok = client.listDir(itemUrl(QStringLiteral("/")), list, true);
        });
        // A partial tree is no listing of the tree; what came before stays in the list.
        EXPECT_FALSE(ok);
        // The root level had already been added when "/A/" failed. A caller must therefore go by
        // the return value, not by whether the list holds items.
        EXPECT_EQ(namesOf(list),
            (QStringList {QStringLiteral("/A"), QStringLiteral("/B"), QStringLiteral("/r.jpg")}));
        EXPECT_EQ(m_server->requestCount(), 2); // "/B/" is never asked for
        m_server.reset();
    }
}

TEST_F(WebDAVScriptedTest, DefaultNamespaceReplyLists)
{
    // The same vocabulary without a prefix: DAV: is the default namespace here. Matching element
    // names by a literal "D:" would find nothing in this reply.
    serve([](const Request &) {
        return Reply {ScriptedServer::response(207,
            R"(<?xml version="1.0"?><multistatus xmlns="DAV:">)"
            "<response><href>/</href><propstat><prop><resourcetype><collection/></resourcetype></prop>"
            "</propstat></response><response><href>/a.jpg</href><propstat><prop>"
            "<getcontentlength>3</getcontentlength><resourcetype/></prop></propstat></response>"
            "</multistatus>")};
    });
    FileItemList list;
    bool ok = false;
    onWorker([&] {
        WebDAVClient client;
        ok = client.listDir(itemUrl(QStringLiteral("/")), list);
    });
    EXPECT_TRUE(ok);
    ASSERT_EQ(namesOf(list), QStringList {QStringLiteral("a.jpg")});
    // The length stands before the resource type here, so the order of the properties must not
    // matter.
    EXPECT_EQ(list[0]->size, 3);
}

TEST_F(WebDAVScriptedTest, OversizedListingFailsClearly)
{
    // 4,000 entries, about 600 KB decoded, well under 64 KiB on the wire.
    QByteArray entries = entry("/", true);
    for (int i = 0; i < 4000; ++i)
        entries += entry("/p" + QByteArray::number(i) + ".jpg", false);
    const QByteArray plain = multistatus(entries);
    // qCompress() puts four bytes with the unpacked length in front of the zlib stream, and mid(4)
    // removes them.
    const QByteArray deflated = qCompress(plain, 9).mid(4); // zlib data, as "deflate" sends it
    // Shows that the size on the wire is far below both byte caps used here, so only a count of
    // the decoded bytes can trip the smaller one.
    ASSERT_LT(deflated.size(), 64 * 1024);
    serve([deflated](const Request &) {
        return Reply {ScriptedServer::response(
            207, deflated, {{"Content-Type", "text/xml"}, {"Content-Encoding", "deflate"}})};
    });
    // All cases get the same reply of 4,000 files. The caps decide: 5,000 entries and 1 MiB leave
    // room, 256 KiB is less than the decoded size, and 3,000 is less than the number of entries.
    const struct
    {
        const char *label;
        qint64 entryLimit;
        qint64 byteLimit;
        const char *error; // nullptr: lists
    } cases[] = {
        {"within both caps", 5000, 1024 * 1024, nullptr},
        {"decoded bytes over the cap", 5000, 256 * 1024, "bytes"},
        {"entries over the cap", 3000, 1024 * 1024, "entries"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        NetworkLimits::setListingEntryLimit(c.entryLimit);
        NetworkLimits::setListingByteLimit(c.byteLimit);
        FileItemList list;
        bool ok = false;
        QString error;
        onWorker([&] {
            WebDAVClient client;
            ok = client.listDir(itemUrl(QStringLiteral("/")), list);
            error = client.lastError();
        });
        EXPECT_EQ(ok, c.error == nullptr);
        if (c.error) {
            // A cap that is hit part of the way through leaves nothing in the list, not the
            // entries read so far.
            EXPECT_TRUE(list.isEmpty());
            EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
        } else {
            EXPECT_EQ(list.size(), 4000);
        }
    }
    // A recursive listing is one listing: its folders together stay under the entry cap.
    NetworkLimits::reset();
    // No single reply here holds more than three entries. Together they hold 3 + 2 + 2 = 7, or 4
    // without the folders' own entries, so the cap is passed only if the count carries on from
    // folder to folder.
    NetworkLimits::setListingEntryLimit(3);
    // Ends the old server first, since the next one answers by target.
    m_server.reset();
    serve([](const Request &request) {
        if (request.target == "/")
            return multistatusReply(entry("/", true) + entry("/A/", true) + entry("/B/", true));
        return multistatusReply(entry(request.target, true) + entry(request.target + "x.jpg", false));
    });
    FileItemList list;
    bool ok = true;
    onWorker([&] {
        WebDAVClient client;
        ok = client.listDir(itemUrl(QStringLiteral("/")), list, true);
    });
    EXPECT_FALSE(ok);
}

TEST_F(WebDAVScriptedTest, CancelStopsARunningListing)
{
    // A silent reply takes the request and sends nothing, which keeps the listing running until it
    // is cancelled.
    serve([](const Request &) {
        Reply reply {ScriptedServer::response(207, multistatus(entry("/", true)))};
        reply.silent = true;
        return reply;
    });
    // Lives outside the worker, because cancel() is called on it from this thread while listDir()
    // runs on the other.
    WebDAVClient client;
    FileItemList list;
    bool ok = true;
    std::atomic<bool> started {false};
    std::thread worker([&] {
        started = true;
        ok = client.listDir(itemUrl(QStringLiteral("/")), list);
    });
    // Waits until the request has reached the server. Cancelling earlier could hit a listing that
    // has not begun, and the two-argument listDir() would clear the flag again.
    TestSupport::waitUntil([&] { return m_server->requestCount() == 1; });
    client.cancel();
    // The worker writes "ok", so it is read only after the join.
    worker.join();
    EXPECT_TRUE(started);
    EXPECT_FALSE(ok);
    // A cancelled client refuses until listDir(folder, list) clears the flag.
    bool refused = true;
    onWorker([&] { refused = !client.listDir(itemUrl(QStringLiteral("/")), list, false); });
    EXPECT_TRUE(refused);
    // Still one request: the refusal comes before anything is sent.
    EXPECT_EQ(m_server->requestCount(), 1);
}

TEST_F(WebDAVScriptedTest, DeleteRunStopsAtTheFirstFailure)
{
    // Only the second of the three deletes is refused.
    serve([](const Request &request) {
        if (request.target == "/b.txt")
            return Reply {ScriptedServer::response(403, "Forbidden")};
        return Reply {ScriptedServer::response(204, {})};
    });
    bool ok = true;
    QList<QUrl> deleted;
    onWorker([&] {
        WebDAVClient client;
        ok = client.deleteFiles({itemUrl(QStringLiteral("/a.txt")), itemUrl(QStringLiteral("/b.txt")),
                                    itemUrl(QStringLiteral("/c.txt"))},
            &deleted);
    });
    EXPECT_FALSE(ok);
    // Holds what was deleted before the failure, so the caller knows what is gone although the run
    // as a whole failed.
    EXPECT_EQ(deleted, QList<QUrl> {itemUrl(QStringLiteral("/a.txt"))});
    const auto requests = m_server->requests();
    // The run ends at "/b.txt", so "/c.txt" is never asked for.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "DELETE");
    // A file is deleted without a Depth header; a folder gets "infinity", as
    // FolderRequestsEndInSlash checks.
    EXPECT_FALSE(requests[0].hasHeader("Depth"));
    EXPECT_EQ(requests[1].target, "/b.txt");
}

TEST_F(WebDAVScriptedTest, FolderRequestsEndInSlash)
{
    // Gives each method a success status that suits it: 201 for something created or moved, 204
    // for a delete.
    serve([](const Request &request) {
        if (request.method == "MKCOL")
            return Reply {ScriptedServer::response(201, {})};
        if (request.method == "MOVE")
            return Reply {ScriptedServer::response(201, {})};
        return Reply {ScriptedServer::response(204, {})};
    });
    bool renamed = false;
    bool deleted = false;
    bool made = false;
    onWorker([&] {
        WebDAVClient client;
        renamed = client.rename(itemUrl(QStringLiteral("/Old Dir/")), QStringLiteral("New;Dir"));
        deleted = client.deleteFiles({itemUrl(QStringLiteral("/Gone/"))});
        // The one URL here without a trailing slash; the request still has to end in one.
        made = client.createDirectory(itemUrl(QStringLiteral("/Made")));
    });
    EXPECT_TRUE(renamed);
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(made);
    const auto requests = m_server->requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].method, "MOVE");
    EXPECT_EQ(requests[0].target, "/Old%20Dir/");
    // The destination is a full URL. The new name is passed as plain text, so its ";" is encoded
    // as "%3B", and the slash is added because the source is a folder.
    EXPECT_EQ(requests[0].header("Destination"), m_server->baseUrl().toUtf8() + "/New%3BDir/");
    EXPECT_EQ(requests[0].header("Depth"), "infinity");
    // "F" makes the server refuse a target that exists, which is what RenamesWithoutOverwriting
    // sees as a 412.
    EXPECT_EQ(requests[0].header("Overwrite"), "F");
    EXPECT_EQ(requests[1].method, "DELETE");
    EXPECT_EQ(requests[1].target, "/Gone/");
    EXPECT_EQ(requests[1].header("Depth"), "infinity");
    EXPECT_EQ(requests[2].method, "MKCOL");
    EXPECT_EQ(requests[2].target, "/Made/");
}

TEST_F(WebDAVScriptedTest, LoginTimeDoesNotCountAgainstTheListing)
{
    // The pop-up and the reply after it each take less than the listing limit, together more.
    class SlowPrompt : public LoginPrompt
    {
    public:
        // Returns at once and answers 700 ms later from a timer in the application's thread. The
        // answer is copied into the timer's function because it is called after this method has
        // returned.
        void askForPassword(const Request &, Answer answer) override
        {
            QTimer::singleShot(
                700, QCoreApplication::instance(), [answer] { answer(true, QStringLiteral("pw")); });
        }
    } slow;
    // The prompt is held by pointer and lives on this stack, so the fixture's own prompt is put
    // back below before the test ends.
    LoginPrompt::setCurrent(&slow);
    // The pop-up takes 700 ms and the reply 600 ms. Each fits into 1000 ms, but the sum of 1300 ms
    // does not, so the listing succeeds only if the time spent on the login is left out.
    NetworkLimits::setListingTimeout(std::chrono::milliseconds(1000));
    // The prompt supplies only the password; the user name comes from the reader.
    const QByteArray expected = "Basic " + QByteArray("admin:pw").toBase64();
    serve([expected](const Request &request) {
        if (request.header("Authorization") != expected)
            return Reply {
                ScriptedServer::response(401, {}, {{"WWW-Authenticate", "Basic realm=\"Zembrik\""}})};
        Reply reply = multistatusReply(entry("/", true) + entry("/a.jpg", false));
        // Only the reply to the right credentials is slow; the challenge before it comes at once.
        reply.delayMs = 600;
        return reply;
    });
    FileItemList list;
    bool ok = false;
    onWorker([&] {
        WebDAVClient client;
        ok = client.listDir(itemUrl(QStringLiteral("/")), list);
    });
    LoginPrompt::setCurrent(&m_prompt);
    EXPECT_TRUE(ok);
    EXPECT_EQ(namesOf(list), QStringList {QStringLiteral("a.jpg")});
}

namespace {

// Shows every pop-up and never answers; records what was withdrawn.
class SilentPrompt : public LoginPrompt
{
public:
    // Drops the answer callback without calling it, so the request behind it can end only by its
    // time limit or by cancel().
    void askForPassword(const Request &, Answer) override { ++shown; }
    void withdraw(const Request &) override { ++withdrawn; }
    // Both counters are atomic because the test polls them while a client works on another thread.
    std::atomic<int> shown {0};
    std::atomic<int> withdrawn {0};
};

} // namespace

TEST_F(WebDAVScriptedTest, UnansweredLoginEndsEveryRequestWithinItsBound)
{
    SilentPrompt silent;
    LoginPrompt::setCurrent(&silent);
    serve([](const Request &) {
        return Reply {ScriptedServer::response(401, {}, {{"WWW-Authenticate", "Basic realm=\"Zembrik\""}})};
    });
    // Listings and other requests have separate limits, and this test uses both kinds.
    NetworkLimits::setListingTimeout(std::chrono::milliseconds(300));
    NetworkLimits::setRequestTimeout(std::chrono::milliseconds(300));
    bool listed = true;
    // Starts as a real item, so the null check below proves that the call returned nothing.
    FileItemPtr info = std::make_shared<FileItem>();
    bool deleted = true;
    QString error;
    onWorker([&] {
        WebDAVClient client;
        FileItemList list;
        listed = client.listDir(itemUrl(QStringLiteral("/")), list);
        info = client.getFileInfo(itemUrl(QStringLiteral("/a.jpg")));
        deleted = client.deleteFiles({itemUrl(QStringLiteral("/a.jpg"))});
        error = client.lastError();
    });
    EXPECT_FALSE(listed);
    EXPECT_FALSE(info);
    EXPECT_FALSE(deleted);
    // The text belongs to the delete, the last of the three. A login that nobody answers is
    // reported like a reader that does not answer.
    EXPECT_EQ(error, QStringLiteral("the reader did not answer in time"));
    // Each request shows its own pop-up; an unanswered one does not stop the next request from
    // asking.
    EXPECT_EQ(silent.shown, 3);
    // The withdrawal may come a little after the request has ended, so the test waits for it
    // before checking the count.
    TestSupport::waitUntil([&] { return silent.withdrawn == 3; });
    EXPECT_EQ(silent.withdrawn, 3);

    // With long bounds, cancel() ends a request waiting for its pop-up.
    NetworkLimits::reset();
    WebDAVClient client;
    FileItemPtr cancelledInfo = std::make_shared<FileItem>();
    // A thread of its own instead of onWorker(), so that this thread is free to cancel while the
    // request waits.
    std::thread worker([&] { cancelledInfo = client.getFileInfo(itemUrl(QStringLiteral("/b.jpg"))); });
    // The fourth pop-up is the sign that the request has come as far as waiting for its login.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return silent.shown == 4; }));
    client.cancel();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return silent.withdrawn == 4; }));
    worker.join();
    EXPECT_FALSE(cancelledInfo);
    // A cancelled request is told apart from one that ran out of time.
    EXPECT_EQ(client.lastFailure(), WebDAVClient::Failure::Cancelled);
    // The silent prompt goes away with this test, so it must no longer be the current one.
    LoginPrompt::setCurrent(&m_prompt);
}

TEST_F(WebDAVScriptedTest, TrickleDoesNotKeepARequestAlive)
{
    // One byte at a time, each well within the bound: the whole reply never is.
    const QByteArray reply = ScriptedServer::response(
        207, multistatus(entry("/a.jpg", false) + QByteArray(2000, ' ').prepend("<!-- ").append(" -->")));
    // At one byte every 20 ms, the 2,000 spaces alone take 40 seconds. A limit that started over
    // with each byte would never run out; only one on the whole request ends it after 400 ms.
    serve([reply](const Request &) {
        Reply trickle {reply};
        trickle.dripBytes = 1;
        trickle.dripIntervalMs = 20;
        return trickle;
    });
    NetworkLimits::setRequestTimeout(std::chrono::milliseconds(400));
    NetworkLimits::setListingTimeout(std::chrono::milliseconds(400));
    FileItemPtr info = std::make_shared<FileItem>();
    bool listed = true;
    onWorker([&] {
        WebDAVClient client;
        info = client.getFileInfo(itemUrl(QStringLiteral("/a.jpg")));
        FileItemList list;
        listed = client.listDir(itemUrl(QStringLiteral("/")), list);
    });
    EXPECT_FALSE(info);
    EXPECT_FALSE(listed);
}

TEST_F(WebDAVScriptedTest, SilentReaderEndsEveryRequestWithinItsBound)
{
    serve([](const Request &) {
        // The request arrives and is counted, but no byte ever comes back.
        Reply reply;
        reply.silent = true;
        return reply;
    });
    NetworkLimits::setRequestTimeout(std::chrono::milliseconds(300));
    NetworkLimits::setListingTimeout(std::chrono::milliseconds(300));
    // The start values all stand for success, so each failure checked below must come from its own
    // call.
    bool listed = true;
    FileItemPtr info = std::make_shared<FileItem>();
    bool deleted = true;
    bool renamed = true;
    WebDAVClient::MkcolResult made = WebDAVClient::MkcolResult::Created;
    onWorker([&] {
        WebDAVClient client;
        FileItemList list;
        // The five calls run one after the other, each with a limit of 300 ms, so the test takes
        // about 1.5 seconds.
        listed = client.listDir(itemUrl(QStringLiteral("/")), list);
        info = client.getFileInfo(itemUrl(QStringLiteral("/a.jpg")));
        deleted = client.deleteFiles({itemUrl(QStringLiteral("/a.jpg"))});
        renamed = client.rename(itemUrl(QStringLiteral("/a.jpg")), QStringLiteral("b.jpg"));
        made = client.mkcol(itemUrl(QStringLiteral("/New/")));
    });
    EXPECT_FALSE(listed);
    EXPECT_FALSE(info);
    EXPECT_FALSE(deleted);
    EXPECT_FALSE(renamed);
    EXPECT_EQ(made, WebDAVClient::MkcolResult::Failed);
    // One request for each call: a request that timed out is not sent a second time.
    EXPECT_EQ(m_server->requestCount(), 5);
}

// The requests of one thread (a challenge and the listing after it, item requests, a download, an
// upload, changes) go over one connection while the replies allow it.
TEST_F(WebDAVScriptedTest, RequestsOfOneThreadShareOneConnection)
{
    const QByteArray expected = "Basic " + QByteArray("admin:pw").toBase64();
    // Asks for the login until the credentials are right, then answers by method. Depth 0 tells an
    // item request from a listing, as both use PROPFIND.
    serve([expected](const Request &request) {
        Reply reply;
        if (request.header("Authorization") != expected)
            reply = {
                ScriptedServer::response(401, "who?", {{"WWW-Authenticate", "Basic realm=\"Zembrik\""}})};
        else if (request.method == "PROPFIND" && request.header("Depth") == "0")
            reply = multistatusReply(entry(request.target, false));
        else if (request.method == "PROPFIND")
            reply = multistatusReply(entry("/", true) + entry("/a.jpg", false));
        else if (request.method == "GET")
            reply = {ScriptedServer::response(200, "bytes")};
        else
            reply = {ScriptedServer::response(201, {})};
        // Leaves the connection open after each reply, the challenge included; otherwise there
        // would be nothing to share.
        reply.close = false;
        return reply;
    });
    m_prompt.push(true, QStringLiteral("pw"));
    const QString path = localPath(QStringLiteral("a.jpg"));
    // The file starts empty, so the bytes found in it at the end must come from the download. It
    // is then also the source of the upload.
    ASSERT_TRUE(TestSupport::writeFile(path, {}));
    QList<bool> done;
    onWorker([&] {
        WebDAVClient client;
        FileItemList list;
        done << client.listDir(itemUrl(QStringLiteral("/")), list);
        done << (client.getFileInfo(itemUrl(QStringLiteral("/a.jpg"))) != nullptr);
        // The download and the upload are objects of their own, not calls on the client. They can
        // share its connection only because it is kept for the thread.
        HTTPClient download {QNetworkRequest(QUrl(m_server->baseUrl() + QStringLiteral("/a.jpg"))), path};
        done << download.waitForCompleted();
        auto put = HTTPPut::create(QUrl(m_server->baseUrl() + QStringLiteral("/b.jpg")), path);
        done << (put && put->put({}, {}));
        done << (client.mkcol(itemUrl(QStringLiteral("/New/"))) == WebDAVClient::MkcolResult::Created);
        done << client.deleteFiles({itemUrl(QStringLiteral("/a.jpg"))});
    });
    EXPECT_EQ(done, QList<bool>(6, true));
    // The password given once serves the later requests too, the download and the upload among
    // them.
    EXPECT_EQ(m_prompt.shown(), 1);
    EXPECT_EQ(TestSupport::readFile(path), "bytes");
    // The challenged listing and its repeat make two; the item request, download, upload, new
    // folder and delete make five more.
    EXPECT_EQ(m_server->requestCount(), 7);
    EXPECT_EQ(m_server->connectionCount(), 1);
}

// A kept connection can end while idle or just as the next request goes out on it: the request
// then goes on a new connection, once.
TEST_F(WebDAVScriptedTest, KeptConnectionThePeerClosedIsReplaced)
{
    // In the second case request 1 is answered, request 2 meets a close and request 3 repeats it,
    // which gives 3. In the third case the repeat meets a close as well and no further try
    // follows, so the count is again 3 but the item is not found.
    const struct
    {
        const char *label;
        bool firstCloses; // the first reply ends its connection
        int unanswered; // requests after the first that the peer meets with a close
        bool secondFound;
        qsizetype requests;
    } cases[] = {
        {"closed while idle", true, 0, true, 2},
        {"closed as the request went out", false, 1, true, 3},
        {"the new connection closed too", false, 2, false, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Counts the requests of this case. The handler holds it by reference, so the server is
        // ended at the bottom of the loop before the counter goes away.
        std::atomic<int> seen {0};
        serve([&seen, c](const Request &request) {
            const int n = ++seen;
            // With one unanswered request this matches only number 2, with two it matches 2 and 3,
            // and with none it never matches.
            if (n >= 2 && n < 2 + c.unanswered)
                return Reply {QByteArray()}; // closed without a word
            Reply reply = multistatusReply(entry(request.target, false));
            // Only the first reply can end its connection, and only in the case that asks for it.
            reply.close = n == 1 && c.firstCloses;
            return reply;
        });
        bool first = false;
        bool second = false;
        WebDAVClient::Failure failure = WebDAVClient::Failure::None;
        onWorker([&] {
            WebDAVClient client;
            first = client.getFileInfo(itemUrl(QStringLiteral("/a.jpg"))) != nullptr;
            second = client.getFileInfo(itemUrl(QStringLiteral("/b.jpg"))) != nullptr;
            failure = client.lastFailure();
        });
        EXPECT_TRUE(first);
        EXPECT_EQ(second, c.secondFound);
        // A successful repeat leaves no trace of the first close: the failure reads None.
        EXPECT_EQ(failure, c.secondFound ? WebDAVClient::Failure::None : WebDAVClient::Failure::Connection);
        EXPECT_EQ(m_server->requestCount(), c.requests);
        // Two in every case: the first connection and the single one that replaced it.
        EXPECT_EQ(m_server->connectionCount(), 2);
        m_server.reset();
    }
}

// A reply that breaks off, or that would grow without end, fails the request as soon as that shows,
// however complete what came of it looks.
TEST_F(WebDAVScriptedTest, BrokenAndHostileRepliesFailAtOnce)
{
    // Complete and valid by itself, so a client that parsed what had arrived without checking how
    // the reply ended would take it for a success.
    const QByteArray xml = multistatus(entry("/", true) + entry("/a.jpg", false));
    // Ends with the blank line that closes the head; each case adds its own chunks.
    const QByteArray chunked = "HTTP/1.1 207 Multi-Status\r\nTransfer-Encoding: chunked\r\n\r\n";
    QByteArray endlessHead = "HTTP/1.1 207 Multi-Status\r\n";
    // Only header lines and never a blank line, so the head does not end however much of it is
    // read.
    while (endlessHead.size() < 64 * 1024)
        endlessHead += "X-Filler: 0123456789\r\n";
    // Whitespace in a multistatus is harmless, but not 40 MiB of it from a 40 KiB body.
    const QByteArray bomb = qCompress(
        multistatus(entry("/", true) + QByteArray(40 * 1024 * 1024, ' ') + entry("/a.jpg", false)), 9)
                                .mid(4);
    // The two huge chunk sizes fail in different ways. The first is 2^64, which does not fit into
    // 64 bits. The second, 2^60 - 1, does fit, so the body has to be stopped by how much of it
    // arrives; 65 MiB of spaces are sent for that.
    const struct
    {
        const char *label;
        QByteArray data;
        bool close;
        // Turned off only for the 65 MiB body, which is then sent for the item request alone.
        bool listing = true; // a listing too, not only an item request
    } cases[] = {
        {"body shorter than its length",
            "HTTP/1.1 207 Multi-Status\r\nContent-Length: " + QByteArray::number(xml.size() + 100) +
                "\r\n\r\n" + xml,
            true},
        {"chunked without its last chunk",
            chunked + QByteArray::number(xml.size(), 16) + "\r\n" + xml + "\r\n", true},
        {"endless head", endlessHead, false},
        {"chunk size beyond any body", chunked + "10000000000000000\r\n" + xml, false},
        {"body beyond what a reply may hold",
            chunked + "fffffffffffffff\r\n" + xml + QByteArray(65 * 1024 * 1024, ' '), false, false},
        {"decodes to far more than it holds",
            ScriptedServer::response(207, bomb, {{"Content-Encoding", "deflate"}}), false},
    };
    // Bounds that a regression would run into, never these replies.
    NetworkLimits::setListingTimeout(std::chrono::seconds(20));
    NetworkLimits::setRequestTimeout(std::chrono::seconds(20));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Reply reply {c.data};
        // Where this is false the connection stays open after the data, so a close cannot be what
        // ends the request; the client has to give up by itself.
        reply.close = c.close;
        serve([reply](const Request &) { return reply; });
        FileItemPtr info = std::make_shared<FileItem>();
        bool listed = true;
        QList<WebDAVClient::Failure> failures;
        onWorker([&] {
            WebDAVClient client;
            info = client.getFileInfo(itemUrl(QStringLiteral("/a.jpg")));
            // Noted right after each call, before the next one has an outcome of its own.
            failures << client.lastFailure();
            FileItemList list;
            // Without a listing this is simply false, so the check below holds for both kinds of
            // case.
            listed = c.listing && client.listDir(itemUrl(QStringLiteral("/")), list);
            if (c.listing)
                failures << client.lastFailure();
        });
        EXPECT_FALSE(info);
        EXPECT_FALSE(listed);
        // One entry for each call made. Connection, not a timeout, shows that the reply itself
        // ended the request and not the limit of 20 seconds.
        EXPECT_EQ(
            failures, QList<WebDAVClient::Failure>(c.listing ? 2 : 1, WebDAVClient::Failure::Connection));
        m_server.reset();
    }
}
