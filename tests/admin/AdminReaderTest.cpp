/*
 * Drives the setup wizard, the firmware upgrade and the USB unlock screens against a simulated
 * reader. Each scenario is a pair of tests: the AdminReader half prepares files, starts the
 * simulator and calls runChild(), and the AdminReaderChild half with that name operates the
 * screens and checks what they show. When the child has ended, the parent checks what the reader
 * received, from sim.log, and what it became, from state.json. Both halves must therefore agree on
 * file names, passcodes and the order of the commands.
 */
#include "../shell/ShellFixture.h"
#include "Shared/Setting/Setting.h"
#include "admin/FirmwareImage.h"
#include "admin/FirmwareUpload.h"
#include "admin/ui/setup/RebootView.h"
#include "admin/ui/setup/SetupVC1.h"
#include "admin/ui/setup/SetupVC2.h"
#include "admin/ui/setup/SetupView1.h"
#include "admin/ui/setup/SetupView2.h"
#include "admin/ui/unlock/UnlockView.h"
#include "admin/ui/upgrade/UpgradeVC.h"
#include "admin/ui/upgrade/UpgradeView.h"
#include "device/Configuration.h"
#include "platform/Background.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/RecordingAlertPresenter.h"
#include "platform/ui/NavigationController.h"
#include "shell/ShellRouter.h"
#include "shell/ui/home/FirmwareOffer.h"
#include "support/NamespacedReaderTest.h"
#include "support/TestSupport.h"

#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest/QTest>

using TestSupport::waitUntil;

// The parent tests make the namespaces and start the simulated reader; the screens then run in a
// copy of this program inside the phone's namespace (the child tests), so nothing of the test
// process itself talks to a network it did not make. The child finds the parent's folder in
// the environment.
namespace {

// Only the presence of this variable counts, not its value. The same name goes to the
// NamespacedReaderTest constructor, so both sides mean the same mark.
const char *const ChildVariable = "ZK_ADMIN_READER_CHILD";
const char *const FolderVariable = "ZK_ADMIN_READER_FOLDER";

bool inChild()
{
    return qEnvironmentVariableIsSet(ChildVariable);
}

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// The child's counterpart of AdminReader::path(): sharedPath("fw") there is path("fw") in the
// parent. It relies on runChild() having set the variable.
QString sharedPath(const QString &name)
{
    return QDir(qEnvironmentVariable(FolderVariable)).filePath(name);
}

// A volume that appears while the reader runs, writable by the web server whoever it runs as.
bool addVolume(const QString &path)
{
    // The permissions are set in a second step because the umask limits what mkpath() can grant.
    return QDir().mkpath(path) &&
        QFile::setPermissions(path,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

// Reads the file as a stream. If it cannot be opened, the result is the digest of no data, so a
// comparison with the log fails instead of crashing.
QByteArray sha256(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return hash.result().toHex();
}

} // namespace

// The parent half of each scenario. Its temporary folder holds the firmware images, the reader's
// storage, the simulator's log and its state, and it is the same folder that the child reaches
// through the environment.
class AdminReader : public NamespacedReaderTest
{
protected:
    AdminReader() : NamespacedReaderTest(ChildVariable, "AdminReaderChild", 240000) { }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The reader with WebDAV volumes under "storage" (Apache needs the host's root).
    void startSimulator(const QStringList &extra, bool webdav)
    {
        // GTEST_SKIP() returns from this helper only, so a test that asks for WebDAV has to look
        // at IsSkipped() before it goes on.
        if (webdav && m_net->usesUserNamespace())
            GTEST_SKIP() << "Apache serves the reader's storage only when the test runs as the host's root";
        QStringList args = {q("--state-file"), path(q("state.json")), q("--ssid"), q("ZKW-Admin"),
            q("--model"), q("zkw2"), q("--version"), q("2.0.0.5"), q("--battery"), q("3")};
        if (webdav) {
            QDir().mkpath(path(q("storage")));
            args << q("--webdav-root") << path(q("storage")) << q("--webdav-state") << path(q("apache"));
        }
        NamespacedReaderTest::startSimulator(args + extra);
    }

    // The child finds this test's folder in the environment.
    void runChild(const char *test)
    {
        // Has to come before the base call, because the child inherits the environment as it is
        // when it starts.
        qputenv(FolderVariable, m_dir.path().toUtf8());
        NamespacedReaderTest::runChild(test);
    }

    // The requests of one channel ("tcp", "tls", "http", "firmware"), without time and addresses.
    QStringList logged(const QString &channel) const { return loggedLines(channel); }
    // One line per request, for readable comparisons.
    std::string loggedText(const QString &channel) const
    {
        return loggedLines(channel).join(u'\n').toStdString();
    }
    // Splits each log line at single spaces: field 1 is the channel, and everything from field 5
    // on is the request. A line "t tcp x y z set a b" gives "set a b" for "tcp", so spaces inside
    // a request survive.
    QStringList loggedLines(const QString &channel) const
    {
        QStringList requests;
        const QStringList lines =
            QString::fromUtf8(TestSupport::readFile(path(q("sim.log")))).split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            if (line.section(u' ', 1, 1) == channel)
                requests << line.section(u' ', 5);
        }
        return requests;
    }

    QJsonObject state() const
    {
        // Text that is not a JSON object gives an empty one, whose values read as "" or 0, so the
        // checks fail without crashing.
        return QJsonDocument::fromJson(TestSupport::readFile(path(q("state.json")))).object();
    }
};

// Comparing the whole log proves both the order of the commands and that nothing else was sent on
// this channel. The child runs the wizard five times but only four commands appear, because the
// fourth run skips both steps.
TEST_F(AdminReader, TheWizardSendsWhatWasEnteredInOneCommand)
{
    startSimulator({}, false);
    runChild("WizardPaths");
    const QString phone = q("ka-vessac=") + TestNetwork::phoneAddress() + u' ';
    EXPECT_EQ(loggedText(q("tcp")),
        (QStringList {phone + q("set ssid=\"   \""), phone + q("set wpa2_password=\"secret-pass\""),
             phone + q("set ssid=\"Cafe Reader\" wpa2_password=\"pass word 2\""),
             phone + q("set ssid=\"") + QString(40, u'n') + u'"'})
            .join(u'\n')
            .toStdString());
    // The last command, with the name of 40 characters, was refused, so the state still holds the
    // values from the run before it.
    EXPECT_EQ(state().value(q("ssid")).toString(), q("Cafe Reader"));
    EXPECT_EQ(state().value(q("wpa2_password")).toString(), q("pass word 2"));
}

TEST_F(AdminReader, TheFirmwareIsOfferedUploadedAndRebootedIntoOnce)
{
    // A file named like a volume comes first and "config" is no volume: the image goes to usb1.
    ASSERT_TRUE(TestSupport::writeFile(path(q("storage/0usb-notes.txt")), "notes"));
    ASSERT_TRUE(QDir().mkpath(path(q("storage/config"))));
    ASSERT_TRUE(QDir().mkpath(path(q("storage/usb1"))));
    QByteArray image(700 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same image in every run. 700 * 1024 bytes are a multiple of four,
    // so the 32-bit fill leaves no byte uninitialized.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(image.data()), image.size() / 4);
    ASSERT_TRUE(TestSupport::writeFile(path(q("fw/zkwG2_v2.0.0.6.bin")), image));
    startSimulator({}, true);
    // The skip inside startSimulator() ended only that function; without this return the child
    // would run with no reader.
    if (IsSkipped())
        return;
    runChild("UpgradeCycle");
    // The log must hold exactly one image, and its hash must match the local file, so the bytes
    // arrived complete and in order.
    EXPECT_EQ(loggedText(q("firmware")),
        (q("zkwG2_v2.0.0.6.bin sha256=") + QString::fromLatin1(sha256(path(q("fw/zkwG2_v2.0.0.6.bin")))))
            .toStdString());
    EXPECT_EQ(state().value(q("firmware_version")).toString(), q("2.0.0.6"));
    EXPECT_EQ(state().value(q("reboots")).toInt(), 1);
    // The image was sent once, and to usb1: neither the file "0usb-notes.txt" nor the "config"
    // folder was taken for a volume.
    EXPECT_TRUE(logged(q("http")).filter(q("PUT /usb1/zkwG2_v2.0.0.6.bin")).size() == 1)
        << logged(q("http")).join(u'\n').toStdString();
}

TEST_F(AdminReader, FirmwareFailuresEndTheScreenAndLeaveNoPartialImage)
{
    // "config" does not count as a volume, so the child first meets a reader with no place for the
    // image and adds volumes itself later.
    ASSERT_TRUE(QDir().mkpath(path(q("storage/config"))));
    // A large image of zeros, so that the upload is still running when it is cancelled.
    QFile big(path(q("fw-big/zkwG2_v2.0.0.6.bin")));
    ASSERT_TRUE(QDir().mkpath(path(q("fw-big"))));
    // The cast matters: 2 << 30 is 2^31, which does not fit into a 32-bit int. resize() extends
    // the file without the test writing 2 GiB of data.
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(qint64(2) << 30));
    big.close();
    ASSERT_TRUE(TestSupport::writeFile(path(q("fw/zkwG2_v2.0.0.6.bin")), QByteArray(4096, 'f')));
    // The fault is tied to requests that match "reboot", so the upload before it still succeeds
    // and only the last step loses its answer.
    startSimulator({q("--fault-match"), q("reboot"), q("--drop")}, true);
    if (IsSkipped())
        return;
    runChild("UpgradeFailures");
    // The reboot whose answer was lost still ran; the cancelled image never reached a reboot.
    EXPECT_EQ(logged(q("firmware")).size(), 1);
    EXPECT_EQ(state().value(q("reboots")).toInt(), 1);
    // Looked at again after the child has ended, when no worker of it can still be writing.
    EXPECT_FALSE(QFile::exists(path(q("storage/sdcard/zkwG2_v2.0.0.6.bin"))));
}

TEST_F(AdminReader, TheDriveUnlocksOnlyWithTheRightPasscodeOverATrustedChannel)
{
    ASSERT_TRUE(QDir().mkpath(path(q("storage/usb1"))));
    startSimulator({q("--usb-password"), q("4321")}, true);
    if (IsSkipped())
        return;
    runChild("Unlock");
    const QString phone = q("ka-vessac=") + TestNetwork::phoneAddress() + u' ';
    // Only the verification commands are compared, so other traffic on the encrypted channel does
    // not matter here.
    const QStringList verifications = logged(q("tls")).filter(q("security_usb_password_verify"));
    // The passcode typed while the certificate was not trusted never went out.
    EXPECT_EQ(verifications.join(u'\n').toStdString(),
        (phone + q("set security_usb_password_verify=\"1111\"\n") + phone +
            q("set security_usb_password_verify=\"4321\""))
            .toStdString());
    EXPECT_EQ(state().value(q("usb")).toObject().value(q("status")).toInt(), 2);
}

// The screens in the phone's namespace, against the parent's reader.
class AdminReaderChild : public ShellFixture
{
protected:
    // In an ordinary run of the test program these tests are skipped. The skip keeps the body from
    // running, but googletest still calls TearDown(), which is why that method checks inChild()
    // too.
    void SetUp() override
    {
        if (!inChild())
            GTEST_SKIP() << "runs inside the test's own network namespace only";
        // Switched before the shell is set up, so that everything built from here on sees the
        // phone layout; TearDown() switches it back last.
        Setting::setTabletIdiom(false);
        ShellFixture::SetUp();
        m_alerts.install();
        Configuration *configuration = Configuration::defaultConfiguration();
        configuration->setInterfaceName(TestNetwork::phoneInterface());
        configuration->setServerIP(TestNetwork::readerAddress(), false);
        // The server entry is filled in by hand, as no search for readers runs here. Its address
        // is the same one the Configuration was just given.
        auto reader = std::make_shared<ServerItem>();
        reader->title = q("ZKW-Admin");
        reader->name = reader->ip = TestNetwork::readerAddress();
        reader->host = q("http://%1:8080").arg(reader->ip);
        reader->apiLevel = 2;
        reader->model = q("zkw2");
        Setting::sharedInstance()->setServerItem(reader);
        // The router gets a function, not a pointer, because the home controller is created only
        // on the next line; the lambda reads m_home when it is called.
        m_router = std::make_unique<ShellRouter>([this] { return m_home.data(); });
        m_home = new ViewController;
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
        // Undoes SetUp() in reverse: the screens go first, then the router, then what ShellFixture
        // made.
        m_navigation.reset();
        m_router.reset();
        ShellFixture::TearDown();
        Setting::setTabletIdiom(true);
    }

    // The root of what the home screen presents, once it is presented.
    template<class Screen>
    Screen *presented() const
    {
        // qobject_cast accepts null, so nothing presented, another kind of controller and another
        // root screen all end in null. One assertion in the caller covers the three.
        auto *navigation = qobject_cast<NavigationController *>(m_home->presentedViewController());
        return navigation ? qobject_cast<Screen *>(navigation->rootViewController()) : nullptr;
    }
    NavigationController *presentedNavigation() const
    {
        return qobject_cast<NavigationController *>(m_home->presentedViewController());
    }
    bool nothingPresented() const
    {
        // Closing may follow a command and a wait for the reader, so this polls up to the bound
        // and returns false if the screen is still there.
        return waitUntil([&] { return !m_home->presentedViewController(); }, 10000);
    }

    RecordingAlertPresenter m_alerts;
    std::unique_ptr<ShellRouter> m_router;
    // Does not own the controller and becomes null when it is destroyed, so the router's lambda
    // cannot return a dangling pointer.
    QPointer<ViewController> m_home;
    std::unique_ptr<NavigationController> m_navigation;
};

// The order of the runs is part of the test: the parent compares the reader's log with the
// commands sent here, line by line.
TEST_F(AdminReaderChild, WizardPaths)
{
    RebootView::setStepMs(5);
    // An empty name or password means pressing Skip on that step. The lambda returns as soon as
    // the last button is pressed, so the caller can look at the waiting screen before it calls
    // nothingPresented(). A failed assertion leaves only the lambda.
    const auto runWizard = [&](const QString &name, const QString &password) {
        m_router->showSetupWizard(m_home);
        SetupVC1 *first = presented<SetupVC1>();
        ASSERT_TRUE(first);
        NavigationController *navigation = presentedNavigation();
        if (name.isEmpty()) {
            first->setupView()->skipButton()->click();
        } else {
            QTest::keyClicks(first->setupView()->txtName(), name);
            ASSERT_TRUE(first->rightBarButtonItem()->isEnabled());
            first->rightBarButtonItem()->trigger();
        }
        auto *second = qobject_cast<SetupVC2 *>(navigation->topViewController());
        ASSERT_TRUE(second);
        if (password.isEmpty()) {
            second->setupView()->skipButton()->click();
        } else {
            QTest::keyClicks(second->setupView()->txtPassword1(), password);
            // One password field is not enough: the button stays disabled until the repeated
            // password has been typed as well.
            EXPECT_FALSE(second->rightBarButtonItem()->isEnabled());
            QTest::keyClicks(second->setupView()->txtPassword2(), password);
            ASSERT_TRUE(second->rightBarButtonItem()->isEnabled());
            second->rightBarButtonItem()->trigger();
        }
    };

    // A name of spaces alone, the password skipped: firstUse is cleared on disk at once.
    runWizard(q("   "), QString());
    EXPECT_FALSE(Setting::sharedInstance()->firstUse);
    // The settings are read straight from the file, since the value in memory would not show
    // whether it was saved.
    const QCborMap archive =
        QCborValue::fromCbor(TestSupport::readFile(docs() + q("/.Settings/.settings"))).toMap();
    EXPECT_EQ(archive.value(q("firstUse")), QCborValue(false));
    // presented() looks at the root of the navigation, so it finds the first step even though the
    // second was pushed on top. The progress view belongs to that first step, whichever step sent
    // the command.
    ASSERT_TRUE(presented<SetupVC1>() && presented<SetupVC1>()->rebootView());
    EXPECT_EQ(presented<SetupVC1>()->rebootView()->statusText(), q("UPDATING..."));
    EXPECT_EQ(presented<SetupVC1>()->rightBarButtonItem(), nullptr);
    ASSERT_TRUE(nothingPresented());

    // A name typed, then taken back by going back and skipping: only the password goes out.
    m_router->showSetupWizard(m_home);
    SetupVC1 *first = presented<SetupVC1>();
    ASSERT_TRUE(first);
    QTest::keyClicks(first->setupView()->txtName(), q("Forgotten"));
    first->rightBarButtonItem()->trigger();
    presentedNavigation()->popViewController(false);
    // The same controller is on top again, and it has already handed on "Forgotten" once. Skipping
    // now has to withdraw that name, which the parent confirms by finding only wpa2_password in
    // the command.
    ASSERT_EQ(presentedNavigation()->topViewController(), first);
    first->setupView()->skipButton()->click();
    auto *second = qobject_cast<SetupVC2 *>(presentedNavigation()->topViewController());
    ASSERT_TRUE(second);
    QTest::keyClicks(second->setupView()->txtPassword1(), q("secret-pass"));
    QTest::keyClicks(second->setupView()->txtPassword2(), q("secret-pass"));
    second->rightBarButtonItem()->trigger();
    ASSERT_TRUE(nothingPresented());

    // A quote in the name and a password the reader cannot take keep their step open.
    m_router->showSetupWizard(m_home);
    first = presented<SetupVC1>();
    QTest::keyClicks(first->setupView()->txtName(), q("Say \"hi\""));
    first->rightBarButtonItem()->trigger();
    // The quote is noticed only when the button is pressed, not while typing. The wizard does not
    // move on, so the name can be corrected in place.
    EXPECT_EQ(m_alerts.last().message, q("SSID could not contain \" character!"));
    EXPECT_EQ(presentedNavigation()->topViewController(), first);
    first->setupView()->txtName()->setText(q("Cafe Reader"));
    first->rightBarButtonItem()->trigger();
    second = qobject_cast<SetupVC2 *>(presentedNavigation()->topViewController());
    ASSERT_TRUE(second);
    // Both fields get the same 65 characters, so they match and only the length can be the reason
    // for the refusal.
    second->setupView()->txtPassword1()->setText(QString(65, u'x'));
    second->setupView()->txtPassword2()->setText(QString(65, u'x'));
    second->rightBarButtonItem()->trigger();
    EXPECT_EQ(m_alerts.last().title, q("Tip"));
    EXPECT_EQ(presentedNavigation()->topViewController(), second);
    second->setupView()->txtPassword1()->setText(q("pass word 2"));
    second->setupView()->txtPassword2()->setText(q("pass word 2"));
    second->rightBarButtonItem()->trigger();
    ASSERT_TRUE(nothingPresented());

    // Both steps skipped: closed at once, nothing sent.
    runWizard(QString(), QString());
    ASSERT_TRUE(nothingPresented());

    // The reader refuses a name of 40 characters: a failure, and no waiting for a restart.
    const int alerts = m_alerts.count();
    // The wizard itself accepts 40 characters: the command goes out, as the parent's log shows,
    // and the refusal comes from the reader. This is the one run where sending ends in an alert.
    runWizard(QString(40, u'n'), QString());
    ASSERT_TRUE(nothingPresented());
    ASSERT_EQ(m_alerts.count(), alerts + 1);
    EXPECT_EQ(m_alerts.last().title, q("Error"));
}

TEST_F(AdminReaderChild, UpgradeCycle)
{
    UpgradeView::setTiming({5, 100, 10});
    FirmwareImage::setFolder(sharedPath(q("fw")));
    Configuration *configuration = Configuration::defaultConfiguration();
    ASSERT_TRUE(
        shouldOfferFirmwareUpgrade(configuration->getBattery(), 2, configuration->getFirmwareVersion()));

    m_router->showFirmwareUpgrade(m_home);
    UpgradeVC *upgrade = presented<UpgradeVC>();
    ASSERT_TRUE(upgrade && upgrade->upgradeView());
    EXPECT_EQ(upgrade->upgradeView()->statusText(), q("Uploading firmware..."));
    ASSERT_TRUE(upgrade->rightBarButtonItem());
    // A list instead of a single value, so that a finished signal sent twice would fail the
    // comparison below.
    QList<FirmwareUpload::Result> results;
    QObject::connect(upgrade->upgradeView(), &UpgradeView::finished,
        [&](FirmwareUpload::Result result) { results << result; });
    // The reboot wait has no Cancel.
    ASSERT_TRUE(waitUntil([&] { return upgrade->rightBarButtonItem() == nullptr; }, 60000));
    EXPECT_EQ(upgrade->upgradeView()->statusText(),
        q("Waiting for Zembrik to reboot. It may take 3-5 minutes to complete firmware update."));
    ASSERT_TRUE(nothingPresented());
    EXPECT_EQ(results, QList<FirmwareUpload::Result> {FirmwareUpload::Result::Rebooting});

    // The reader now runs the carried version: no second offer.
    EXPECT_EQ(configuration->getFirmwareVersion(), std::optional<QString>(q("2.0.0.6")));
    EXPECT_FALSE(
        shouldOfferFirmwareUpgrade(configuration->getBattery(), 2, configuration->getFirmwareVersion()));
}

// The cases build on each other through the reader's storage: first no image, then no volume, then
// usb1, then only sdcard. Changing their order changes which message is due.
TEST_F(AdminReaderChild, UpgradeFailures)
{
    UpgradeView::setTiming({5, 100, 10});
    // Runs one upgrade with the images in the given folder and returns the text shown when it
    // finished, or an empty text if the screen never appeared.
    const auto runUpgrade = [&](const QString &folder) {
        FirmwareImage::setFolder(folder);
        m_router->showFirmwareUpgrade(m_home);
        UpgradeVC *upgrade = presented<UpgradeVC>();
        QString status;
        if (!upgrade)
            return status;
        // The text is read inside the signal, while the view still exists; after
        // nothingPresented() the screen may be gone.
        QObject::connect(upgrade->upgradeView(), &UpgradeView::finished,
            [&status, view = upgrade->upgradeView()] { status = view->statusText(); });
        EXPECT_TRUE(nothingPresented());
        return status;
    };
    // The parent never makes "no-fw", so there is no image to find.
    EXPECT_EQ(runUpgrade(sharedPath(q("no-fw"))), q("Firmware file is corrupted or missing!"));
    // The image is there now, but the storage holds only "config".
    EXPECT_EQ(runUpgrade(sharedPath(q("fw"))), q("No USB Disk or SD card inserted!"));
    // The reader drops the reboot command: a failure, with the image left for its next restart.
    ASSERT_TRUE(addVolume(sharedPath(q("storage/usb1"))));
    EXPECT_EQ(runUpgrade(sharedPath(q("fw"))),
        q("Zembrik Wireless did not restart. Please restart it to complete the firmware update."));

    // Cancel during the upload stops the request and closes the screen at once; the partial image
    // is deleted.
    QDir(sharedPath(q("storage/usb1"))).removeRecursively();
    // With usb1 removed, sdcard is the only volume, so the image can be looked for in one known
    // place.
    ASSERT_TRUE(addVolume(sharedPath(q("storage/sdcard"))));
    // Shared between this thread, which cancels, and the worker, whose lambda holds its own copy;
    // the object therefore lives as long as either needs it.
    auto upload = std::make_shared<FirmwareUpload>(2, TestNetwork::readerAddress());
    FirmwareImage::setFolder(sharedPath(q("fw-big")));
    // Written by the progress callback on the worker and read here, so it has to be atomic.
    std::atomic<bool> progressed {false};
    std::optional<FirmwareUpload::Result> result;
    Background::run(
        m_home, [upload, &progressed] { return upload->run([&progressed](double) { progressed = true; }); },
        [&](std::optional<FirmwareUpload::Result> r) {
            // An empty outcome is turned into Rebooting, which fails the check below, so a lost
            // result cannot pass for the expected UploadFailed.
            result = r.value_or(FirmwareUpload::Result::Rebooting);
        });
    // Cancelling waits for the first progress; earlier, the upload might not have begun and the
    // test would not show that a running request stops.
    ASSERT_TRUE(waitUntil([&] { return progressed.load(); }, 60000));
    upload->cancel();
    // Far below the stall bound: the request itself stopped.
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 20000));
    // A cancelled upload has no result of its own and is reported as failed.
    EXPECT_EQ(*result, FirmwareUpload::Result::UploadFailed);
    EXPECT_FALSE(QFile::exists(sharedPath(q("storage/sdcard/zkwG2_v2.0.0.6.bin"))));

    // The screen's Cancel closes it at once; the worker, left without a screen, stops the upload and
    // removes what it wrote.
    m_router->showFirmwareUpgrade(m_home);
    UpgradeVC *upgrade = presented<UpgradeVC>();
    ASSERT_TRUE(upgrade);
    ASSERT_TRUE(waitUntil([&] { return upgrade->upgradeView()->progress() > 0; }, 60000));
    upgrade->rightBarButtonItem()->trigger();
    ASSERT_TRUE(nothingPresented());
    // The screen closes before the worker has finished. Without this wait the check below could
    // still see the partial image.
    Background::waitForIdle();
    EXPECT_TRUE(QDir(sharedPath(q("storage/sdcard"))).isEmpty()) << "nothing of the image is left";
}

TEST_F(AdminReaderChild, Unlock)
{
    Configuration *configuration = Configuration::defaultConfiguration();
    // A counter, not a flag, so that a second notification for one unlock would show as 2.
    int unlocked = 0;
    QObject observer;
    NotificationCenter::defaultCenter()->addObserver(
        &observer, Notifications::USBDeviceUnlocked, [&](const QVariant &) { ++unlocked; });
    UnlockView view;
    view.resize(320, 120);
    view.show();
    EXPECT_FALSE(view.btnUnlock()->isEnabled());
    // Starting an attempt disables the field, so a field that is still enabled shows that none was
    // started.
    QTest::keyClick(view.txtPassword(), Qt::Key_Return);
    EXPECT_TRUE(view.txtPassword()->isEnabled()) << "return on an empty field does nothing";

    // Waits for either outcome, a new alert or the unlock notification, and returns false if
    // neither comes in time. Since unlocked stays above 0 after a success, a later call would
    // return at once, so the right passcode has to be tried last.
    const auto tryPasscode = [&](const QString &passcode) {
        const int alerts = m_alerts.count();
        view.txtPassword()->setText(passcode);
        EXPECT_TRUE(view.btnUnlock()->isEnabled());
        view.btnUnlock()->click();
        // Both controls are disabled as soon as the button is pressed, so a second attempt cannot
        // start while the first is running.
        EXPECT_FALSE(view.btnUnlock()->isEnabled());
        EXPECT_FALSE(view.txtPassword()->isEnabled());
        return waitUntil([&] { return m_alerts.count() > alerts || unlocked > 0; }, 30000);
    };

    // Without the reader's CA the certificate is refused before the passcode is written.
    configuration->setReaderCAFile(QString());
    // This passcode must not appear in the parent's log, which expects only 1111 and 4321.
    ASSERT_TRUE(tryPasscode(q("9999")));
    EXPECT_EQ(m_alerts.last().message, q("Could not unlock the USB drive, please try again!"));
    // After a failure the controls come back with the typed text kept, so the user can correct it.
    EXPECT_TRUE(view.btnUnlock()->isEnabled() && view.txtPassword()->isEnabled());
    EXPECT_EQ(view.txtPassword()->text(), q("9999"));

    configuration->setReaderCAFile(sharedPath(q("ca/ca.pem")));
    ASSERT_TRUE(tryPasscode(q("1111")));
    // The text is the same as for the refused certificate, so only the reader's log tells the two
    // failures apart.
    EXPECT_EQ(m_alerts.last().message, q("Could not unlock the USB drive, please try again!"));
    EXPECT_EQ(unlocked, 0);

    ASSERT_TRUE(tryPasscode(q("4321")));
    // Gives a repeated notification time to arrive before the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(unlocked, 1);
    EXPECT_FALSE(view.btnUnlock()->isEnabled()) << "the home screen's reload replaces the row";
    // The unlock is also recorded in the shared server entry, where code that missed the
    // notification can find it.
    EXPECT_TRUE(Setting::sharedInstance()->serverItem()->loggedIn);
}
