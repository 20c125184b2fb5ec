#pragma once

#include <QLoggingCategory>

// One category per core module, so a run can be narrowed with QT_LOGGING_RULES ("zk.http.info=false").
// Lines name what failed and where; they never carry a password, a passcode or an Authorization value.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcSetting)
Q_DECLARE_LOGGING_CATEGORY(lcDevice)
Q_DECLARE_LOGGING_CATEGORY(lcHttp)
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
Q_DECLARE_LOGGING_CATEGORY(lcFiles)

class QUrl;
class QString;

// A URL as it may appear in a log line: no user name, no password, no query.
QString loggableUrl(const QUrl &url);
