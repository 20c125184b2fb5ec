#pragma once

#include <QString>
#include <chrono>

// Temporary files the application leaves behind when it is killed mid-write: a transfer's
// ".NAME.part-XXXXXXXXXXXX" beside its target, and an archive's save file "NAME.XXXXXX" beside the
// archive. Only those names are touched, and only once nothing has written them for longer than a
// live transfer may stall, so another process's running transfer keeps its file.
namespace TransferLeftovers {

// The name the transfer routes give the temporary beside `name`.
QString temporaryName(const QString &name, const QString &unique);
// True for a name of that form (12 lowercase hex digits after ".part-").
bool isTransferTemporary(const QString &name);
// True for a save file of one of the settings folder's archives, or of a media metadata archive.
bool isArchiveTemporary(const QString &name, bool inMediaMetadata);

// Removes stale transfer temporaries directly inside `folder`; answers how many went.
int removeInFolder(const QString &folder);
// Removes stale transfer temporaries anywhere below `documents` (links to folders are not
// followed) and stale archive save files of its settings folder; answers how many went.
int removeBelow(const QString &documents);

// How long a temporary must have been left alone before it counts as abandoned.
std::chrono::milliseconds quietTime();

} // namespace TransferLeftovers
