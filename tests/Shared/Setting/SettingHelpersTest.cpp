/*
 * Covers helpers of the settings class: free file names, GUIDs, the credential look-up, and
 * bringing notifications and alerts to the main thread. The thread tests use the fact that the
 * main thread can deliver nothing while it sits in join(), so a count read before or after that
 * point tells direct, queued and awaited delivery apart. Observers capture locals by reference and
 * are therefore removed from the shared notification centre before their test ends.
 */
#include "SettingTestSupport.h"

#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/RecordingAlertPresenter.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <atomic>
#include <thread>

// The number goes before the last extension. A name that already ends in a bracketed number is
// counted again from 1 on its bare stem, so a(12).txt with a(1).txt present gives a(2).txt.
// Letters in brackets belong to the stem, giving photo(a)(1).jpg, while empty brackets are filled.
// A leading point starts no extension: .profile becomes .profile(1).
TEST(SettingNames, FreeNumberedName)
{
    const struct
    {
        const char *label;
        QStringList existing;
        const char *name;
        const char *expected;
    } cases[] = {
        {"free", {}, "report.pdf", "report.pdf"},
        {"first copy", {QStringLiteral("report.pdf")}, "report.pdf", "report(1).pdf"},
        {"second copy", {QStringLiteral("report.pdf"), QStringLiteral("report(1).pdf")}, "report.pdf",
            "report(2).pdf"},
        {"numbered name", {QStringLiteral("photo.jpg"), QStringLiteral("photo(1).jpg")}, "photo(1).jpg",
            "photo(2).jpg"},
        {"gap is reused", {QStringLiteral("a(12).txt"), QStringLiteral("a(1).txt")}, "a(12).txt", "a(2).txt"},
        {"letters in brackets", {QStringLiteral("photo(a).jpg")}, "photo(a).jpg", "photo(a)(1).jpg"},
        {"empty brackets", {QStringLiteral("photo().jpg")}, "photo().jpg", "photo(1).jpg"},
        {"no extension", {QStringLiteral("notes")}, "notes", "notes(1)"},
        {"numbered without extension", {QStringLiteral("x(1)"), QStringLiteral("x")}, "x(1)", "x(2)"},
        {"two extensions", {QStringLiteral("archive.tar.gz")}, "archive.tar.gz", "archive.tar(1).gz"},
        {"dot file", {QStringLiteral(".profile")}, ".profile", ".profile(1)"},
        {"dot file with extension", {QStringLiteral(".config.json")}, ".config.json", ".config(1).json"},
        {"bracket inside the stem", {QStringLiteral("a(1)b.txt")}, "a(1)b.txt", "a(1)b(1).txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Each row gets a fresh folder, so the files of one row cannot take names in the next.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const QString &name : c.existing)
            ASSERT_TRUE(TestSupport::writeFile(dir.filePath(name), "x"));
        // The call only finds a name and creates nothing, which is why the second call below can
        // expect the same result.
        EXPECT_EQ(Setting::getIncrementFileNameInPath(dir.path(), QString::fromLatin1(c.name)),
            dir.path() + QLatin1Char('/') + QLatin1String(c.expected));
        // A folder given with a trailing slash gives the same path.
        EXPECT_EQ(
            Setting::getIncrementFileNameInPath(dir.path() + QLatin1Char('/'), QString::fromLatin1(c.name)),
            dir.path() + QLatin1Char('/') + QLatin1String(c.expected));
    }
}

// A link to a missing target still occupies its name, although QFile::exists() reports false for
// it, and so does a folder. With a.txt and a(1).txt taken, a(2).txt is the first free one.
TEST(SettingNames, DanglingLinkAndFolderTakeTheName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("a.txt"))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("a(1).txt")));
    EXPECT_EQ(Setting::getIncrementFileNameInPath(dir.path(), QStringLiteral("a.txt")),
        dir.filePath(QStringLiteral("a(2).txt")));
}

// The form has no braces around it: 32 upper case hex digits and 4 dashes make 36 characters.
TEST(SettingNames, GuidIsUpperCaseAndUnique)
{
    const QRegularExpression form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    // Duplicates collapse in a set, so a final size of 64 means that the 64 GUIDs were all
    // different.
    QSet<QString> seen;
    for (int i = 0; i < 64; ++i) {
        const QString guid = Setting::generateGUID();
        EXPECT_EQ(guid.size(), 36);
        EXPECT_TRUE(form.match(guid).hasMatch()) << qPrintable(guid);
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 64);
}

// An unknown key returns false and leaves the map alone. A found one adds the account, the sdmn
// value and the secret. An account without a secret also returns false but has filled in the map
// by then, with an empty v_Data, so false does not mean that the map is unchanged.
TEST_F(SettingTest, KeychainLookUpFillsTheMap)
{
    store.internet.insert(QStringLiteral("WebDAV_http://192.168.0.10:8080"),
        {QStringLiteral("admin"), QStringLiteral("reader"), QStringLiteral("pw")});
    store.internet.insert(
        QStringLiteral("WebDAV_nosecret"), {QStringLiteral("guest"), QString(), std::nullopt});
    Setting *s = Setting::sharedInstance();

    QVariantMap map {{QStringLiteral("keep"), 1}};
    EXPECT_FALSE(s->getFromKeychain(QStringLiteral("WebDAV_unknown"), map));
    EXPECT_EQ(map, (QVariantMap {{QStringLiteral("keep"), 1}}));

    EXPECT_TRUE(s->getFromKeychain(QStringLiteral("WebDAV_http://192.168.0.10:8080"), map));
    EXPECT_EQ(map.value(QStringLiteral("acct")).toString(), QStringLiteral("admin"));
    EXPECT_EQ(map.value(QStringLiteral("sdmn")).toString(), QStringLiteral("reader"));
    EXPECT_EQ(map.value(QStringLiteral("v_Data")).toString(), QStringLiteral("pw"));

    QVariantMap other;
    EXPECT_FALSE(s->getFromKeychain(QStringLiteral("WebDAV_nosecret"), other));
    EXPECT_EQ(other.value(QStringLiteral("acct")).toString(), QStringLiteral("guest"));
    EXPECT_TRUE(other.contains(QStringLiteral("v_Data")));
    EXPECT_TRUE(other.value(QStringLiteral("v_Data")).toString().isEmpty());
}

// Delivery depends on the calling thread: from the main thread the observer has run when the call
// returns, from another thread the call is queued unless the last argument asks to wait.
TEST(SettingNotifications, ObserversRunOnTheMainThread)
{
    QObject owner;
    // Atomic because the workers read the count while the main thread may be raising it.
    std::atomic<int> runs {0};
    std::atomic<bool> ranOnMain {false};
    QString lastObject;
    NotificationCenter::defaultCenter()->addObserver(
        &owner, QStringLiteral("SettingTestNotification"), [&](const QVariant &object) {
            ranOnMain = isMainThread();
            lastObject = object.toString();
            ++runs;
        });

    Setting::postNotificationOnMainThread(QStringLiteral("SettingTestNotification"), QStringLiteral("main"));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(lastObject, QStringLiteral("main"));

    std::atomic<bool> ranBeforeReturn {true};
    std::thread worker([&] {
        Setting::postNotificationOnMainThread(
            QStringLiteral("SettingTestNotification"), QStringLiteral("worker"));
        // The main thread is blocked in join() until this worker ends, so the count must still be
        // 1 from the first post.
        ranBeforeReturn = runs.load() != 1;
    });
    worker.join();
    EXPECT_FALSE(ranBeforeReturn);
    // Only here does the main thread get to run the queued call.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return runs.load() == 2; }));
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(lastObject, QStringLiteral("worker"));

    // With the wait flag the worker returns only after the observer has run.
    std::atomic<bool> ranWhenReturned {false};
    std::thread waiting([&] {
        Setting::postNotificationOnMainThread(
            QStringLiteral("SettingTestNotification"), QStringLiteral("wait"), true);
        ranWhenReturned = runs.load() == 3;
    });
    // This wait must come before join(): the worker is held until the main thread has run the
    // observer, so joining first would leave the two waiting for each other.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return runs.load() == 3; }));
    waiting.join();
    EXPECT_TRUE(ranWhenReturned);
    NotificationCenter::defaultCenter()->removeObserver(&owner);
}

namespace {

// Counts messages that arrive on a wrong thread and then passes them to the recording base, so one
// check at the end covers all messages of the test.
class ThreadCheckingPresenter : public RecordingAlertPresenter
{
public:
    void showMessage(const QString &message, const QString &title) override
    {
        if (!isMainThread())
            ++offMainThread;
        RecordingAlertPresenter::showMessage(message, title);
    }
    std::atomic<int> offMainThread {0};
};

} // namespace

// A message from a worker is queued and needs waitUntil, while one sent from the main thread can
// be checked as soon as the call returns.
TEST_F(SettingTest, MessagesReachThePresenterOnTheMainThread)
{
    ThreadCheckingPresenter alerts;
    alerts.install();
    Setting *s = Setting::sharedInstance();

    std::thread worker([] { Setting::showMessage(QStringLiteral("Disk full"), QStringLiteral("Warning")); });
    worker.join();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return alerts.count() == 1; }));
    EXPECT_EQ(alerts.last().message, QStringLiteral("Disk full"));
    EXPECT_EQ(alerts.last().title, QStringLiteral("Warning"));

    Setting::showLocationServicesMessage();
    EXPECT_EQ(alerts.last().message,
        QStringLiteral(
            "Zembrik Wireless requires Location Services to be enabled. Please turn it on in Settings -> "
            "Privacy -> Photos/Location Services -> Zembrik Wireless (ON)."));
    EXPECT_TRUE(alerts.last().title.isEmpty());

    QObject owner;
    int reboots = 0;
    NotificationCenter::defaultCenter()->addObserver(
        &owner, QStringLiteral("ZKWRebootingNotification"), [&](const QVariant &object) {
            // The notification carries no object, which reaches the observer as an invalid
            // QVariant.
            EXPECT_FALSE(object.isValid());
            ++reboots;
        });
    // A server is set first, so that the later check shows the reconnect message dropping it and
    // not a pointer that was null all along.
    s->setServerItem(std::make_shared<ServerItem>());
    Setting::showReconnectMessage();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return reboots == 1; }));
    EXPECT_EQ(alerts.last().message, QStringLiteral("Please reconnect to Zembrik Wireless again!"));
    EXPECT_EQ(alerts.last().title, QStringLiteral("Tip"));
    EXPECT_FALSE(s->serverItem());
    EXPECT_EQ(alerts.offMainThread, 0);
    NotificationCenter::defaultCenter()->removeObserver(&owner);
}
