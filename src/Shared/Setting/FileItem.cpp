/*
 * Lists local folders into file entries and orders such lists by a sort code. A listing walks each
 * folder in name order, filters names by variant and, when recursive, places a folder's contents
 * straight after it. Sorting exists twice: FileItem::compare judges one pair, while sortFileItems
 * prepares name and type keys beforehand for speed. Both must give the same order, so a change to
 * folding, to the folder rule or to key extraction has to be made in both paths.
 */
#include "Shared/Setting/FileItem.h"

#include "Shared/Setting/Setting.h"
#include "Shared/Setting/StorageInfo.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Brings any result down to -1, 0 or 1, so callers can negate it for descending order; memcmp and
// QStringView::compare promise no more than the sign.
int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// "/Photos/2014/" gives "2014" and "/" stays "/". A name without a slash comes back whole, because
// lastIndexOf gives -1 and the cut then starts at 0.
QStringView lastPathComponent(QStringView path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path == QLatin1String("/"))
        return path;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The text after the last "." of the last component; a leading dot only marks a hidden name.
QStringView pathExtension(QStringView path)
{
    const QStringView last = lastPathComponent(path);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" gives "gz"; ".profile" has its dot at 0 and gives an empty key, as does a name
    // without a dot.
    return dot > 0 ? last.mid(dot + 1) : QStringView();
}

// Qt's case-insensitive order. Sorting a large folder compares names millions of times, so the
// ASCII characters are folded here and Qt's full case folding runs only from the first character
// that is not ASCII.
int caseInsensitive(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    // Names in one folder often share a long prefix: equal characters are skipped four at a time.
    qsizetype i = 0;
    for (; i + 4 <= common; i += 4) {
        quint64 x;
        quint64 y;
        // memcpy, because string data need not be aligned for a 64-bit read. A differing group is
        // left to the loop below, which finds the exact character.
        memcpy(&x, a.utf16() + i, sizeof x);
        memcpy(&y, b.utf16() + i, sizeof y);
        if (x != y)
            break;
    }
    for (; i < common; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // Everything before i is already equal under folding, so the order of the remainders is
        // the order of the whole names.
        if (x >= 128 || y >= 128)
            return sign(a.mid(i).compare(b.mid(i), Qt::CaseInsensitive));
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return x < y ? -1 : 1;
    }
    // One name is a prefix of the other here, and the shorter sorts first: "photo" before
    // "Photo1".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Folders first, then the key; used by the name and type codes.
int foldersFirst(const FileItem &a, const FileItem &b, int keyOrder)
{
    if (a.isDirectory != b.isDirectory)
        return a.isDirectory ? -1 : 1;
    return keyOrder;
}

// An entry without a date counts as older than every dated one.
int compareDates(const QDateTime &a, const QDateTime &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid() ? 0 : (a.isValid() ? 1 : -1);
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool skipped(const QString &name, LocalListingVariant variant)
{
    switch (variant) {
    case LocalListingVariant::SkipHidden:
        return name.startsWith(QLatin1Char('.'));
    case LocalListingVariant::Explorer:
        return false;
    case LocalListingVariant::Home:
        return name == QLatin1String("Inbox") || name == QLatin1String(".Settings");
    }
    return false;
}

// With documents "/data/Docs", "/data/Docs/a/b.jpg" becomes "/a/b.jpg". The slash test keeps
// "/data/Docs2/b.jpg" from being cut, and a path outside the folder is returned whole.
QString belowDocuments(const QString &fullPath, const QString &documents)
{
    if (documents == QLatin1String("/"))
        return fullPath;
    if (fullPath.startsWith(documents) && fullPath.size() > documents.size() &&
        fullPath[documents.size()] == QLatin1Char('/'))
        return fullPath.mid(documents.size());
    return fullPath;
}

void listFolder(const QString &path, FileItemList &list, bool recursive, LocalListingVariant variant,
    const QString &documents)
{
    const QDir dir(path);
    if (!dir.isReadable())
        return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : entries) {
        const QString name = info.fileName();
        if (skipped(name, variant))
            continue;
        // Follows links for size and dates; a dangling link does not exist and is left out.
        if (!info.exists())
            continue;
        // Cleaned in the same way as the documents path, since belowDocuments compares the two as
        // plain text.
        const QString fullPath = QDir::cleanPath(info.filePath());
        auto item = FileItem::itemWithName(recursive ? belowDocuments(fullPath, documents) : name);
        item->isDirectory = info.isDir();
        item->date = info.lastModified();
        item->size = info.size();
        if (variant == LocalListingVariant::Explorer) {
            // Not every file system records a birth time; the modification time then stands in, so
            // createdDate is not left empty by that.
            item->createdDate = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
        } else if (variant == LocalListingVariant::Home) {
            item->storageType = StorageTypeOffline;
        }
        list.append(item);
        // Not entering links also keeps a link that points to one of its own parent folders from
        // recursing without end.
        if (recursive && item->isDirectory && !info.isSymLink())
            listFolder(fullPath, list, recursive, variant, documents);
    }
}

} // namespace

FileItemPtr FileItem::itemWithName(const QString &name)
{
    auto item = std::make_shared<FileItem>();
    item->name = name;
    item->isDirectory = name == QLatin1String("..");
    return item;
}

int FileItem::compare(const FileItem &other) const
{
    return compare(other, Setting::sharedInstance()->fileSortType);
}

int FileItem::compare(const FileItem &other, int sortType) const
{
    switch (sortType) {
    case FileSortNameAscending:
        return foldersFirst(
            *this, other, caseInsensitive(lastPathComponent(name), lastPathComponent(other.name)));
    case FileSortNameDescending:
        // The whole ascending result is negated, including the folder rule, so folders come last
        // in descending name and type order.
        return -compare(other, FileSortNameAscending);
    case FileSortSizeAscending:
        return size < other.size ? -1 : (size > other.size ? 1 : 0);
    case FileSortSizeDescending:
        return -compare(other, FileSortSizeAscending);
    case FileSortDateAscending:
        return compareDates(date, other.date);
    case FileSortDateDescending:
        return -compareDates(date, other.date);
    case FileSortTypeAscending:
        return foldersFirst(*this, other, caseInsensitive(pathExtension(name), pathExtension(other.name)));
    case FileSortTypeDescending:
        return -compare(other, FileSortTypeAscending);
    default:
        return 0;
    }
}

// The list must hold no null entries, as each one is dereferenced. Equal entries keep their order
// under all codes, and an unknown code leaves the list as it was.
void sortFileItems(FileItemList &items, int sortType)
{
    const bool byName = sortType == FileSortNameAscending || sortType == FileSortNameDescending;
    const bool byType = sortType == FileSortTypeAscending || sortType == FileSortTypeDescending;
    if (!byName && !byType) {
        std::stable_sort(items.begin(), items.end(),
            [sortType](const FileItemPtr &a, const FileItemPtr &b) { return a->compare(*b, sortType) < 0; });
        return;
    }
    // An ASCII key is folded once into bytes, which then compare as they stand; any other key is
    // compared as FileItem::compare does.
    struct Keyed
    {
        // Points into the name of the FileItem that `item` keeps alive, so names must not change
        // during the sort.
        QStringView key;
        qsizetype folded; // offset in `folding`; -1 when the key is not ASCII
        bool isDirectory;
        FileItemPtr item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(items.size()));
    std::vector<char> folding;
    for (FileItemPtr &item : items) {
        const QStringView key = byName ? lastPathComponent(item->name) : pathExtension(item->name);
        const size_t start = folding.size();
        qsizetype folded = qsizetype(start);
        for (const QChar c : key) {
            char16_t u = c.unicode();
            if (u >= 128) {
                // Drops the bytes already folded for this key; caseInsensitive will compare it
                // from the original text instead.
                folding.resize(start);
                folded = -1;
                break;
            }
            if (u >= 'A' && u <= 'Z')
                u += 'a' - 'A';
            folding.push_back(char(u));
        }
        // The entries of `items` are null from here until the sorted pointers are moved back at
        // the end.
        keyed.push_back({key, folded, item->isDirectory, std::move(item)});
    }
    // Taken only after the last push_back, because growth can move the buffer. Offsets are stored
    // in Keyed for the same reason.
    const char *bytes = folding.data();
    const bool descending = sortType == FileSortNameDescending || sortType == FileSortTypeDescending;
    std::stable_sort(keyed.begin(), keyed.end(), [descending, bytes](const Keyed &a, const Keyed &b) {
        int order = 0;
        if (a.isDirectory != b.isDirectory) {
            order = a.isDirectory ? -1 : 1;
        } else if (a.folded >= 0 && b.folded >= 0) {
            // An ASCII key folds to one byte per character, so the key's length is also its length
            // in `folding`.
            const qsizetype common = std::min(a.key.size(), b.key.size());
            order = sign(memcmp(bytes + a.folded, bytes + b.folded, size_t(common)));
            if (order == 0 && a.key.size() != b.key.size())
                order = a.key.size() < b.key.size() ? -1 : 1;
        } else {
            order = caseInsensitive(a.key, b.key);
        }
        // Descending tests for order > 0 instead of reversing a sorted list, which would also
        // reverse entries that compare equal.
        return descending ? order > 0 : order < 0;
    });
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i] = std::move(keyed[size_t(i)].item);
}

void recursivePath(const QString &path, FileItemList &list, bool recursive, LocalListingVariant variant)
{
    // Needed only to shorten names in a recursive listing; a flat one uses bare file names.
    const QString documents = recursive ? QDir::cleanPath(AppPaths::documentsPath()) : QString();
    listFolder(path, list, recursive, variant, documents);
}
