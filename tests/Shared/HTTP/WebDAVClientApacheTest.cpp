/*
 * Runs WebDAVClient against an Apache server that holds real files and folders, and checks
 * listings, item info, folder creation, renames, deletes and logins. A test fills m_files and
 * m_folders first and then calls startServer(), which copies them into the server just once,
 * starts it and makes it the current reader. Client calls run inside onWorker() and leave their
 * results in locals, which the test checks afterwards. Changes are checked on disk through
 * pathOf() as well as by the client's return values.
 */
#include "support/HttpTestSupport.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/Setting/Setting.h"
#include "platform/MainThread.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

using HttpTestSupport::onWorker;

namespace {

// Keeps the order of the listing, so a comparison without sorted() also checks the order.
QStringList namesOf(const FileItemList &items)
{
    QStringList names;
    for (const auto &item : items)
        names << item->name;
    return names;
}

// Takes the list by value, so the caller's list keeps its order; the recursive test still needs
// that order for its indexOf() checks.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class WebDAVApacheTest : public HttpTest
{
protected:
    // Returns void because the ASSERT macros used here leave the function with a plain return.
    void startServer(ApacheServer::Options options = {})
    {
        m_apache = std::make_unique<ApacheServer>(options);
        for (const auto &file : m_files)
            ASSERT_TRUE(m_apache->addFile(file.first, file.second));
        for (const auto &folder : m_folders)
            ASSERT_TRUE(m_apache->addFolder(folder));
        // The server's own error text goes into the failure message, since a failed start says
        // little by itself.
        ASSERT_TRUE(m_apache->start()) << m_apache->error().toStdString();
        useReader(m_apache->baseUrl());
    }

    // A reader tree with media and other files, a "config" folder at the root and a "Config" deeper.
    void mediaTree()
    {
        // Assigns rather than appends, so a test adds its extra files after this call. The two
        // files at the root hold three bytes each, which the size check in
        // ListsOneLevelWithoutTheFolderItself relies on. The upper-case "b.JPG" shows that the
        // media filter ignores the case of an extension.
        m_files = {
            {QStringLiteral("a.jpg"), "jpg"},
            {QStringLiteral("notes.txt"), "txt"},
            {QStringLiteral("DCIM/100MEDIA/b.JPG"), "b"},
            {QStringLiteral("DCIM/100MEDIA/c.mov"), "c"},
            {QStringLiteral("DCIM/Config/d.mp3"), "d"},
            {QStringLiteral("DCIM/readme.pdf"), "pdf"},
            {QStringLiteral("Music/e.m4a"), "e"},
            {QStringLiteral("config/hidden.jpg"), "never"},
        };
        // No file lies below this folder, so it has to be added by itself.
        m_folders = {QStringLiteral("Empty")};
    }

    // Null until startServer() has run; pathOf() and baseUrl() are usable from then on.
    std::unique_ptr<ApacheServer> m_apache;
    // Paths relative to the server's root, each with the content of the file.
    QList<QPair<QString, QByteArray>> m_files;
    QStringList m_folders;
};

TEST_F(WebDAVApacheTest, ListsOneLevelWithoutTheFolderItself)
{
    mediaTree();
    // Appended after mediaTree(), which would otherwise replace it. The name holds characters with
    // a meaning of their own in URLs.
    m_files.append({QStringLiteral("My Music/a b?#%;.mp3"), "12345"});
    startServer();

    FileItemList root;
    FileItemList mediaRoot;
    FileItemList special;
    bool rootOk = false;
    bool mediaOk = false;
    bool specialOk = false;
    onWorker([&] {
        WebDAVClient client;
        rootOk = client.listDir(itemUrl(QStringLiteral("/")), root);
        // The filter stays set on the client between calls, so it is switched off again before the
        // next listing.
        client.setMediaFormats(true);
        mediaOk = client.listDir(itemUrl(QStringLiteral("/")), mediaRoot);
        client.setMediaFormats(false);
        specialOk = client.listDir(itemUrl(QStringLiteral("/My Music/")), special);
    });
    ASSERT_TRUE(rootOk);
    // A listing of one level gives bare names, while the recursive one gives paths with a leading
    // slash.
    EXPECT_EQ(sorted(namesOf(root)),
        sorted({QStringLiteral("a.jpg"), QStringLiteral("notes.txt"), QStringLiteral("DCIM"),
            QStringLiteral("Music"), QStringLiteral("config"), QStringLiteral("Empty"),
            QStringLiteral("My Music")}));
    for (const auto &item : root) {
        SCOPED_TRACE(item->name.toStdString());
        // Works because each file at this root has an extension and no folder has a dot in its
        // name.
        const bool folder = !item->name.contains(QLatin1Char('.'));
        EXPECT_EQ(item->isDirectory, folder);
        // A plain file keeps type 0 here; only folders get a type from the listing.
        EXPECT_EQ(item->filetype, folder ? int(FileTypeFolder) : 0);
        EXPECT_TRUE(item->date.isValid());
        EXPECT_EQ(item->size, folder ? 0 : 3);
    }
    ASSERT_TRUE(mediaOk);
    // The media filter drops the folders too, not only "notes.txt".
    EXPECT_EQ(namesOf(mediaRoot), QStringList {QStringLiteral("a.jpg")});

    // Names holding "?", "#", "%" and ";" survive the request path and the reply.
    ASSERT_TRUE(specialOk);
    // Has to be an ASSERT, because the next check indexes the first item.
    ASSERT_EQ(namesOf(special), QStringList {QStringLiteral("a b?#%;.mp3")});
    EXPECT_EQ(special[0]->size, 5);
}

TEST_F(WebDAVApacheTest, RecursiveMediaListingSkipsRootConfig)
{
    mediaTree();
    startServer();

    FileItemList all;
    FileItemList media;
    bool allOk = false;
    bool mediaOk = false;
    onWorker([&] {
        WebDAVClient client;
        allOk = client.listDir(itemUrl(QStringLiteral("/")), all, true);
        client.setMediaFormats(true);
        mediaOk = client.listDir(itemUrl(QStringLiteral("/")), media, true);
    });
    ASSERT_TRUE(allOk);
    const QStringList allNames = namesOf(all);
    // "/config" itself is listed but "/config/hidden.jpg" is not: the walk leaves out the content
    // of that folder at the root, even without the media filter. "/DCIM/Config/d.mp3" shows that a
    // folder of that name further down is walked as usual.
    EXPECT_EQ(sorted(allNames),
        sorted({QStringLiteral("/a.jpg"), QStringLiteral("/notes.txt"), QStringLiteral("/DCIM"),
            QStringLiteral("/Music"), QStringLiteral("/config"), QStringLiteral("/Empty"),
            QStringLiteral("/DCIM/100MEDIA"), QStringLiteral("/DCIM/Config"),
            QStringLiteral("/DCIM/readme.pdf"), QStringLiteral("/DCIM/100MEDIA/b.JPG"),
            QStringLiteral("/DCIM/100MEDIA/c.mov"), QStringLiteral("/DCIM/Config/d.mp3"),
            QStringLiteral("/Music/e.m4a")}));
    // A folder's own entries come before anything below them.
    EXPECT_LT(allNames.indexOf(QStringLiteral("/DCIM/readme.pdf")),
        allNames.indexOf(QStringLiteral("/DCIM/100MEDIA/b.JPG")));
    // The walk goes level by level: "/Empty" belongs to the root's reply, while "/DCIM/100MEDIA"
    // is known only after "/DCIM" has been listed.
    EXPECT_LT(allNames.indexOf(QStringLiteral("/Empty")), allNames.indexOf(QStringLiteral("/DCIM/100MEDIA")));

    ASSERT_TRUE(mediaOk);
    // Folders are missing from the result but are still walked, or the files below "/DCIM" could
    // not be found.
    EXPECT_EQ(sorted(namesOf(media)),
        sorted({QStringLiteral("/a.jpg"), QStringLiteral("/DCIM/100MEDIA/b.JPG"),
            QStringLiteral("/DCIM/100MEDIA/c.mov"), QStringLiteral("/DCIM/Config/d.mp3"),
            QStringLiteral("/Music/e.m4a")}));
}

TEST_F(WebDAVApacheTest, FileInfoOfFileAndFolder)
{
    m_files = {{QStringLiteral("Photos/a.jpg"), "123456"}};
    startServer();

    FileItemPtr file;
    FileItemPtr folder;
    FileItemPtr missing;
    onWorker([&] {
        WebDAVClient client;
        file = client.getFileInfo(itemUrl(QStringLiteral("/Photos/a.jpg")));
        folder = client.getFileInfo(itemUrl(QStringLiteral("/Photos/")));
        missing = client.getFileInfo(itemUrl(QStringLiteral("/Photos/none.jpg")));
    });
    ASSERT_TRUE(file);
    // The item asked for is named ".", not by its last path segment, and the folder below gets the
    // same name.
    EXPECT_EQ(file->name, QStringLiteral("."));
    EXPECT_EQ(file->size, 6);
    EXPECT_FALSE(file->isDirectory);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->name, QStringLiteral("."));
    EXPECT_TRUE(folder->isDirectory);
    // A missing item gives a null pointer rather than an empty item.
    EXPECT_FALSE(missing);
}

TEST_F(WebDAVApacheTest, MakesFoldersOnce)
{
    m_files = {{QStringLiteral("taken"), "x"}};
    startServer();

    WebDAVClient::MkcolResult created {};
    WebDAVClient::MkcolResult again {};
    WebDAVClient::MkcolResult onFile {};
    WebDAVClient::MkcolResult noParent {};
    onWorker([&] {
        WebDAVClient client;
        created = client.mkcol(itemUrl(QStringLiteral("/New Folder/")));
        again = client.mkcol(itemUrl(QStringLiteral("/New Folder/")));
        // The name belongs to a file, so this must not pass for a folder that already exists.
        onFile = client.mkcol(itemUrl(QStringLiteral("/taken/")));
        // The parent "/none/" does not exist, and mkcol() does not create parents on the way.
        noParent = client.mkcol(itemUrl(QStringLiteral("/none/child/")));
    });
    EXPECT_EQ(created, WebDAVClient::MkcolResult::Created);
    EXPECT_TRUE(QFileInfo(m_apache->pathOf(QStringLiteral("New Folder"))).isDir());
    EXPECT_EQ(again, WebDAVClient::MkcolResult::AlreadyExists);
    EXPECT_EQ(onFile, WebDAVClient::MkcolResult::Failed);
    EXPECT_EQ(noParent, WebDAVClient::MkcolResult::Failed);
}

TEST_F(WebDAVApacheTest, RenamesWithoutOverwriting)
{
    m_files = {{QStringLiteral("a.txt"), "a"}, {QStringLiteral("b.txt"), "b"},
        {QStringLiteral("Dir/inner.txt"), "i"}};
    startServer();

    // The start values are the opposite of what is expected, so a call that never ran cannot pass.
    bool ontoExisting = true;
    unsigned ontoExistingStatus = 0;
    bool file = false;
    bool folder = false;
    bool badName = true;
    onWorker([&] {
        WebDAVClient client;
        // Goes first, while "a.txt" still has its old name; the next rename takes it away.
        ontoExisting = client.rename(itemUrl(QStringLiteral("/a.txt")), QStringLiteral("b.txt"));
        // Read before the next request, which has a status of its own.
        ontoExistingStatus = client.lastStatusCode();
        file = client.rename(itemUrl(QStringLiteral("/a.txt")), QStringLiteral("c #1?.txt"));
        folder = client.rename(itemUrl(QStringLiteral("/Dir/")), QStringLiteral("Folder"));
        // A new name with a path in it is refused, so a rename cannot move an item to another
        // folder.
        badName = client.rename(itemUrl(QStringLiteral("/b.txt")), QStringLiteral("../b.txt"));
    });
    EXPECT_FALSE(ontoExisting);
    // 412 is Precondition Failed, the answer to a MOVE that forbids overwriting when its target
    // exists.
    EXPECT_EQ(ontoExistingStatus, 412u);
    EXPECT_EQ(TestSupport::readFile(m_apache->pathOf(QStringLiteral("b.txt"))), "b");
    EXPECT_TRUE(file);
    EXPECT_EQ(TestSupport::readFile(m_apache->pathOf(QStringLiteral("c #1?.txt"))), "a");
    EXPECT_TRUE(folder);
    EXPECT_EQ(TestSupport::readFile(m_apache->pathOf(QStringLiteral("Folder/inner.txt"))), "i");
    EXPECT_FALSE(badName);
    EXPECT_TRUE(QFileInfo::exists(m_apache->pathOf(QStringLiteral("b.txt"))));
}

TEST_F(WebDAVApacheTest, DeletesFilesAndFolders)
{
    m_files = {{QStringLiteral("a.txt"), "a"}, {QStringLiteral("Dir/Sub/inner.txt"), "i"}};
    startServer();
    // A local folder with a file in it, to be deleted in the same run as the items on the server.
    const QString local = localPath(QStringLiteral("Documents/Offline/x.txt"));
    ASSERT_TRUE(TestSupport::writeFile(local, "x"));

    bool ok = false;
    bool missing = true;
    QList<QUrl> deleted;
    onWorker([&] {
        WebDAVClient client;
        ok = client.deleteFiles({itemUrl(QStringLiteral("/a.txt")), itemUrl(QStringLiteral("/Dir/")),
                                    QUrl::fromLocalFile(localPath(QStringLiteral("Documents/Offline")))},
            &deleted);
        // "a.txt" went in the run above, so the server no longer knows it.
        missing = client.deleteFiles({itemUrl(QStringLiteral("/a.txt"))});
    });
    EXPECT_TRUE(ok);
    // One entry for each URL passed in; what lay inside the folders is not counted.
    EXPECT_EQ(deleted.size(), 3);
    EXPECT_FALSE(QFileInfo::exists(m_apache->pathOf(QStringLiteral("a.txt"))));
    EXPECT_FALSE(QFileInfo::exists(m_apache->pathOf(QStringLiteral("Dir"))));
    EXPECT_FALSE(QFileInfo::exists(localPath(QStringLiteral("Documents/Offline"))));
    EXPECT_FALSE(missing); // a 404 is no success
}

TEST_F(WebDAVApacheTest, BasicAuthThroughTheLoginPopUp)
{
    m_files = {{QStringLiteral("a.txt"), "a"}};
    startServer({QStringLiteral("admin:s3cret"), true});

    // Wrong, then right: the request finishes and the password reaches the cache and the reader.
    m_prompt.push(true, QStringLiteral("wrong"));
    // Answers are used in the order they were pushed.
    m_prompt.push(true, QStringLiteral("s3cret"));
    FileItemList first;
    bool firstOk = false;
    onWorker([&] {
        WebDAVClient client;
        firstOk = client.listDir(itemUrl(QStringLiteral("/")), first);
    });
    EXPECT_TRUE(firstOk);
    EXPECT_EQ(namesOf(first), QStringList {QStringLiteral("a.txt")});
    // The request without credentials brings up the first pop-up, and the rejected "wrong" brings
    // up the second.
    EXPECT_EQ(m_prompt.shown(), 2);
    EXPECT_EQ(m_prompt.lastRequest().title, QStringLiteral("Login"));
    EXPECT_EQ(
        m_prompt.lastRequest().buttons, (QStringList {QStringLiteral("Cancel"), QStringLiteral("Connect")}));
    const auto cached = CredentialCache::lookup(CredentialCache::hostKey(m_apache->baseUrl()));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->user, QStringLiteral("admin"));
    EXPECT_EQ(cached->password, QStringLiteral("s3cret"));
    // The password may reach the setting after the worker has finished, so the test waits for it.
    // The check below then reports the value found if the wait ran out.
    TestSupport::waitUntil(
        [] { return Setting::sharedInstance()->serverItem()->password == QStringLiteral("s3cret"); });
    EXPECT_EQ(Setting::sharedInstance()->serverItem()->password, QStringLiteral("s3cret"));

    // A new client sends the cached credentials at once: no pop-up.
    FileItemList second;
    bool secondOk = false;
    onWorker([&] {
        WebDAVClient client;
        secondOk = client.listDir(itemUrl(QStringLiteral("/")), second);
    });
    EXPECT_TRUE(secondOk);
    // The count runs over the whole test, so 2 means that nothing was added.
    EXPECT_EQ(m_prompt.shown(), 2);
}

TEST_F(WebDAVApacheTest, CancelledOrEmptyLoginFails)
{
    startServer({QStringLiteral("admin:s3cret"), true});

    // Each case gives the answers in order and the number of pop-ups they lead to. Connecting with
    // an empty password brings the pop-up back just as a wrong one does.
    const struct
    {
        const char *label;
        QList<ScriptedLoginPrompt::Answer> answers;
        int shown;
    } cases[] = {
        {"cancel", {{false, {}}}, 1},
        {"empty connect, then cancel", {{true, {}}, {false, {}}}, 2},
        {"wrong, then cancel", {{true, QStringLiteral("nope")}, {false, {}}}, 2},
    };
    // shown() keeps counting across the cases, so each one checks the difference: the total goes
    // from 0 to 1, 3 and 5, which gives 1, 2 and 2.
    int shownBefore = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto &answer : c.answers)
            m_prompt.push(answer.connect, answer.password);
        FileItemList list;
        bool ok = true;
        FileItemPtr info;
        onWorker([&] {
            WebDAVClient client;
            ok = client.listDir(itemUrl(QStringLiteral("/")), list);
        });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(list.isEmpty());
        EXPECT_EQ(m_prompt.shown() - shownBefore, c.shown);
        shownBefore = m_prompt.shown();
        // A rejected password must not be kept. This also lets the next case start without
        // credentials.
        EXPECT_FALSE(CredentialCache::lookup(CredentialCache::hostKey(m_apache->baseUrl())));
        EXPECT_TRUE(Setting::sharedInstance()->serverItem()->password.isEmpty());
    }
}

TEST_F(WebDAVApacheTest, WrongCachedCredentialsAskAgain)
{
    m_files = {{QStringLiteral("a.txt"), "a"}};
    startServer({QStringLiteral("admin:s3cret"), true});
    // Planted before the first request, so the client sends a password that the server rejects.
    CredentialCache::store(
        CredentialCache::hostKey(m_apache->baseUrl()), {QStringLiteral("admin"), QStringLiteral("stale")});
    m_prompt.push(true, QStringLiteral("s3cret"));

    bool ok = false;
    FileItemList list;
    onWorker([&] {
        WebDAVClient client;
        ok = client.listDir(itemUrl(QStringLiteral("/")), list);
    });
    EXPECT_TRUE(ok);
    // The stale password is rejected without a pop-up of its own; the one pop-up belongs to the
    // question after it.
    EXPECT_EQ(m_prompt.shown(), 1);
    // The accepted password has replaced the stale one under the same key.
    EXPECT_EQ(CredentialCache::lookup(CredentialCache::hostKey(m_apache->baseUrl()))->password,
        QStringLiteral("s3cret"));
}

TEST_F(WebDAVApacheTest, WorksWithoutDirectorySlash)
{
    m_files = {{QStringLiteral("Dir/a.txt"), "a"}};
    startServer({QString(), false});

    FileItemList list;
    bool ok = false;
    FileItemPtr info;
    onWorker([&] {
        WebDAVClient client;
        // The URL names a folder without its trailing slash, and both calls have to recognise it
        // as one.
        ok = client.listDir(itemUrl(QStringLiteral("/Dir")), list);
        info = client.getFileInfo(itemUrl(QStringLiteral("/Dir")));
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(namesOf(list), QStringList {QStringLiteral("a.txt")});
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isDirectory);
}

TEST_F(WebDAVApacheTest, LargeFolderArrivesInBatchesWhileListing)
{
    // The numbers are padded to three digits, giving "p000.jpg" to "p249.jpg".
    for (int i = 0; i < 250; ++i)
        m_files.append({QStringLiteral("Photos/p%1.jpg").arg(i, 3, 10, QLatin1Char('0')), "x"});
    startServer();

    class Batches : public FileSystemClientDelegate
    {
    public:
        void fileSystemClientFoundNewItems(const FileItemList &items) override
        {
            // The listing runs on a worker thread, but the delegate is called on the main thread.
            EXPECT_TRUE(isMainThread());
            sizes.append(items.size());
            for (const auto &item : items)
                names.insert(item->name);
        }
        QList<qsizetype> sizes;
        QSet<QString> names;
    } delegate;

    FileItemList list;
    bool ok = false;
    onWorker([&] {
        WebDAVClient client;
        // The delegate is declared outside the worker, so it outlives the client that points to
        // it.
        client.setDelegate(&delegate);
        ok = client.listDir(itemUrl(QStringLiteral("/Photos/")), list);
    });
    // Runs delegate calls that are still queued for the main thread before the batches are
    // counted.
    QCoreApplication::processEvents();
    ASSERT_TRUE(ok);
    EXPECT_EQ(list.size(), 250);
    // Two batches announce 202 of the 250 items. The last 48 are not announced and come only with
    // the finished list.
    EXPECT_EQ(delegate.sizes, (QList<qsizetype> {101, 101}));
    EXPECT_FALSE(delegate.names.contains(QStringLiteral(".")));
    for (const auto &name : std::as_const(delegate.names))
        EXPECT_TRUE(name.startsWith(QLatin1Char('p')));
}
