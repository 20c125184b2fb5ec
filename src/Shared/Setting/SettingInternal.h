#pragma once

#include <QHash>
#include <QString>

// Helpers shared by the Setting sources; not part of the public interface.
namespace SettingInternal {

// The fixed extension -> file-type table (lower-case ASCII keys).
const QHash<QString, int> &fileTypeTable();

// The last component of a slash-separated path, ignoring trailing slashes ("a/b/" gives "b").
QString lastPathComponent(const QString &path);

// Joins a folder and a name with exactly one "/" between them.
QString joinPath(const QString &folder, const QString &name);

} // namespace SettingInternal
