/*
 * Edits the five values of a mobile dongle and sends them to the reader in one command. A small
 * table in the constructor ties each label to the member that receives its field and to its
 * starting value. Saving copies the fields into m_values and has AdminRules check them together
 * with an address from the configuration. A problem keeps the screen open; once the command has
 * been sent, the screen closes whether or not it was accepted.
 */
#include "admin/ui/settings/Mobile3GSettingVC.h"

#include "Shared/Setting/Setting.h"
#include "admin/ui/BusyRunner.h"
#include "admin/ui/FormField.h"
#include "admin/ui/GroupedTableView.h"
#include "device/Configuration.h"
#include "platform/Localization.h"
#include "platform/ui/NavigationController.h"

namespace {

// Shared by the five rows, so that their fields start at the same x and line up.
constexpr int FieldX = 140;

} // namespace

Mobile3GSettingVC::Mobile3GSettingVC(const AdminRules::Mobile3GFields &values, QWidget *parent)
    : ViewController(parent), m_table(new GroupedTableView(this)), m_values(values)
{
    auto *save = new BarButtonItem(
        localized("Save"), [this] { onSave(); }, this);
    save->setStyle(BarButtonItem::Style::Bordered);
    setRightBarButtonItem(save);
    m_table->addSection(QString());
    const struct
    {
        const char *label;
        // The address of the member, because the loop creates the field and must store it there; a
        // plain pointer would only change the table's copy.
        QLineEdit **field;
        const QString *value;
        bool secure;
    } rows[] = {{"APN", &m_apn, &m_values.apn, false}, {"PIN", &m_pin, &m_values.pin, true},
        {"Dial Number", &m_dialNumber, &m_values.dialNumber, false},
        {"Username", &m_username, &m_values.username, false},
        {"Password", &m_password, &m_values.password, true}};
    // The untranslated label becomes the object name and its translation the caption, so a field
    // keeps its name whatever the language.
    for (const auto &row : rows) {
        *row.field = makeFormField(localized(row.label), row.secure);
        (*row.field)->setObjectName(QString::fromLatin1(row.label));
        (*row.field)->setText(*row.value);
        m_table->addRow(0)->setLabelledField(localized(row.label), *row.field, FieldX);
    }
}

void Mobile3GSettingVC::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    m_table->setGeometry(rect());
}

void Mobile3GSettingVC::onSave()
{
    m_values = {m_apn->text(), m_pin->text(), m_dialNumber->text(), m_username->text(), m_password->text()};
    QString phone;
    QString broadcast;
    Configuration *config = Configuration::defaultConfiguration();
    // Returns through both arguments; the check below uses only phone.
    config->getWiFiAddress(phone, broadcast);
    if (const auto problem = AdminRules::mobile3GProblem(m_values, phone)) {
        Setting::showMessage(problem->message, problem->title);
        return;
    }
    BusyRunner::run(
        this,
        [config, v = m_values] {
            // Works on a copy of the values, so it does not read m_values while the screen is
            // still in use.
            return config->setMobile3GDongle(v.apn, v.pin, v.dialNumber, v.username, v.password);
        },
        [this](bool ok) {
            if (!ok)
                showCommandRefused();
            if (NavigationController *navigation = navigationController())
                navigation->popViewController(true);
        });
}
