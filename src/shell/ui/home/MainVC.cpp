/*
 * Drives the home screen: it builds the content view once, then turns notifications into calls on
 * that view, the screen router and the firmware check. Loading registers the reboot observer for
 * the controller's whole life, while appearing registers the others and starts a search, and
 * disappearing takes those others off again. A detected reader leads either to the setup wizard or
 * to one background firmware check per loaded view, whose answer comes back as an alert and a
 * signal.
 */
#include "shell/ui/home/MainVC.h"

#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/Setting.h"
#include "device/Configuration.h"
#include "files/FileHandle.h"
#include "platform/Alerts.h"
#include "platform/Background.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenRouter.h"
#include "platform/ui/SideBarButtons.h"
#include "shell/ui/home/FirmwareOffer.h"
#include "shell/ui/home/MainView.h"

#include <QFileInfo>
#include <QPixmap>
#include <QTimer>

namespace {

std::optional<qint64> g_freeSpaceOverride;

// Kept out of onTopNames because a reboot must be heard while another screen covers this one:
// zkwReboot() is what closes that screen.
const QString rebootingName = Notifications::ZKWRebooting;
// Observed only while the home screen is on top.
const QStringList onTopNames = {Notifications::KaVessaDeviceDetected, Notifications::DeviceSearchEnded,
    Notifications::KaVessaRemovableDiskMounted, Notifications::SideBarViewAction,
    Notifications::RefreshContentOfDirectory};

} // namespace

MainVC::MainVC(QWidget *parent) : ViewController(parent) { }

MainVC::~MainVC()
{
    NotificationCenter::defaultCenter()->removeObserver(this);
}

void MainVC::setFreeSpaceForTesting(std::optional<qint64> bytes)
{
    g_freeSpaceOverride = bytes;
}

void MainVC::viewDidLoad()
{
    m_mainView = new MainView(this);
    m_mainView->setViewController(this);
    m_mainView->setGeometry(rect());
    // The controller may already be on screen when its view is loaded; a late child stays hidden.
    m_mainView->show();
    m_needUpgrade = true;
    setTitle(localized("Zembrik Wireless"));
    NotificationCenter::defaultCenter()->addObserver(
        this, rebootingName, [this](const QVariant &) { zkwReboot(); });
    const qint64 freeBytes = g_freeSpaceOverride ? *g_freeSpaceOverride : FileHandle::freeDiskSpace();
    // 209715200 is 200 * 1024 * 1024, and the test is strict: exactly that many free bytes give no
    // warning, one byte fewer does.
    if (freeBytes < LowSpaceBytes)
        Setting::showMessage(localized("Space is running low. Please go into \"Settings\" to clear cache."),
            localized("Warning"));
}

void MainVC::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // A resize can arrive before viewDidLoad() has created the view.
    if (m_mainView)
        m_mainView->setGeometry(rect());
}

void MainVC::viewWillAppear(bool animated)
{
    Q_UNUSED(animated);
    NotificationCenter *center = NotificationCenter::defaultCenter();
    // The indexes follow the order of onTopNames, so reordering that list without these calls
    // would hand a notification to the wrong handler.
    center->addObserver(this, onTopNames[0],
        [this](const QVariant &object) { deviceDetected(object.value<ServerItemPtr>()); });
    center->addObserver(this, onTopNames[1], [this](const QVariant &) { deviceSearchEnded(); });
    center->addObserver(this, onTopNames[2], [this](const QVariant &) { removableStorageChanged(); });
    center->addObserver(
        this, onTopNames[3], [this](const QVariant &object) { sideBarActionChanged(object.toInt()); });
    center->addObserver(this, onTopNames[4], [this](const QVariant &object) {
        if (m_mainView)
            m_mainView->fileInDirectoryChanged(object.toUrl());
    });
    // The search starts after the observers are in place, so a result posted at once still reaches
    // this screen.
    if (m_mainView)
        m_mainView->beginSearch();
    setSideBarButtons(this);
}

void MainVC::viewWillDisappear(bool animated)
{
    Q_UNUSED(animated);
    // Removal goes name by name; removing the observer as a whole would also drop the reboot
    // notification, which viewWillAppear() does not register again.
    for (const QString &name : onTopNames)
        NotificationCenter::defaultCenter()->removeObserver(this, name);
}

void MainVC::deviceDetected(const ServerItemPtr &server)
{
    // During first use the wizard replaces the check and m_needUpgrade stays true, so the first
    // detection after setup still checks the firmware.
    if (Setting::sharedInstance()->firstUse) {
        ScreenRouter::current()->showSetupWizard(this);
    } else {
        checkFirmware();
    }
    if (server) {
        MediaCenter::defaultCenter()->prepareForServerItem(server);
        setTitle(server->title);
    }
    if (m_mainView)
        m_mainView->deviceDetected();
}

void MainVC::deviceSearchEnded()
{
    if (m_mainView)
        m_mainView->deviceSearchEnded();
}

void MainVC::removableStorageChanged()
{
    if (m_mainView)
        m_mainView->removableStorageChanged();
}

void MainVC::checkFirmware()
{
    if (!m_needUpgrade)
        return;
    // Cleared before the work starts, so a detection during the check starts no second one. Only
    // viewDidLoad() sets it again, so a failed check is not repeated either.
    m_needUpgrade = false;
    const ServerItemPtr server = Setting::sharedInstance()->serverItem();
    const int apiLevel = server ? server->apiLevel : 1;
    Background::run(
        this,
        [apiLevel] {
            Configuration *configuration = Configuration::defaultConfiguration();
            const std::optional<QString> version = configuration->getFirmwareVersion();
            const int battery = configuration->getBattery();
            return shouldOfferFirmwareUpgrade(battery, apiLevel, version);
        },
        [this](std::optional<bool> checked) {
            // No value means the check failed; that counts as no offer, and firmwareChecked is
            // still emitted.
            const bool offer = checked.value_or(false);
            if (offer)
                showFirmwareOffer();
            emit firmwareChecked(offer);
        });
}

void MainVC::showFirmwareOffer()
{
    AlertPresenter::current()->showConfirmation(AlertTagFirmwareUpdate, localized("Firmware Update"),
        localized("Firmware update available, please insert USB or SD to Zembrik Wireless before updating."),
        {localized("Later"), localized("Update Now")}, this,
        [this](int tag, int buttonIndex) { alertDismissed(tag, buttonIndex); });
}

void MainVC::alertDismissed(int tag, int buttonIndex)
{
    // Button 0 is the cancel button ("Later").
    if (tag != AlertTagFirmwareUpdate || buttonIndex == 0)
        return;
    ScreenRouter::current()->showFirmwareUpgrade(this);
}

void MainVC::sideBarActionChanged(int action)
{
    ScreenRouter::current()->followSideBarAction(this, action);
}

void MainVC::zkwReboot()
{
    NavigationController *navigation = navigationController();
    // A tablet closes what is presented, asking the navigation controller first and this one
    // second; a phone goes back to the root.
    if (Setting::sharedInstance()->deviceIsiPad) {
        if (navigation && navigation->presentedViewController())
            navigation->dismiss(true);
        else if (presentedViewController())
            dismiss(true);
    } else if (navigation) {
        navigation->popToRootViewController(true);
    }
}

void MainVC::openIncomingURL(const QUrl &fileUrl)
{
    emit incomingURLOpened(fileUrl);
    // The delegate has just popped to this screen and closed any presentation; push once those
    // transitions have run their course in the event loop.
    QTimer::singleShot(
        0, this, [this, fileUrl] { ScreenRouter::current()->showIncomingFile(this, fileUrl); });
}
