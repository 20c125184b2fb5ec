/*
 * Supplies the login session used when none is installed, which refuses to open and ignores the
 * rest, and builds the callback scheme.
 */
#include "shell/SocialLogin.h"

#include "AppInfo.h"

namespace {

class NoAccountLogin : public SocialLogin
{
public:
    void verifyAuthorization(const QUrl &) override { }
    bool openActiveSession(const QStringList &, bool) override { return false; }
    void applicationDidBecomeActive() override { }
    void closeActiveSession() override { }
    void closeAndClearTokenInformation() override { }
};

} // namespace

QString SocialLogin::callbackScheme()
{
    // QUrl keeps schemes in lower case, so a mixed-case value would not match one.
    return (QStringLiteral("fb") + QString::fromUtf8(AppInfo::facebookAppId)).toLower();
}

template<>
SocialLogin *Installable<SocialLogin>::fallback()
{
    // One shared object, never deleted by callers.
    static NoAccountLogin shipped;
    return &shipped;
}
