/*
 * Finds temporary files by the form of their names and deletes those that have been quiet for
 * longer than quietTime(). A candidate has to pass the name test and then the age test in
 * removeIfAbandoned, which does the deleting. removeInFolder looks at one folder, while
 * removeBelow walks a whole tree and then the two settings folders with their own name patterns.
 * Errors are not passed on: a folder that cannot be read adds nothing to the count returned.
 */
#include "files/TransferLeftovers.h"

#include "Shared/HTTP/NetworkLimits.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>

Q_LOGGING_CATEGORY(lcLeftovers, "zembrik.files.leftovers")

namespace fs = std::filesystem;

namespace {

const QString partMark = QStringLiteral(".part-");

// The archives of the settings folder, saved through a temporary "NAME.XXXXXX" (six letters).
const QRegularExpression settingsSaveFile(
    QStringLiteral(R"(^(\.settings|cloud\.list|videoCaches\.list)\.[A-Za-z]{6}$)"));
const QRegularExpression metadataSaveFile(QStringLiteral(R"(^.+\.mdb\.[A-Za-z]{6}$)"));

// Converted from the raw bytes, in step with nativePath, which goes the other way.
QString nameOf(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.filename().native()));
}

// Seconds since the epoch of the latest change of `path` (a link itself, not its target) or, for
// a folder, of anything inside it; none when it cannot be read.
std::optional<qint64> changedAt(const fs::path &path)
{
    struct stat info = {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    qint64 newest = info.st_mtim.tv_sec;
    if (!S_ISDIR(info.st_mode))
        return newest;
    // A folder's own time does not move when a file inside it grows, so the newest time in the
    // tree decides. With the folder at 100 and a file at 160, the answer is 160.
    std::error_code error;
    for (auto it =
             fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (::lstat(it->path().c_str(), &info) == 0)
            newest = std::max<qint64>(newest, info.st_mtim.tv_sec);
    }
    return newest;
}

bool abandoned(const fs::path &path)
{
    const std::optional<qint64> changed = changedAt(path);
    const qint64 quietSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(TransferLeftovers::quietTime()).count();
    // An unreadable time means "not abandoned", so in doubt the file stays. A time in the future
    // gives a negative age and keeps it too.
    return changed && QDateTime::currentSecsSinceEpoch() - *changed > quietSeconds;
}

bool removeIfAbandoned(const fs::path &path)
{
    // Asked right before the removal to keep the gap small in which a writer could touch the file
    // again.
    if (!abandoned(path))
        return false;
    std::error_code error;
    fs::remove_all(path, error);
    if (error) {
        qCWarning(lcLeftovers) << "cannot remove" << QFile::decodeName(path.native().c_str())
                               << QString::fromStdString(error.message());
        return false;
    }
    return true;
}

fs::path nativePath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

int removeArchiveTemporaries(const fs::path &folder, bool mediaMetadata)
{
    int removed = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        std::error_code typeError;
        // Judged without following links, so a link or a folder with a matching name is left
        // alone.
        if (it->symlink_status(typeError).type() == fs::file_type::regular &&
            TransferLeftovers::isArchiveTemporary(nameOf(it->path()), mediaMetadata) &&
            removeIfAbandoned(it->path()))
            ++removed;
    }
    return removed;
}

} // namespace

namespace TransferLeftovers {

QString temporaryName(const QString &name, const QString &unique)
{
    return QLatin1Char('.') + name + partMark + unique;
}

bool isTransferTemporary(const QString &name)
{
    const qsizetype mark = name.lastIndexOf(partMark);
    // The mark must leave room for the dot and at least one character of the name.
    // ".a.part-0123456789ab" has its mark at 2 and a length of 2 + 6 + 12 = 20. The last mark is
    // searched for, so a NAME containing ".part-" itself still fits.
    if (!name.startsWith(QLatin1Char('.')) || mark < 2 || name.size() != mark + partMark.size() + 12)
        return false;
    for (qsizetype i = mark + partMark.size(); i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool isArchiveTemporary(const QString &name, bool inMediaMetadata)
{
    return (inMediaMetadata ? metadataSaveFile : settingsSaveFile).match(name).hasMatch();
}

std::chrono::milliseconds quietTime()
{
    // Tied to the transfer's stall limit: a shorter time could take the file of a transfer that is
    // merely waiting.
    return NetworkLimits::transferStallTimeout();
}

int removeInFolder(const QString &folder)
{
    int removed = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator(nativePath(folder), error);
         !error && it != fs::directory_iterator(); it.increment(error)) {
        if (isTransferTemporary(nameOf(it->path())) && removeIfAbandoned(it->path()))
            ++removed;
    }
    return removed;
}

int removeBelow(const QString &documents)
{
    int removed = 0;
    const fs::path root = nativePath(documents);
    std::error_code error;
    for (auto it =
             fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!isTransferTemporary(nameOf(it->path())))
            continue;
        std::error_code typeError;
        // A temporary folder is judged and removed as one piece. Descending would look at its
        // parts singly, or step into a folder just deleted and end the walk with an error.
        if (it->symlink_status(typeError).type() == fs::file_type::directory)
            it.disable_recursion_pending();
        if (removeIfAbandoned(it->path()))
            ++removed;
    }
    const fs::path settings = root / ".Settings";
    removed += removeArchiveTemporaries(settings, false);
    removed += removeArchiveTemporaries(settings / "MediaMetaData", true);
    return removed;
}

} // namespace TransferLeftovers
