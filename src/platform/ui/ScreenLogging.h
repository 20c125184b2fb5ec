#pragma once

#include <QLoggingCategory>

// The GUI side's categories: the UI layer, the shell, and one per subsystem's screens.
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcFilesScreens)
Q_DECLARE_LOGGING_CATEGORY(lcMediaScreens)
Q_DECLARE_LOGGING_CATEGORY(lcAdminScreens)
Q_DECLARE_LOGGING_CATEGORY(lcHomeScreens)
