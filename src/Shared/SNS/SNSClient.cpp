/*
 * Hands photos and text to the current SocialNetwork. A tweet needs a composer, an account and a
 * controller from m_presenters, checked in that order before anything is presented. A Facebook
 * photo goes to the library's share dialog first, and only if that cannot be shown is it uploaded,
 * through performPublishAction, which asks for the publish permission when the session lacks it.
 */
#include "Shared/SNS/SNSClient.h"

#include "AppInfo.h"
#include "Shared/SNS/SocialNetwork.h"
#include "Shared/Setting/Setting.h"
#include "platform/Alerts.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"

namespace {

SNSClient *g_defaultClient = nullptr;

const QString PublishPermission = QStringLiteral("publish_actions");

} // namespace

SNSClient *SNSClient::defaultClient()
{
    static SNSClient client;
    return &client;
}

SNSClient::SNSClient()
{
    // In builds with assertions, a second client made while one exists stops here, so code that
    // creates its own must not also call defaultClient().
    Q_ASSERT_X(g_defaultClient == nullptr, "SNSClient", "_defaultClient == nil");
    g_defaultClient = this;
    SocialNetwork::current()->setDefaultAppID(QString::fromUtf8(AppInfo::facebookAppId));
}

SNSClient::~SNSClient()
{
    if (g_defaultClient == this)
        g_defaultClient = nullptr;
}

QObject *SNSClient::findViewController(QObject *view)
{
    if (!view)
        return nullptr;
    if (view->inherits("ViewController"))
        return view;
    for (QObject *child : view->children()) {
        if (QObject *found = findViewController(child))
            return found;
    }
    return nullptr;
}

void SNSClient::tweet(const QString &text, const QList<QUrl> &urls, const QList<QImage> &images)
{
    Q_UNUSED(urls);
    SocialNetwork *network = SocialNetwork::current();
    if (!network->hasComposerClass(QStringLiteral("TWTweetComposeViewController")))
        return;
    if (!network->canSendTweet()) {
        AlertPresenter::current()->showMessage(
            localized("Please setup an account in Settings -> Twitter."), localized("Error"));
        return;
    }
    QObject *controller = nullptr;
    if (Setting::sharedInstance()->deviceIsiPad) {
        if (m_presenters.keyWindow)
            controller = findViewController(m_presenters.keyWindow());
    } else if (m_presenters.topNavigationController) {
        controller = m_presenters.topNavigationController();
    }
    if (!controller)
        return;
    // Posted only once the composer is certain to be requested; the early returns above leave
    // editing untouched.
    NotificationCenter::defaultCenter()->post(Notifications::EditingFinished);
    network->presentTweetComposer(controller, text, images);
}

void SNSClient::postPhotoToFacebook(const QImage &image)
{
    if (image.isNull())
        return;
    SocialNetwork *network = SocialNetwork::current();
    QObject *controller =
        m_presenters.topNavigationController ? m_presenters.topNavigationController() : nullptr;
    if (network->presentShareDialog(controller, QString(), image, QUrl()))
        return;
    // The image is captured by value because the permission answer may arrive after this method
    // has returned.
    performPublishAction([image] { SocialNetwork::current()->uploadPhoto(image, [](bool) {}); });
}

void SNSClient::performPublishAction(std::function<void()> action)
{
    SocialNetwork *network = SocialNetwork::current();
    // With the permission already held, the action runs before this method returns.
    if (network->activeSessionPermissions().contains(PublishPermission)) {
        action();
        return;
    }
    network->requestNewPublishPermissions(
        {PublishPermission}, QStringLiteral("friends"), [action = std::move(action)](bool granted) {
            if (granted)
                action();
        });
}
