#pragma once

#include "Shared/MediaPlayer/MediaMetadata.h"
#include "Shared/Setting/StorageInfo.h"
#include "platform/services/ShareEntries.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <utility>

// The headless rules the media grids share (photo gallery, video and music libraries, the photo
// library picker): cell geometry, the storage filter, the ordered selection, the share menu by
// count, the photo sort and the delete worker. The widgets live in src/media/ui/.
namespace MediaGrid {

// ---- Geometry (points, pure) ----

// Where the cells of a grid go for one width: `columns` cells of `cell` size per row, the first at
// `leftInset`, `columnSpacing` between the cells of a row and `rowSpacing` between rows.
struct GridGeometry
{
    int columns = 1;
    QSizeF cell;
    double columnSpacing = 0;
    double rowSpacing = 0;
    double leftInset = 0;

    int rowCount(int itemCount) const;
    double contentHeight(int itemCount) const;
    QRectF cellRect(int index) const;
    // The item under `point` (content coordinates), or -1 over a gap or beyond the last item.
    int indexAt(const QPointF &point, int itemCount) const;
    // [first, end) of the items whose rows meet the band from `top` to `bottom`.
    std::pair<int, int> indexRange(double top, double bottom, int itemCount) const;
};

// `columns` cells spread over `width` as a flow layout does: the first cell at the left edge, the
// last at the right edge, the rest evenly between; a row of one cell is centred. Columns that do
// not fit with at least `minimumSpacing` between them wrap to the next row (never fewer than one).
GridGeometry spreadColumns(
    double width, int columns, const QSizeF &cell, double minimumSpacing, double rowSpacing);

// The photo gallery: n = trunc(W - 3) / 83 columns (at least 1) of squares of side
// (W - (3n + 3)) / n, at least 3 apart, 10 between rows.
GridGeometry photoGalleryGeometry(double width);

// Square cells of side (W - margin) / n with n = trunc(W - margin) / unit (at least 1), at least
// `minimumSpacing` apart, 10 between rows (the video grid and the picker: margin 15, unit 76).
GridGeometry squareGridGeometry(double width, double margin, double unit, double minimumSpacing = 3);

// ---- Storage filter ----

enum StorageFilter : int {
    FilterUSBStorage = 1,
    FilterSDStorage = 2,
    FilterOfflineFiles = 4,
    FilterAll = 7,
};

// The filter sheet's options, in order (index i stands for bit 1 << i).
QStringList storageFilterTitles();
int storageFilterFromIndices(const QList<int> &indices);
QList<int> indicesFromStorageFilter(int mask);

// Whether an item lies on a storage the mask shows: bit 1 any reader volume (types 0 to 9), bit 2
// the SD card (10), bit 4 "Offline Files" (11); only storages with a URL count. A storage holds an
// item when the item's URL text begins with the storage's URL text at a path boundary.
bool passesStorageFilter(const QUrl &itemUrl, int mask, const QList<StorageInfoPtr> &storages);
// The entries that pass, in their order.
MediaMetadataList filterByStorage(
    const MediaMetadataList &entries, int mask, const QList<StorageInfoPtr> &storages);

// ---- Ordered selection ----

// The selected items by URL, in the order they were selected. Survives reordering of the grid;
// URLs that are no longer shown are dropped with retainOnly().
class OrderedSelection
{
public:
    const QList<QUrl> &urls() const { return m_urls; }
    int count() const { return int(m_urls.size()); }
    bool isEmpty() const { return m_urls.isEmpty(); }
    bool contains(const QUrl &url) const { return m_set.contains(url); }
    // Adds the URL at the end, or removes it when selected; answers whether it is selected now.
    bool toggle(const QUrl &url);
    void clear()
    {
        m_urls.clear();
        m_set.clear();
    }
    // Every one of `all` (in that order) when fewer than all of them are selected, else none.
    void selectAllOrNone(const QList<QUrl> &all);
    void retainOnly(const QList<QUrl> &shown);

private:
    QList<QUrl> m_urls;
    QSet<QUrl> m_set; // the cells ask on every paint: a look-up, not a pass over the list
};

// The left bar button on entering edit mode.
QString editStartTitle();
// Afterwards: "Deselect all" when every item is selected, "Select all" otherwise.
QString selectAllTitle(int selectedCount, int itemCount);

// ---- Share menu ----

// With one item: Facebook and Twitter (when `withSocial`) and "Open in"; with one to six "Email";
// with at least one "Camera Roll". Nothing for none.
QList<ShareEntry> shareEntries(int selectedCount, bool withSocial);

// ---- Sorting ----

// The gallery's sort codes: 256 name, 258 size, 260 date, 262 type (all ascending); -1 for a menu
// index other than 0 to 3.
int photoSortTypeForIndex(int index);
// -1, 0 or 1 by `sortType`; any other code compares equal.
int comparePhotos(const MediaMetadata &a, const MediaMetadata &b, int sortType);
void sortPhotos(MediaMetadataList &entries, int sortType);

// ---- Deleting ----

// Worker side of a delete: deletes the items in order (local files from the disk, reader items by
// WebDAV), stops at the first failure, makes the media library forget what went and answers the
// URLs deleted. The caller resolves the URLs on the main thread before the worker starts.
QList<QUrl> deleteItems(const QList<QUrl> &urls);

} // namespace MediaGrid
