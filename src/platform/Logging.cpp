#include "platform/Logging.h"

#include <QUrl>

Q_LOGGING_CATEGORY(lcPlatform, "zk.platform")
Q_LOGGING_CATEGORY(lcSetting, "zk.setting")
Q_LOGGING_CATEGORY(lcDevice, "zk.device")
Q_LOGGING_CATEGORY(lcHttp, "zk.http")
Q_LOGGING_CATEGORY(lcMedia, "zk.media")
Q_LOGGING_CATEGORY(lcFiles, "zk.files")

QString loggableUrl(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}
