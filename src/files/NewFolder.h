#pragma once

#include <QString>
#include <QUrl>

// The screens' New Folder: the name rule and the creation itself.
namespace NewFolder {

// Folder and file names: none of \ / : * ? " < > | and neither "." nor "..". Empty is allowed (and
// creates nothing).
bool filenameIsValid(const QString &name);
QString invalidFilenameMessage();
// Spaces and tabs off both ends.
QString trimmedName(const QString &name);

// Creates `folder` (a "file" folder with its missing parents, or a reader folder by MKCOL). True
// only when the folder is there afterwards. Worker thread: a reader request blocks.
bool create(const QUrl &folder);

} // namespace NewFolder
