#pragma once

#include "admin/AdminRules.h"

#include <QString>
#include <optional>

// The first-use wizard's checks and its ending, kept apart from its screens.
namespace SetupRules {

// A message the wizard shows instead of going on.
using Refusal = AdminRules::Problem;

// The new name: a quote or a control character cannot go into the reader's command.
std::optional<Refusal> nameRefusal(const QString &name);
// Finish is offered while the first password has 8 characters or more and the second equals it.
bool finishEnabled(const QString &password, const QString &confirmation);
// Finish: the two must match and make a WPA2 password the reader takes.
std::optional<Refusal> passwordRefusal(const QString &password, const QString &confirmation);
// The end of the last step, whether finished or skipped: the wizard never opens again and never
// sends an upstream network. True when there is a name or a password to send.
bool finishWizard();

} // namespace SetupRules
