#pragma once

#include "platform/Installable.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// What the sharing code asks of the system's tweet composer and Facebook service and of the
// social-network client library. The shipped backend has no account: there is a composer that
// cannot send, no Facebook service, and the library grants nothing. Tests install a recording double.
class SocialNetwork : public Installable<SocialNetwork>
{
public:
    virtual ~SocialNetwork() = default;

    // The library.
    virtual void setDefaultAppID(const QString &appId) = 0;
    virtual QStringList activeSessionPermissions() = 0;
    // Asks for one more publish permission; `done` gets whether it was granted without an error.
    virtual void requestNewPublishPermissions(
        const QStringList &permissions, const QString &audience, std::function<void(bool granted)> done) = 0;
    // The library's own share dialog, modal over `controller`; false when it cannot be shown.
    virtual bool presentShareDialog(
        QObject *controller, const QString &text, const QImage &image, const QUrl &url) = 0;
    virtual void uploadPhoto(const QImage &image, std::function<void(bool ok)> done) = 0;

    // The system's tweet composer, found by its class name; none on a system without one.
    virtual bool hasComposerClass(const QString &className) = 0;
    // False without an account.
    virtual bool canSendTweet() = 0;
    virtual void presentTweetComposer(
        QObject *controller, const QString &text, const QList<QImage> &images) = 0;

    // The system's Facebook service (an account set up and allowed for this application).
    virtual bool isFacebookServiceAvailable() = 0;
};
template<>
SocialNetwork *Installable<SocialNetwork>::fallback();
