#pragma once

#include "platform/Installable.h"

#include <QString>
#include <QStringList>
#include <functional>

// The reader's login pop-up. The WebDAV connection asks through this interface on the main
// thread; the GUI shows it and tests answer it.
class LoginPrompt : public Installable<LoginPrompt>
{
public:
    struct Request
    {
        QString host; // the reader the password is for
        QString title; // "Login"
        QString message; // "\r\n\r\n"
        QString placeholder; // "Password for %@" with the application's name
        QStringList buttons; // "Cancel" (index 0), "Connect" (index 1)
    };
    // Called once, on the main thread: `connect` for the second button, with the typed text.
    using Answer = std::function<void(bool connect, const QString &password)>;

    virtual ~LoginPrompt() = default;
    virtual void askForPassword(const Request &request, Answer answer) = 0;

    // The texts of the pop-up, localized.
    static Request standardRequest(const QString &host);
    // The pop-up as a secure text input of the alert presenter.
    static void askWithAlert(const Request &request, Answer answer);
};
// Without an installed prompt, askWithAlert().
template<>
LoginPrompt *Installable<LoginPrompt>::fallback();

// Answers every pop-up at once with "Cancel": for tools without a user.
class CancellingLoginPrompt : public LoginPrompt
{
public:
    void askForPassword(const Request &, Answer answer) override { answer(false, QString()); }
};
