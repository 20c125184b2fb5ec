/*
 * Builds the addresses given to other programs; the login is cleared after the conversion, so one
 * added by getWebDAVURL is dropped as well.
 */
#include "files/HandOffURLs.h"

#include "Shared/Setting/Setting.h"
#include "Shared/Setting/Utilities.h"

QUrl handOffURL(const QUrl &itemUrl)
{
    QUrl url = Setting::getWebDAVURL(itemUrl);
    url.setUserInfo(QString());
    return url;
}

QString vlcCallbackURL(const QUrl &itemUrl)
{
    return QStringLiteral("vlc-x-callback://x-callback-url/stream?url=") +
        urlByAddingPercentEscapes(handOffURL(itemUrl).toString(QUrl::FullyEncoded));
}
