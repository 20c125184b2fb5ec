/*
 * Keeps a folder's entries in a list and wraps each structural change in the begin and end calls
 * that QAbstractListModel needs to keep attached views in step. Checked rows are stored as plain
 * row numbers that no insertion, removal or reset adjusts. setChecked emits nothing either, so the
 * caller refreshes the rows afterwards.
 */
#include "files/ui/explorer/FileExplorerModel.h"

#include "Shared/Setting/Setting.h"
#include "files/ui/cells/FileCVC.h"

#include <algorithm>

FileExplorerModel::FileExplorerModel(QObject *parent) : QAbstractListModel(parent) { }

FileExplorerModel::~FileExplorerModel() = default;

QUrl FileExplorerModel::fullUrl(int row) const
{
    return Setting::urlWithFullPath(m_folderUrl, m_items.value(row));
}

void FileExplorerModel::setItems(const FileItemList &items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
}

void FileExplorerModel::appendItems(const FileItemList &items)
{
    if (items.isEmpty())
        return;
    const int first = int(m_items.size());
    // The last row is inclusive: adding 3 entries to 5 announces rows 5 to 7.
    beginInsertRows({}, first, first + int(items.size()) - 1);
    m_items.append(items);
    endInsertRows();
}

void FileExplorerModel::insertItem(int row, const FileItemPtr &item)
{
    // Out-of-range rows are pulled in: with 4 entries, -1 inserts at the front and 99 appends.
    row = std::clamp(row, 0, int(m_items.size()));
    beginInsertRows({}, row, row);
    m_items.insert(row, item);
    endInsertRows();
}

void FileExplorerModel::removeItemRows(QList<int> rows)
{
    // Sorting and dropping duplicates lets the loop find runs: {5, 2, 3, 5} becomes {2, 3, 5},
    // which removes row 5 and then rows 2 to 3.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the end, so that earlier rows keep their numbers.
    while (!rows.isEmpty()) {
        int last = rows.takeLast();
        if (last < 0 || last >= m_items.size())
            continue;
        int first = last;
        while (!rows.isEmpty() && rows.last() == first - 1)
            first = rows.takeLast();
        beginRemoveRows({}, first, last);
        m_items.remove(first, last - first + 1);
        endRemoveRows();
    }
}

void FileExplorerModel::refreshAll()
{
    if (!m_items.isEmpty())
        emit dataChanged(index(0), index(int(m_items.size()) - 1));
}

void FileExplorerModel::refreshRow(int row)
{
    if (row >= 0 && row < m_items.size())
        emit dataChanged(index(row), index(row));
}

int FileExplorerModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: entries have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant FileExplorerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const int row = index.row();
    // The URL is passed as a function, so it is not built up front for every role a view asks for.
    return FileCellRole::data(
        m_items.at(row), role, [this, row] { return fullUrl(row); }, m_checked.contains(row));
}
