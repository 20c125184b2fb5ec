/*
 * Asks for the new network password twice and stores it in SetupInfo once SetupRules accepts the
 * pair. Edits in either field decide whether Finish is enabled. nextStep() only checks and stores;
 * the view controller ends the wizard afterwards.
 */
#include "admin/ui/setup/SetupView2.h"

#include "Shared/Setting/Setting.h"
#include "admin/SetupRules.h"
#include "admin/ui/setup/SetupVC2.h"
#include "device/SetupInfo.h"
#include "platform/Localization.h"

#include <QLineEdit>
#include <QPushButton>

// The fields are added in the initialiser list, which works because the base page is already
// complete; their order there, set by the declarations, is their order on screen.
SetupView2::SetupView2(QWidget *parent)
    : SetupStepView(2, localized("Secure your Zembrik Wireless"),
          localized("Prevent unauthorized access to your Zembrik Wireless by entering a password to activate "
                    "the WPA2 security protocol."),
          localized("ENTER PASSWORD"), parent),
      m_txtPassword1(addField(localized("Password"), QString(), true)),
      m_txtPassword2(addField(localized("Confirm Password"), QString(), true))
{
    m_txtPassword1->setObjectName(QStringLiteral("txtPassword1"));
    m_txtPassword2->setObjectName(QStringLiteral("txtPassword2"));
    // Both fields report their changes because finishEnabled() looks at the two texts together.
    connect(m_txtPassword1, &QLineEdit::textChanged, this, &SetupView2::textChanged);
    connect(m_txtPassword2, &QLineEdit::textChanged, this, &SetupView2::textChanged);
    // Return leads from the first field to the second, and there it only ends the editing without
    // finishing the wizard.
    connect(
        m_txtPassword1, &QLineEdit::returnPressed, m_txtPassword2, [this] { m_txtPassword2->setFocus(); });
    connect(m_txtPassword2, &QLineEdit::returnPressed, m_txtPassword2, &QLineEdit::clearFocus);
    connect(skipButton(), &QPushButton::clicked, this, &SetupView2::onSkip);
}

bool SetupView2::nextStep()
{
    const QString password = m_txtPassword1->text();
    // The first refusal stops here with its message, and nothing is stored.
    if (const auto refusal = SetupRules::passwordRefusal(password, m_txtPassword2->text())) {
        Setting::showMessage(refusal->message, refusal->title);
        return false;
    }
    SetupInfo::instance()->setPassword(password);
    return true;
}

void SetupView2::onSkip()
{
    // Text typed so far is not sent, since only nextStep() passes a password to SetupInfo. A name
    // stored in step 1 stays there for finish() to deal with.
    if (m_viewController)
        m_viewController->finish();
}

void SetupView2::textChanged()
{
    if (m_viewController)
        m_viewController->setFinishEnabled(
            SetupRules::finishEnabled(m_txtPassword1->text(), m_txtPassword2->text()));
}
