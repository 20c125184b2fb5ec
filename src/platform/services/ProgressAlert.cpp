/*
 * Supplies the alert used until a real one is installed: it ignores the calls and so never runs
 * `cancel`.
 */
#include "platform/services/ProgressAlert.h"

namespace {

class SilentProgressAlert : public ProgressAlert
{
public:
    void show(const QString &, std::function<void()>) override { }
    void update(const QString &, double) override { }
    void dismiss() override { }
};

} // namespace

template<>
ProgressAlert *Installable<ProgressAlert>::fallback()
{
    static SilentProgressAlert silent;
    return &silent;
}
