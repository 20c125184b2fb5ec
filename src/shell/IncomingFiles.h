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

// Copies the file at `source` into the Inbox under its own name, replacing an older copy there.
// Only regular files are accepted (a link must lead to one): folders, devices, pipes and sockets
// are refused. The source is left untouched.
CopyResult copyIntoInbox(const QString &source, const QString &documentsPath);

// True when `path` lies directly inside the Inbox of `documentsPath`.
bool isInInbox(const QString &path, const QString &documentsPath);

// Moves `inboxFile` to its free (numbered when taken) name in the documents folder and deletes the
// Inbox; answers the new path, or an empty text when the move failed (the file then stays put).
QString moveIntoDocuments(const QString &inboxFile, const QString &documentsPath);

} // namespace IncomingFiles
