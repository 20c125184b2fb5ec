/*
 * Checks file search from its plain word rules up to walks over local folders and a web server. A
 * search takes a URL, a text and a scope and answers in the background, so the tests wait until it
 * is no longer loading and then read its items. Where timing or failure matters, a scripted lister
 * replaces the real listing and can block on a condition variable while the test thread sends
 * further requests. Storages and sort order come from the shared Setting, which the fixture fills
 * before each test.
 */
#include "support/HttpTestSupport.h"

#include "Shared/Setting/Setting.h"
#include "Shared/Setting/StorageInfo.h"
#include "files/FileSearch.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <condition_variable>
#include <mutex>

namespace {

// Results carry their path in the name, so these lists show where a match was found as well as its
// order.
QStringList namesOf(const FileItemList &items)
{
    QStringList names;
    for (const auto &item : items)
        names << item->name;
    return names;
}

// Lists compared as one readable text.
std::string joined(const QStringList &names)
{
    return names.join(QLatin1Char('\n')).toStdString();
}

// Wrapped in a void function because ASSERT macros return without a value.
void writeFile(const QString &path, const QByteArray &data = "x")
{
    ASSERT_TRUE(TestSupport::writeFile(path, data)) << path.toStdString();
}

// Waits (turning events) until the search has served every request.
void settle(FileSearch &search)
{
    // The first call delivers what is already queued before isLoading is asked; the last one
    // delivers what was queued as loading ended, so items are current when the test reads them.
    QCoreApplication::processEvents();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !search.isLoading(); }, 10000));
    QCoreApplication::processEvents();
}

// A scripted list of entries per folder; a listing can be held until released, or fail.
class FakeLister : public FileSearchLister
{
public:
    // Keyed by the folder's URL as text. A folder without an entry lists nothing and still
    // succeeds.
    QHash<QString, QStringList> folders;
    QSet<QString> failing;
    bool hold = false;

    bool list(const QUrl &folder, FileSearchEntries &out, const std::function<void()> &listed,
        const std::atomic<bool> &) override
    {
        {
            // The call is recorded and announced before the wait, so waitEntered can return while
            // the listing is still held. Waiting gives up the mutex, which lets release() and
            // calls() take it. With hold false the wait passes at once.
            std::unique_lock lock(m_mutex);
            m_calls.append(folder.toString());
            m_entered = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !hold; });
        }
        // Read without the lock, so a test may change folders and failing just before a search or
        // after settle, not while a listing runs.
        for (const QString &name : folders.value(folder.toString()))
            out.push_back(FileSearchEntry::of(FileItem::itemWithName(name)));
        // A failing folder hands over its entries too before it returns false; the test of a
        // failed storage depends on that.
        listed();
        return !failing.contains(folder.toString());
    }
    // m_entered is never lowered again, so this waits for the first listing and returns at once
    // afterwards.
    void waitEntered()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_entered; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        hold = false;
        // One condition variable serves both the held listing and waitEntered, so all waiters are
        // woken and each checks its own condition.
        m_changed.notify_all();
    }
    QStringList calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_calls;
    bool m_entered = false;
};

} // namespace

TEST(FileSearchRulesTest, SearchScopesNameTheStorage)
{
    const QString all = QStringLiteral("All");
    const QString here = QStringLiteral("This folder");
    // The number changes the middle title alone, and different numbers may share one: 0 and 3 give
    // the same storage name.
    EXPECT_EQ(FileSearchRules::scopeTitles(11), QStringList({here, QStringLiteral("Offline Files"), all}));
    EXPECT_EQ(FileSearchRules::scopeTitles(10), QStringList({here, QStringLiteral("SD Card"), all}));
    EXPECT_EQ(FileSearchRules::scopeTitles(0), QStringList({here, QStringLiteral("USB Drive"), all}));
    EXPECT_EQ(FileSearchRules::scopeTitles(3), QStringList({here, QStringLiteral("USB Drive"), all}));
}

TEST(FileSearchRulesTest, WordsMatchTheLastComponentIgnoringCase)
{
    struct Case
    {
        const char *text;
        const char *name;
        bool matches;
    };
    // One matching word is enough, and it may sit inside a longer one: "red car" splits into "red"
    // and "car", and SCARF.txt matches through "car". The double space must not produce an empty
    // word, since that would be contained in any name and make "/x/blue" match.
    const Case cases[] = {
        {"red car", "/a/Red.jpg", true},
        {"red car", "/a/SCARF.txt", true},
        {"red car", "/red/blue.jpg", false}, // a folder on the path is not the entry's name
        {"red  car", "/x/blue", false},
        {"IMG", "/DCIM/img_0001.JPG", true},
        {"img", "/DCIM/photos/", false}, // the folder's own name is its last component
        {"photos", "/DCIM/photos/", true},
    };
    for (const Case &c : cases) {
        const QStringList words = FileSearchRules::words(QString::fromUtf8(c.text));
        EXPECT_EQ(FileSearchRules::matches(QString::fromUtf8(c.name), words), c.matches)
            << c.text << " in " << c.name;
    }
    EXPECT_TRUE(FileSearchRules::words(QStringLiteral("   ")).isEmpty());
    EXPECT_EQ(FileSearchRules::words(QStringLiteral(" a  b ")), (QStringList {"a", "b"}));
}

class FileSearchTest : public HttpTest
{
protected:
    void SetUp() override
    {
        HttpTest::SetUp();
        Setting *setting = Setting::sharedInstance();
        m_documents = localPath(QStringLiteral("Documents"));
        QDir().mkpath(m_documents);
        auto offline = std::make_shared<StorageInfo>();
        offline->type = StorageTypeOffline;
        offline->url = QUrl::fromLocalFile(m_documents + QLatin1Char('/'));
        auto sd = std::make_shared<StorageInfo>();
        sd->type = StorageTypeSD;
        sd->url = QUrl(QStringLiteral("http://198.18.0.1/sdcard/"));
        // The order counts: a search of all storages takes the offline one first, which decides
        // what is still asked when it fails.
        setting->storages = {offline, sd};
        // Set here because the expected lists depend on the sort code.
        setting->fileSortType = FileSortNameAscending;
    }

    QString m_documents;
};

TEST_F(FileSearchTest, LocalWalkSkipsHiddenNeverEntersLinksAndDescribesMatches)
{
    // The five bytes are what the size check below expects.
    writeFile(m_documents + QStringLiteral("/b_img.jpg"), "12345");
    writeFile(m_documents + QStringLiteral("/Inbox/IMG_2.jpg"));
    writeFile(m_documents + QStringLiteral("/.hidden/img_secret.jpg"));
    writeFile(m_documents + QStringLiteral("/.img_dot.jpg"));
    writeFile(m_documents + QStringLiteral("/deep/er/A_img.png"));
    // A link back up would loop for ever if it were entered; a dangling link does not exist.
    ASSERT_TRUE(QFile::link(m_documents, m_documents + QStringLiteral("/deep/img_loop")));
    ASSERT_TRUE(
        QFile::link(m_documents + QStringLiteral("/gone"), m_documents + QStringLiteral("/img_dangling")));

    FileSearch search;
    search.setUrl(QUrl::fromLocalFile(m_documents + QLatin1Char('/')));
    search.search(QStringLiteral("img"), FileSearchScopeFolder);
    settle(search);

    const QString d = m_documents;
    // Files are ordered by their last component ignoring case, A_img, b_img, IMG_2, not by path.
    // The link is reported as a match of its own and leads because it counts as a folder; nothing
    // is found beneath it.
    EXPECT_EQ(joined(namesOf(search.items())),
        joined((QStringList {
            d + "/deep/img_loop", d + "/deep/er/A_img.png", d + "/b_img.jpg", d + "/Inbox/IMG_2.jpg"})));
    for (const auto &item : search.items()) {
        EXPECT_EQ(item->storageType, StorageTypeOffline);
        EXPECT_TRUE(item->date.isValid()) << item->name.toStdString();
    }
    EXPECT_EQ(search.items().value(2)->size, 5);
    EXPECT_TRUE(search.items().value(0)->isDirectory); // folders first
    EXPECT_EQ(fileSearchResultUrl(search.items().value(2), search.storages()).toString().toStdString(),
        QUrl::fromLocalFile(d + QStringLiteral("/b_img.jpg")).toString().toStdString());

    // The order follows the sort code of the request, not the walk.
    Setting::sharedInstance()->fileSortType = FileSortNameDescending;
    search.search(QStringLiteral("img"), FileSearchScopeFolder);
    settle(search);
    // Descending order also moves the folder from the top: IMG_2.jpg, last before, now leads.
    EXPECT_EQ(namesOf(search.items()).value(0), d + "/Inbox/IMG_2.jpg");
}

TEST_F(FileSearchTest, OnlyTheNewestRequestIsServedAndLateAnswersAreDropped)
{
    auto lister = std::make_shared<FakeLister>();
    const QString folder = QUrl::fromLocalFile(m_documents + QLatin1Char('/')).toString();
    // Each text has its own answer, three names for "a", two for "ab" and one for "abc", so a list
    // in shown tells which request it came from.
    lister->folders[folder] = {"/d/a", "/d/ab", "/d/abc", "/d/xyz"};
    lister->hold = true;
    FileSearch search(nullptr, lister);
    search.setUrl(QUrl(folder));
    QList<QStringList> shown;
    // Keeps every list that was announced, because a late answer could be replaced again before
    // the final check.
    QObject::connect(&search, &FileSearch::itemsChanged, [&] { shown.append(namesOf(search.items())); });

    search.search(QStringLiteral("a"), FileSearchScopeFolder);
    // Makes sure "a" is already being listed when the next two arrive. Without this wait it could
    // be replaced before it was served, and no late answer would occur.
    lister->waitEntered();
    search.search(QStringLiteral("ab"), FileSearchScopeFolder);
    search.search(QStringLiteral("abc"), FileSearchScopeFolder);
    lister->release();
    settle(search);

    EXPECT_EQ(joined(namesOf(search.items())), joined(QStringList {"/d/abc"}));
    for (const QStringList &names : shown) {
        EXPECT_NE(names, (QStringList {"/d/a", "/d/ab", "/d/abc"})) << "the answer for \"a\" came too late";
        EXPECT_NE(names, (QStringList {"/d/ab", "/d/abc"})) << "\"ab\" was typed over and never served";
    }
    // The scope's list was built once and kept.
    search.search(QStringLiteral("xy"), FileSearchScopeFolder);
    settle(search);
    EXPECT_EQ(joined(namesOf(search.items())), joined(QStringList {"/d/xyz"}));
    // A new text in the same scope filters the list already gathered, so the lister is not asked
    // again.
    EXPECT_EQ(lister->calls().size(), 1);

    // Empty text, or spaces only, finds nothing and lists nothing.
    search.search(QStringLiteral("  "), FileSearchScopeAll);
    // This scope has not been listed before, so a call count that stays at 1 shows the blank text
    // was stopped ahead of the lister.
    settle(search);
    EXPECT_TRUE(search.items().isEmpty());
    EXPECT_EQ(lister->calls().size(), 1);
}

TEST_F(FileSearchTest, AFailedStorageEndsTheWalkAndIsListedAgainNextTime)
{
    auto lister = std::make_shared<FakeLister>();
    const QString offline = QUrl::fromLocalFile(m_documents + QLatin1Char('/')).toString();
    const QString sd = QStringLiteral("http://198.18.0.1/sdcard/");
    lister->folders[offline] = {"/x/car.jpg"};
    lister->folders[sd] = {"/sdcard/car2.jpg"};
    lister->failing = {offline};
    FileSearch search(nullptr, lister);
    search.setUrl(QUrl(offline));

    search.search(QStringLiteral("car"), FileSearchScopeAll);
    settle(search);
    EXPECT_EQ(
        joined(namesOf(search.items())), joined(QStringList {"/x/car.jpg"})); // what it gathered is searched
    // The SD storage was never asked, because the walk ended at the offline one.
    EXPECT_EQ(lister->calls(), QStringList {offline});

    lister->failing.clear();
    // Text and scope are the same as before. Had the incomplete list been kept, car2.jpg would be
    // missing from the answer.
    search.search(QStringLiteral("car"), FileSearchScopeAll);
    settle(search);
    EXPECT_EQ(joined(namesOf(search.items())), joined((QStringList {"/x/car.jpg", "/sdcard/car2.jpg"})));
    EXPECT_EQ(search.items().value(1)->storageType, StorageTypeSD);
    // The name already begins with the storage's own folder, and the resulting URL must hold that
    // folder once, not twice.
    EXPECT_EQ(fileSearchResultUrl(search.items().value(1), search.storages()),
        QUrl(QStringLiteral("http://198.18.0.1/sdcard/car2.jpg")));
}

TEST_F(FileSearchTest, ReaderFolderIsSearchedByFullPathFromTheReadersRoot)
{
    ApacheServer apache(ApacheServer::Options {});
    ASSERT_TRUE(apache.addFile(QStringLiteral("sdcard/DCIM/IMG_0001.JPG"), "a"));
    ASSERT_TRUE(apache.addFile(QStringLiteral("sdcard/DCIM/sub/img_0002.jpg"), "b"));
    ASSERT_TRUE(apache.addFile(QStringLiteral("sdcard/notes.txt"), "c"));
    ASSERT_TRUE(apache.start()) << apache.error().toStdString();
    useReader(apache.baseUrl());
    auto sd = Setting::storageForType(StorageTypeSD);
    // The fixture's SD address is replaced by the running server's, so that both the walk and the
    // result URLs point to it.
    sd->url = itemUrl(QStringLiteral("/sdcard/"));

    FileSearch search;
    search.setUrl(itemUrl(QStringLiteral("/sdcard/DCIM/")));
    // The URL is a subfolder while the scope is the storage. The expected names start at the
    // server's root, not at this folder.
    search.search(QStringLiteral("img"), FileSearchScopeStorage);
    settle(search);
    EXPECT_EQ(joined(namesOf(search.items())),
        joined((QStringList {"/sdcard/DCIM/IMG_0001.JPG", "/sdcard/DCIM/sub/img_0002.jpg"})));
    EXPECT_EQ(fileSearchResultUrl(search.items().value(1), search.storages()),
        itemUrl(QStringLiteral("/sdcard/DCIM/sub/img_0002.jpg")));
}
