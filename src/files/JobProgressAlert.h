#pragma once

#include "platform/Installable.h"
#include "platform/services/ProgressAlert.h"

#include <functional>
#include <memory>

// Makes the progress alert of one background job (an import, an export), so that each job has its
// own: closing one never closes another's. The GUI installs one that makes dialogs; without it the
// alerts are silent. Main thread only.
class JobProgressAlerts : public Installable<JobProgressAlerts>
{
public:
    using Maker = std::function<std::unique_ptr<ProgressAlert>()>;
    explicit JobProgressAlerts(Maker make = {}) : m_make(std::move(make)) { }
    virtual ~JobProgressAlerts() = default;
    std::unique_ptr<ProgressAlert> create() const;

private:
    Maker m_make;
};
template<>
JobProgressAlerts *Installable<JobProgressAlerts>::fallback();
