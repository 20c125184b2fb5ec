/*
 * Collects the name, security kind and password of a network typed in by hand and sends them to
 * the reader. m_accessPoint holds the chosen security, which the switch changes and the security
 * list is given to work on; reloadTable brings the switch, password row and Join button in line
 * with it. The typed texts stay in their fields until onJoinNetwork has checked them, and the
 * command then runs through BusyRunner.
 */
#include "admin/ui/settings/CFGAddNetworkVC.h"

#include "Shared/Setting/Setting.h"
#include "admin/AdminRules.h"
#include "admin/ui/BusyRunner.h"
#include "admin/ui/FormField.h"
#include "admin/ui/GroupedTableView.h"
#include "admin/ui/SwitchButton.h"
#include "admin/ui/settings/SubConfigurationVC.h"
#include "device/Configuration.h"
#include "platform/Localization.h"
#include "platform/ui/NavigationController.h"

namespace {

// Shared by both fields so that their left edges line up.
constexpr int FieldX = 100;

QString securityLabel(int security)
{
    switch (security) {
    case 0:
        return QStringLiteral("None");
    case 2:
        return QStringLiteral("WPA");
    case 3:
        return QStringLiteral("WPA2");
    case 4:
        return QStringLiteral("WPA Mixed");
    // Takes in 1 as well as any value not listed above.
    default:
        return QStringLiteral("WEP");
    }
}

} // namespace

CFGAddNetworkVC::CFGAddNetworkVC(QWidget *parent)
    : ViewController(parent), m_table(new GroupedTableView(this))
{
    setPrompt(localized("Enter network information"));
    m_join = new BarButtonItem(
        localized("Join"), [this] { onJoinNetwork(); }, this);
    m_join->setStyle(BarButtonItem::Style::Bordered);
    m_join->setEnabled(false);
    setRightBarButtonItem(m_join);

    m_table->addSection(QString());
    m_name = makeFormField(QString(), false);
    m_name->setObjectName(QStringLiteral("textSSID"));
    m_table->addRow(0)->setLabelledField(localized("Name"), m_name, FieldX);

    m_table->addSection(QString());
    // Section 1 holds security at row 0 and the password at row 1; the tap handler below and
    // reloadTable address them by these numbers.
    TableRow *security = m_table->addRow(1);
    security->setText(localized("Security"));
    security->setDetail(QString());
    security->setSelectable(true);
    m_switch = new SwitchButton;
    m_switch->setObjectName(QStringLiteral("securitySwitch"));
    security->addTrailing(m_switch);
    m_password = makeFormField(QString(), true);
    m_password->setObjectName(QStringLiteral("textPassword"));
    m_table->addRow(1)->setLabelledField(localized("Password"), m_password, FieldX);

    connect(m_switch, &SwitchButton::toggled, this, &CFGAddNetworkVC::onSecurityChanged);
    connect(m_table, &GroupedTableView::rowTapped, this, [this](int section, int row) {
        if (section == 1 && row == 0)
            showSecurityList();
    });
    for (QLineEdit *field : {m_name, m_password}) {
        connect(field, &QLineEdit::textChanged, this, &CFGAddNetworkVC::updateJoin);
        // Return submits from either field, but does nothing in an empty one.
        connect(field, &QLineEdit::returnPressed, this, [this, field] {
            if (!field->text().isEmpty())
                onJoinNetwork();
        });
    }
    // Comes last because it uses the switch, the password row, both fields and the Join button.
    reloadTable();
}

void CFGAddNetworkVC::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    m_table->setGeometry(rect());
}

void CFGAddNetworkVC::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The security list was given m_accessPoint, so the controls are matched to it again when this
    // screen comes back.
    reloadTable();
}

void CFGAddNetworkVC::reloadTable()
{
    const bool secured = m_accessPoint->security != 0;
    {
        // Without the blocker, setChecked could emit toggled and run onSecurityChanged, which
        // writes 2. A point set to 3 while the switch was off would drop from WPA2 to WPA.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(secured);
    }
    // Hiding the row leaves the typed password in its field, so it is back when security is turned
    // on again.
    m_table->row(1, 1)->setVisible(secured);
    updateJoin();
}

void CFGAddNetworkVC::updateJoin()
{
    // An open network needs only a name; any other kind needs a password too.
    m_join->setEnabled(
        !m_name->text().isEmpty() && (m_accessPoint->security == 0 || !m_password->text().isEmpty()));
}

void CFGAddNetworkVC::onSecurityChanged(bool on)
{
    // The switch knows only on and off, so turning it on starts at WPA; the list offers the other
    // kinds.
    m_accessPoint->security = on ? 2 : 0;
    reloadTable();
}

void CFGAddNetworkVC::showSecurityList()
{
    // The entries stand in the order of the security numbers, 0 to 4, that securityLabel uses.
    auto *list = new SubConfigurationVC(QStringLiteral("status"), securityLabel(m_accessPoint->security),
        {localized("None"), localized("WEP"), localized("WPA"), localized("WPA2"), localized("WPA Mixed")},
        m_accessPoint);
    list->setTitle(localized("Security"));
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(list, true);
    else
        delete list;
}

void CFGAddNetworkVC::onJoinNetwork()
{
    const QString name = AdminRules::otherNetworkName(m_name->text());
    const QString password = m_password->text();
    const bool secured = m_accessPoint->security != 0;
    // Checked again here because the return key gets this far without the Join button being
    // enabled, and because the name tested is the one otherNetworkName gives back, not the raw
    // text.
    if (name.isEmpty() || (secured && password.isEmpty()))
        return;
    if (const auto problem = AdminRules::joinProblem(name, password, secured)) {
        Setting::showMessage(problem->message, problem->title);
        return;
    }
    // Written only after the checks pass, so a refused entry leaves the stored name and password
    // as they were.
    m_accessPoint->ssid = name;
    m_accessPoint->password = password;
    Configuration *config = Configuration::defaultConfiguration();
    // The command runs off the main thread, so it gets its own copy of the access point and does
    // not touch the one this screen may change. The lambda is mutable so that setAccessPoint
    // receives a non-const object.
    BusyRunner::run(
        this, [config, point = *m_accessPoint]() mutable { return config->setAccessPoint(point); },
        [this](bool ok) {
            if (!ok)
                showCommandRefused();
            if (NavigationController *navigation = navigationController())
                navigation->popViewController(true);
        });
}
