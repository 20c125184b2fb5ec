#pragma once

#include "platform/Installable.h"

#include <QString>
#include <QStringList>
#include <QUrl>

// The social-network login session as the application delegate sees it: the login callback,
// opening the active session, and the application's active and terminating moments.
// The shipped backend has no account and does nothing; the social-sharing code may install
// a real one, and tests install a recording double.
class SocialLogin : public Installable<SocialLogin>
{
public:
    virtual ~SocialLogin() = default;

    // The login's callback URL, opened in the application ("fb" + the application id).
    virtual void verifyAuthorization(const QUrl &url) = 0;
    // Opens the active session with `permissions`; answers whether it opened at once.
    virtual bool openActiveSession(const QStringList &permissions, bool allowLoginUI) = 0;
    virtual void applicationDidBecomeActive() = 0;
    // Closes the active session (the application is ending).
    virtual void closeActiveSession() = 0;
    // Closes the active session and forgets its stored token.
    virtual void closeAndClearTokenInformation() = 0;

    // "fb" followed by the application's Facebook id, lower-case.
    static QString callbackScheme();
};
// The shipped session, without an account.
template<>
SocialLogin *Installable<SocialLogin>::fallback();
