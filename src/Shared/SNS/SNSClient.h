#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

// Tweets and Facebook posts of a photo, through the installed SocialNetwork. Main thread only.
class SNSClient
{
public:
    // Created on first use; registers the application's Facebook id with the library.
    static SNSClient *defaultClient();
    SNSClient();
    ~SNSClient();
    SNSClient(const SNSClient &) = delete;
    SNSClient &operator=(const SNSClient &) = delete;

    // Where composers are presented from: the top navigation controller (phone) and the key window,
    // searched for its first view controller (tablet). Installed by the application.
    struct Presenters
    {
        std::function<QObject *()> topNavigationController;
        std::function<QObject *()> keyWindow;
    };
    void setPresenters(Presenters presenters) { m_presenters = std::move(presenters); }

    void tweet(const QString &text, const QList<QUrl> &urls, const QList<QImage> &images);
    void postPhotoToFacebook(const QImage &image);
    // Runs `action` once the login session may publish; never after a refusal.
    void performPublishAction(std::function<void()> action);

    // The view itself when it is a view controller, else the first one among its children, depth
    // first; nullptr when there is none.
    static QObject *findViewController(QObject *view);

private:
    Presenters m_presenters;
};
