/*
 * Shows the reader's settings, the networks it sees and the application's rows in one table, and
 * carries out what a tap asks for. A reload empties m_routerInfo, reads it again in the background
 * and then scans for networks; a timer repeats the scan. SettingsTable maps displayed positions to
 * logical ones and supplies the cell contents, so drawing and taps agree although the layout
 * depends on the model. Changes go to the reader through BusyRunner, and confirmations return by
 * tag to alertDismissed().
 */
#include "admin/ui/settings/ConfigurationView.h"

#include "Shared/Setting/ActionItem.h"
#include "Shared/Setting/ActionSheetBuilder.h"
#include "Shared/Setting/Setting.h"
#include "admin/AdminRules.h"
#include "admin/SettingsReload.h"
#include "admin/ui/BusyRunner.h"
#include "admin/ui/FormField.h"
#include "admin/ui/GroupedTableView.h"
#include "admin/ui/SwitchButton.h"
#include "admin/ui/settings/CFGAddNetworkVC.h"
#include "admin/ui/settings/CFGPasswordVC.h"
#include "admin/ui/settings/CFGSecurityVC.h"
#include "admin/ui/settings/ConfigurationVC.h"
#include "admin/ui/settings/Mobile3GSettingVC.h"
#include "admin/ui/settings/RouterSSIDVC.h"
#include "admin/ui/settings/SubConfigurationVC.h"
#include "device/Configuration.h"
#include "files/FileHandle.h"
#include "platform/Alerts.h"
#include "platform/Background.h"
#include "platform/Localization.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using SettingsTable::Position;

namespace {

// The image name doubles as the object name, so the icon can be looked up in its row. The label
// has no parent until the caller gives it to one.
QLabel *iconView(const QString &name)
{
    auto *label = new QLabel;
    label->setPixmap(QPixmap::fromImage(imageNamed(name)));
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(name);
    return label;
}

// Both ends are included: numbered(1, 11) gives the eleven strings "1" to "11". A start above the
// end gives an empty list.
QStringList numbered(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QString::number(i);
    return list;
}

} // namespace

ConfigurationView::ConfigurationView(QWidget *parent) : QWidget(parent), m_table(new GroupedTableView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    connect(m_table, &GroupedTableView::rowTapped, this, &ConfigurationView::selectRow);
    m_timer.setInterval(RefreshIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ConfigurationView::refreshNetwork);
    // Runs as long as the view exists. Ticks that come at a wrong moment are dropped by
    // refreshNetwork() rather than by stopping the timer.
    m_timer.start();
    reloadData();
}

ConfigurationView::~ConfigurationView()
{
    // A reload still retrying ends with the screen.
    if (m_reloadControl)
        m_reloadControl->cancel();
}

QString ConfigurationView::model() const
{
    return Configuration::defaultConfiguration()->model();
}

SettingsTable::Inputs ConfigurationView::inputs() const
{
    SettingsTable::Inputs in;
    // Points into m_routerInfo, so the result must be used up before that is reset or replaced.
    // fillSection() does so within one call.
    in.info = m_routerInfo ? &*m_routerInfo : nullptr;
    // Stays at -1 until a reload has measured the cache or the user has cleared it.
    in.cacheSize = m_cacheSize;
    in.freeSpace = FileHandle::freeDiskSpace();
    in.showHiddenFiles = Setting::sharedInstance()->showHiddenFiles;
    in.bundleVersion = Setting::bundleVersion();
    return in;
}

void ConfigurationView::reload()
{
    if (m_loading)
        return;
    m_loading = true;
    // Emptied before the redraw, so old values are neither shown nor tapped during the read; until
    // it ends, selectRow() answers only for the application's rows.
    m_routerInfo.reset();
    reloadData();
    if (m_reloadControl)
        m_reloadControl->cancel();
    // Held by both the view and the background work. The destructor can cancel through its pointer
    // while the work's copy keeps the object alive after the view is gone.
    auto control = std::make_shared<ReloadControl>();
    m_reloadControl = control;
    // The path and the API level are read before the work starts and captured by value, so the
    // work never touches this view.
    const QString settingPath = Setting::sharedInstance()->settingPath;
    Configuration *config = Configuration::defaultConfiguration();
    const int apiLevel = config->apiLevel();
    Background::run(
        this,
        [control, config, settingPath, apiLevel] {
            // Measured in the same task as the read, so walking the two folders does not hold up
            // the interface.
            const qint64 cache =
                qint64(SettingsTable::calculateUsageOfPath(settingPath + QStringLiteral("/ImageCaches")) +
                    SettingsTable::calculateUsageOfPath(settingPath + QStringLiteral("/MediaMetaData")));
            ReloadSteps steps;
            steps.load = [config](RouterInfo &info) { return config->loadRouterInfo(info); };
            steps.networkError = [config] { return config->networkError(); };
            // Waiting goes through the control, so that cancelling it can reach a reload that is
            // between two tries.
            steps.sleep = [control](int ms) { return control->sleepFor(ms); };
            steps.prompt = [] {
                Setting::showMessage(
                    QStringLiteral("Could not connect to %1, please check the WiFi Connection.")
                        .arg(Setting::localizedAppName()),
                    localized("Tip"));
            };
            return std::make_pair(SettingsReload::reload(steps, apiLevel), cache);
        },
        [this](std::optional<std::pair<std::optional<RouterInfo>, qint64>> outcome) {
            // Cleared whatever the outcome; if it stayed set, each later reload() would return at
            // its first check.
            m_loading = false;
            ++m_reloads;
            // The outer optional is empty when the task gave no result, and then the cache size
            // keeps its old value. The inner one is empty when the reader could not be read;
            // applyReload() still takes the new cache size in that case.
            if (outcome)
                applyReload(std::move(outcome->first), outcome->second);
            else
                reloadData();
        });
}

void ConfigurationView::applyReload(std::optional<RouterInfo> info, qint64 cacheSize)
{
    m_cacheSize = cacheSize;
    // An empty info is stored as well, which leaves the table in its state without reader data.
    m_routerInfo = std::move(info);
    reloadData();
    // Starts a scan at once instead of leaving the list as read until the next tick, up to 20
    // seconds away.
    if (m_routerInfo)
        refreshNetwork();
}

void ConfigurationView::refreshNetwork()
{
    // A covered screen needs no scan, two scans must not overlap, and without m_routerInfo there
    // is no list to put the result in.
    if (!m_onTop || m_loadingNetwork || !m_routerInfo)
        return;
    m_loadingNetwork = true;
    Configuration *config = Configuration::defaultConfiguration();
    Background::run(
        this, [config] { return config->listWiFiAccessPoints(); },
        [this](std::optional<std::optional<AccessPointList>> outcome) {
            m_loadingNetwork = false;
            // A scan that brings no list leaves the shown networks alone, and a later tick tries
            // again.
            if (outcome && *outcome)
                applyNetworkList(**outcome);
        });
}

void ConfigurationView::applyNetworkList(const AccessPointList &list)
{
    // Checked again because the scan took time: the screen may have been covered since, or a
    // reload may have emptied m_routerInfo.
    if (!m_onTop || !m_routerInfo)
        return;
    // Sorted before it is stored, so that displayed network row n is apList.at(n). selectRow() and
    // forgetNetwork() index the list by row and depend on this.
    m_routerInfo->apList = SettingsTable::withUpstreamFirst(list, m_routerInfo->wifiAP);
    updateUIForNetworkList();
}

void ConfigurationView::reloadData()
{
    const QString readerModel = model();
    const int networks = m_routerInfo ? int(m_routerInfo->apList.size()) : 0;
    m_table->clear();
    for (int section = 0; section < SettingsTable::sectionCount(readerModel); ++section) {
        // Headers and styles belong to logical sections, while the loop counts displayed ones,
        // whose number depends on the model. Row 0 is enough to find out which section this is.
        const int logicalSection = SettingsTable::logical(readerModel, section, 0, networks).section;
        m_table->addSection(SettingsTable::header(logicalSection));
        for (int row = 0; row < SettingsTable::rowCount(readerModel, section, networks); ++row)
            m_table->addRow(section, logicalSection == SettingsTable::App);
        fillSection(section);
    }
}

void ConfigurationView::updateUIForNetworkList()
{
    // Only the network rows change; the rest of the table stays as it is.
    const QString readerModel = model();
    const int section = SettingsTable::displayedSection(readerModel, SettingsTable::Networks);
    const int networks = m_routerInfo ? int(m_routerInfo->apList.size()) : 0;
    // One row more than there are networks, for "Other Network": with 3 networks, rows 0 to 2 are
    // networks and row 3 opens CFGAddNetworkVC.
    m_table->resetSection(section, networks + 1);
    fillSection(section);
}

// Expects rows that were just made, since it adds trailing widgets and removes none. Both callers
// clear or reset the rows first.
void ConfigurationView::fillSection(int section)
{
    const QString readerModel = model();
    const SettingsTable::Inputs in = inputs();
    const int networks = m_routerInfo ? int(m_routerInfo->apList.size()) : 0;
    for (int row = 0; row < m_table->rowCount(section); ++row) {
        const SettingsTable::Cell c =
            SettingsTable::cell(in, SettingsTable::logical(readerModel, section, row, networks));
        TableRow *cell = m_table->row(section, row);
        cell->setText(c.text);
        cell->setDetail(c.detail);
        cell->setCentred(c.centred);
        cell->setSelectable(c.highlight);
        cell->setImage(c.image.isEmpty() ? QImage() : imageNamed(c.image));
        cell->setAccessory(c.disclosure ? TableRow::Accessory::Disclosure
                : c.checkmark           ? TableRow::Accessory::Checkmark
                                        : TableRow::Accessory::None);
        if (!c.lockImage.isEmpty())
            cell->addTrailing(iconView(c.lockImage));
        if (!c.signalImage.isEmpty())
            cell->addTrailing(iconView(c.signalImage));
        if (c.forgetButton) {
            auto *forget = new QPushButton;
            forget->setObjectName(QStringLiteral("forgetNetwork"));
            forget->setIcon(iconNamed(QStringLiteral("file_detail")));
            forget->setFlat(true);
            forget->setFixedSize(TableRow::Height - 8, TableRow::Height - 8);
            // Remembers the row and not the network; forgetNetwork() looks the name up when the
            // button is pressed and checks the row against the list of that moment.
            connect(forget, &QPushButton::clicked, this, [this, row] { forgetNetwork(row); });
            cell->addTrailing(forget);
        }
        if (!c.controlImage.isEmpty())
            cell->addTrailing(iconView(c.controlImage));
        if (c.hasSwitch) {
            auto *toggle = new SwitchButton;
            toggle->setObjectName(QStringLiteral("visibilitySwitch"));
            toggle->setChecked(c.switchOn);
            connect(toggle, &SwitchButton::clicked, this, &ConfigurationView::onVisibleChanged);
            cell->addTrailing(toggle);
            // Kept so that alertDismissed() can put the switch back on Cancel. As a QPointer it
            // turns null when a rebuild deletes the switch.
            m_visibilitySwitch = toggle;
        }
    }
}

void ConfigurationView::selectRow(int displayedSection, int row)
{
    const QString readerModel = model();
    const int networks = m_routerInfo ? int(m_routerInfo->apList.size()) : 0;
    const Position at = SettingsTable::logical(readerModel, displayedSection, row, networks);
    // The cases below dereference m_routerInfo freely, and this line is what permits it: without
    // reader data only the application's rows get through. A negative section stands for a
    // position that has no logical row.
    if (at.section < 0 || (!m_routerInfo && at.section != SettingsTable::App))
        return;
    NavigationController *navigation = m_viewController ? m_viewController->navigationController() : nullptr;
    // Takes over the screen it is given. The screens are created without a parent, so one that
    // cannot be pushed has to be deleted here or it would leak.
    const auto push = [navigation](ViewController *screen, const QString &title) {
        screen->setTitle(title);
        if (navigation)
            navigation->pushViewController(screen, true);
        else
            delete screen;
    };
    AlertPresenter *alerts = AlertPresenter::current();
    const auto answer = [this](int tag, int button) { alertDismissed(tag, button); };
    // Cancel has to stay first, because alertDismissed() treats button 0 as the refusal.
    const QStringList okCancel = {localized("Cancel"), localized("OK")};
    switch (at.section * 10 + at.row) {
    case 0:
        push(new RouterSSIDVC(m_routerInfo->ssid), localized("Name"));
        return;
    case 2:
        push(new SubConfigurationVC(QStringLiteral("shutdown_time"),
                 QString::number(m_routerInfo->shutdownTime),
                 {localized("Never"), localized("30 min"), localized("60 min"), localized("120 min"),
                     localized("180 min"), localized("240 min"), localized("300 min")}),
            localized("Auto Shutdown"));
        return;
    case 4:
        alerts->showConfirmation(AlertTagReboot, localized("Tip"),
            localized("Do you want to reboot %@?").replace(QLatin1String("%@"), m_routerInfo->ssid), okCancel,
            this, answer);
        reloadData();
        return;
    case 11:
        push(new SubConfigurationVC(
                 QStringLiteral("channel"), QString::number(m_routerInfo->channel), numbered(1, 11)),
            localized("Wireless Channel"));
        return;
    case 12:
        // An empty password counts as an open network, matching the way CFGSecurityVC saves one.
        push(new CFGSecurityVC(m_routerInfo->password, !m_routerInfo->password.isEmpty()),
            localized("Security"));
        return;
    case 20:
        // Passed by position: APN, PIN, dial number, username, password. Mobile3GSettingVC fills
        // the same struct in that order when saving, so a new member has to be added in both
        // places.
        push(new Mobile3GSettingVC({m_routerInfo->apn, m_routerInfo->apn_pin, m_routerInfo->apn_dial_number,
                 m_routerInfo->apn_username, m_routerInfo->apn_password}),
            localized("Mobile 3G Dongle"));
        return;
    case 41:
        alerts->showConfirmation(AlertTagClearCache, localized("Tip"),
            localized("Do you want to clear cache?"), okCancel, this, answer);
        return;
    case 42: {
        Setting *setting = Setting::sharedInstance();
        // Takes effect without a confirmation. The redraw is needed because the row gets the flag
        // through inputs().
        setting->showHiddenFiles = !setting->showHiddenFiles;
        Setting::save();
        reloadData();
        return;
    }
    default:
        break;
    }
    if (at.section != SettingsTable::Networks)
        return;
    // The row after the last network: with 3 networks, row 3 is "Other Network", and reading
    // apList at 3 would be out of range.
    if (at.row >= networks) {
        push(new CFGAddNetworkVC, localized("Other Network"));
        return;
    }
    // Copied, since the next scan replaces apList.
    const AccessPoint point = m_routerInfo->apList.at(at.row);
    // Tested ahead of both ways to join, so a name that fails gets a message and neither a
    // password screen nor a command.
    if (!AdminRules::canJoinNetwork(point.ssid)) {
        const AdminRules::Problem problem = AdminRules::invalidCharacter("Name");
        Setting::showMessage(problem.message, problem.title);
        return;
    }
    // A security of 0 means no password is asked for and the join starts at once.
    if (point.security != 0)
        push(new CFGPasswordVC(point), localized("Enter Password"));
    else
        joinOpenNetwork(point);
}

void ConfigurationView::joinOpenNetwork(const AccessPoint &point)
{
    Configuration *config = Configuration::defaultConfiguration();
    BusyRunner::run(
        this, [config, point = AccessPoint(point)]() mutable { return config->setAccessPoint(point); },
        [this](bool ok) {
            if (ok) {
                showReconnectMessageFrom(
                    m_viewController ? m_viewController->navigationController() : nullptr);
            } else {
                Setting::showMessage(localized("The reader did not accept the change."), localized("Error"));
            }
            if (m_routerInfo)
                m_routerInfo->wifiAP.clear();
            // Reads again after a refusal too, so the rows show what the reader reports and not
            // what was asked of it.
            reload();
        });
}

void ConfigurationView::forgetNetwork(int displayedRow)
{
    // The row was fixed when the button was drawn, and the list may have shrunk or gone since.
    // With 3 networks a row of 3 is refused as well.
    if (!m_routerInfo || displayedRow < 0 || displayedRow >= m_routerInfo->apList.size())
        return;
    const QString readerModel = model();
    const int section = SettingsTable::displayedSection(readerModel, SettingsTable::Networks);
    TableRow *cell = m_table->row(section, displayedRow);
    if (!cell)
        return;
    // The name is taken now: a scan may reorder the rows before the menu is answered.
    m_forgetSSID = m_routerInfo->apList.at(displayedRow).ssid;
    // The sheet is anchored to this view, so the cell's corner is converted from cell to view
    // coordinates.
    const QRect rect(cell->mapTo(this, QPoint(0, 0)), cell->size());
    ActionSheetBuilder::builder()->presentActionSheetFromAnchor(this, rect,
        {ActionItem::actionItem(localized("Forget network"), this, &ConfigurationView::onForget)},
        localized("Your device will no longer join the network '%@'.")
            .replace(QLatin1String("%@"), m_forgetSSID));
}

void ConfigurationView::onForget(QObject *)
{
    // A copy for the running command, so another tap on a forget button cannot change which
    // network is removed.
    const QString ssid = m_forgetSSID;
    if (ssid.isEmpty())
        return;
    Configuration *config = Configuration::defaultConfiguration();
    BusyRunner::run(
        this, [config, ssid] { return config->removeSSID(ssid); },
        [this](bool ok) {
            if (ok)
                reload();
        });
}

void ConfigurationView::onVisibleChanged()
{
    // The tap comes before the question, so the reader is told only after OK, and Cancel sets the
    // switch back.
    AlertPresenter::current()->showConfirmation(AlertTagVisibility, localized("Tip"),
        localized("Do you want to change visible status of %@")
            .replace(QLatin1String("%@"), Setting::localizedAppName()),
        {localized("Cancel"), localized("OK")}, this,
        [this](int tag, int button) { alertDismissed(tag, button); });
}

void ConfigurationView::alertDismissed(int tag, int buttonIndex)
{
    Configuration *config = Configuration::defaultConfiguration();
    if (buttonIndex == 0) {
        // The alert may be answered after a rebuild deleted the switch or a reload emptied
        // m_routerInfo, so both are checked before the last known state is restored.
        if (tag == AlertTagVisibility && m_visibilitySwitch && m_routerInfo)
            m_visibilitySwitch->setChecked(m_routerInfo->visible);
        return;
    }
    if (tag == AlertTagVisibility && m_routerInfo) {
        // Derived from the status last read and not from the switch: a network known as visible
        // sends false.
        const bool visible = !m_routerInfo->visible;
        // The reload follows whether or not the command succeeded, so the switch ends up showing
        // the reader's own state.
        BusyRunner::run(
            this, [config, visible] { return config->setBroadcastStatus(visible); },
            [this](bool) { reload(); });
    } else if (tag == AlertTagReboot) {
        // The screen is left whatever the result.
        BusyRunner::run(
            this, [config] { return config->rebootDevice(); }, [this](bool) { goback(); });
    } else if (tag == AlertTagClearCache) {
        Setting::sharedInstance()->clearCache();
        // Set to zero without measuring the folders; the next completed reload brings the measured
        // size.
        m_cacheSize = 0;
        reloadData();
    }
}

void ConfigurationView::goback()
{
    NavigationController *navigation = m_viewController ? m_viewController->navigationController() : nullptr;
    if (!navigation)
        return;
    // Mirrors how the screen was opened: on a tablet the whole sheet goes, on a phone only this
    // screen leaves the stack.
    if (Setting::sharedInstance()->deviceIsiPad)
        navigation->dismiss(true);
    else
        navigation->popViewController(true);
}
