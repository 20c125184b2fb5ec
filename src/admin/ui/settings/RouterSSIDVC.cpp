/*
 * Lets the user rename the reader, and with it the wireless network it creates. The return key
 * leads to onReturn(), which has AdminRules check the text and then sends the name through
 * BusyRunner. The outcome comes back in a callback that either reports a refusal or shows the
 * reconnect message and leaves the screen.
 */
#include "admin/ui/settings/RouterSSIDVC.h"

#include "Shared/Setting/Setting.h"
#include "admin/AdminRules.h"
#include "admin/ui/BusyRunner.h"
#include "admin/ui/FormField.h"
#include "admin/ui/GroupedTableView.h"
#include "device/Configuration.h"
#include "platform/Localization.h"
#include "platform/ui/NavigationController.h"

#include <QValidator>

namespace {

// Refuses an edit that would take the name past the reader's byte limit.
class SSIDLengthValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Never answers Intermediate, so a keystroke or paste that does not fit is dropped whole and
    // the old text stays.
    State validate(QString &input, int &) const override
    {
        return AdminRules::fitsSSIDField(input) ? Acceptable : Invalid;
    }
};

} // namespace

RouterSSIDVC::RouterSSIDVC(const QString &ssid, QWidget *parent)
    : ViewController(parent), m_table(new GroupedTableView(this)), m_ssid(ssid)
{
    // Section 0 has to exist before addRow(0) below can put the field in it.
    m_table->addSection(QString(),
        localized(
            "Changing the name of the drive will also change the name of the wireless network created by "
            "the drive (SSID). After renaming the drive, make sure you connect to the new network."));
    m_field = makeFormField(QString(), false);
    m_field->setObjectName(QStringLiteral("textSSID"));
    // setValidator() does not take ownership; the field as parent is what deletes the validator.
    m_field->setValidator(new SSIDLengthValidator(m_field));
    m_field->setText(ssid);
    m_table->addRow(0)->setContent(m_field);
    connect(m_field, &QLineEdit::returnPressed, this, &RouterSSIDVC::onReturn);
}

void RouterSSIDVC::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    m_field->setFocus();
}

void RouterSSIDVC::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    m_table->setGeometry(rect());
}

void RouterSSIDVC::onReturn()
{
    // There are three outcomes: no name ends the method silently, a name with a problem shows the
    // message and sends nothing, and a name alone is sent.
    std::optional<AdminRules::Problem> problem;
    const auto name = AdminRules::readerNameToSend(m_field->text(), problem);
    if (!name)
        return;
    if (problem) {
        Setting::showMessage(problem->message, problem->title);
        return;
    }
    Configuration *config = Configuration::defaultConfiguration();
    // The command works on its own copy of the name, because the local optional is gone once
    // onReturn() returns.
    BusyRunner::run(
        this, [config, name = *name] { return config->setSSID(name); },
        [this](bool ok) {
            if (!ok) {
                showCommandRefused();
                return;
            }
            // Shown from the navigation controller, since this screen is popped right after.
            showReconnectMessageFrom(navigationController());
            if (NavigationController *navigation = navigationController())
                navigation->popViewController(true);
        });
}
