/*
 * Hands out a new alert per call from the installed maker, and a silent one when there is no maker
 * or it returns null, so callers never need a null test.
 */
#include "files/JobProgressAlert.h"

namespace {

class SilentAlert : public ProgressAlert
{
public:
    void show(const QString &, std::function<void()>) override { }
    void update(const QString &, double) override { }
    void dismiss() override { }
};

} // namespace

std::unique_ptr<ProgressAlert> JobProgressAlerts::create() const
{
    if (m_make) {
        if (auto alert = m_make())
            return alert;
    }
    return std::make_unique<SilentAlert>();
}

template<>
JobProgressAlerts *Installable<JobProgressAlerts>::fallback()
{
    static JobProgressAlerts silent;
    return &silent;
}
