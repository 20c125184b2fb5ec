#include "support/HttpTestSupport.h"

#include "Shared/Setting/Setting.h"
#include "Shared/Setting/StorageInfo.h"
#include "files/ui/info/FileInfoVC.h"
#include "files/ui/info/FileInfoView.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/RecordingAlertPresenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WindowHost.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QTableWidget>

using TestSupport::waitUntil;

// The information screen on a phone over a file of a reader served by Apache.
class FileInfoScreenTest : public HttpTest
{
protected:
    void SetUp() override
    {
        HttpTest::SetUp();
        Setting::sharedInstance()->deviceIsiPad = false;
        m_apache = std::make_unique<ApacheServer>(ApacheServer::Options {});
        ASSERT_TRUE(m_apache->addFile(QStringLiteral("sdcard/DCIM/a.jpg"), "12345"));
        ASSERT_TRUE(m_apache->addFile(QStringLiteral("sdcard/DCIM/taken.jpg"), "x"));
        ASSERT_TRUE(m_apache->start()) << m_apache->error().toStdString();
        useReader(m_apache->baseUrl());
        auto sd = std::make_shared<StorageInfo>();
        sd->type = StorageTypeSD;
        sd->name = QStringLiteral("SD Card");
        sd->url = itemUrl(QStringLiteral("/sdcard/"));
        Setting::sharedInstance()->storages = {sd};
        m_alerts.install();
        NotificationCenter::defaultCenter()->addObserver(&m_observer,
            Notifications::RefreshContentOfDirectory,
            [this](const QVariant &url) { m_refreshed << url.toUrl(); });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter()->removeObserver(&m_observer);
        m_host.reset();
        m_services.reset();
        AlertPresenter::setCurrent(nullptr);
        HttpTest::TearDown();
    }

    FileInfoView &show(const QString &path)
    {
        m_root = new ViewController;
        m_nav = new NavigationController(m_root);
        m_host = std::make_unique<WindowHost>();
        m_host->setRootViewController(m_nav);
        m_host->resize(375, 667);
        m_host->show();
        auto *info = new FileInfoVC;
        info->setUrl(itemUrl(path));
        m_nav->pushViewController(info, false);
        m_info = info;
        info->loadViewIfNeeded();
        return *info->infoView();
    }
    QString cell(const FileInfoView &view, const QString &title) const
    {
        const QTableWidget *table = view.tableView();
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 0) && table->item(row, 0)->text() == title && table->item(row, 1))
                return table->item(row, 1)->text();
        return QStringLiteral("<no row>");
    }

    std::unique_ptr<ApacheServer> m_apache;
    RecordingAlertPresenter m_alerts;
    QObject m_observer;
    QList<QUrl> m_refreshed;
    std::unique_ptr<WindowHost> m_host;
    QPointer<ViewController> m_root;
    QPointer<NavigationController> m_nav;
    QPointer<FileInfoVC> m_info;
};

TEST_F(FileInfoScreenTest, LoadsTheEntryAndRenamesOnTheReader)
{
    FileInfoView &view = show(QStringLiteral("/sdcard/DCIM/a.jpg"));
    EXPECT_EQ(m_info->title().toStdString(), "File Info");
    ASSERT_TRUE(waitUntil([&] { return view.isLoaded(); }, 20000));
    EXPECT_EQ(cell(view, QStringLiteral("Size")).toStdString(), "5 B");
    EXPECT_EQ(cell(view, QStringLiteral("Path")).toStdString(), "/DCIM");

    // The same name does nothing; a colon is refused before anything is sent.
    view.renameTo(QStringLiteral("a.jpg"));
    view.renameTo(QStringLiteral("a:b.jpg"));
    ASSERT_EQ(m_alerts.count(), 1);
    EXPECT_EQ(m_alerts.last().message.toStdString(), "File name is invalid.");

    // A taken name is refused by the reader and said; the screen keeps the old name.
    m_alerts.clear();
    view.renameTo(QStringLiteral("taken.jpg"));
    ASSERT_TRUE(waitUntil([&] { return m_alerts.count() == 1; }, 20000));
    EXPECT_EQ(m_alerts.last().title.toStdString(), "Rename");
    EXPECT_EQ(view.url(), itemUrl(QStringLiteral("/sdcard/DCIM/a.jpg")));
    EXPECT_TRUE(QFileInfo::exists(m_apache->pathOf(QStringLiteral("sdcard/DCIM/taken.jpg"))));

    view.renameTo(QStringLiteral("b.jpg"));
    ASSERT_TRUE(
        waitUntil([&] { return view.url() == itemUrl(QStringLiteral("/sdcard/DCIM/b.jpg")); }, 20000));
    EXPECT_TRUE(QFileInfo::exists(m_apache->pathOf(QStringLiteral("sdcard/DCIM/b.jpg"))));
    EXPECT_EQ(cell(view, QStringLiteral("Name")).toStdString(), "b.jpg  \u203A");
    ASSERT_EQ(m_refreshed.size(), 1);
    EXPECT_EQ(m_refreshed.first(), view.url());
}

TEST_F(FileInfoScreenTest, AFailedDeleteIsSaidAndTheScreenStays)
{
    FileInfoView &view = show(QStringLiteral("/sdcard/DCIM/gone.jpg"));
    view.deleteItem();
    ASSERT_TRUE(waitUntil([&] { return m_alerts.count() == 1; }, 20000));
    EXPECT_EQ(m_alerts.last().message.toStdString(), "The file could not be deleted.");
    EXPECT_TRUE(m_refreshed.isEmpty());
    EXPECT_EQ(m_nav->viewControllers().size(), 2);

    FileInfoView &other = show(QStringLiteral("/sdcard/DCIM/a.jpg"));
    other.deleteItem();
    ASSERT_TRUE(waitUntil([&] { return m_nav->viewControllers().size() == 1; }, 20000));
    EXPECT_FALSE(QFileInfo::exists(m_apache->pathOf(QStringLiteral("sdcard/DCIM/a.jpg"))));
    EXPECT_EQ(m_refreshed.value(0), itemUrl(QStringLiteral("/sdcard/DCIM/a.jpg")));
}
