#include "platform/Alerts.h"

#include <atomic>

namespace {

// Used until the GUI installs its presenter: alerts go nowhere and are never answered.
class SilentAlertPresenter : public AlertPresenter
{
public:
    void showMessage(const QString &, const QString &) override { }
    void showConfirmation(
        int, const QString &, const QString &, const QStringList &, const QObject *, Answer) override
    { }
    void showTextInput(int, const QString &, const QString &, const QString &, bool, const QStringList &,
        const QObject *, TextAnswer) override
    { }
};

SilentAlertPresenter g_silent;
std::atomic<AlertPresenter *> g_presenter {nullptr};

} // namespace

AlertPresenter *AlertPresenter::current()
{
    AlertPresenter *presenter = g_presenter.load();
    return presenter ? presenter : &g_silent;
}

void AlertPresenter::setCurrent(AlertPresenter *presenter)
{
    g_presenter.store(presenter);
}
