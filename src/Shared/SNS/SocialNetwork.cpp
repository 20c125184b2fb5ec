/*
 * Provides the stateless fallback backend, whose refusals steer SNSClient onto its paths for a
 * missing account.
 */
#include "Shared/SNS/SocialNetwork.h"

namespace {

// No account on this desktop: the composer exists but cannot send, and the library grants nothing.
class NoAccountNetwork : public SocialNetwork
{
public:
    void setDefaultAppID(const QString &) override { }
    QStringList activeSessionPermissions() override { return {}; }
    void requestNewPublishPermissions(
        const QStringList &, const QString &, std::function<void(bool)> done) override
    {
        // Answers before returning, so a caller's callback runs inside its own request.
        done(false);
    }
    bool presentShareDialog(QObject *, const QString &, const QImage &, const QUrl &) override
    {
        // Makes postPhotoToFacebook go on to the permission request, which is refused as well.
        return false;
    }
    void uploadPhoto(const QImage &, std::function<void(bool)> done) override { done(false); }
    // Together with canSendTweet() being false, this makes tweet show its account message instead
    // of returning silently.
    bool hasComposerClass(const QString &) override { return true; }
    bool canSendTweet() override { return false; }
    void presentTweetComposer(QObject *, const QString &, const QList<QImage> &) override { }
    bool isFacebookServiceAvailable() override { return false; }
};

} // namespace

template<>
SocialNetwork *Installable<SocialNetwork>::fallback()
{
    static NoAccountNetwork none;
    return &none;
}
