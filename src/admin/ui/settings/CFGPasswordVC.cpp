/*
 * Asks for the password of one secured network and sends the join to the reader. The field starts
 * with the network's own password or, failing that, with the one kept in apKeychain under its
 * ssid. Joining checks the entry, runs setAccessPoint() through BusyRunner and, when the answer
 * comes, stores the password or reports the refusal. The screen closes in both cases.
 */
#include "admin/ui/settings/CFGPasswordVC.h"

#include "Shared/Setting/Setting.h"
#include "admin/AdminRules.h"
#include "admin/ui/BusyRunner.h"
#include "admin/ui/FormField.h"
#include "admin/ui/GroupedTableView.h"
#include "device/Configuration.h"
#include "platform/Localization.h"
#include "platform/ui/NavigationController.h"

CFGPasswordVC::CFGPasswordVC(const AccessPoint &accessPoint, QWidget *parent)
    : ViewController(parent), m_table(new GroupedTableView(this)), m_accessPoint(accessPoint)
{
    m_join = new BarButtonItem(
        localized("Join"), [this] { onJoinNetwork(); }, this);
    m_join->setStyle(BarButtonItem::Style::Bordered);
    // Disabled while the field is empty. The textChanged connection below enables it, also when
    // viewDidLoad() fills in a remembered password, because that signal fires for setText() too.
    m_join->setEnabled(false);
    setRightBarButtonItem(m_join);
    m_table->addSection(QString());
    m_field = makeFormField(localized("Password"), true);
    m_field->setObjectName(QStringLiteral("textPassword"));
    m_table->addRow(0)->setContent(m_field);
    connect(m_field, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_join->setEnabled(!text.isEmpty()); });
    connect(m_field, &QLineEdit::returnPressed, this, &CFGPasswordVC::onJoinNetwork);
}

void CFGPasswordVC::viewDidLoad()
{
    QString password = m_accessPoint.password;
    if (password.isEmpty())
        password = Setting::sharedInstance()->apKeychain.value(m_accessPoint.ssid);
    if (!password.isEmpty())
        m_field->setText(password);
}

void CFGPasswordVC::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    m_field->setFocus();
}

void CFGPasswordVC::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    m_table->setGeometry(rect());
}

void CFGPasswordVC::onJoinNetwork()
{
    const QString password = m_field->text();
    // The Return key leads here even while the button is disabled, so an empty entry has to be
    // stopped again.
    if (password.isEmpty())
        return;
    if (const auto problem = AdminRules::joinProblem(m_accessPoint.ssid, password, true)) {
        Setting::showMessage(problem->message, problem->title);
        return;
    }
    m_accessPoint.password = password;
    Configuration *config = Configuration::defaultConfiguration();
    // The work holds its own copy of the network, so whatever setAccessPoint() does to it never
    // reaches m_accessPoint.
    BusyRunner::run(
        this, [config, point = m_accessPoint]() mutable { return config->setAccessPoint(point); },
        [this, ssid = m_accessPoint.ssid, password](bool ok) {
            // Only a password the reader joined with is worth offering again.
            if (ok) {
                Setting::sharedInstance()->apKeychain.insert(ssid, password);
                Setting::save();
            } else {
                showCommandRefused();
            }
            if (NavigationController *navigation = navigationController())
                navigation->popViewController(true);
        });
}
