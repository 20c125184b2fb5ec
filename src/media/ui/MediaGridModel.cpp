/*
 * Keeps a flat list of media entries with a URL-based selection and reports changes to the
 * attached views. Entries and URLs are parallel lists, where one row number addresses both, and a
 * hash maps a URL back to its row. Changes to the lists rebuild that hash and drop vanished URLs
 * from the selection. selectionChanged() follows the model's own change signals, so listeners see
 * the finished state.
 */
#include "media/ui/MediaGridModel.h"

#include <QSet>
#include <algorithm>

MediaGridModel::MediaGridModel(QObject *parent) : QAbstractListModel(parent) { }

// Must follow a change to m_urls. If two rows share a URL, the later one wins.
void MediaGridModel::rebuildIndex()
{
    m_rowOf.clear();
    m_rowOf.reserve(m_urls.size());
    for (int row = 0; row < m_urls.size(); ++row)
        m_rowOf.insert(m_urls.at(row), row);
}

void MediaGridModel::setEntries(const MediaMetadataList &entries)
{
    beginResetModel();
    m_entries.clear();
    m_urls.clear();
    m_entries.reserve(entries.size());
    m_urls.reserve(entries.size());
    for (const MediaMetadataPtr &entry : entries) {
        // Skipped for both lists, so their rows stay aligned.
        if (!entry)
            continue;
        m_entries << entry;
        m_urls << entry->url();
    }
    rebuildIndex();
    const int before = m_selection.count();
    m_selection.retainOnly(m_urls);
    endResetModel();
    if (m_selection.count() != before)
        emit selectionChanged();
}

int MediaGridModel::removeUrls(const QList<QUrl> &urls)
{
    QList<int> rows;
    for (const QUrl &url : urls) {
        const int row = rowOfUrl(url);
        if (row >= 0)
            rows << row;
    }
    std::sort(rows.begin(), rows.end());
    // A URL given twice yields its row twice; a repeated row would break the run search and the
    // count.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the bottom up, one removal per contiguous run.
    for (qsizetype i = rows.size() - 1; i >= 0;) {
        // Rows 2, 3, 4 and 7 go as 7, then 2 to 4; lower row numbers stay valid because higher
        // ones leave first.
        qsizetype start = i;
        while (start > 0 && rows.at(start - 1) == rows.at(start) - 1)
            --start;
        const int first = rows.at(start);
        const int last = rows.at(i);
        beginRemoveRows({}, first, last);
        m_entries.remove(first, last - first + 1);
        m_urls.remove(first, last - first + 1);
        endRemoveRows();
        i = start - 1;
    }
    rebuildIndex();
    const int before = m_selection.count();
    m_selection.retainOnly(m_urls);
    if (m_selection.count() != before)
        emit selectionChanged();
    return int(rows.size());
}

void MediaGridModel::refreshUrl(const QUrl &url)
{
    const int row = rowOfUrl(url);
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

void MediaGridModel::refreshAll()
{
    // An empty model has no index(0) to report.
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size()) - 1));
}

void MediaGridModel::setEditing(bool editing)
{
    // The selection is kept; CheckedRole answers false while edit mode is off.
    m_editing = editing;
    refreshAll();
}

bool MediaGridModel::toggleRow(int row)
{
    if (row < 0 || row >= m_urls.size())
        return false;
    const bool selected = m_selection.toggle(m_urls.at(row));
    emit dataChanged(index(row), index(row));
    emit selectionChanged();
    return selected;
}

void MediaGridModel::selectAllOrNone()
{
    m_selection.selectAllOrNone(m_urls);
    refreshAll();
    emit selectionChanged();
}

void MediaGridModel::clearSelection()
{
    if (m_selection.isEmpty())
        return;
    m_selection.clear();
    refreshAll();
    emit selectionChanged();
}

int MediaGridModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has 0 rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant MediaGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return m_entries.at(row)->fileName();
    case EntryRole:
        return QVariant::fromValue(m_entries.at(row));
    case UrlRole:
        return m_urls.at(row);
    case CheckedRole:
        return m_editing && m_selection.contains(m_urls.at(row));
    case EditingRole:
        return m_editing;
    default:
        return {};
    }
}
