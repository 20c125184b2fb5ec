/*
 * Checks HTTPClient downloads and HTTPPut uploads end to end, first against a real Apache for byte
 * identity, then against a scripted server whose handler picks the reply. A test installs a
 * handler with serve(), builds the address with serverUrl() and runs the blocking transfer on a
 * worker thread through download() or upload(), which bring the outcome back as plain values.
 * Upload progress is expected on the main thread and the finish block on the worker. Tests about
 * kept connections run their whole sequence inside one onWorker() call, since a connection belongs
 * to the thread that opened it.
 */
#include "support/HttpTestSupport.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/HTTP/HTTPClient.h"
#include "Shared/HTTP/HTTPPut.h"
#include "Shared/HTTP/NetworkLimits.h"
#include "platform/MainThread.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>
#include <mutex>

using HttpTestSupport::fileSha256;
using HttpTestSupport::onWorker;
using HttpTestSupport::patternData;
using HttpTestSupport::sha256;
using Reply = ScriptedServer::Reply;
using Request = ScriptedServer::Request;

namespace {

// Copy of what the client reported, taken on the worker before the client is destroyed, so that
// tests can check it afterwards on their own thread.
struct Download
{
    bool ok = false;
    bool completed = false;
    bool error = false;
    // Stays at the announced length even if fewer bytes arrive; the cases below expect -1 when a
    // reply gives no length or is an error.
    qint64 total = 0;
    quint64 downloaded = 0;
    int status = 0;
};

// Downloads `url` into `path` (created empty first, as callers do) on a worker thread.
Download download(const QUrl &url, const QString &path, bool createFile = true)
{
    // Passing false leaves the target absent, which lets a test check that the client does not
    // create it.
    if (createFile) {
        EXPECT_TRUE(TestSupport::writeFile(path, {}));
    }
    Download result;
    onWorker([&] {
        // Constructing the client is enough to start the request; there is no separate start call.
        // waitForCompleted() then blocks the worker until the transfer has ended.
        HTTPClient client {QNetworkRequest(url), path};
        result.ok = client.waitForCompleted();
        result.completed = client.isCompleted();
        result.error = client.hasError();
        result.total = client.totalSize();
        result.downloaded = client.downloadedSize();
        result.status = client.statusCode();
    });
    return result;
}

// Outcome of one put(), collected from its return value and from both of its callbacks, so that a
// test can check that they agree.
struct Upload
{
    bool ok = false;
    // A count instead of a flag, so that a finish block that runs twice is noticed as well as one
    // that never runs.
    int finishedCalls = 0;
    bool finishedValue = false;
    bool finishedOnWorker = false;
    QList<quint64> progress; // body counts in call order
    // Starts true and is only ever narrowed, so it is also true when no report came. It proves
    // something only together with a check that `progress` is not empty.
    bool progressOnMain = true;
};

// Runs one upload to its end and records each callback. `stopAt` is asked at every progress report
// with the bytes sent so far, and returning true asks put() to stop. It runs inside the progress
// callback, so a test can also use it to hold that thread up.
Upload upload(const QUrl &url, const QString &path, std::function<bool(quint64)> stopAt = {},
    QList<QPair<QByteArray, QByteArray>> headers = {})
{
    Upload result;
    std::mutex mutex;
    onWorker([&] {
        auto put = HTTPPut::create(url, path);
        // A failed assertion leaves just this lambda, not the test. The result then keeps its
        // defaults, with `ok` false and no finish call.
        ASSERT_TRUE(put);
        for (const auto &header : headers)
            put->setHeader(header.first, header.second);
        const Qt::HANDLE worker = QThread::currentThreadId();
        result.ok = put->put(
            [&](quint64 sent, quint64 size, bool &stop) {
                // Orders the progress reports among themselves. The finish block takes no lock
                // because it writes other fields of the result.
                std::lock_guard lock(mutex);
                // The total handed to each report must be the size of the file on disk, whatever
                // has been sent so far.
                EXPECT_EQ(size, quint64(QFileInfo(path).size()));
                result.progressOnMain = result.progressOnMain && isMainThread();
                result.progress.append(sent);
                if (stopAt && stopAt(sent))
                    stop = true;
            },
            [&](bool success) {
                ++result.finishedCalls;
                result.finishedValue = success;
                result.finishedOnWorker = QThread::currentThreadId() == worker;
            });
    });
    // Nothing may arrive after put() returned.
    const qsizetype calls = result.progress.size();
    // Delivers whatever is still queued for this thread. A late report would lengthen the list
    // here, and it would be using locals that die when this function returns.
    QCoreApplication::processEvents();
    EXPECT_EQ(result.progress.size(), calls);
    return result;
}

} // namespace

// Holds the scripted server of the running test. localPath() and the temporary folder come from
// the base class.
class TransferTest : public HttpTest
{
protected:
    // Replaces any earlier server with a fresh one, so request and connection counts start again
    // at zero. A failed assertion here returns from this helper alone. Whatever a handler captures
    // by reference has to outlive the server.
    void serve(ScriptedServer::Handler handler)
    {
        m_server = std::make_unique<ScriptedServer>(std::move(handler));
        ASSERT_TRUE(m_server->isListening());
    }
    // Takes a path that is already percent-encoded and keeps its escapes: "a%3Fb.bin" stays one
    // file name, where a bare question mark would begin a query. Needs serve() to have run, as it
    // reads the server's address.
    QUrl serverUrl(const QByteArray &path) const
    {
        return QUrl::fromEncoded(m_server->baseUrl().toUtf8() + path);
    }

    std::unique_ptr<ScriptedServer> m_server;
};

TEST_F(TransferTest, DownloadsAndUploadsByteIdenticalWithApache)
{
    // The odd 17 bytes keep the size off any round block boundary, so a lost or repeated last
    // piece changes the hash.
    const QByteArray data = patternData(3 * 1024 * 1024 + 17);
    ApacheServer apache;
    ASSERT_TRUE(apache.addFile(QStringLiteral("Movies/clip one.mp4"), data));
    ASSERT_TRUE(apache.start()) << apache.error().toStdString();

    const QString local = localPath(QStringLiteral("clip.mp4"));
    const Download got = download(QUrl(apache.baseUrl() + QStringLiteral("/Movies/clip%20one.mp4")), local);
    EXPECT_TRUE(got.ok);
    EXPECT_TRUE(got.completed);
    EXPECT_FALSE(got.error);
    EXPECT_EQ(got.total, data.size());
    EXPECT_EQ(got.downloaded, quint64(data.size()));
    EXPECT_EQ(fileSha256(local), sha256(data));

    const QByteArray up = patternData(300 * 1024, 7);
    const QString source = localPath(QStringLiteral("up.bin"));
    ASSERT_TRUE(TestSupport::writeFile(source, up));
    const Upload sent = upload(QUrl(apache.baseUrl() + QStringLiteral("/Movies/up%20load.bin")), source);
    EXPECT_TRUE(sent.ok);
    EXPECT_EQ(sent.finishedCalls, 1);
    EXPECT_TRUE(sent.finishedValue);
    EXPECT_TRUE(sent.finishedOnWorker);
    EXPECT_TRUE(sent.progressOnMain);
    ASSERT_FALSE(sent.progress.isEmpty());
    // Equal neighbours pass as well: the count may repeat but must not go back.
    EXPECT_TRUE(std::is_sorted(sent.progress.begin(), sent.progress.end()));
    EXPECT_EQ(sent.progress.last(), quint64(up.size()));
    // The escape in the address has to reach the disk as a space, so the file is looked up under
    // its decoded name.
    EXPECT_EQ(fileSha256(apache.pathOf(QStringLiteral("Movies/up load.bin"))), sha256(up));

    // An empty file goes up as a header alone.
    const QString empty = localPath(QStringLiteral("empty.bin"));
    ASSERT_TRUE(TestSupport::writeFile(empty, {}));
    const Upload none = upload(QUrl(apache.baseUrl() + QStringLiteral("/empty.bin")), empty);
    EXPECT_TRUE(none.ok);
    ASSERT_FALSE(none.progress.isEmpty());
    // Even with nothing to send there is at least one report, and it says zero.
    EXPECT_EQ(none.progress.last(), 0u);
    EXPECT_TRUE(QFileInfo(apache.pathOf(QStringLiteral("empty.bin"))).isFile());
}

// Runs one download per table row and checks the flags, the total and the bytes left in the file.
// The rows without a length show the rule for such bodies: the end of the connection proves
// nothing, so success needs a size from the server that matches. With 5000 bytes received, a
// PROPFIND size of 5000 passes, while 10240 or a refusal fails, though the file keeps the 5000
// bytes in both cases.
TEST_F(TransferTest, DownloadOutcomes)
{
    const QByteArray body = patternData(5000);
    // Splits the data into chunks of 1000 bytes, each led by its size in hex, here "3e8". The
    // incomplete form loses its last 500 bytes, which are the closing line break and 498 bytes of
    // data, so at most 4502 of the 5000 bytes can arrive and no end chunk follows.
    const auto chunked = [](const QByteArray &data, bool complete) {
        QByteArray reply = "HTTP/1.1 200 Scripted\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        for (qsizetype i = 0; i < data.size(); i += 1000)
            reply += QByteArray::number(qMin<qsizetype>(1000, data.size() - i), 16) + "\r\n" +
                data.mid(i, 1000) + "\r\n";
        return complete ? reply + "0\r\n\r\n" : reply.chopped(500);
    };
    // Ten bytes every 20 ms make 500 pieces for the body, about ten seconds in all. Something
    // arrives well within each 300 ms, so a limit that merely watched for silence would not end
    // this transfer, yet it must fail.
    Reply trickle {ScriptedServer::response(200, body)};
    trickle.dripBytes = 10;
    trickle.dripIntervalMs = 20;
    const struct
    {
        const char *label;
        Reply reply;
        bool ok;
        qint64 total;
        QByteArray file; // what the file holds afterwards
        qint64 propfindSize = -1; // the size a Depth-0 PROPFIND gives; -1: the method is refused
        bool prefixOnly = false; // the file holds a part of `file`
    } cases[] = {
        {"complete", {ScriptedServer::response(200, body)}, true, 5000, body},
        {"no length, the server's size agrees", {ScriptedServer::response(200, body, {}, false)}, true, -1,
            body, 5000},
        {"no length, closed early", {ScriptedServer::response(200, body, {}, false)}, false, -1, body, 10240},
        {"no length, size unknown", {ScriptedServer::response(200, body, {}, false)}, false, -1, body},
        {"chunked", {chunked(body, true)}, true, -1, body, 5000},
        {"chunked, cut short", {chunked(body, false)}, false, -1, body, 5000, true},
        {"empty", {ScriptedServer::response(200, {})}, true, 0, {}},
        {"error page", {ScriptedServer::response(404, "<html>Not Found</html>")}, false, -1, {}},
        {"server error", {ScriptedServer::response(500, "oops")}, false, -1, {}},
        {"shorter than announced", {ScriptedServer::response(200, body).chopped(100)}, false, 5000,
            body.chopped(100)},
        {"stalls", {ScriptedServer::response(200, body), 0, 1000}, false, 5000, body, -1, true},
        {"trickles", trickle, false, 5000, body, -1, true},
        {"closed at once", {QByteArray()}, false, -1, {}},
        {"redirect loop", {ScriptedServer::response(302, {}, {{"Location", "/file.bin"}})}, false, -1, {}},
        {"redirect off the web", {ScriptedServer::response(302, {}, {{"Location", "file:///etc/passwd"}})},
            false, -1, {}},
    };
    // Set before the first client is made, and short so that the stalled and trickling rows end
    // soon.
    NetworkLimits::setTransferStallTimeout(std::chrono::milliseconds(300));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The handler gets its own copies and so depends on nothing that belongs to the loop.
        const Reply reply = c.reply;
        const qint64 size = c.propfindSize;
        serve([reply, size](const Request &request) {
            // Any target gets the same reply. That is what makes the redirect loop: the 302 names
            // "/file.bin", and asking for it again brings the same 302.
            if (request.method != "PROPFIND")
                return reply;
            // Any depth other than 0 is refused too, so a client that asked for a whole listing
            // would fail the rows that need a size.
            if (size < 0 || request.header("Depth") != "0")
                return Reply {ScriptedServer::response(405, {})};
            return Reply {ScriptedServer::response(207,
                "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>" +
                    request.target + "</D:href><D:propstat><D:prop><D:getcontentlength>" +
                    QByteArray::number(size) +
                    "</D:getcontentlength><D:resourcetype/></D:prop></D:propstat></D:response></"
                    "D:multistatus>")};
        });
        const QString path = localPath(QStringLiteral("file.bin"));
        const Download got = download(serverUrl("/file.bin"), path);
        EXPECT_EQ(got.ok, c.ok);
        // Completed means that the transfer has ended, not that it went well, so it is expected
        // for the failing rows too.
        EXPECT_TRUE(got.completed);
        EXPECT_EQ(got.error, !c.ok);
        EXPECT_EQ(got.total, c.total);
        const QByteArray written = TestSupport::readFile(path);
        if (!c.prefixOnly) {
            EXPECT_EQ(written, c.file);
        } else {
            EXPECT_TRUE(c.file.startsWith(written)); // never another byte than the server's
            // Must be strictly shorter, otherwise a body that did arrive in full would pass as cut
            // off.
            EXPECT_LT(written.size(), c.file.size());
        }
        m_server.reset();
    }
}

// The error body is 64 KiB, large enough that writing or counting it would show.
TEST_F(TransferTest, ErrorReplyIsDroppedAtOnce)
{
    serve([](const Request &) { return Reply {ScriptedServer::response(404, patternData(64 * 1024))}; });
    const QString path = localPath(QStringLiteral("file.bin"));
    ASSERT_TRUE(TestSupport::writeFile(path, {}));
    // Starts with the value that would fail the test, so a worker that never set it cannot pass
    // unnoticed.
    bool ok = true;
    onWorker([&] {
        HTTPClient client {QNetworkRequest(serverUrl("/file.bin")), path};
        ok = client.waitForCompleted();
    });
    EXPECT_FALSE(ok);
    // Nothing follows it: no size check of a body that was never taken.
    EXPECT_EQ(m_server->requestCount(), 1);
    EXPECT_TRUE(TestSupport::readFile(path).isEmpty());
}

// Neither the file nor its folder "missing" exists. The client has to report an error and leave
// the path absent, even though the server would answer 200.
TEST_F(TransferTest, DownloadNeedsTheFileInPlace)
{
    serve([](const Request &) { return Reply {ScriptedServer::response(200, "data")}; });
    const QString path = localPath(QStringLiteral("missing/file.bin"));
    const Download got = download(serverUrl("/x"), path, false);
    EXPECT_FALSE(got.ok);
    EXPECT_TRUE(got.error);
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Follows /start to /middle on the same server, then /hop on another port, then /far.bin on
// another address. The body must arrive, but the credentials may go to the first two requests
// alone.
TEST_F(TransferTest, RedirectIsFollowedButCredentialsStayHome)
{
    // The servers are built from the last hop backwards, because each redirect needs the address
    // of the next one, and its port is known once it listens. The assertion below ends the test on
    // a host that cannot bind 127.0.0.2.
    ScriptedServer elsewhere(
        [](const Request &) { return Reply {ScriptedServer::response(200, "far body")}; },
        QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(elsewhere.isListening());
    const QByteArray far = elsewhere.baseUrl().toUtf8() + "/far.bin";
    // The same address on another port is another origin.
    ScriptedServer otherPort([far](const Request &) {
        return Reply {ScriptedServer::response(307, {}, {{"Location", far}})};
    });
    ASSERT_TRUE(otherPort.isListening());
    const QByteArray hop = otherPort.baseUrl().toUtf8() + "/hop";
    serve([hop](const Request &request) {
        if (request.target == "/start")
            return Reply {ScriptedServer::response(302, "moved", {{"Location", "/middle"}})};
        if (request.target == "/middle")
            return Reply {ScriptedServer::response(307, {}, {{"Location", hop}})};
        // A request for any other target ends in 404, so a wrongly resolved relative redirect
        // makes the download fail.
        return Reply {ScriptedServer::response(404, {})};
    });
    // Has to come after serve(), since the key is made from the address the server received.
    CredentialCache::store(
        CredentialCache::hostKey(m_server->baseUrl()), {QStringLiteral("admin"), QStringLiteral("pw")});

    const QString path = localPath(QStringLiteral("far.bin"));
    const Download got = download(serverUrl("/start"), path);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(TestSupport::readFile(path), "far body");
    const auto home = m_server->requests();
    ASSERT_EQ(home.size(), 2);
    // Two requests for two hops also show that the credentials go out with the first request,
    // without waiting for a 401 to ask for them.
    EXPECT_EQ(home[0].header("Authorization"), "Basic " + QByteArray("admin:pw").toBase64());
    EXPECT_EQ(home[1].header("Authorization"), "Basic " + QByteArray("admin:pw").toBase64());
    // Asserted before the list is indexed, as there would be no first element if the hop was
    // skipped.
    ASSERT_EQ(otherPort.requestCount(), 1);
    EXPECT_FALSE(otherPort.requests()[0].hasHeader("Authorization"));
    ASSERT_EQ(elsewhere.requestCount(), 1);
    EXPECT_FALSE(elsewhere.requests()[0].hasHeader("Authorization"));
}

TEST_F(TransferTest, CancelStopsAppending)
{
    // 4 MiB in pieces of 16 KiB is 256 pieces, and at 5 ms each the transfer lasts over a second.
    // That leaves time to cancel it halfway.
    const QByteArray body = patternData(4 * 1024 * 1024);
    serve([body](const Request &) {
        Reply reply {ScriptedServer::response(200, body)};
        reply.dripBytes = 16 * 1024;
        reply.dripIntervalMs = 5;
        return reply;
    });
    const QString path = localPath(QStringLiteral("cancelled.bin"));
    ASSERT_TRUE(TestSupport::writeFile(path, {}));
    // This client lives on the test's own thread, not on a worker, so the test can watch its count
    // and cancel it in between.
    HTTPClient client {QNetworkRequest(serverUrl("/big")), path};
    ASSERT_TRUE(TestSupport::waitUntil([&] { return client.downloadedSize() > 0; }));
    client.cancel();
    // Measured after cancel() returned; anything written later would make the second measurement
    // differ.
    const qint64 atCancel = QFileInfo(path).size();
    // The condition is never met, so this just lets 200 ms pass, time for about 40 more pieces to
    // arrive if the transfer was still running.
    TestSupport::waitUntil([] { return false; }, 200);
    EXPECT_EQ(QFileInfo(path).size(), atCancel);
    EXPECT_LT(atCancel, body.size());
    // A cancelled transfer is a state of its own: neither completed nor failed.
    EXPECT_FALSE(client.isCompleted());
    EXPECT_FALSE(client.hasError());
}

// Compares the whole request head as text, so an added header, another order or another spelling
// breaks the test. The length is 70 * 1024 = 71680.
TEST_F(TransferTest, UploadSendsExactlyTheFourHeaders)
{
    serve([](const Request &) { return Reply {ScriptedServer::response(201, {})}; });
    const QByteArray data = patternData(70 * 1024);
    const QString source = localPath(QStringLiteral("a b.bin"));
    ASSERT_TRUE(TestSupport::writeFile(source, data));

    const Upload plain = upload(serverUrl("/up%20load/a%3Fb.bin"), source);
    EXPECT_TRUE(plain.ok);
    // Credentials cached for the reader go along; those of another host never do.
    CredentialCache::store(
        CredentialCache::hostKey(m_server->baseUrl()), {QStringLiteral("admin"), QStringLiteral("pw")});
    const Upload withCredentials = upload(serverUrl("/b.bin"), source);
    EXPECT_TRUE(withCredentials.ok);

    const auto requests = m_server->requests();
    // One request per upload: the credentials are sent along at once and not after a refused first
    // try.
    ASSERT_EQ(requests.size(), 2);
    const QByteArray expectedHead =
        "PUT /up%20load/a%3Fb.bin HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_server->port()) +
        "\r\nContent-Type: application/octet-stream\r\nUser-Agent: " + HTTPPut::userAgent +
        "\r\nContent-Length: 71680";
    EXPECT_EQ(requests[0].head, expectedHead);
    EXPECT_EQ(requests[0].body, data);
    // With credentials the same four headers come first and Authorization is added after them.
    EXPECT_EQ(requests[1].head,
        "PUT /b.bin HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_server->port()) +
            "\r\nContent-Type: application/octet-stream\r\nUser-Agent: " + HTTPPut::userAgent +
            "\r\nContent-Length: 71680\r\nAuthorization: Basic " + QByteArray("admin:pw").toBase64());
}

// One upload per row. A final 201 or 204 is a success, and a 100 before it is skipped as interim.
// A redirect, an error status, a reply that is not HTTP, a closed connection or an answer that
// does not arrive in time is a failure. The 2000 bytes of padding make the trickling answer
// outlast the limit.
TEST_F(TransferTest, UploadOutcomes)
{
    const struct
    {
        const char *label;
        Reply reply;
        bool ok;
    } cases[] = {
        {"created", {ScriptedServer::response(201, {})}, true},
        {"no content", {ScriptedServer::response(204, {})}, true},
        {"interim reply first", {"HTTP/1.1 100 Continue\r\n\r\n" + ScriptedServer::response(201, {})}, true},
        {"redirect", {ScriptedServer::response(302, {}, {{"Location", "/elsewhere"}})}, false},
        {"bad request", {ScriptedServer::response(400, "no")}, false},
        {"needs credentials",
            {ScriptedServer::response(401, {}, {{"WWW-Authenticate", "Basic realm=\"x\""}})}, false},
        {"no space", {ScriptedServer::response(507, {})}, false},
        {"closed without reply", {QByteArray()}, false},
        {"garbage reply", {"SMTP ready\r\n\r\n"}, false},
        {"never answers", {QByteArray(), 0, -1, 0, 0, true, true}, false},
        {"answer trickles",
            {ScriptedServer::response(201, {}, {{"X-Pad", QByteArray(2000, 'x')}}), 0, -1, 1, 20}, false},
    };
    NetworkLimits::setTransferStallTimeout(std::chrono::milliseconds(300));
    const QString source = localPath(QStringLiteral("up.bin"));
    ASSERT_TRUE(TestSupport::writeFile(source, patternData(1000)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const Reply reply = c.reply;
        serve([reply](const Request &) { return reply; });
        const Upload result = upload(serverUrl("/up.bin"), source);
        EXPECT_EQ(result.ok, c.ok);
        // The finish block runs once on failure too, and its value must agree with what put()
        // returned.
        EXPECT_EQ(result.finishedCalls, 1);
        EXPECT_EQ(result.finishedValue, c.ok);
        m_server.reset();
    }
}

TEST_F(TransferTest, UploadProgressReachesTheMainThreadOnly)
{
    serve([](const Request &) { return Reply {ScriptedServer::response(201, {})}; });
    const QByteArray data = patternData(8 * 1024 * 1024);
    const QString source = localPath(QStringLiteral("big.bin"));
    ASSERT_TRUE(TestSupport::writeFile(source, data));

    // On the main thread the call is refused in every build: nothing is sent, no block runs.
    {
        // Creating the upload on the main thread is allowed; it is put() that refuses to run
        // there.
        auto put = HTTPPut::create(serverUrl("/main.bin"), source);
        ASSERT_TRUE(put);
        bool ran = false;
        EXPECT_FALSE(put->put([&](quint64, quint64, bool &) { ran = true; }, [&](bool) { ran = true; }));
        EXPECT_FALSE(ran);
        EXPECT_EQ(m_server->bytesReceived(), 0);
    }

    // A main thread busy for seconds at the first report still gets the final count.
    bool first = true;
    // The hook always answers false, so nothing is stopped. It is used to put the main thread to
    // sleep inside the first report, while the upload goes on.
    const Upload result = upload(serverUrl("/busy.bin"), source, [&](quint64) {
        if (first) {
            first = false;
            QThread::msleep(2500);
        }
        return false;
    });
    EXPECT_TRUE(result.ok);
    // At least one early report and the final one are needed. The first must lie below the full
    // size, or the delay would have been tested on the last report alone.
    ASSERT_GE(result.progress.size(), 2);
    EXPECT_LT(result.progress.first(), quint64(data.size()));
    EXPECT_EQ(result.progress.last(), quint64(data.size()));
}

// The uploads of one thread share one connection while the replies allow it; a reply that closes it
// (or a peer that closed it while idle) makes the next upload open a new one.
TEST_F(TransferTest, UploadsOfOneThreadKeepTheConnectionTheRepliesAllow)
{
    // Atomic because the handler need not run on the thread that owns this counter.
    std::atomic<int> answered {0};
    serve([&](const Request &) {
        Reply reply {ScriptedServer::response(201, "created")};
        reply.close = ++answered == 3; // the third reply ends its connection
        return reply;
    });
    QList<QByteArray> bodies;
    QList<QString> sources;
    // Sizes run from 3000 to 3004 bytes, so bodies that were mixed up or ran into each other on
    // the shared connection do not compare equal.
    for (int i = 0; i < 5; ++i) {
        bodies << patternData(3000 + i, i);
        sources << localPath(QStringLiteral("keep%1.bin").arg(i));
        ASSERT_TRUE(TestSupport::writeFile(sources.last(), bodies.last()));
    }
    QList<bool> results;
    // All five uploads share one worker call. With one call per upload they would not be sure to
    // run on the same thread, and there would be no connection to reuse.
    onWorker([&] {
        for (int i = 0; i < 5; ++i) {
            auto put = HTTPPut::create(serverUrl("/keep" + QByteArray::number(i) + ".bin"), sources[i]);
            ASSERT_TRUE(put);
            // Both callbacks may be left empty.
            results << put->put({}, {});
        }
    });
    EXPECT_EQ(results, QList<bool>(5, true));
    const auto requests = m_server->requests();
    ASSERT_EQ(requests.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(requests[i].body, bodies[i]) << i;
    // Uploads 1 to 3 use the first connection, which the third reply closes; uploads 4 and 5 use
    // the second.
    EXPECT_EQ(m_server->connectionCount(), 2);
}

// Downloads share the thread's connection with each other and with uploads; a reply that asks to
// close, one whose body ends with the close, and an idle connection the peer closed each make the
// next request open a new one.
TEST_F(TransferTest, DownloadsAndUploadsOfOneThreadShareTheConnection)
{
    std::atomic<int> answered {0};
    serve([&](const Request &request) {
        // Answered before the counter moves, so `n` stays equal to the number of the file being
        // transferred.
        if (request.method == "PROPFIND")
            return Reply {ScriptedServer::response(405, {})};
        const int n = ++answered;
        Reply reply {request.method == "PUT" ? ScriptedServer::response(201, "created")
                : n == 4                     ? ScriptedServer::response(200, "ends with the close", {}, false)
                : n == 6 ? ScriptedServer::response(200, request.target, {{"Connection", "close"}})
                         : ScriptedServer::response(200, request.target)};
        // Replies 4 and 6 let the client know that the connection ends, by the missing length and
        // by the header. Reply 8 gives no such sign, so the client has to find out when it sends
        // request 9.
        reply.close = n == 4 || n == 6 || n == 8; // the eighth closes while idle, silently
        return reply;
    });
    const QString source = localPath(QStringLiteral("up.bin"));
    ASSERT_TRUE(TestSupport::writeFile(source, patternData(3000)));
    QList<bool> results;
    QList<QByteArray> files;
    onWorker([&] {
        for (int i = 1; i <= 9; ++i) {
            const QByteArray target = "/f" + QByteArray::number(i);
            if (i == 2) {
                auto put = HTTPPut::create(serverUrl(target), source);
                results << (put && put->put({}, {}));
                // Keeps the list in step with the loop: the file of transfer i is always at index
                // i - 1.
                files << QByteArray();
                continue;
            }
            const QString path = localPath(QStringLiteral("f%1").arg(i));
            TestSupport::writeFile(path, {});
            // The client is destroyed at the end of each round, so a reused connection must
            // outlive the client that opened it.
            HTTPClient client {QNetworkRequest(serverUrl(target)), path};
            results << client.waitForCompleted();
            files << TestSupport::readFile(path);
        }
    });
    // The fourth reply has no length and the server answers no PROPFIND: it is not verified.
    EXPECT_EQ(results, (QList<bool> {true, true, true, false, true, true, true, true, true}));
    EXPECT_EQ(files[0], "/f1");
    EXPECT_EQ(files[5], "/f6");
    EXPECT_EQ(files[8], "/f9");
    // 1-4 on one connection; the PROPFIND after 4, then 5-6, 7-8 and 9 on one each.
    EXPECT_EQ(m_server->connectionCount(), 5);
}

// A kept connection may end just as the next request goes out on it: that request is sent once
// more on a new connection, and only once.
TEST_F(TransferTest, DownloadOnAKeptConnectionThatEndsUnansweredIsSentOnceMore)
{
    // With 1, request 2 is dropped and its repeat, request 3, is answered. With 2, the repeat is
    // dropped as well and the download fails with an empty file.
    for (const int unanswered : {1, 2}) {
        SCOPED_TRACE(unanswered);
        std::atomic<int> seen {0};
        serve([&](const Request &request) {
            const int n = ++seen;
            if (n >= 2 && n < 2 + unanswered)
                return Reply {QByteArray()}; // closed without a word
            Reply reply {ScriptedServer::response(200, request.target)};
            reply.close = false;
            return reply;
        });
        bool first = false;
        bool second = false;
        QByteArray secondFile;
        onWorker([&] {
            const QString path = localPath(QStringLiteral("one"));
            TestSupport::writeFile(path, {});
            HTTPClient one {QNetworkRequest(serverUrl("/one")), path};
            first = one.waitForCompleted();
            const QString other = localPath(QStringLiteral("two"));
            TestSupport::writeFile(other, {});
            HTTPClient two {QNetworkRequest(serverUrl("/two")), other};
            second = two.waitForCompleted();
            secondFile = TestSupport::readFile(other);
        });
        EXPECT_TRUE(first);
        EXPECT_EQ(second, unanswered == 1);
        EXPECT_EQ(secondFile, unanswered == 1 ? QByteArray("/two") : QByteArray());
        // Three requests in both rounds: the first download, the second and its one repeat.
        // Another try would make it four.
        EXPECT_EQ(m_server->requestCount(), 3);
        EXPECT_EQ(m_server->connectionCount(), 2);
        // Stops the server before `seen` goes out of scope, because the handler refers to it.
        m_server.reset();
    }
}

TEST_F(TransferTest, UploadStopsWhenAsked)
{
    serve([](const Request &) { return Reply {ScriptedServer::response(201, {})}; });
    // Large enough that the stop, asked for at the first report, comes long before the last byte
    // could have left.
    const QByteArray data = patternData(32 * 1024 * 1024);
    const QString source = localPath(QStringLiteral("big.bin"));
    ASSERT_TRUE(TestSupport::writeFile(source, data));
    const Upload result = upload(serverUrl("/big.bin"), source, [](quint64) { return true; });
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.finishedValue);
    EXPECT_LT(m_server->bytesReceived(), data.size());
    EXPECT_EQ(m_server->requestCount(), 0); // the body never completed
}

TEST_F(TransferTest, UploadRefusesWhatItCannotSend)
{
    serve([](const Request &) { return Reply {ScriptedServer::response(201, {})}; });
    EXPECT_FALSE(HTTPPut::create(serverUrl("/x"), localPath(QStringLiteral("missing.bin"))));
    // A folder is refused like a missing file: create() gives back nothing to call put() on.
    EXPECT_FALSE(HTTPPut::create(serverUrl("/x"), m_dir.path()));

    const QString source = localPath(QStringLiteral("a.bin"));
    ASSERT_TRUE(TestSupport::writeFile(source, "abc"));
    bool ok = true;
    bool finishedRan = false;
    onWorker([&] {
        auto put = HTTPPut::create(serverUrl("/x"), source);
        ASSERT_TRUE(put);
        // The line break would start a second header line in the request. setHeader() reports
        // nothing here; it is put() that refuses, before a byte is sent.
        put->setHeader("X-Note", "a\r\nInjected: yes");
        ok = put->put({}, [&](bool) { finishedRan = true; });
    });
    EXPECT_FALSE(ok);
    // A refused call runs no finish block, unlike a transfer that was begun and failed, which runs
    // it once.
    EXPECT_FALSE(finishedRan);
    EXPECT_EQ(m_server->bytesReceived(), 0);
}

TEST_F(TransferTest, UploadToAnAbsentReaderFails)
{
    quint16 closedPort = 0;
    {
        // Listening on port 0 lets the system choose a free port. The probe closes at the end of
        // this block, which leaves a port number where nobody is expected to listen.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const QString source = localPath(QStringLiteral("a.bin"));
    ASSERT_TRUE(TestSupport::writeFile(source, "abc"));
    const Upload result = upload(QUrl(QStringLiteral("http://127.0.0.1:%1/a.bin").arg(closedPort)), source);
    EXPECT_FALSE(result.ok);
    // A failed connection still counts as a begun transfer: the finish block runs once, but no
    // progress is reported.
    EXPECT_EQ(result.finishedCalls, 1);
    EXPECT_FALSE(result.finishedValue);
    EXPECT_TRUE(result.progress.isEmpty());
}
