/*
 * Defines the log categories, which let info and above through unless a rule says otherwise, and
 * cuts URLs down to a form for log lines.
 */
#include "platform/Logging.h"

#include <QUrl>

Q_LOGGING_CATEGORY(lcPlatform, "zk.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSetting, "zk.setting", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDevice, "zk.device", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHttp, "zk.http", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMedia, "zk.media", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFiles, "zk.files", QtInfoMsg)

QString loggableUrl(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}
