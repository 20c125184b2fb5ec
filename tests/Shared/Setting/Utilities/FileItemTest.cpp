/*
 * Checks how file entries are compared and sorted, and how local folders become entry lists. The
 * comparison tests build entries in memory and call compare() with an explicit sort code, then
 * with the code held in the shared Setting; the sort test in turn takes compare() as its reference
 * for sortFileItems(). The listing tests share a fixture that points the documents folder at a
 * temporary directory, fill it with real files and links, and look at what recursivePath()
 * appends. That override outlives a single call, so it is set before each listing test and cleared
 * after it.
 */
#include "Shared/Setting/FileItem.h"
#include "Shared/Setting/Setting.h"
#include "Shared/Setting/StorageInfo.h"
#include "platform/AppPaths.h"
#include "platform/CredentialStore.h"
#include "support/ScopedServices.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The defaults give a plain file of size 0 with an invalid date, so a case spells out only the
// fields its sort code reads. The name is decoded as UTF-8, which lets tables write accented
// letters as byte escapes.
FileItem entry(const char *name, bool folder = false, qint64 size = 0, QDateTime date = {})
{
    FileItem item;
    item.name = QString::fromUtf8(name);
    item.isDirectory = folder;
    item.size = size;
    item.date = date;
    return item;
}

// Keeps the list order, so one comparison of the result checks both which entries are there and
// how they are ordered.
QStringList namesOf(const FileItemList &list)
{
    QStringList names;
    for (const FileItemPtr &item : list)
        names << item->name;
    return names;
}

} // namespace

TEST(FileItem, ItemWithNameMakesAFolderOnlyForDotDot)
{
    struct Case
    {
        const char *name;
        bool folder;
    };
    // Only the exact text ".." makes a folder. The other rows are near misses: one dot, three dots
    // and the empty name must all stay plain files.
    const Case cases[] = {{"..", true}, {".", false}, {"...", false}, {"a.txt", false}, {"", false}};
    for (const Case &c : cases) {
        const FileItemPtr item = FileItem::itemWithName(QString::fromUtf8(c.name));
        // The checks below dereference the item, so a null result has to end the test here.
        ASSERT_TRUE(item);
        EXPECT_EQ(item->name, QString::fromUtf8(c.name));
        EXPECT_EQ(item->isDirectory, c.folder) << c.name;
        EXPECT_EQ(item->size, 0);
        EXPECT_EQ(item->filetype, 0);
        EXPECT_EQ(item->storageType, 0);
    }
}

// Each row is run in both directions and the swapped call must give the negated result. Sizes 10
// and 20 in ascending order give -1 one way and 1 the other, so compare() must return exactly -1,
// 0 or 1.
TEST(FileItem, CompareFollowsEachSortCode)
{
    // The two dates are one minute apart, so an order that looked only at the day or the hour
    // would call them equal.
    const QDateTime older(QDate(2014, 3, 1), QTime(10, 0), Qt::UTC);
    const QDateTime newer(QDate(2014, 3, 1), QTime(10, 1), Qt::UTC);
    struct Case
    {
        // The codes 255, 264 and 0 rank nothing: the rows expect 0 even for a folder against a
        // file.
        int code;
        FileItem a;
        FileItem b;
        // Expected result of a.compare(b, code); -1 means that a goes first.
        int order;
    };
    // Name order puts folders first, looks only at the last path component ("/a/B.txt" ties with
    // "b.TXT") and ignores a trailing slash; descending negates all of it, so folders go last.
    // 5000000000 is 2^32 + 705032704, so sizes cut to 32 bits would tie in that row. An undated
    // entry comes before a dated one. Type order uses the last extension without regard to case,
    // and an entry without one, such as "readme", comes first.
    const Case cases[] = {
        {FileSortNameAscending, entry("zeta", true), entry("alpha"), -1},
        {FileSortNameAscending, entry("alpha"), entry("zeta", true), 1},
        {FileSortNameAscending, entry("/a/B.txt"), entry("b.TXT"), 0},
        {FileSortNameAscending, entry("apple"), entry("Banana"), -1}, // case-sensitive order would say 1
        {FileSortNameAscending, entry("dir/", true), entry("DIR", true), 0},
        {FileSortNameDescending, entry("zeta", true), entry("alpha"), 1},
        {FileSortNameDescending, entry("apple"), entry("Banana"), 1},
        {FileSortSizeAscending, entry("a", false, 7), entry("b", false, 7), 0},
        {FileSortSizeAscending, entry("a", false, 10), entry("b", false, 20), -1},
        {FileSortSizeAscending, entry("big", false, 5000000000LL), entry("b", false, 705032704), 1},
        {FileSortSizeAscending, entry("folder", true, 0), entry("empty", false, 0), 0},
        {FileSortSizeDescending, entry("a", false, 10), entry("b", false, 20), 1},
        {FileSortDateAscending, entry("a", false, 0, older), entry("b", false, 0, newer), -1},
        {FileSortDateAscending, entry("a", false, 0, newer), entry("b", false, 0, newer), 0},
        {FileSortDateAscending, entry("undated"), entry("b", false, 0, older), -1},
        {FileSortDateAscending, entry("undated"), entry("b"), 0},
        {FileSortDateDescending, entry("a", false, 0, older), entry("b", false, 0, newer), 1},
        {FileSortTypeAscending, entry("x.JPG"), entry("y.jpg"), 0},
        {FileSortTypeAscending, entry("readme"), entry("a.txt"), -1},
        {FileSortTypeAscending, entry("a.avi"), entry("b.zip", true), 1},
        {FileSortTypeAscending, entry("/p.q/a.tar.gz"), entry("b.GZ"), 0},
        {FileSortTypeAscending, entry(".profile"), entry("a.txt"), -1},
        {FileSortTypeDescending, entry("readme"), entry("a.txt"), 1},
        {FileSortTypeDescending, entry("a.avi"), entry("b.zip", true), -1},
        {255, entry("zeta", true), entry("alpha", false, 9), 0},
        {264, entry("a", false, 1), entry("b", false, 2), 0},
        {0, entry("a", true), entry("b"), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.a.compare(c.b, c.code), c.order)
            << c.code << ": " << c.a.name.toStdString() << " vs " << c.b.name.toStdString();
        EXPECT_EQ(c.b.compare(c.a, c.code), -c.order)
            << c.code << ": " << c.b.name.toStdString() << " vs " << c.a.name.toStdString();
    }
}

// The name order is Qt's case-insensitive order, also where ASCII and other characters meet.
TEST(FileItem, NameOrderIsQtsCaseInsensitiveOrder)
{
    // Every name meets every other and itself. '_' and '[' lie between the upper and lower case
    // letters in ASCII, so their place depends on which way case is folded, and U+212A folds to a
    // plain k. The photo names show that digits are compared one by one, not as numbers.
    const QStringList names {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("ab"),
        QStringLiteral("aB_"), QStringLiteral("a_b"), QStringLiteral("a[b"), QStringLiteral("Zeta"),
        QStringLiteral("zeta2"), QStringLiteral("\u00c4pfel"), QStringLiteral("\u00e4PFEL"),
        QStringLiteral("apfel"), QStringLiteral("\u212a"), QStringLiteral("k"), QStringLiteral("K1"),
        QStringLiteral("\u00df"), QStringLiteral("ss"), QStringLiteral("photo000010.jpg"),
        QStringLiteral("PHOTO00001.JPG"), QString()};
    // QString::compare() promises only the sign of its result, while FileItem::compare() is held
    // to -1, 0 or 1, so the reference value is reduced first.
    const auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const QString &a : names) {
        for (const QString &b : names) {
            // The trip through UTF-8 turns the null name into an empty one. The two compare equal
            // in Qt, so the expected sign still holds.
            EXPECT_EQ(
                entry(a.toUtf8().constData()).compare(entry(b.toUtf8().constData()), FileSortNameAscending),
                sign(a.compare(b, Qt::CaseInsensitive)))
                << a.toStdString() << " vs " << b.toStdString();
        }
    }
}

TEST(FileItem, SortGivesCompareOrderAndKeepsTies)
{
    // Ties (same name in other case, same extension, same size) must keep their listed order.
    const QDateTime day(QDate(2014, 3, 1), QTime(10, 0), Qt::UTC);
    // The two "photo1" entries have equal fields and differ only as objects, which makes them the
    // strictest test of keeping ties in order.
    const FileItem listed[] = {entry("b.TXT", false, 5, day), entry("Zeta", true),
        entry("/Photos/a.txt", false, 5), entry("B.txt", false, 7, day.addDays(1)),
        entry("\xC3\xA9t\xC3\xA9.mp3", false, 1), entry("alpha", true, 0, day), entry(".hidden", false, 5),
        entry("Etude.mp3", false, 2), entry("/x/Sub/", true), entry("a_b"), entry("aB"), entry("[x"),
        entry("Photo10"), entry("photo1"), entry("\xC3\x89tude.mp3"), entry("photo1")};
    // The casts give the braced list one element type beside the plain 0. Code 0 ranks nothing, so
    // with it the list must come back as it was.
    for (const int code : {int(FileSortNameAscending), int(FileSortNameDescending),
             int(FileSortSizeAscending), int(FileSortSizeDescending), int(FileSortDateAscending),
             int(FileSortDateDescending), int(FileSortTypeAscending), int(FileSortTypeDescending), 0}) {
        SCOPED_TRACE(code);
        FileItemList sorted;
        for (const FileItem &item : listed)
            sorted << std::make_shared<FileItem>(item);
        // The copy shares the item pointers, so both lists hold the same objects and can be
        // compared by identity.
        FileItemList expected = sorted;
        // std::stable_sort keeps equal elements in their listed order, so this is the required
        // result by definition.
        std::stable_sort(expected.begin(), expected.end(),
            [code](const FileItemPtr &a, const FileItemPtr &b) { return a->compare(*b, code) < 0; });
        sortFileItems(sorted, code);
        // Shared pointers compare by address. Swapping the two "photo1" entries therefore fails
        // here although the printed names look the same.
        EXPECT_EQ(sorted, expected) << namesOf(sorted).join(QLatin1Char('|')).toStdString();
    }
}

// Without a code argument, compare() takes fileSortType from the shared Setting. One pair is
// compared again after each change, so a code remembered from an earlier call would show.
TEST(FileItem, CompareReadsTheCurrentSortCodeAtEveryCall)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Declared before the services that receive its address, so that it is destroyed after them.
    MemoryCredentialStore store;
    const ScopedServices services(root.path(), &store);

    const FileItem folder = entry("zeta", true, 1);
    const FileItem file = entry("alpha", false, 2);
    Setting *setting = Setting::sharedInstance();
    EXPECT_EQ(folder.compare(file), -1); // the default code sorts by name, folders first
    setting->fileSortType = FileSortNameDescending;
    EXPECT_EQ(folder.compare(file), 1);
    // The sizes are 1 and 2, so descending order puts the file first; being a folder gives no
    // precedence when sorting by size.
    setting->fileSortType = FileSortSizeDescending;
    EXPECT_EQ(folder.compare(file), 1);
    setting->fileSortType = 1000;
    EXPECT_EQ(folder.compare(file), 0);
}

// Gives each test an empty documents folder of its own. TearDown() drops the override before the
// fixture's destructor deletes the directory, so the documents path never names a removed folder.
class LocalListing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so no test lists a folder
        // that was not made.
        ASSERT_TRUE(m_dir.isValid());
        m_docs = QDir::cleanPath(m_dir.path());
        AppPaths::setDocumentsOverride(m_docs);
    }
    void TearDown() override { AppPaths::setDocumentsOverride(QString()); }

    QString path(const QString &relative) const { return m_docs + QLatin1Char('/') + relative; }
    // Callers pass nested paths such as "A/B/c.jpg" without making the folders, so writeFile() has
    // to create them. A failed assertion leaves only this helper; the calling test goes on.
    void file(const QString &relative, const QByteArray &data = "x")
    {
        ASSERT_TRUE(TestSupport::writeFile(path(relative), data));
    }
    void folder(const QString &relative) { ASSERT_TRUE(QDir().mkpath(path(relative))); }
    // Target first, then the link to create, as in QFile::link(). The target need not exist, which
    // the dangling link relies on.
    void link(const QString &target, const QString &relative)
    {
        ASSERT_TRUE(QFile::link(target, path(relative)));
    }

    QTemporaryDir m_dir;
    QString m_docs;
};

TEST_F(LocalListing, RecursiveListingPutsEachFolderBeforeItsContents)
{
    file(QStringLiteral("A/B/c.jpg"), "12345");
    file(QStringLiteral("A/B/.thumb"));
    file(QStringLiteral("A/d.txt"));
    file(QStringLiteral("Z.txt"));
    file(QStringLiteral(".hidden/e.txt"));

    FileItemList list;
    recursivePath(m_docs, list, true);
    EXPECT_EQ(namesOf(list),
        (QStringList {QStringLiteral("/A"), QStringLiteral("/A/B"), QStringLiteral("/A/B/c.jpg"),
            QStringLiteral("/A/d.txt"), QStringLiteral("/Z.txt")}));
    ASSERT_EQ(list.size(), 5);
    EXPECT_TRUE(list[0]->isDirectory);
    EXPECT_TRUE(list[1]->isDirectory);
    EXPECT_FALSE(list[2]->isDirectory);
    // The content "12345" is five bytes long.
    EXPECT_EQ(list[2]->size, 5);
    EXPECT_EQ(list[2]->filetype, 0);
    EXPECT_EQ(list[2]->date, QFileInfo(path(QStringLiteral("A/B/c.jpg"))).lastModified());

    // Appends to what the list already holds; names stay relative to the documents folder.
    recursivePath(path(QStringLiteral("A/B")), list, true);
    // Five entries plus c.jpg: the folder being listed gets no entry itself, and .thumb is skipped
    // again.
    EXPECT_EQ(list.size(), 6);
    EXPECT_EQ(list.last()->name, QStringLiteral("/A/B/c.jpg"));
}

// A link to a folder is listed as a folder but its contents are not. A/real/loop points back to A,
// so following it would descend through the same folders again and again. The dangling link gets
// no entry.
TEST_F(LocalListing, RecursiveListingNeverEntersLinkedFolders)
{
    file(QStringLiteral("A/real/f.txt"));
    link(path(QStringLiteral("A/real")), QStringLiteral("A/link"));
    link(path(QStringLiteral("A")), QStringLiteral("A/real/loop"));
    link(path(QStringLiteral("missing")), QStringLiteral("A/dangling"));
    link(path(QStringLiteral("A/real/f.txt")), QStringLiteral("A/g.txt"));

    FileItemList list;
    recursivePath(m_docs, list, true);
    EXPECT_EQ(namesOf(list),
        (QStringList {QStringLiteral("/A"), QStringLiteral("/A/g.txt"), QStringLiteral("/A/link"),
            QStringLiteral("/A/real"), QStringLiteral("/A/real/f.txt"), QStringLiteral("/A/real/loop")}));
    ASSERT_EQ(list.size(), 6);
    EXPECT_TRUE(list[2]->isDirectory);
    EXPECT_TRUE(list[5]->isDirectory);
    EXPECT_EQ(list[1]->size, 1); // a linked file reports its target's size
}

TEST_F(LocalListing, VariantsSkipTheirNamesAndTagTheirEntries)
{
    file(QStringLiteral(".hidden"));
    file(QStringLiteral("Inbox/handed.pdf"));
    file(QStringLiteral(".Settings/.settings"));
    file(QStringLiteral("Inboxes"));
    file(QStringLiteral("a.txt"));
    file(QStringLiteral("Sub/inner.txt"));

    struct Case
    {
        LocalListingVariant variant;
        QStringList names;
        int storageType;
        bool createdDate;
    };
    // Names in a flat listing have no leading slash. SkipHidden drops names that start with a dot;
    // Explorer keeps them and fills createdDate; Home keeps them too, but leaves out "Inbox" and
    // ".Settings" and tags the rest as offline. "Inboxes" stays everywhere, so the match is on the
    // whole name.
    const Case cases[] = {
        {LocalListingVariant::SkipHidden,
            {QStringLiteral("Inbox"), QStringLiteral("Inboxes"), QStringLiteral("Sub"),
                QStringLiteral("a.txt")},
            0, false},
        {LocalListingVariant::Explorer,
            {QStringLiteral(".Settings"), QStringLiteral(".hidden"), QStringLiteral("Inbox"),
                QStringLiteral("Inboxes"), QStringLiteral("Sub"), QStringLiteral("a.txt")},
            0, true},
        {LocalListingVariant::Home,
            {QStringLiteral(".hidden"), QStringLiteral("Inboxes"), QStringLiteral("Sub"),
                QStringLiteral("a.txt")},
            StorageTypeOffline, false},
    };
    const QStringList folders {QStringLiteral("Inbox"), QStringLiteral(".Settings"), QStringLiteral("Sub")};
    for (const Case &c : cases) {
        FileItemList list;
        recursivePath(m_docs, list, false, c.variant);
        EXPECT_EQ(namesOf(list), c.names) << int(c.variant);
        for (const FileItemPtr &item : list) {
            EXPECT_EQ(item->storageType, c.storageType) << item->name.toStdString();
            EXPECT_EQ(item->createdDate.isValid(), c.createdDate) << item->name.toStdString();
            EXPECT_EQ(item->isDirectory, folders.contains(item->name)) << item->name.toStdString();
        }
    }
}

TEST_F(LocalListing, UnreadableFoldersAppendNothing)
{
    file(QStringLiteral("plain.txt"));
    FileItemList list;
    recursivePath(path(QStringLiteral("missing")), list, true);
    recursivePath(path(QStringLiteral("plain.txt")), list, false);
    EXPECT_TRUE(list.isEmpty());

    file(QStringLiteral("Open/a.txt"));
    file(QStringLiteral("Locked/secret.txt"));
    // An empty permission set takes away even the owner's access.
    ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("Locked")), QFileDevice::Permissions()));
    // Root reads every folder, so the listing then runs in a child that gave up its privileges.
    auto listing = [this](const QString &folder) {
        FileItemList found;
        recursivePath(folder, found, true);
        return namesOf(found).join(QLatin1Char('|'));
    };
    QString names;
    if (geteuid() != 0) {
        names = listing(m_docs);
    } else {
        // QTemporaryDir makes its folder for the owner alone, so the child, running as another
        // user, could not list it without these extra rights.
        ASSERT_TRUE(QFile::setPermissions(m_docs,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                QFileDevice::ReadOther | QFileDevice::ExeOther));
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child must leave through _exit(): returning would run the rest of the test program
        // twice and let the copied fixture delete the parent's folder.
        if (child == 0) {
            close(pipeFds[0]);
            // The group has to change first, because after setuid() the process may no longer
            // change it.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            const QByteArray out = listing(m_docs).toUtf8();
            const bool written = write(pipeFds[1], out.constData(), size_t(out.size())) == out.size();
            _exit(written ? 0 : 3);
        }
        // While the parent holds its own write end open, read() never reports the end of the data
        // and the loop below would hang.
        close(pipeFds[1]);
        QByteArray out;
        char buffer[512];
        ssize_t n;
        // The pipe is drained before waitpid(), since a child blocked on a full pipe would never
        // exit.
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
        close(pipeFds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        names = QString::fromUtf8(out);
    }
    // Access is given back so that the temporary directory can be removed.
    QFile::setPermissions(path(QStringLiteral("Locked")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The locked folder is listed, its contents are not, and the listing goes on with the entries
    // after it.
    EXPECT_EQ(names, QStringLiteral("/Locked|/Open|/Open/a.txt|/plain.txt"));
}
