#include "HomeFixture.h"
#include "device/Configuration.h"
#include "device/SecuredUSBQuery.h"
#include "files/ui/DeviceStatusView.h"
#include "files/ui/explorer/NewFileExplorerVC.h"
#include "files/ui/explorer/NewFileExplorerView.h"
#include "platform/RecordingAlertPresenter.h"
#include "platform/ui/NavigationController.h"
#include "shell/ui/home/MainVC.h"
#include "shell/ui/home/MainView.h"
#include "shell/ui/home/StorageCVC.h"
#include "support/NamespacedReaderTest.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QSignalSpy>

#include <atomic>

using TestSupport::waitUntil;

// The parent test makes the namespaces and starts the simulated reader; the home screen then runs
// in a copy of this program inside the phone's namespace (the child tests below), so nothing of
// the test process itself ever talks to a network it did not make.
namespace {

const char *const ChildVariable = "ZK_HOME_DISCOVERY_CHILD";

bool inChild()
{
    return qEnvironmentVariableIsSet(ChildVariable);
}

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

class HomeDiscovery : public NamespacedReaderTest
{
protected:
    HomeDiscovery() : NamespacedReaderTest(ChildVariable, "HomeDiscoveryChild", 120000) { }

    void startSimulator(const QStringList &extra)
    {
        NamespacedReaderTest::startSimulator(QStringList {q("--ssid"), q("ZKW-Home"), q("--model"), q("zkw2"),
                                                 q("--version"), q("2.0.0.5"), q("--battery"), q("2")} +
            extra);
    }
};

TEST_F(HomeDiscovery, TheReaderAppearsWithItsVolumes)
{
    if (m_net->usesUserNamespace())
        GTEST_SKIP() << "Apache serves the reader's storage only when the test runs as the host's root";
    const QString storage = m_dir.filePath(q("storage"));
    ASSERT_TRUE(TestSupport::writeFile(storage + q("/usb1/Photos/beach.jpg"), "jpeg"));
    ASSERT_TRUE(TestSupport::writeFile(storage + q("/usb1/notes.txt"), "notes"));
    ASSERT_TRUE(TestSupport::writeFile(storage + q("/sdcard/song.mp3"), "mp3"));
    ASSERT_TRUE(TestSupport::writeFile(storage + q("/config/settings.ini"), "x"));
    startSimulator({q("--webdav-root"), storage, q("--webdav-state"), m_dir.filePath(q("apache"))});
    runChild("Present");
}

TEST_F(HomeDiscovery, NoReaderShowsTheNotConnectedBanner)
{
    runChild("Absent");
}

TEST_F(HomeDiscovery, AnUnansweredLockQueryLeavesThePasscodeRowAsItIs)
{
    if (m_net->usesUserNamespace())
        GTEST_SKIP() << "Apache serves the reader's storage only when the test runs as the host's root";
    const QString storage = m_dir.filePath(q("storage"));
    ASSERT_TRUE(TestSupport::writeFile(storage + q("/usb1/notes.txt"), "notes"));
    startSimulator({q("--webdav-root"), storage, q("--webdav-state"), m_dir.filePath(q("apache"))});
    runChild("UnansweredLockQuery");
}

// The home screen in the phone's namespace, searching for real.
class HomeDiscoveryChild : public HomeFixture
{
protected:
    void SetUp() override
    {
        if (!inChild())
            GTEST_SKIP() << "runs inside the test's own network namespace only";
        HomeFixture::SetUp();
        m_alerts.install();
        Configuration::defaultConfiguration()->setInterfaceName(TestNetwork::phoneInterface());
        MainVC::setFreeSpaceForTesting(qint64(1) << 40);
        Setting::sharedInstance()->firstUse = false;
        m_home = new MainVC;
        m_navigation = std::make_unique<NavigationController>(m_home);
        m_navigation->resize(320, 568);
        m_navigation->show();
        m_navigation->beginAppearanceTransition(true, false);
        m_navigation->endAppearanceTransition();
    }
    void TearDown() override
    {
        if (!inChild())
            return;
        m_navigation.reset();
        MainVC::setFreeSpaceForTesting(std::nullopt);
        HomeFixture::TearDown();
    }

    MainView *view() const { return m_home->mainView(); }
    QStringList readerIcons() const
    {
        QStringList icons;
        for (int i = 0; i < int(view()->row(0)->items().size()); ++i)
            icons << view()->row(0)->iconNameAt(i);
        return icons;
    }

    RecordingAlertPresenter m_alerts;
    MainVC *m_home = nullptr;
    std::unique_ptr<NavigationController> m_navigation;
};

TEST_F(HomeDiscoveryChild, Present)
{
    // The detection renames the screen; the end of the pass hides the banner.
    ASSERT_TRUE(waitUntil([&] { return m_home->title() == q("ZKW-Home"); }, 20000));
    // The root listing gives one USB volume and the SD card; "config" is no volume.
    ASSERT_TRUE(waitUntil(
        [&] {
            return readerIcons() == QStringList {q("storage_usb"), q("storage_sd")} && !view()->loading() &&
                !view()->statusShown();
        },
        20000))
        << readerIcons().join(q(", ")).toStdString();
    const StorageInfoPtr usb = Setting::storageForType(StorageTypeUSB);
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->name, q("USB Drive"));

    // Battery 2, a second-generation reader and firmware 2.0.0.5: the offer comes once.
    ASSERT_TRUE(waitUntil([&] { return m_alerts.count() > 0; }, 30000));
    EXPECT_EQ(m_alerts.last().tag, MainVC::AlertTagFirmwareUpdate);
    EXPECT_EQ(m_alerts.last().buttons, (QStringList {q("Later"), q("Update Now")}));
    EXPECT_FALSE(m_home->needUpgrade());

    // A tap on the USB tile opens the explorer on the volume, which lists its entries.
    view()->selectStorageFileItem({0, 0});
    auto *explorer = qobject_cast<NewFileExplorerVC *>(m_navigation->topViewController());
    ASSERT_NE(explorer, nullptr);
    EXPECT_EQ(explorer->title(), q("USB Drive"));
    ASSERT_TRUE(waitUntil(
        [&] {
            QStringList names;
            for (const FileItemPtr &item : explorer->fileExplorerView()->items())
                names << item->name;
            return names.contains(q("Photos")) && names.contains(q("notes.txt"));
        },
        30000));
}

TEST_F(HomeDiscoveryChild, Absent)
{
    // The first pass ends without a reply: the banner turns to its not-connected look.
    ASSERT_TRUE(waitUntil([&] { return view()->statusView()->unavailable() && !view()->loading(); }, 20000));
    EXPECT_TRUE(view()->statusShown());
    EXPECT_TRUE(view()->statusView()->titleText().contains(q("not connected")));
    QStringList icons = readerIcons();
    icons.sort();
    EXPECT_EQ(icons, (QStringList {q("storage_sd_none"), q("storage_usb_none")}));
    EXPECT_EQ(m_alerts.count(), 0);
}

TEST_F(HomeDiscoveryChild, UnansweredLockQuery)
{
    struct ScriptedQuery : SecuredUSBQuery
    {
        int usbStatus() override { return status; }
        std::atomic<int> status {SecuredUSBStatusNoAnswer};
    } query;
    const SecuredUSBQuery::Scoped installed(&query);
    ASSERT_TRUE(waitUntil([&] { return m_home->title() == q("ZKW-Home") && !view()->loading(); }, 20000));

    // A passcode half typed into the locked drive's row.
    auto *typed = new QLineEdit;
    typed->setText(q("24"));
    StorageCVC *row = view()->row(0);
    row->setUnlockOverlay(typed);
    row->setUnlockMode(true);
    const auto reloadWith = [&](int status) {
        query.status = status;
        QSignalSpy reloaded(view(), &MainView::storagesReloaded);
        view()->usbDriveUnlocked();
        return waitUntil([&] { return !view()->loading() && reloaded.count() >= 1; }, 20000);
    };

    // No answer: the row and what was typed stay.
    ASSERT_TRUE(reloadWith(SecuredUSBStatusNoAnswer));
    ASSERT_EQ(row->unlockOverlay(), typed);
    EXPECT_TRUE(typed->isVisibleTo(row));
    EXPECT_EQ(typed->text(), q("24"));

    // The drive answers that it is open: the row goes back to its volumes.
    ASSERT_TRUE(reloadWith(SecuredUSBStatusUnlocked));
    EXPECT_TRUE(waitUntil([&] { return row->unlockOverlay() == nullptr; }, 5000));
}
