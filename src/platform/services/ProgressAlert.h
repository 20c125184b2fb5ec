#pragma once

#include "platform/Installable.h"

#include <QString>
#include <functional>

// The alert that shows a download's progress with a Cancel button. Main thread only. Until the GUI
// installs its alert, a silent one stands in.
class ProgressAlert : public Installable<ProgressAlert>
{
public:
    virtual ~ProgressAlert() = default;
    // Shows the alert with an empty status and an empty bar; `cancel` runs when the user cancels.
    // A second show replaces the first.
    virtual void show(const QString &title, std::function<void()> cancel) = 0;
    // `progress` goes from 0 to 1; more shows a full bar.
    virtual void update(const QString &status, double progress) = 0;
    // Closes the alert without calling `cancel`.
    virtual void dismiss() = 0;
};
template<>
ProgressAlert *Installable<ProgressAlert>::fallback();
