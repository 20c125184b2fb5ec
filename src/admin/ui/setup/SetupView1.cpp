/*
 * Asks for the reader's new name and keeps it in SetupInfo, from where it is sent at the end of
 * the wizard. Typing switches the Next button through the view controller, and the full check
 * waits until nextStep().
 */
#include "admin/ui/setup/SetupView1.h"

#include "Shared/Setting/Setting.h"
#include "admin/SetupRules.h"
#include "admin/ui/setup/SetupVC1.h"
#include "device/SetupInfo.h"
#include "platform/Localization.h"

#include <QLineEdit>
#include <QPushButton>

SetupView1::SetupView1(QWidget *parent)
    : SetupStepView(1, localized("Name your Zembrik Wireless"),
          localized("By renaming your Zembrik Wireless you also change the name of the wireless network "
                    "(SSID) your iOS device connects to."),
          localized("CHANGE NAME/SSID"), parent),
      m_txtName(addField(QString(), localized("Zembrik Wireless"), false))
{
    m_txtName->setObjectName(QStringLiteral("txtName"));
    connect(m_txtName, &QLineEdit::textChanged, this, &SetupView1::textChanged);
    // Return only ends the editing; moving on takes the Next button.
    connect(m_txtName, &QLineEdit::returnPressed, m_txtName, &QLineEdit::clearFocus);
    connect(skipButton(), &QPushButton::clicked, this, &SetupView1::onSkip);
}

bool SetupView1::nextStep()
{
    const QString name = m_txtName->text();
    // A refused name leaves SetupInfo unchanged and keeps the user on this step.
    if (const auto refusal = SetupRules::nameRefusal(name)) {
        Setting::showMessage(refusal->message, refusal->title);
        return false;
    }
    SetupInfo::instance()->setSsid(name);
    return true;
}

void SetupView1::onSkip()
{
    // Clears a name stored by an earlier Next, which would otherwise still be sent although the
    // step was skipped.
    SetupInfo::instance()->setSsid(QString());
    if (m_viewController)
        m_viewController->showStep2();
}

void SetupView1::textChanged()
{
    // One character is enough to enable Next; nameRefusal() can still turn the name down later.
    // The controller is null until setViewController() is called.
    if (m_viewController)
        m_viewController->setNextEnabled(!m_txtName->text().isEmpty());
}
