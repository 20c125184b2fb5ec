#pragma once

#include "Shared/MediaPlayer/MediaGridRules.h"
#include "Shared/MediaPlayer/MediaMetadata.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QUrl>

// The data source of a media grid: the entries shown, in grid order, with edit mode and the
// ordered selection (by URL) the cells paint their check marks from. An entry's `url()` is its
// identity here; set it before handing the entry over.
class MediaGridModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        EntryRole = Qt::UserRole + 1, // MediaMetadataPtr
        UrlRole, // QUrl
        CheckedRole, // bool: edit mode and selected
        EditingRole, // bool
    };

    explicit MediaGridModel(QObject *parent = nullptr);

    // Replaces every entry (one reset). Selected URLs that are no longer shown leave the selection.
    void setEntries(const MediaMetadataList &entries);
    const MediaMetadataList &entries() const { return m_entries; }
    MediaMetadataPtr entryAt(int row) const { return m_entries.value(row); }
    QUrl urlAt(int row) const { return m_urls.value(row); }
    const QList<QUrl> &urls() const { return m_urls; }
    // -1 when the URL is not shown.
    int rowOfUrl(const QUrl &url) const { return m_rowOf.value(url, -1); }
    // Removes the rows of those URLs that are still shown, and the URLs from the selection;
    // answers how many rows went.
    int removeUrls(const QList<QUrl> &urls);
    void refreshUrl(const QUrl &url);
    void refreshAll();

    bool editing() const { return m_editing; }
    void setEditing(bool editing);
    const MediaGrid::OrderedSelection &selection() const { return m_selection; }
    QList<QUrl> selectedUrls() const { return m_selection.urls(); }
    // Selects or unselects the row; answers whether it is selected now.
    bool toggleRow(int row);
    // Every row when fewer than all are selected, else none.
    void selectAllOrNone();
    void clearSelection();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

signals:
    void selectionChanged();

private:
    void rebuildIndex();

    MediaMetadataList m_entries;
    QList<QUrl> m_urls; // the entries' URLs, read once
    QHash<QUrl, int> m_rowOf;
    bool m_editing = false;
    MediaGrid::OrderedSelection m_selection;
};
