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

SocialLogin *g_current = nullptr;

} // namespace

QString SocialLogin::callbackScheme()
{
    return (QStringLiteral("fb") + QString::fromUtf8(AppInfo::facebookAppId)).toLower();
}

SocialLogin *SocialLogin::current()
{
    static NoAccountLogin shipped;
    return g_current ? g_current : &shipped;
}

void SocialLogin::setCurrent(SocialLogin *login)
{
    g_current = login;
}
