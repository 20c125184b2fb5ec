/*
 * Runs NewFileExplorerView against a WebDAV server and checks what reaches its model, its items
 * and the server. A test fills the server, points the settings at it with useReader(), creates the
 * view, then calls reload() and waits for the listing to end. ModelLog records inserts and resets
 * in between, which tells streamed batches from a final replacement and shows when a refresh left
 * the model alone. Most tests use ApacheServer; the delete test scripts its replies to force a
 * refusal.
 */
#include "ExplorerTestSupport.h"
#include "support/HttpTestSupport.h"

#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/Setting.h"
#include "device/Configuration.h"
#include "device/SecuredUSBQuery.h"
#include "platform/NotificationCenter.h"
#include "support/RecordingRouter.h"

#include <QListView>
#include <QSet>
#include <mutex>

using TestSupport::waitUntil;

namespace {

// What the model went through: "+N" for N inserted rows, "reset N" for a reset to N rows.
struct ModelLog
{
    explicit ModelLog(FileExplorerModel *model)
    {
        // The context object is the receiver, so the connections end with the log and a model that
        // outlives it cannot call into a dead one. The lambdas hold this, so a log has to stay
        // where it was built.
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &context,
            [this](const QModelIndex &, int first, int last) {
                events << QStringLiteral("+%1").arg(last - first + 1);
            });
        QObject::connect(model, &QAbstractItemModel::modelReset, &context,
            [this, model] { events << QStringLiteral("reset %1").arg(model->rowCount()); });
    }
    QObject context;
    QStringList events;
};

// Takes its own copy to sort, leaving the caller's list in shown order for the comparison.
QStringList sortedByName(QStringList names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// One response element of a PROPFIND reply. The "D:" prefix is not bound here; the enclosing
// multistatus element has to declare it.
QByteArray entry(const QByteArray &href, bool folder)
{
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" +
        (folder ? QByteArray("<D:resourcetype><D:collection/></D:resourcetype>")
                : QByteArray("<D:resourcetype/>")) +
        "<D:getcontentlength>1</D:getcontentlength></D:prop></D:propstat></D:response>";
}

} // namespace

class ExplorerWebDAVTest : public HttpTest
{
protected:
    void SetUp() override
    {
        HttpTest::SetUp();
        ActionSheetPresenter::setCurrent(&m_sheets);
    }
    void TearDown() override
    {
        // The view goes first, while the services, the sheet presenter and the base fixture it may
        // use still exist.
        m_view.reset();
        m_services.reset();
        ActionSheetPresenter::setCurrent(nullptr);
        HttpTest::TearDown();
    }

    // Files "f000.txt" ... in `folder`, created in reverse so that the reply is not already sorted.
    void startApacheWithFolder(const QString &folder, int count)
    {
        // Padding to three digits makes text order equal number order: "f002" sorts before "f010",
        // which "f2" and "f10" would not do.
        for (int i = count - 1; i >= 0; --i)
            ASSERT_TRUE(
                m_apache.addFile(folder + QStringLiteral("/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x"));
        ASSERT_TRUE(m_apache.start()) << m_apache.error().toStdString();
        useReader(m_apache.baseUrl());
    }

    NewFileExplorerView &makeView(const QString &path)
    {
        // Replaces the previous view, so a reference from an earlier call is dead afterwards. The
        // caller starts the listing with reload(), which leaves room to attach a ModelLog first.
        m_view = std::make_unique<NewFileExplorerView>();
        m_view->resize(1024, 700);
        m_view->setUrl(itemUrl(path));
        return *m_view;
    }

    ApacheServer m_apache;
    RecordingSheetPresenter m_sheets;
    std::unique_ptr<NewFileExplorerView> m_view;
};

TEST_F(ExplorerWebDAVTest, FirstLoadStreamsBatchesThenShowsTheSortedList)
{
    const struct
    {
        // A batch holds 101 entries. With 250 files two batches are inserted, and the remaining 48
        // appear only with the reset to the full sorted list. With 100 files no batch fills, so
        // the reset is the only event.
        int entries;
        QStringList events;
    } cases[] = {
        {250, {"+101", "+101", "reset 250"}},
        // Exactly two batches and no remainder: still replaced once by the sorted list.
        {202, {"+101", "+101", "reset 202"}},
        {100, {"reset 100"}},
    };
    int folder = 0;
    for (const auto &c : cases) {
        for (int i = c.entries - 1; i >= 0; --i) {
            ASSERT_TRUE(m_apache.addFile(
                QStringLiteral("d%1/f%2.txt").arg(folder).arg(i, 3, 10, QLatin1Char('0')), "x"));
        }
        ++folder;
    }
    ASSERT_TRUE(m_apache.start()) << m_apache.error().toStdString();
    useReader(m_apache.baseUrl());

    folder = 0;
    // Walks the cases in the same order as the loop that created the folders, so d0 holds 250
    // files, d1 202 and d2 100.
    for (const auto &c : cases) {
        NewFileExplorerView &view = makeView(QStringLiteral("/d%1/").arg(folder++));
        ModelLog log(view.model());
        view.reload();
        ASSERT_TRUE(waitForListing(view));
        EXPECT_EQ(log.events, c.events) << c.entries;
        const QStringList names = shownNames(view);
        EXPECT_EQ(names, sortedByName(names)) << c.entries;
        // A set drops duplicates, so its size matches only if the final list replaced the streamed
        // rows instead of being added to them.
        EXPECT_EQ(QSet<QString>(names.cbegin(), names.cend()).size(), c.entries) << "no entry twice";
        EXPECT_TRUE(view.isLoaded());

        // Batches of a second listing are not streamed again.
        log.events.clear();
        view.reload();
        ASSERT_TRUE(waitForListing(view));
        EXPECT_TRUE(log.events.isEmpty()) << log.events.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(ExplorerWebDAVTest, RefreshChangesTheModelOnlyWhenNamesOrKindsChange)
{
    startApacheWithFolder(QStringLiteral("r"), 3);
    NewFileExplorerView &view = makeView(QStringLiteral("/r/"));
    view.reload();
    ASSERT_TRUE(waitForListing(view));
    ASSERT_EQ(view.items().size(), 3);
    // Keeps the item itself, not just its name: the later comparison is of pointers and shows that
    // the refresh did not swap in a new object.
    const FileItemPtr first = view.items().first();
    ModelLog log(view.model());

    // Same names, new size: nothing redrawn, the first size stays.
    ASSERT_TRUE(m_apache.addFile(QStringLiteral("r/f000.txt"), QByteArray(500, 'y')));
    view.reload();
    ASSERT_TRUE(waitForListing(view));
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(view.items().first(), first);

    // A file turned into a folder of the same name counts as a change.
    QFile::remove(m_apache.pathOf(QStringLiteral("r/f001.txt")));
    // The file has to be removed first, since a folder cannot be created under a name still in
    // use. The count stays 3, so only the kind can cause the reset.
    ASSERT_TRUE(m_apache.addFolder(QStringLiteral("r/f001.txt")));
    view.reload();
    ASSERT_TRUE(waitForListing(view));
    EXPECT_EQ(log.events, QStringList({"reset 3"}));

    // A reader that stops answering leaves the entries shown and says it is not connected, until
    // a listing succeeds again.
    log.events.clear();
    EXPECT_FALSE(view.readerUnreachable());
    m_apache.stop();
    view.reload();
    ASSERT_TRUE(waitForListing(view));
    EXPECT_TRUE(log.events.isEmpty()) << log.events.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(view.items().size(), 3);
    EXPECT_TRUE(view.readerUnreachable());
    ASSERT_TRUE(m_apache.start()) << m_apache.error().toStdString();
    useReader(m_apache.baseUrl());
    view.reload();
    ASSERT_TRUE(waitForListing(view));
    EXPECT_FALSE(view.readerUnreachable());
}

TEST_F(ExplorerWebDAVTest, NewFolderOnTheReader)
{
    startApacheWithFolder(QStringLiteral("m"), 2);
    NewFileExplorerView &view = makeView(QStringLiteral("/m/"));
    view.reload();
    ASSERT_TRUE(waitForListing(view));
    // The surrounding blanks are trimmed before the request: the folder on disk is "New Stuff".
    view.createFolderFromInput(QStringLiteral(" New Stuff "));
    ASSERT_TRUE(waitUntil([&] { return view.items().size() == 3; }));
    EXPECT_TRUE(QFileInfo(m_apache.pathOf(QStringLiteral("m/New Stuff"))).isDir());
    const int row = int(shownNames(view).indexOf(QStringLiteral("New Stuff")));
    // indexOf() gives -1 for a missing name, which must not reach at() below.
    ASSERT_GE(row, 0);
    EXPECT_TRUE(view.items().at(row)->isDirectory);

    // The new folder is already shown: a refresh finds nothing new.
    ModelLog log(view.model());
    view.reload();
    ASSERT_TRUE(waitForListing(view));
    EXPECT_TRUE(log.events.isEmpty());
}

// A reader that refuses to delete "b.txt".
TEST_F(ExplorerWebDAVTest, DeleteStopsAtTheFirstRefusal)
{
    // The reply handler and the test body both use the list, so each takes the lock. Both objects
    // are declared before the server and therefore outlive it.
    std::mutex mutex;
    QStringList deletes;
    ScriptedServer server([&](const ScriptedServer::Request &request) -> ScriptedServer::Reply {
        if (request.method == "PROPFIND") {
            const QByteArray body =
                R"(<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">)" +
                entry("/s/", true) + entry("/s/a.txt", false) + entry("/s/b.txt", false) +
                entry("/s/c.txt", false) + "</D:multistatus>";
            // This reply never changes, even after a delete. A fresh listing would bring "a.txt"
            // back, so the two entries expected at the end depend on the view dropping the row
            // itself.
            return {ScriptedServer::response(207, body, {{"Content-Type", "text/xml"}})};
        }
        if (request.method == "DELETE") {
            std::lock_guard lock(mutex);
            deletes << QString::fromUtf8(request.target);
            return {ScriptedServer::response(request.target.endsWith("b.txt") ? 403 : 204, {})};
        }
        return {ScriptedServer::response(405, {})};
    });
    ASSERT_TRUE(server.isListening());
    useReader(server.baseUrl());
    NewFileExplorerView &view = makeView(QStringLiteral("/s/"));
    view.reload();
    ASSERT_TRUE(waitForListing(view));
    ASSERT_EQ(shownNames(view), QStringList({"a.txt", "b.txt", "c.txt"}));

    view.edit();
    view.toggleSelection(0);
    view.toggleSelection(1);
    view.toggleSelection(2);
    view.trash();
    // trash() only opens the sheet; choosing "Delete" on it starts the requests.
    ASSERT_TRUE(m_sheets.choose(QStringLiteral("Delete")));
    EXPECT_FALSE(view.editingMode()) << "selection mode ends at once";
    ASSERT_TRUE(waitUntil([&] { return view.items().size() == 2; }));
    EXPECT_EQ(shownNames(view), QStringList({"b.txt", "c.txt"}));
    std::lock_guard lock(mutex);
    // "a.txt" got 204 and left the list, "b.txt" got 403 and stayed. "c.txt" was selected too, but
    // no request for it was sent.
    EXPECT_EQ(deletes, QStringList({"/s/a.txt", "/s/b.txt"}));
}

TEST_F(ExplorerWebDAVTest, ClosedViewDropsItsListing)
{
    startApacheWithFolder(QStringLiteral("c"), 150);
    // No wait here: the view has to be destroyed while its listing may still be running. 150 files
    // are enough for one full batch of 101.
    makeView(QStringLiteral("/c/")).reload();
    m_view.reset(); // its batches and result now have no screen to go to
    NewFileExplorerView &next = makeView(QStringLiteral("/c/"));
    next.reload();
    ASSERT_TRUE(waitForListing(next));
    // Exactly 150 also shows that nothing from the closed view's listing was added to this one.
    EXPECT_EQ(next.items().size(), 150);
}

TEST_F(ExplorerWebDAVTest, SecuredDriveStatusIsAskedAtTheRootUntilTheReaderAnswers)
{
    ASSERT_TRUE(m_apache.addFile(QStringLiteral("usb1/a.txt"), "x"));
    ASSERT_TRUE(m_apache.start()) << m_apache.error().toStdString();
    const struct
    {
        const char *model;
        const char *path;
        int status;
        // NoAnswer and Locked leave the question open, so both listings ask, and Locked opens the
        // unlock screen each time. None and Unlocked settle it: the skip flag is set and the
        // second listing does not ask. Below the root, or with model "zkw1", the query is not made
        // at all.
        int asked; // over two listings
        int lockedCalls;
        bool skip;
        bool loggedIn;
    } cases[] = {
        {"zkw2", "/", SecuredUSBStatusNoAnswer, 2, 0, false, false},
        {"zkw2", "/", SecuredUSBStatusLocked, 2, 2, false, false},
        {"zkw2", "/", SecuredUSBStatusNone, 1, 0, true, false},
        {"zkw2", "/", SecuredUSBStatusUnlocked, 1, 0, true, true},
        {"zkw2", "/usb1/", SecuredUSBStatusNone, 0, 0, false, false},
        {"zkw1", "/", SecuredUSBStatusNone, 0, 0, false, false},
    };
    for (const auto &c : cases) {
        // Works on a copy of the item, so the model name is set before the copy is installed as
        // the current reader.
        auto withModel = std::make_shared<ServerItem>(*useReader(m_apache.baseUrl()));
        withModel->model = QString::fromUtf8(c.model);
        Setting::sharedInstance()->setServerItem(withModel);
        struct ScriptedQuery : SecuredUSBQuery
        {
            int usbStatus() override
            {
                ++asked;
                return status;
            }
            // Atomic, so the count stays correct if the query is called from a thread other than
            // the test's.
            std::atomic<int> asked {0};
            int status = SecuredUSBStatusNoAnswer;
        } query;
        query.status = c.status;
        // Declared after the query, so it is destroyed before the object it points to.
        const SecuredUSBQuery::Scoped installed(&query);
        RecordingRouter router;
        NewFileExplorerView &view = makeView(QString::fromUtf8(c.path));
        for (int run = 0; run < 2; ++run) {
            view.reload();
            ASSERT_TRUE(waitForListing(view));
        }
        const std::string label = std::string(c.model) + " " + c.path + " " + std::to_string(c.status);
        EXPECT_EQ(query.asked, c.asked) << label;
        EXPECT_EQ(router.count(RecordingRouter::Screen::SecuredUSBUnlock), c.lockedCalls) << label;
        const ServerItemPtr reader = Setting::sharedInstance()->serverItem();
        EXPECT_EQ(reader->skipSecuredUSBVerification, c.skip) << label;
        EXPECT_EQ(reader->loggedIn, c.loggedIn) << label;
        EXPECT_FALSE(view.items().isEmpty()) << "listed whatever the answer: " << label;
    }
}

TEST_F(ExplorerWebDAVTest, EmptyFirstListingKeepsStreamingForTheNextOne)
{
    ASSERT_TRUE(m_apache.addFolder(QStringLiteral("e")));
    ASSERT_TRUE(m_apache.start()) << m_apache.error().toStdString();
    useReader(m_apache.baseUrl());
    NewFileExplorerView &view = makeView(QStringLiteral("/e/"));
    ModelLog log(view.model());
    view.reload();
    ASSERT_TRUE(waitForListing(view));
    EXPECT_TRUE(log.events.isEmpty());
    // An empty result does not count as loaded, so the next listing is still treated as a first
    // one.
    EXPECT_FALSE(view.isLoaded());

    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(m_apache.addFile(QStringLiteral("e/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x"));
    view.reload();
    ASSERT_TRUE(waitForListing(view));
    // One batch of 101 is streamed, and the other 49 files come with the reset. Had the empty
    // listing counted as the first, the "+101" would be absent.
    EXPECT_EQ(log.events, QStringList({"+101", "reset 150"}));
}
