#pragma once

#include "platform/Installable.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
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
        quint64 id = 0; // tells one pop-up from another
    };
    // Called once, on the main thread: `connect` for the second button, with the typed text.
    using Answer = std::function<void(bool connect, const QString &password)>;

    virtual ~LoginPrompt() = default;
    virtual void askForPassword(const Request &request, Answer answer) = 0;
    // The request stopped waiting for this pop-up (its bound passed or it was cancelled); a later
    // answer is ignored, and the pop-up may close. Called on the main thread.
    virtual void withdraw(const Request &request) { Q_UNUSED(request) }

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
