/*
 * Runs the destination chooser and the transfer queue against a real Apache that plays the card
 * reader. Adding a copy task to the shared FileHandle presents the chooser; the test picks a
 * storage, waits for its folder listing, presses a toolbar button and then looks at the files on
 * disk. Further tests use a folder view directly to create folders. Listings and transfers finish
 * in their own time, so a test has to wait for loading or for the queue to become idle before it
 * checks a result.
 */
#include "ChooserTestSupport.h"

#include "files/ui/chooser/FileSelectExplorerVC.h"
#include "files/ui/chooser/FileSelectExplorerView.h"
#include "files/ui/chooser/FileSelectHomeVC.h"
#include "files/ui/chooser/FileSelectHomeView.h"
#include "platform/Background.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/ui/Toolbar.h"
#include "support/TestSupport.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>

using TestSupport::waitUntil;

namespace {

// A file that cannot be opened gives a marker text, so it is not mistaken for an empty file.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList toolbarTitles(FileSelectExplorerView *view)
{
    QStringList titles;
    // Spacers and buttons with an icon are left out, which leaves the text buttons such as Move
    // and Copy in toolbar order.
    for (BarButtonItem *item : view->toolbar()->items())
        if (item->kind() == BarButtonItem::Kind::Button && item->icon().isNull())
            titles << item->title();
    return titles;
}

// Returns nullptr when no item has this title. The tests trigger the result directly, so they ask
// for titles that the screen must offer.
BarButtonItem *toolbarItem(FileSelectExplorerView *view, const QString &title)
{
    for (BarButtonItem *item : view->toolbar()->items())
        if (item->title() == title)
            return item;
    return nullptr;
}

QStringList rowNames(FileSelectExplorerView *view)
{
    QStringList names;
    QAbstractItemModel *model = view->tableView()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

} // namespace

class ChooserApacheTest : public ChooserTest
{
protected:
    // The chooser the transfer engine presented, or nullptr.
    FileSelectHomeVC *presentedChooser() const
    {
        // qobject_cast gives nullptr for a null or differently typed object, so this also works
        // while nothing is presented.
        auto *navigation = qobject_cast<NavigationController *>(m_navigation->presentedViewController());
        return navigation ? qobject_cast<FileSelectHomeVC *>(navigation->rootViewController()) : nullptr;
    }
    // Opens storage `row` in the presented chooser and waits for its listing.
    FileSelectExplorerView *openStorage(int row)
    {
        FileSelectHomeVC *home = presentedChooser();
        if (!home)
            return nullptr;
        // Row 0 is Offline Files and row 1 the reader's drive. Selecting a row pushes its folder
        // screen, which is then the top controller.
        home->homeView()->selectRow(row);
        auto *level = qobject_cast<FileSelectExplorerVC *>(home->navigationController()->topViewController());
        // The limit is 20 seconds because the listing may come from the server. A timeout gives
        // nullptr, which the callers check before using the view.
        if (!level || !waitUntil([&] { return !level->explorerView()->isLoading(); }, 20000))
            return nullptr;
        return level->explorerView();
    }
    FileTaskPtr copyTask(const QStringList &readerPaths)
    {
        auto task = std::make_shared<FileTask>();
        task->action = FileTaskActionCopy;
        for (const QString &path : readerPaths)
            task->items << itemUrl(path);
        return task;
    }
    // Files are added before the server starts, and its base URL is read only once it runs. The
    // function returns void because the ASSERT macros require that.
    void startApache(const QList<QPair<QString, QByteArray>> &files)
    {
        for (const auto &[path, data] : files)
            ASSERT_TRUE(m_apache.addFile(path, data));
        ASSERT_TRUE(m_apache.start()) << m_apache.error().toStdString();
        useReader(m_apache.baseUrl());
        useStorages();
    }
};

TEST_F(ChooserApacheTest, OfflineFilesChosenCopiesThroughTheQueue)
{
    startApache({{QStringLiteral("usbslot/a.txt"), "alpha"}, {QStringLiteral("usbslot/b.txt"), "beta"},
        {QStringLiteral("usbslot/Sub/c.txt"), "c"}});
    // Two folders, so that the listing can show one being kept and the inbox being left out.
    QDir().mkpath(documents(QStringLiteral("Kept")));
    QDir().mkpath(documents(QStringLiteral("Inbox")));
    int progressPosts = 0;
    QObject observer;
    NotificationCenter::defaultCenter()->addObserver(
        &observer, Notifications::FileTransferInProgress, [&](const QVariant &) { ++progressPosts; });

    // The chooser is presented during this call, which is why it can be fetched right below
    // without waiting.
    FileHandle::instance()->addFileTask(
        copyTask({QStringLiteral("/usbslot/a.txt"), QStringLiteral("/usbslot/b.txt")}));
    FileSelectHomeVC *home = presentedChooser();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->title(), QStringLiteral("Zembrik-Test"));
    EXPECT_EQ(home->prompt(), QStringLiteral("Choose a Destination"));
    EXPECT_EQ(home->homeView()->tableView()->model()->rowCount(), 2);

    // The reader's drive lists its folders only, with child URLs ending in "/".
    FileSelectExplorerView *usb = openStorage(1);
    ASSERT_NE(usb, nullptr);
    EXPECT_EQ(rowNames(usb), QStringList {QStringLiteral("Sub")});
    EXPECT_EQ(toolbarTitles(usb), (QStringList {QStringLiteral("Move"), QStringLiteral("Copy")}));
    // Goes back to the storage list, so that the next selection starts from the chooser's first
    // screen.
    usb->viewController()->navigationController()->popViewController(false);

    // Offline Files hides the inbox; Copy there queues the task and closes the chooser.
    FileSelectExplorerView *offline = openStorage(0);
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(offline->url(), QUrl::fromLocalFile(documents(QString())));
    EXPECT_EQ(rowNames(offline), QStringList {QStringLiteral("Kept")});
    toolbarItem(offline, QStringLiteral("Copy"))->trigger();
    // The chooser closes when the task is queued, before the copying is known to be done. The
    // files are therefore read only after the queue is idle.
    ASSERT_TRUE(waitUntil([&] { return !m_navigation->presentedViewController(); }));
    FileHandle::instance()->waitUntilIdle();
    EXPECT_EQ(contents(documents(QStringLiteral("a.txt"))), QByteArray("alpha"));
    EXPECT_EQ(contents(documents(QStringLiteral("b.txt"))), QByteArray("beta"));
    // How often progress is posted depends on the transfer, so at least one post is all that is
    // asked for.
    EXPECT_GT(progressPosts, 0);
    // The callback writes to a local counter, so it is taken off the centre before the test
    // returns.
    NotificationCenter::defaultCenter()->removeObserver(&observer);
}

TEST_F(ChooserApacheTest, CopyOnlyTasksOfferNoMoveAndCancelForgetsTheTask)
{
    startApache({{QStringLiteral("usbslot/a.txt"), "alpha"}});
    FileTaskPtr task = copyTask({QStringLiteral("/usbslot/a.txt")});
    // With this flag the task may only be copied, so the toolbar must drop Move.
    task->copyToLocal = true;
    FileHandle::instance()->addFileTask(task);
    FileSelectExplorerView *usb = openStorage(1);
    ASSERT_NE(usb, nullptr);
    EXPECT_EQ(toolbarTitles(usb), QStringList {QStringLiteral("Copy")});
    // Leaving by this action chooses no destination. The task must vanish from both places:
    // neither current nor pending.
    usb->viewController()->doneAction();
    ASSERT_TRUE(waitUntil([&] { return !m_navigation->presentedViewController(); }));
    EXPECT_FALSE(FileHandle::instance()->currentTask());
    EXPECT_EQ(FileHandle::instance()->pendingTasks(), 0);
}

TEST_F(ChooserApacheTest, SkipKeepsTheExistingFileAndCopiesTheRest)
{
    startApache({{QStringLiteral("usbslot/a.txt"), "new"}, {QStringLiteral("usbslot/b.txt"), "beta"}});
    QFile old(documents(QStringLiteral("a.txt")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    // Closing writes the text out, so the transfer finds the complete old file.
    old.close();

    FileHandle::instance()->addFileTask(
        copyTask({QStringLiteral("/usbslot/a.txt"), QStringLiteral("/usbslot/b.txt")}));
    FileSelectExplorerView *offline = openStorage(0);
    ASSERT_NE(offline, nullptr);
    toolbarItem(offline, QStringLiteral("Copy"))->trigger();
    // The question appears when the transfer reaches a.txt. The tag tells it from other alerts,
    // and the waiting keeps events running meanwhile.
    ASSERT_TRUE(waitUntil([&] { return m_alerts.last().tag == FileHandle::OverwriteQuestionTag; }, 20000));
    EXPECT_EQ(m_alerts.last().message, QStringLiteral("File already exists: a.txt"));
    EXPECT_EQ(m_alerts.last().buttons.value(SkipOnce), QStringLiteral("Skip"));
    // The same constant indexes the button list and gives the answer. It settles this one file, so
    // the task goes on to b.txt.
    ASSERT_TRUE(m_alerts.answerLast(SkipOnce));
    FileHandle::instance()->waitUntilIdle();
    EXPECT_EQ(contents(documents(QStringLiteral("a.txt"))), QByteArray("old"));
    EXPECT_EQ(contents(documents(QStringLiteral("b.txt"))), QByteArray("beta"));
}

TEST_F(ChooserApacheTest, NewFolderAddsARowOnlyWhenTheFolderWasMade)
{
    startApache({{QStringLiteral("usbslot/Existing/x.txt"), "x"}, {QStringLiteral("usbslot/a.txt"), "a"}});
    // A plain file to serve as the "parent" in the last case, where no folder can be made.
    QFile file(documents(QStringLiteral("plain.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const struct
    {
        const char *label;
        QUrl level;
        QString typed;
        QString made; // on disk, below the documents folder or Apache's root; empty: nothing made
        QStringList rows;
    } cases[] = {
        {"reader, trimmed", itemUrl(QStringLiteral("/usbslot/")), QStringLiteral(" \tMade "),
            m_apache.pathOf(QStringLiteral("usbslot/Made")),
            {QStringLiteral("Existing"), QStringLiteral("Made")}},
        {"reader, differs in case only", itemUrl(QStringLiteral("/usbslot/")), QStringLiteral("existing"),
            m_apache.pathOf(QStringLiteral("usbslot/existing")),
            {QStringLiteral("Existing"), QStringLiteral("existing"), QStringLiteral("Made")}},
        {"reader, MKCOL refused (no parent)", itemUrl(QStringLiteral("/nowhere/")), QStringLiteral("X"), {},
            {}},
        {"local", QUrl::fromLocalFile(documents(QString())), QStringLiteral("Local"),
            documents(QStringLiteral("Local")), {QStringLiteral("Local")}},
        {"local, below a file", QUrl::fromLocalFile(documents(QStringLiteral("plain.txt/"))),
            QStringLiteral("Y"), {}, {}},
    };
    // The cases share one server and build on each other: Made from the first is still listed in
    // the second. Existing and existing must be two folders, so this needs a disk that tells case
    // apart. Where making fails, the list has to stay empty.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        FileSelectExplorerView view;
        view.setUrl(c.level);
        view.refreshAction();
        ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }, 20000));
        view.createFolderFromInput(c.typed);
        // First the background work ends, then one pass of the event loop delivers what it queued
        // for this thread. Reading the rows earlier could miss the new one.
        Background::waitForIdle();
        QCoreApplication::processEvents();
        EXPECT_EQ(rowNames(&view), c.rows);
        if (!c.made.isEmpty()) {
            EXPECT_TRUE(QFileInfo(c.made).isDir());
        }
    }
}

TEST_F(ChooserApacheTest, NewFolderWarnsOfTakenAndInvalidNames)
{
    startApache({{QStringLiteral("usbslot/Existing/x.txt"), "x"}});
    FileSelectExplorerView view;
    view.setUrl(itemUrl(QStringLiteral("/usbslot/")));
    view.refreshAction();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }, 20000));
    const struct
    {
        QString typed;
        QString message;
    } cases[] = {
        {QStringLiteral("  Existing"), QStringLiteral("That folder already exists.")},
        {QStringLiteral("a:b"),
            QStringLiteral("A filename cannot contain any of the following characters:\r\n  "
                           "\\ / : * ? \" < > |")},
        {QStringLiteral(".."),
            QStringLiteral("A filename cannot contain any of the following characters:\r\n  "
                           "\\ / : * ? \" < > |")},
    };
    // The first name matches an existing folder only once its spaces are trimmed. The name ".."
    // contains none of the listed characters but is refused with the same message.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Cleared each time, so that a count of 1 means the alert for this name.
        m_alerts.clear();
        view.createFolderFromInput(c.typed);
        ASSERT_TRUE(waitUntil([&] { return m_alerts.count() == 1; }));
        EXPECT_EQ(m_alerts.last().title, QStringLiteral("Error"));
        EXPECT_EQ(m_alerts.last().message, c.message);
    }
    Background::waitForIdle();
    // Checked after all the names were tried: not one of them may have added a row.
    EXPECT_EQ(rowNames(&view), QStringList {QStringLiteral("Existing")});
}
