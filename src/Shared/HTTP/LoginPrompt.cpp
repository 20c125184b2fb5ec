/*
 * Shows the login pop-up through the platform's alert when no other prompt is installed: the
 * fallback object passes the request to askWithAlert(), whose callback turns the chosen button
 * into the answer.
 */
#include "Shared/HTTP/LoginPrompt.h"

#include "Shared/Setting/Setting.h"
#include "platform/Alerts.h"
#include "platform/Localization.h"

#include <QCoreApplication>

namespace {

class AlertLoginPrompt : public LoginPrompt
{
public:
    void askForPassword(const Request &request, Answer answer) override
    {
        askWithAlert(request, std::move(answer));
    }
};

} // namespace

template<>
LoginPrompt *Installable<LoginPrompt>::fallback()
{
    static AlertLoginPrompt alertPrompt;
    return &alertPrompt;
}

void LoginPrompt::askWithAlert(const Request &request, Answer answer)
{
    // Index 1 is "Connect" in the button order of standardRequest(); another index answers false,
    // and the text is passed on in both cases.
    AlertPresenter::current()->showTextInput(0, request.title, request.message, QString(), true,
        request.buttons, QCoreApplication::instance(),
        [answer](int, int buttonIndex, const QString &text) { answer(buttonIndex == 1, text); });
}

LoginPrompt::Request LoginPrompt::standardRequest(const QString &host)
{
    // Counting starts at 1, so an id from here differs from the default 0.
    static std::atomic<quint64> nextId {1};
    Request request;
    request.id = nextId++;
    request.host = host;
    request.title = localized("Login");
    request.message = localized("\r\n\r\n");
    request.placeholder = localized("Password for %@");
    request.placeholder.replace(QLatin1String("%@"), Setting::localizedAppName());
    request.buttons = QStringList {localized("Cancel"), localized("Connect")};
    return request;
}
