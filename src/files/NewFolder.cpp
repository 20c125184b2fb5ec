/*
 * Checks and tidies a typed folder name and creates the folder, on disk or on the reader depending
 * on the URL.
 */
#include "files/NewFolder.h"

#include "Shared/HTTP/WebDAVClient.h"
#include "platform/Localization.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace NewFolder {

bool filenameIsValid(const QString &name)
{
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    // An empty name passes, since no character in it is forbidden.
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) { return forbidden.contains(c); });
}

QString invalidFilenameMessage()
{
    return localized("A filename cannot contain any of the following characters:\r\n  \\ / : * ? \" < > |");
}

QString trimmedName(const QString &name)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = name.size();
    // The second loop stops at start, so a name of blanks alone becomes empty; " a b\t" gives
    // start 1, end 4 and "a b".
    while (start < end && blank(name.at(start)))
        ++start;
    while (end > start && blank(name.at(end - 1)))
        --end;
    return name.mid(start, end - start);
}

bool create(const QUrl &folder)
{
    if (folder.isLocalFile()) {
        const QString path = folder.toLocalFile();
        // mkpath also succeeds for a folder that already exists.
        return QDir().mkpath(path) && QFileInfo(path).isDir();
    }
    WebDAVClient client;
    return client.createDirectory(folder);
}

} // namespace NewFolder
