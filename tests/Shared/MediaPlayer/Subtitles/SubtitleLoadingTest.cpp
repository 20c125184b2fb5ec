/*
 * Runs the shared SubtitleEngine against local files and scripted HTTP servers and checks the cues
 * it ends up with. Most tests load through a worker and wait for the answer; others use the
 * background call, whose callback is tied to a context object, to see what happens when loads
 * overlap. The engine outlives each test, so the fixture resets its time limit and empties its
 * list every time. A load that fails is expected to leave no cues, not the earlier ones. The last
 * test checks the same parsing through the readerctl tool.
 */
#include "support/HttpTestSupport.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/MediaPlayer/SubtitleEngine.h"
#include "Shared/Setting/Setting.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <sys/stat.h>

using HttpTestSupport::onWorker;

namespace {

// The cues cover 1 to 2 s and 3 to 4 s. Tests look up 1.5 s because it falls inside the first cue
// here and inside the only cue of kAss.
const QByteArray kSrt("1\n00:00:01,000 --> 00:00:02,000\nOne\n\n2\n00:00:03,000 --> 00:00:04,000\nTwo\n");
// The text starts after the ninth comma and holds a comma itself, so a parser that splits at every
// comma would cut it to "One". There is no Format line, and \N stands for a line break.
const QByteArray kAss("[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,One, \\Nand two\n");

// Every test starts with an empty engine and the default time limit.
class SubtitleLoadingTest : public HttpTest
{
protected:
    void SetUp() override
    {
        HttpTest::SetUp();
        SubtitleEngine::setLoadTimeLimitForTesting({});
        // The engine is shared by all tests. An empty URL clears its list and also replaces a load
        // that an earlier test left pending.
        engine()->loadSubtitleFileInBackground(QUrl());
    }
    void TearDown() override
    {
        SubtitleEngine::setLoadTimeLimitForTesting({});
        HttpTest::TearDown();
    }

    static SubtitleEngine *engine() { return SubtitleEngine::engine(); }

    // Loads on a worker, as the player does, and answers the result.
    static bool load(const QUrl &url)
    {
        bool loaded = false;
        // The result is written through a reference to a local, so onWorker must not return before
        // the lambda has run.
        onWorker([&] { loaded = engine()->loadSubtitleFile(url); });
        return loaded;
    }

    QUrl file(const QString &name, const QByteArray &data)
    {
        // EXPECT rather than ASSERT, because gtest's fatal checks can only be used in functions
        // that return void.
        EXPECT_TRUE(TestSupport::writeFile(localPath(name), data));
        return QUrl::fromLocalFile(localPath(name));
    }

    // A server that answers every request with `reply` and remembers what it received.
    static std::unique_ptr<ScriptedServer> serve(
        const ScriptedServer::Reply &reply, const QHostAddress &address = QHostAddress::LocalHost)
    {
        // The reply is captured by copy, since callers pass temporaries and the server answers
        // long after this function has returned.
        auto server = std::make_unique<ScriptedServer>([reply](const auto &) { return reply; }, address);
        EXPECT_TRUE(server->isListening());
        return server;
    }
    static ScriptedServer::Reply ok(const QByteArray &body) { return {ScriptedServer::response(200, body)}; }
};

} // namespace

TEST_F(SubtitleLoadingTest, LocalFiles)
{
    const qint64 cap = SubtitleEngine::kMaxSubtitleSize;
    QByteArray atCap = kSrt;
    // Pads the file with newlines to exactly the cap; they add no cue. The case over the cap
    // appends one more byte, so the two cases pin the limit from both sides.
    atCap.append(QByteArray(cap - kSrt.size(), '\n'));
    // Opening a FIFO for reading blocks until a writer appears, and there is none here, so a
    // loader that opened it would hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(localPath(QStringLiteral("pipe.srt"))).constData(), 0600), 0);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.srt")));
    struct Case
    {
        const char *label;
        QUrl url;
        // Also gives the expected result: zero means that the load must answer false and leave
        // nothing available.
        qsizetype cues;
    } cases[] = {
        {"srt", file(QStringLiteral("a.srt"), kSrt), 2},
        {"ass", file(QStringLiteral("a.ass"), kAss), 1},
        {"name with spaces and #", file(QStringLiteral("my film #1.SRT"), kSrt), 2},
        {"at the size cap", file(QStringLiteral("cap.srt"), atCap), 2},
        {"over the size cap", file(QStringLiteral("over.srt"), atCap + '\n'), 0},
        {"empty", file(QStringLiteral("empty.srt"), {}), 0},
        {"9 bytes", file(QStringLiteral("short.srt"), kSrt.left(9)), 0},
        {"unknown extension", file(QStringLiteral("a.txt"), kSrt), 0},
        {"missing", QUrl::fromLocalFile(localPath(QStringLiteral("missing.srt"))), 0},
        {"a folder", QUrl::fromLocalFile(localPath(QStringLiteral("folder.srt"))), 0},
        {"a FIFO is never opened", QUrl::fromLocalFile(localPath(QStringLiteral("pipe.srt"))), 0},
        {"unsupported scheme", QUrl(QStringLiteral("ftp://127.0.0.1/a.srt")), 0},
    };
    // The engine is not reset between cases. The file over the cap comes right after a good load,
    // so its zero also shows that the old cues were dropped.
    for (const Case &c : cases) {
        EXPECT_EQ(load(c.url), c.cues > 0) << c.label;
        EXPECT_EQ(engine()->subtitles().size(), c.cues) << c.label;
        EXPECT_EQ(engine()->subitleAvailable(), c.cues > 0) << c.label;
    }
    // Loaded again because the last case of the table left the engine empty.
    ASSERT_TRUE(load(QUrl::fromLocalFile(localPath(QStringLiteral("a.ass")))));
    const std::optional<Subtitle> found = engine()->subtitleForTime(1.5);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->text, QStringLiteral("One, \nand two"));
}

TEST_F(SubtitleLoadingTest, EveryLoadReplacesTheList)
{
    const QUrl good = file(QStringLiteral("a.srt"), kSrt);
    ASSERT_TRUE(load(good));
    // The extension is supported and the file is readable; only the content holds no cue.
    EXPECT_FALSE(load(file(QStringLiteral("b.srt"), "not a subtitle at all")));
    EXPECT_FALSE(engine()->subitleAvailable());

    ASSERT_TRUE(load(good));
    EXPECT_FALSE(load(QUrl()));
    EXPECT_FALSE(engine()->subitleAvailable());
    EXPECT_FALSE(engine()->subtitleForTime(1.5));
}

TEST_F(SubtitleLoadingTest, NeverReadsOnTheMainThread)
{
    const QUrl url = file(QStringLiteral("a.srt"), kSrt);
    ASSERT_TRUE(load(url));
    // Called directly on the test's own thread, with a file that has just loaded well, so the
    // thread is the only reason for the refusal. The refused call still empties the list.
    EXPECT_FALSE(engine()->loadSubtitleFile(url));
    EXPECT_FALSE(engine()->subitleAvailable());

    // In the background the list is emptied at once; this fetch never completes and the next
    // load cancels it.
    ASSERT_TRUE(load(url));
    ScriptedServer::Reply silent;
    silent.silent = true;
    auto server = serve(silent);
    engine()->loadSubtitleFileInBackground(QUrl(server->baseUrl() + QStringLiteral("/a.srt")));
    EXPECT_FALSE(engine()->subitleAvailable());

    QObject context;
    std::optional<bool> result;
    engine()->loadSubtitleFileInBackground(url, &context, [&](bool loaded) { result = loaded; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(engine()->subtitles().size(), 2);
}

TEST_F(SubtitleLoadingTest, BackgroundResultsForGoneOrReplacedCallers)
{
    const QUrl first = file(QStringLiteral("a.srt"), kSrt);
    const QUrl second = file(QStringLiteral("b.ass"), kAss);
    QObject context;
    QStringList calls;
    engine()->loadSubtitleFileInBackground(first, &context, [&](bool) { calls << QStringLiteral("first"); });
    engine()->loadSubtitleFileInBackground(
        second, &context, [&](bool) { calls << QStringLiteral("second"); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !calls.isEmpty(); }));
    // The replaced load has not reported at all, not even with false. The single cue below belongs
    // to b.ass, as a.srt would give two.
    EXPECT_EQ(calls, QStringList {QStringLiteral("second")});
    EXPECT_EQ(engine()->subtitles().size(), 1);

    bool called = false;
    auto gone = std::make_unique<QObject>();
    engine()->loadSubtitleFileInBackground(first, gone.get(), [&](bool) { called = true; });
    // The context dies while the load is under way. The load must still fill the engine; only its
    // callback is dropped.
    gone.reset();
    // A background load empties the list at once, so cues seen here come from the new load and not
    // from the one before.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return engine()->subitleAvailable(); }));
    // The condition is never true, so this simply keeps waiting for 200 ms to give a late callback
    // the chance to show up.
    TestSupport::waitUntil([] { return false; }, 200);
    EXPECT_FALSE(called);
}

TEST_F(SubtitleLoadingTest, CuesCanBeReadWhileTheWorkerReplacesThem)
{
    const QUrl urls[] = {file(QStringLiteral("a.srt"), kSrt), file(QStringLiteral("b.ass"), kAss)};
    QObject context;
    // A plain int, so the callbacks must run on the thread that polls it below.
    int finished = 0;
    // Each callback starts the next load, 30 in all, and the files alternate with the parity of
    // the count. The function captures itself by reference and so has to outlive the last
    // callback.
    std::function<void(bool)> next = [&](bool) {
        if (++finished < 30)
            engine()->loadSubtitleFileInBackground(urls[finished % 2], &context, next);
    };
    engine()->loadSubtitleFileInBackground(urls[0], &context, next);
    qsizetype seen = 0;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            // Every answer is a whole cue of one of the two files.
            if (const std::optional<Subtitle> cue = engine()->subtitleForTime(1.5)) {
                EXPECT_TRUE(
                    cue->text == QStringLiteral("One") || cue->text == QStringLiteral("One, \nand two"));
                ++seen;
            }
            // Zero while a load is under way, one for b.ass, two for a.srt.
            const qsizetype size = engine()->subtitles().size();
            EXPECT_TRUE(size == 0 || size == 1 || size == 2);
            return finished == 30;
        },
        60000));
    // The 30th load starts when the count is 29, and 29 % 2 picks urls[1], the file with one cue.
    EXPECT_EQ(engine()->subtitles().size(), 1);
    // Without this the test could pass without having checked a single cue.
    EXPECT_GT(seen, 0);
}

TEST_F(SubtitleLoadingTest, ReaderUrlsCarryTheReadersCredentialsOnly)
{
    auto reader = serve(ok(kSrt));
    // Differs from the reader in its address, so it must be treated as a foreign host although it
    // serves the same file.
    auto other = serve(ok(kSrt), QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(other->isListening());
    useReader(reader->baseUrl(), QStringLiteral("s3cret"));
    const QByteArray expected = "Basic " + QByteArray("admin:s3cret").toBase64();

    ASSERT_TRUE(load(QUrl(reader->baseUrl() + QStringLiteral("/Movies/a.srt"))));
    ASSERT_TRUE(load(itemUrl(QStringLiteral("/Movies/b%.srt"))));
    ASSERT_TRUE(load(QUrl(other->baseUrl() + QStringLiteral("/a.srt"))));
    ASSERT_EQ(reader->requestCount(), 2);
    EXPECT_EQ(reader->requests()[0].header("Authorization"), expected);
    EXPECT_EQ(reader->requests()[1].header("Authorization"), expected);
    // A bare percent sign in an item's path has to travel as %25, or the reader would take it for
    // the start of an escape.
    EXPECT_EQ(reader->requests()[1].target, QByteArray("/Movies/b%25.srt"));
    ASSERT_EQ(other->requestCount(), 1);
    EXPECT_FALSE(other->requests()[0].hasHeader("Authorization"));

    // The login pop-up's cache serves when the reader record holds no password.
    useReader(reader->baseUrl());
    CredentialCache::store(
        CredentialCache::hostKey(reader->baseUrl()), {QStringLiteral("admin"), QStringLiteral("cached")});
    ASSERT_TRUE(load(QUrl(reader->baseUrl() + QStringLiteral("/c.srt"))));
    EXPECT_EQ(
        reader->requests().last().header("Authorization"), "Basic " + QByteArray("admin:cached").toBase64());
}

TEST_F(SubtitleLoadingTest, RedirectToAnotherHostDropsCredentials)
{
    auto other = serve(ok(kAss), QHostAddress(QStringLiteral("127.0.0.2")));
    const QByteArray target = other->baseUrl().toLatin1() + "/moved.ass";
    auto reader = serve({ScriptedServer::response(302, {}, {{"Location", target}})});
    useReader(reader->baseUrl(), QStringLiteral("s3cret"));

    ASSERT_TRUE(load(QUrl(reader->baseUrl() + QStringLiteral("/a.ass"))));
    // value(0) yields a default request when the list is empty, so a missing request fails the
    // check instead of crashing.
    EXPECT_TRUE(reader->requests().value(0).hasHeader("Authorization"));
    ASSERT_EQ(other->requestCount(), 1);
    EXPECT_FALSE(other->requests()[0].hasHeader("Authorization"));
    EXPECT_EQ(engine()->subtitles().size(), 1);
}

TEST_F(SubtitleLoadingTest, FailedFetchesLeaveNoCues)
{
    const qint64 cap = SubtitleEngine::kMaxSubtitleSize;
    // One byte more than the cap. It is sent without a length, so the excess can only be noticed
    // while the data comes in.
    const QByteArray over = kSrt + QByteArray(cap + 1 - kSrt.size(), '\n');
    // The body is the small, loadable kSrt; only the announced length is over the cap.
    QByteArray announcedOver =
        "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(cap + 1) + "\r\n\r\n" + kSrt;
    struct Case
    {
        const char *label;
        ScriptedServer::Reply reply;
    } cases[] = {
        {"404 with a body", {ScriptedServer::response(404, kSrt)}},
        {"500 with a body", {ScriptedServer::response(500, kSrt)}},
        {"over the cap, no length", {ScriptedServer::response(200, over, {}, false)}},
        {"over the cap, announced", {announcedOver, 0, -1, 0, 0, false}},
        {"redirect to another scheme",
            {ScriptedServer::response(302, {}, {{"Location", "file:///etc/passwd.srt"}})}},
        {"redirect loop", {ScriptedServer::response(302, {}, {{"Location", "/again.srt"}})}},
        {"connection closed early", {ScriptedServer::response(200, kSrt).chopped(10) + "\r\n", 0, -1}},
    };
    for (const Case &c : cases) {
        auto server = serve(c.reply);
        // Each case has a server of its own, so the reader has to be pointed at the new address
        // every time.
        useReader(server->baseUrl());
        EXPECT_FALSE(load(QUrl(server->baseUrl() + QStringLiteral("/a.srt")))) << c.label;
        EXPECT_FALSE(engine()->subitleAvailable()) << c.label;
    }
}

TEST_F(SubtitleLoadingTest, SilentReaderHitsTheTimeLimit)
{
    ScriptedServer::Reply silent;
    silent.silent = true;
    auto server = serve(silent);
    useReader(server->baseUrl());
    SubtitleEngine::setLoadTimeLimitForTesting(std::chrono::milliseconds(300));
    EXPECT_FALSE(load(QUrl(server->baseUrl() + QStringLiteral("/a.srt"))));

    // A stall half way through counts against the same limit.
    auto stalled = serve({ScriptedServer::response(200, kSrt), 0, 40});
    EXPECT_FALSE(load(QUrl(stalled->baseUrl() + QStringLiteral("/a.srt"))));
}

TEST_F(SubtitleLoadingTest, NewerLoadCancelsAPendingFetch)
{
    ScriptedServer::Reply silent;
    silent.silent = true;
    auto server = serve(silent);
    useReader(server->baseUrl());
    // Far longer than the 60 seconds waited below, so the time limit cannot be what frees the
    // worker.
    SubtitleEngine::setLoadTimeLimitForTesting(std::chrono::minutes(10));
    QObject context;
    std::optional<bool> first;
    std::optional<bool> second;
    engine()->loadSubtitleFileInBackground(
        QUrl(server->baseUrl() + QStringLiteral("/a.srt")), &context, [&](bool loaded) { first = loaded; });
    // Makes sure that the first fetch has reached the server; otherwise the second load might
    // replace one that had not started.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server->requestCount() == 1; }));
    engine()->loadSubtitleFileInBackground(
        file(QStringLiteral("b.srt"), kSrt), &context, [&](bool loaded) { second = loaded; });
    // The single worker is only free again if the silent fetch was given up.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return second.has_value(); }, 60000));
    EXPECT_TRUE(*second);
    // Its context is still alive, so the callback is missing because the load was replaced.
    EXPECT_FALSE(first.has_value());
}

TEST_F(SubtitleLoadingTest, ReaderctlPrintsTheCueAtEachTime)
{
    const QUrl url = file(QStringLiteral("film.srt"),
        "1\n00:00:01,000 --> 00:00:02,000\nOne\nline\n\n2\n00:00:03,000 --> 00:00:04,000\n{\\an8}Two\n");
    QProcess process;
    process.start(TestSupport::builtTool(QStringLiteral("readerctl")),
        {QStringLiteral("subs"), url.toLocalFile(), QStringLiteral("0.5"), QStringLiteral("0.8"),
            QStringLiteral("3"), QStringLiteral("9")});
    ASSERT_TRUE(process.waitForFinished(60000));
    // The first cue is found at 0.8 although it starts at 1, but not at 0.5. At 3 the second cue
    // is found right at its start, without its {\an8} tag, and 9 lies past the end. A line break
    // within a cue is printed as the characters \r\n, which keeps one output line per time.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()),
        QStringLiteral("cues 2\n0.5\t-\n0.8\tOne\\r\\nline\n3\tTwo\n9\t-\n"));

    // A time that is not a number ends with exit code 2, even though the file itself is good.
    process.start(TestSupport::builtTool(QStringLiteral("readerctl")),
        {QStringLiteral("subs"), url.toLocalFile(), QStringLiteral("soon")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 2);
}
