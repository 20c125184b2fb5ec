/*
 * Defines the GUI's logging categories; info is the lowest level enabled by default, so debug
 * messages need a logging rule.
 */
#include "platform/ui/ScreenLogging.h"

Q_LOGGING_CATEGORY(lcUi, "zk.ui", QtInfoMsg)
Q_LOGGING_CATEGORY(lcShell, "zk.shell", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFilesScreens, "zk.ui.files", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMediaScreens, "zk.ui.media", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAdminScreens, "zk.ui.admin", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHomeScreens, "zk.ui.home", QtInfoMsg)
