/*
 * Supplies the presenter that serves while none is installed, dropping each request along with its
 * answer callback.
 */
#include "platform/Alerts.h"

namespace {

class SilentAlertPresenter : public AlertPresenter
{
public:
    void showMessage(const QString &, const QString &) override { }
    void showConfirmation(
        int, const QString &, const QString &, const QStringList &, const QObject *, Answer) override
    { }
    // The base class's overload with a placeholder forwards here, so that form is silent too.
    void showTextInput(int, const QString &, const QString &, const QString &, bool, const QStringList &,
        const QObject *, TextAnswer) override
    { }
};

} // namespace

template<>
AlertPresenter *Installable<AlertPresenter>::fallback()
{
    static SilentAlertPresenter silent;
    return &silent;
}
