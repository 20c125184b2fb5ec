#pragma once

#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace TestSupport {

// Runs the event loop until `done` answers true or `timeoutMs` passes; answers `done()`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// Writes `data` to `path`, creating parent folders.
bool writeFile(const QString &path, const QByteArray &data);
QByteArray readFile(const QString &path);

// Path of a tool built beside the tests (readerctl, reader-sim, ...).
QString builtTool(const QString &name);

} // namespace TestSupport
