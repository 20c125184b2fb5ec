/*
 * Checks what the wizard's user typed and closes the wizard. The name and password checks answer
 * with the message to show, or with nothing when the input may go on; finishWizard then saves the
 * end of first use and reports whether anything is left to send.
 */
#include "admin/SetupRules.h"

#include "Shared/Setting/Setting.h"
#include "device/SetupInfo.h"
#include "platform/Localization.h"

#include <algorithm>

namespace SetupRules {

std::optional<Refusal> nameRefusal(const QString &name)
{
    if (name.contains(u'"'))
        return Refusal {localized("SSID could not contain \" character!"), localized("Error")};
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return AdminRules::invalidCharacter("Name");
    return std::nullopt;
}

bool finishEnabled(const QString &password, const QString &confirmation)
{
    // Testing one length is enough, since equality gives the confirmation the same: seven
    // characters typed twice still leave Finish off.
    return password.size() >= 8 && confirmation == password;
}

std::optional<Refusal> passwordRefusal(const QString &password, const QString &confirmation)
{
    if (password != confirmation)
        return Refusal {localized("Password doesn't match!"), localized("Error")};
    return AdminRules::wpa2PasswordProblem(password);
}

bool finishWizard()
{
    Setting::sharedInstance()->firstUse = false;
    Setting::save();
    SetupInfo *setup = SetupInfo::instance();
    setup->setApssid(QString());
    return !setup->ssid().isEmpty() || !setup->password().isEmpty();
}

} // namespace SetupRules
