/*
 * Edits whether the reader's own network is secured and with which password. The state shared by
 * the methods is m_secured: a tap on the first row flips it, and it decides that row's title,
 * whether the password section shows and what Save requires. Saving validates the two fields only
 * while security is on and sends the result as one string. Success pops the screen and shows the
 * reconnect message, while a refusal leaves it open.
 */
#include "admin/ui/settings/CFGSecurityVC.h"

#include "Shared/Setting/Setting.h"
#include "admin/AdminRules.h"
#include "admin/ui/BusyRunner.h"
#include "admin/ui/FormField.h"
#include "admin/ui/GroupedTableView.h"
#include "device/Configuration.h"
#include "platform/Localization.h"
#include "platform/ui/NavigationController.h"

CFGSecurityVC::CFGSecurityVC(const QString &password, bool secured, QWidget *parent)
    : ViewController(parent), m_table(new GroupedTableView(this)), m_password(password), m_secured(secured)
{
    m_save = BarButtonItem::system(
        BarButtonItem::SystemItem::Save, [this] { onSave(); }, this);
    setRightBarButtonItem(m_save);
    m_table->addSection(QString());
    TableRow *toggle = m_table->addRow(0);
    toggle->setCentred(true);
    toggle->setSelectable(true);
    toggle->setDetail(QString());
    m_table->addSection(localized("Enter Password"));
    m_password1 = makeFormField(localized("Password"), true);
    m_password1->setObjectName(QStringLiteral("textPassword1"));
    m_password2 = makeFormField(localized("Confirm Password"), true);
    m_password2->setObjectName(QStringLiteral("textPassword2"));
    for (QLineEdit *field : {m_password1, m_password2}) {
        field->setText(password);
        m_table->addRow(1)->setContent(field);
        // Unlike textChanged, textEdited reports typing only, so the setText() above does not run
        // updateSave().
        connect(field, &QLineEdit::textEdited, this, &CFGSecurityVC::updateSave);
    }
    connect(m_table, &GroupedTableView::rowTapped, this, [this](int section, int) {
        if (section == 0)
            toggleSecured();
    });
    connect(m_password1, &QLineEdit::returnPressed, this, [this] {
        if (!m_password1->text().isEmpty())
            m_password2->setFocus();
    });
    connect(m_password2, &QLineEdit::returnPressed, this, [this] {
        if (!m_password2->text().isEmpty())
            onSave();
    });
    reloadTable();
}

void CFGSecurityVC::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    m_table->setGeometry(rect());
}

void CFGSecurityVC::reloadTable()
{
    m_table->row(0, 0)->setText(m_secured ? localized("Turn Security Off") : localized("Turn Security On"));
    // The fields are hidden but not cleared, so turning security off and on again keeps what was
    // typed.
    m_table->setSectionHidden(1, !m_secured);
}

void CFGSecurityVC::toggleSecured()
{
    m_secured = !m_secured;
    reloadTable();
    updateSave();
}

void CFGSecurityVC::updateSave()
{
    // With security off there is nothing to fill in. With it on, one filled and one empty field
    // keep Save disabled, but two different passwords enable it: the comparison waits for
    // onSave().
    m_save->setEnabled(!m_secured || (!m_password1->text().isEmpty() && !m_password2->text().isEmpty()));
}

void CFGSecurityVC::onSave()
{
    QString password;
    if (m_secured) {
        const QString first = m_password1->text();
        const QString second = m_password2->text();
        std::optional<AdminRules::Problem> problem;
        // Return in the second field calls onSave() without asking the button, so the first field
        // can still be empty here. The checks run from empty to mismatch to the WPA2 rule, which
        // then needs to see only one of two equal strings.
        if (first.isEmpty() || second.isEmpty())
            problem = AdminRules::Problem {localized("Password could not be empty!"), localized("Error")};
        else if (first != second)
            problem = AdminRules::Problem {localized("Password mismatch"), localized("Error")};
        else
            problem = AdminRules::wpa2PasswordProblem(first);
        if (problem) {
            Setting::showMessage(problem->message, problem->title);
            return;
        }
        password = first;
    }
    // An empty password turns security off.
    Configuration *config = Configuration::defaultConfiguration();
    BusyRunner::run(
        this, [config, password] { return config->setWPA2Password(password); },
        [this](bool ok) {
            if (!ok) {
                showCommandRefused();
                return;
            }
            // Fetched before the pop, because the message after it still needs the controller and
            // this screen may no longer belong to one by then.
            NavigationController *navigation = navigationController();
            if (navigation)
                navigation->popViewController(true);
            showReconnectMessageFrom(navigation);
        });
}
