#pragma once

#include <QString>

// The application's folders. The documents folder is AppDataLocation + "/Documents" unless
// overridden (--documents DIR). The private temporary folder lives under the cache location,
// has mode 0700 and is emptied at start; /tmp itself is never used.
namespace AppPaths {

void setDocumentsOverride(const QString &dir);
QString documentsPath();
QString settingsPath(); // documentsPath() + "/.Settings"
void setTemporaryOverride(const QString &dir);
QString temporaryPath();
// Creates the private temporary folder (0700) and removes every entry directly inside it.
void prepareTemporaryFolder();

} // namespace AppPaths
