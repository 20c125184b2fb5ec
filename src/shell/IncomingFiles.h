#pragma once

#include <QString>

// Files handed in by other applications. Each is copied (never moved) into the documents folder's
// "Inbox" first; from there the application delegate moves it to a free name in the documents folder.
namespace IncomingFiles {

QString inboxPath(const QString &documentsPath);

struct CopyResult
{
    QString inboxFile; // the copy inside the Inbox; empty when refused
    QString error; // why the file was refused
    bool ok() const { return !inboxFile.isEmpty(); }
};

// Copies the file at `source` into the Inbox under its own name, replacing an older copy a
// hand-in made there; a file of the user's under that name keeps it, and the copy takes the next
// free numbered name. Only regular files are accepted (a link must lead to one): folders, devices,
// pipes and sockets are refused. The source is left untouched. An "Inbox" that is not a folder is
// the user's and refuses the hand-in.
CopyResult copyIntoInbox(const QString &source, const QString &documentsPath);

// True when `path` lies directly inside the Inbox of `documentsPath`.
bool isInInbox(const QString &path, const QString &documentsPath);

// True when `path` is a copy a hand-in of this process put into the Inbox and has not moved yet.
bool isHandedInCopy(const QString &path, const QString &documentsPath);

// Moves `inboxFile` to a free name (numbered when taken) in the documents folder, after the name it
// was handed in under, and removes the Inbox when a hand-in created it and it is empty now; answers
// the new path, or an empty text when the move failed (the file then stays put).
QString moveIntoDocuments(const QString &inboxFile, const QString &documentsPath);

} // namespace IncomingFiles
