/*
 * Describes a settings table as plain values, without drawing it. Rows are known by a logical
 * section and row that do not depend on the model; the model decides which of them are displayed.
 * A view can ask sectionCount() and rowCount(), turn a displayed position into a logical one with
 * logical(), and pass that to cell() for the row's text, images and controls. The number of
 * networks given to these calls has to match the access point list that cell() reads, or rows and
 * contents drift apart.
 */
#include "admin/SettingsTable.h"

#include "Shared/Setting/Utilities.h"
#include "admin/AdminRules.h"
#include "platform/Localization.h"

#include <QDirIterator>
#include <QFileInfo>

namespace SettingsTable {

namespace {

const QString kFullModel = QStringLiteral("zkw2");

// Logical sections in display order.
QList<int> shownSections(const QString &model)
{
    // A section is displayed at its place in this list, so Networks is displayed section 3 on the
    // full model and 2 on others.
    if (isFullModel(model))
        return {Reader, Connection, Mobile3G, Networks, App};
    return {Reader, Connection, Networks, App};
}

int logicalRowCount(int section, int networks, bool full)
{
    switch (section) {
    case Reader:
        return full ? 5 : 4;
    case Connection:
    case App:
        return 3;
    case Mobile3G:
        return 1;
    case Networks:
        return networks + 1;
    default:
        return 0;
    }
}

Cell networkCell(const RouterInfo &info, const AccessPoint &point)
{
    Cell c;
    c.text = point.ssid;
    c.highlight = true;
    // A point marked connected is checked only while wifiStatus is set too; the forget button
    // below does not depend on wifiStatus.
    c.image = info.wifiStatus && point.connected ? QStringLiteral("item_checked_on")
                                                 : QStringLiteral("item_checked_off");
    c.signalImage = signalImage(point.signal);
    if (point.security != 0)
        c.lockImage = QStringLiteral("wireless_secured");
    // The network in use can always be forgotten.
    c.forgetButton = point.stored || point.connected;
    return c;
}

} // namespace

bool isFullModel(const QString &model)
{
    return model == kFullModel;
}

int sectionCount(const QString &model)
{
    return int(shownSections(model).size());
}

int displayedSection(const QString &model, int logicalSection)
{
    // indexOf() gives -1 for a section the model does not show, such as Mobile3G on a model other
    // than the full one.
    return int(shownSections(model).indexOf(logicalSection));
}

int rowCount(const QString &model, int displayed, int networks)
{
    return logicalRowCount(shownSections(model).value(displayed, -1), networks, isFullModel(model));
}

Position logical(const QString &model, int displayed, int displayedRow, int networks)
{
    const int section = shownSections(model).value(displayed, -1);
    if (section < 0 || displayedRow < 0 || displayedRow >= rowCount(model, displayed, networks))
        return {};
    // On a model without the auto-shutdown row, displayed row 2 becomes 3 (Firmware) and 3 becomes
    // 4 (Reboot), the row numbers cell() expects.
    int row = displayedRow;
    // Without the auto-shutdown row, Firmware and Reboot move up one.
    if (section == Reader && !isFullModel(model) && row >= 2)
        ++row;
    return {section, row};
}

QString header(int logicalSection)
{
    switch (logicalSection) {
    case Reader:
        return localized("Zembrik Wireless");
    case Connection:
        return localized("Zembrik Wireless Connection");
    case Mobile3G:
        return localized("Mobile 3G Dongle");
    case Networks:
        return localized("Network Connection");
    case App:
        return localized("App");
    default:
        return {};
    }
}

QString batteryImage(int battery)
{
    // Levels of 1 and below, negative ones included, show the low image.
    if (battery >= 3)
        return QStringLiteral("battery_full");
    return battery == 2 ? QStringLiteral("battery_half") : QStringLiteral("battery_low");
}

QString signalImage(int signal)
{
    if (signal >= 76)
        return QStringLiteral("wireless_full");
    if (signal >= 46)
        return QStringLiteral("wireless_half");
    return signal >= 1 ? QStringLiteral("wireless_low") : QStringLiteral("wireless_none");
}

Cell cell(const Inputs &inputs, const Position &position)
{
    Cell c;
    c.subtitle = position.section == App;
    // The default for rows that wait for the reader: they replace it only once info is set, while
    // rows that need no reader data overwrite or clear it.
    c.detail = localized("Loading...");
    const RouterInfo *info = inputs.info;
    const auto disclose = [&c](const QString &detail) {
        c.detail = detail;
        c.disclosure = true;
        c.highlight = true;
    };
    switch (position.section * 10 + position.row) {
    case 0:
        c.text = localized("Name");
        if (info)
            disclose(info->ssid);
        break;
    case 1:
        c.text = localized("Battery Life");
        if (info) {
            c.detail.clear();
            c.controlImage = batteryImage(info->battery);
        }
        break;
    case 2:
        c.text = localized("Auto Shutdown");
        if (info)
            disclose(AdminRules::shutdownDetail(info->shutdownTime));
        break;
    case 3:
        c.text = localized("Firmware");
        if (info)
            c.detail = info->firmwareVersion;
        break;
    case 4:
        c.text = localized("Reboot");
        c.detail.clear();
        break;
    case 10:
        c.text = localized("Visibility");
        if (info) {
            c.detail.clear();
            c.hasSwitch = true;
            c.switchOn = info->visible;
        }
        break;
    case 11:
        c.text = localized("Wireless Channel");
        if (info)
            disclose(QString::number(info->channel));
        break;
    case 12:
        c.text = localized("Security");
        // The cell tells only whether a password is set; the password itself is not put in it.
        if (info)
            disclose(info->password.isEmpty() ? localized("None") : localized("On"));
        break;
    case 20:
        c.text = localized("Mobile 3G Dongle");
        if (info)
            disclose(info->apn.isEmpty() ? localized("Off") : localized("On"));
        break;
    case 40:
        c.text = localized("Version");
        c.detail = inputs.bundleVersion;
        break;
    case 41:
        c.text = localized("Cache Size/Free Space");
        c.centred = true;
        c.highlight = true;
        // A negative size becomes "Unknown" in getBytesString(), so 1536 and -1 give "1.5
        // KB/Unknown".
        c.detail = getBytesString(inputs.cacheSize) + u'/' + getBytesString(inputs.freeSpace);
        break;
    case 42:
        c.text = localized("Show Hidden Files");
        c.detail.clear();
        c.highlight = true;
        c.checkmark = inputs.showHiddenFiles;
        break;
    default:
        if (position.section != Networks)
            break;
        if (info && position.row < info->apList.size())
            return networkCell(*info, info->apList.at(position.row));
        // Reached past the last access point and also while info is null, so "Other..." is offered
        // before the reader answers.
        c.text = localized("Other...");
        c.detail.clear();
        c.image = QStringLiteral("item_checked_off");
        c.disclosure = true;
        c.highlight = true;
        break;
    }
    return c;
}

AccessPointList withUpstreamFirst(AccessPointList list, const QString &upstream)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).ssid == upstream) {
            // move() keeps the order of the rest: with c as upstream, a, b, c becomes c, a, b. The
            // loop ends at the first match, and without one the list stays unchanged.
            list.move(i, 0);
            break;
        }
    }
    return list;
}

quint64 calculateUsageOfPath(const QString &path)
{
    quint64 total = 0;
    // Without the Hidden filter, hidden files would be missing from the total. Linked folders are
    // not entered, since FollowSymlinks is not set.
    QDirIterator it(
        path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        // A link would add the size of its target, and a file can vanish between being listed and
        // being measured.
        if (!file.isSymLink() && file.exists())
            total += quint64(file.size());
    }
    return total;
}

} // namespace SettingsTable
