/*
 * Works out where grid cells go, which items a storage filter lets through, what is selected and
 * how photos sort, without touching a widget. The two gallery functions derive a column count and
 * a cell side from the width and pass them to spreadColumns, and the GridGeometry it returns
 * answers drawing, hit-test and visible-range questions from the same cell sizes and spacings. The
 * filter turns menu indices into a bit mask and compares encoded URL text with the storages' URLs.
 * OrderedSelection keeps a list for order and a set for look-up, which must change together.
 */
#include "Shared/MediaPlayer/MediaGridRules.h"

#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "platform/Localization.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace MediaGrid {

namespace {

// A width or length that is not a number or below zero counts as zero.
double sane(double value)
{
    // isfinite turns away infinity as well as NaN, so neither reaches the divisions and int casts
    // that use the width.
    return std::isfinite(value) && value > 0 ? value : 0;
}

QString extensionOf(const QString &path)
{
    // Comparing the positions keeps a dot in a folder name from counting: in "/a.b/c" the dot is
    // at 2 and the slash at 4, so there is no extension.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? path.mid(dot + 1) : QString();
}

} // namespace

int GridGeometry::rowCount(int itemCount) const
{
    const int n = std::max(1, columns);
    // Rounds up, so a partly filled row counts: 7 items in 3 columns give (7 + 2) / 3 = 3.
    return itemCount <= 0 ? 0 : (itemCount + n - 1) / n;
}

double GridGeometry::contentHeight(int itemCount) const
{
    const int rows = rowCount(itemCount);
    // No spacing follows the last row: 3 rows of height 50 with spacing 10 come to 170.
    return rows == 0 ? 0 : rows * cell.height() + (rows - 1) * rowSpacing;
}

QRectF GridGeometry::cellRect(int index) const
{
    const int n = std::max(1, columns);
    const int row = index / n;
    const int column = index % n;
    return QRectF(leftInset + column * (cell.width() + columnSpacing), row * (cell.height() + rowSpacing),
        cell.width(), cell.height());
}

int GridGeometry::indexAt(const QPointF &point, int itemCount) const
{
    const double columnStride = cell.width() + columnSpacing;
    const double rowStride = cell.height() + rowSpacing;
    // The sign checks must precede the casts: int() truncates toward zero, so a point just above
    // or left of the grid would otherwise land in row or column 0.
    if (columnStride <= 0 || rowStride <= 0 || point.y() < 0 || point.x() < leftInset)
        return -1;
    const int row = int(point.y() / rowStride);
    const int column = int((point.x() - leftInset) / columnStride);
    // A stride is a cell plus the gap after it, so what remains past the cell's start tells the
    // two apart: with cells 50 wide and gaps of 10, an offset of 55 is in the gap. The column
    // check stops a point right of the last cell from naming an item of the next row.
    if (column >= std::max(1, columns) || point.y() - row * rowStride >= cell.height() ||
        point.x() - leftInset - column * columnStride >= cell.width())
        return -1;
    const int index = row * std::max(1, columns) + column;
    return index < itemCount ? index : -1;
}

std::pair<int, int> GridGeometry::indexRange(double top, double bottom, int itemCount) const
{
    const double rowStride = cell.height() + rowSpacing;
    if (itemCount <= 0 || rowStride <= 0 || bottom < top || bottom < 0)
        return {0, 0};
    const int n = std::max(1, columns);
    const int firstRow = int(std::max(0.0, top) / rowStride);
    const int lastRow = int(bottom / rowStride);
    const int first = std::min(itemCount, firstRow * n);
    // lastRow is included, hence the + 1. With 3 columns, a stride of 60 and 20 items, a band from
    // 70 to 130 meets rows 1 and 2 and gives [3, 9).
    const int end = int(std::min<qint64>(itemCount, qint64(lastRow + 1) * n));
    return {first, end};
}

GridGeometry spreadColumns(
    double width, int columns, const QSizeF &cell, double minimumSpacing, double rowSpacing)
{
    width = sane(width);
    GridGeometry geometry;
    geometry.cell = QSizeF(sane(cell.width()), sane(cell.height()));
    geometry.rowSpacing = sane(rowSpacing);
    const double side = geometry.cell.width();
    const double gap = sane(minimumSpacing);
    int n = std::max(1, columns);
    // Three cells of 50 with gaps of 10 need 170, so a width of 165 leaves two columns, then
    // spaced 65 apart. The 1e-9 keeps a rounding error from dropping a column whose cells were
    // sized to fit exactly.
    while (n > 1 && n * side + (n - 1) * gap > width + 1e-9)
        --n;
    geometry.columns = n;
    if (n == 1) {
        // A cell wider than the grid starts at 0 instead of at a negative inset.
        geometry.leftInset = std::max(0.0, (width - side) / 2);
    } else {
        geometry.columnSpacing = (width - n * side) / (n - 1);
    }
    return geometry;
}

GridGeometry photoGalleryGeometry(double width)
{
    width = sane(width);
    // Width 320 gives 317 / 83 = 3 columns with a side of (320 - 12) / 3, about 102.7;
    // spreadColumns then shares the remaining 12 between two gaps of 6.
    const int n = std::max(1, int(std::trunc(width - 3)) / 83);
    const double side = sane((width - (3.0 * n + 3)) / n);
    return spreadColumns(width, n, QSizeF(side, side), 3, 10);
}

GridGeometry squareGridGeometry(double width, double margin, double unit, double minimumSpacing)
{
    width = sane(width);
    // Width 320 with margin 15 and unit 76 gives 305 / 76 = 4 columns of side 76.25, and the
    // margin becomes three gaps of 5.
    const int n = unit > 0 ? std::max(1, int(std::trunc(width - margin)) / int(unit)) : 1;
    const double side = sane((width - margin) / n);
    return spreadColumns(width, n, QSizeF(side, side), minimumSpacing, 10);
}

QStringList storageFilterTitles()
{
    return {localized("USB Drive"), localized("SD Storage"), localized("Offline Files")};
}

int storageFilterFromIndices(const QList<int> &indices)
{
    int mask = 0;
    for (int index : indices) {
        // Indices outside the menu are ignored and repeats do no harm: {0, 2, 2} gives 1 | 4 = 5.
        if (index >= 0 && index <= 2)
            mask |= 1 << index;
    }
    return mask;
}

QList<int> indicesFromStorageFilter(int mask)
{
    QList<int> indices;
    for (int index = 0; index <= 2; ++index) {
        if (mask & (1 << index))
            indices << index;
    }
    return indices;
}

namespace {

// A storage's URL "…/usb1" must not claim "…/usb10/…": the prefix ends at a path boundary.
bool holds(const StorageInfoPtr &storage, const QString &itemText)
{
    if (!storage || storage->url.isEmpty())
        return false;
    const QString prefix = storage->url.toString(QUrl::FullyEncoded);
    if (!itemText.startsWith(prefix))
        return false;
    // The size comparison must come before at(), because equal texts have no character after the
    // prefix.
    return prefix.endsWith(QLatin1Char('/')) || itemText.size() == prefix.size() ||
        itemText.at(prefix.size()) == QLatin1Char('/');
}

bool anyOfType(const QList<StorageInfoPtr> &storages, int low, int high, const QString &itemText)
{
    return std::any_of(storages.begin(), storages.end(), [&](const StorageInfoPtr &storage) {
        return storage && storage->type >= low && storage->type <= high && holds(storage, itemText);
    });
}

} // namespace

bool passesStorageFilter(const QUrl &itemUrl, int mask, const QList<StorageInfoPtr> &storages)
{
    const QString text = itemUrl.toString(QUrl::FullyEncoded);
    // The USB bit spans ten consecutive type values, the other two bits one each.
    return ((mask & FilterUSBStorage) && anyOfType(storages, StorageTypeUSB, StorageTypeUSB + 9, text)) ||
        ((mask & FilterSDStorage) && anyOfType(storages, StorageTypeSD, StorageTypeSD, text)) ||
        ((mask & FilterOfflineFiles) && anyOfType(storages, StorageTypeOffline, StorageTypeOffline, text));
}

MediaMetadataList filterByStorage(
    const MediaMetadataList &entries, int mask, const QList<StorageInfoPtr> &storages)
{
    MediaMetadataList kept;
    // An empty mask shows nothing; it does not mean "no filter".
    if (mask == 0)
        return kept;
    for (const MediaMetadataPtr &entry : entries) {
        if (entry && passesStorageFilter(entry->url(), mask, storages))
            kept << entry;
    }
    return kept;
}

bool OrderedSelection::toggle(const QUrl &url)
{
    // remove() reports whether the URL was there, so one look-up decides the direction. A URL
    // selected again later goes to the end of the order.
    if (m_set.remove(url)) {
        m_urls.removeOne(url);
        return false;
    }
    m_urls << url;
    m_set.insert(url);
    return true;
}

void OrderedSelection::selectAllOrNone(const QList<QUrl> &all)
{
    // This has to be worked out before clear() empties the set it asks.
    const bool everything =
        std::all_of(all.begin(), all.end(), [this](const QUrl &url) { return m_set.contains(url); });
    clear();
    if (everything)
        return;
    for (const QUrl &url : all) {
        // A URL that occurs twice in `all` is taken once, so the list and the set keep the same
        // members.
        if (!m_set.contains(url)) {
            m_urls << url;
            m_set.insert(url);
        }
    }
}

void OrderedSelection::retainOnly(const QList<QUrl> &shown)
{
    const QSet<QUrl> present(shown.begin(), shown.end());
    m_urls.removeIf([&](const QUrl &url) { return !present.contains(url); });
    m_set.intersect(present);
}

QString editStartTitle()
{
    return localized("Select All");
}

QString selectAllTitle(int selectedCount, int itemCount)
{
    return selectedCount == itemCount ? localized("Deselect all") : localized("Select all");
}

QList<ShareEntry> shareEntries(int selectedCount, bool withSocial)
{
    QList<ShareEntry> entries;
    if (selectedCount == 1) {
        if (withSocial)
            entries << ShareEntry::Facebook << ShareEntry::Twitter;
        entries << ShareEntry::OpenIn;
    }
    if (selectedCount >= 1 && selectedCount <= 6)
        entries << ShareEntry::Email;
    if (selectedCount >= 1)
        entries << ShareEntry::CameraRoll;
    return entries;
}

int photoSortTypeForIndex(int index)
{
    return index >= 0 && index <= 3 ? 256 + 2 * index : -1;
}

int comparePhotos(const MediaMetadata &a, const MediaMetadata &b, int sortType)
{
    const auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (sortType) {
    case 256:
        return sign(a.fileName().compare(b.fileName(), Qt::CaseInsensitive), 0);
    case 258:
        return sign(a.fileSize(), b.fileSize());
    case 260:
        // fields() copies the whole record under its lock, so this order costs more per comparison
        // than the others.
        return sign(a.fields().modifiedDate, b.fields().modifiedDate);
    case 262:
        return sign(extensionOf(a.path()).compare(extensionOf(b.path()), Qt::CaseInsensitive), 0);
    default:
        return 0;
    }
}

void sortPhotos(MediaMetadataList &entries, int sortType)
{
    // Being stable, the sort keeps equal photos in their previous order, and an unknown code
    // leaves the list as it was. Entries must not be null, as they are dereferenced.
    std::stable_sort(
        entries.begin(), entries.end(), [sortType](const MediaMetadataPtr &a, const MediaMetadataPtr &b) {
            return comparePhotos(*a, *b, sortType) < 0;
        });
}

QList<QUrl> deleteItems(const QList<QUrl> &urls)
{
    QList<QUrl> deleted;
    WebDAVClient client;
    client.deleteFiles(urls, &deleted);
    // The library is told about `deleted`, not `urls`, so items that were not removed stay known
    // to it.
    if (!deleted.isEmpty())
        MediaCenter::defaultCenter()->removeMetadataAtPath(deleted);
    return deleted;
}

} // namespace MediaGrid
