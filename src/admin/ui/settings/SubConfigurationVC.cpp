/*
 * Shows a list of choices with a checkmark on the current one and applies the row that is tapped.
 * The configuration name given to the constructor decides how the checkmark is found and what a
 * tap does. A channel is sent and waited for, a shutdown time is sent in the background, and a
 * security kind is only written to the shared access point. The first two end in finish(), which
 * moves the checkmark and pops the screen.
 */
#include "admin/ui/settings/SubConfigurationVC.h"

#include "Shared/Setting/Setting.h"
#include "admin/AdminRules.h"
#include "admin/ui/BusyRunner.h"
#include "admin/ui/FormField.h"
#include "admin/ui/GroupedTableView.h"
#include "device/Configuration.h"
#include "platform/Background.h"
#include "platform/ui/NavigationController.h"

#include <QCoreApplication>

namespace {

// These must equal the configurationName the caller passes; with another name no row is checked
// and a tap changes nothing.
const QString kChannel = QStringLiteral("channel");
const QString kShutdown = QStringLiteral("shutdown_time");
const QString kStatus = QStringLiteral("status");

} // namespace

SubConfigurationVC::SubConfigurationVC(const QString &configurationName, const QString &configurationValue,
    const QStringList &list, std::shared_ptr<AccessPoint> accessPoint, QWidget *parent)
    : ViewController(parent),
      m_table(new GroupedTableView(this)),
      m_name(configurationName),
      m_value(configurationValue),
      m_list(list),
      m_accessPoint(std::move(accessPoint))
{
    m_table->addSection(QString());
    for (const QString &text : std::as_const(m_list)) {
        TableRow *row = m_table->addRow(0);
        row->setText(text);
        row->setDetail(QString());
        row->setSelectable(true);
    }
    // The section number is ignored because the list has only section 0.
    connect(m_table, &GroupedTableView::rowTapped, this, [this](int, int row) { selectRow(row); });
    reloadChecks();
}

void SubConfigurationVC::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    m_table->setGeometry(rect());
}

// Compares text for the channel: with the list "1", "6", "11" and the value "6" the result is 1,
// and a value not in the list gives -1. "status" has no checked row.
int SubConfigurationVC::checkedRow() const
{
    if (m_name == kChannel)
        return int(m_list.indexOf(m_value));
    if (m_name == kShutdown)
        return AdminRules::shutdownCheckedRow(m_value).value_or(-1);
    return -1;
}

// Sets the accessory of every row, so the checkmark also disappears from the row that had it
// before.
void SubConfigurationVC::reloadChecks()
{
    const int checked = checkedRow();
    for (int row = 0; row < m_table->rowCount(0); ++row) {
        m_table->row(0, row)->setAccessory(
            row == checked ? TableRow::Accessory::Checkmark : TableRow::Accessory::None);
    }
}

void SubConfigurationVC::selectRow(int row)
{
    if (row < 0 || row >= m_list.size())
        return;
    Configuration *config = Configuration::defaultConfiguration();
    if (m_name == kChannel) {
        // The row's text is the channel itself, so "6" is sent as 6 and stored again as "6", which
        // checkedRow() then finds in the list.
        const int channel = m_list.at(row).toInt();
        BusyRunner::run(
            this, [config, channel] { return config->setWirelessChannel(channel); },
            [this, row, channel](bool ok) {
                // After a refusal the screen stays open with the old checkmark, and another row
                // can be tapped.
                if (!ok) {
                    showCommandRefused();
                    return;
                }
                showReconnectMessageFrom(navigationController());
                finish(row, QString::number(channel));
            });
    } else if (m_name == kShutdown) {
        // The minutes come from the table by row position, so the list must be in the order of
        // ShutdownChoices. A row past the table's end takes its last entry. The explicit qsizetype
        // is needed because the two arguments of std::min differ in type.
        const int minutes =
            AdminRules::ShutdownChoices[std::min<qsizetype>(row, std::size(AdminRules::ShutdownChoices) - 1)];
        // Not waited for: the next reload shows what the reader took.
        Background::run(
            QCoreApplication::instance(), [config, minutes] { config->setShutdownTime(minutes); },
            [](bool) {});
        finish(row, QString::number(minutes));
    } else if (m_name == kStatus && m_accessPoint) {
        // The row index itself becomes the security kind, so the order of the list carries
        // meaning.
        m_accessPoint->security = row;
    }
}

void SubConfigurationVC::finish(int, const QString &value)
{
    // Must come before reloadChecks(), which works out the checked row from m_value and not from
    // the row passed in.
    m_value = value;
    reloadChecks();
    if (NavigationController *navigation = navigationController())
        navigation->popViewController(true);
}
