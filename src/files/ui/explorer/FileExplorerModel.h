#pragma once

#include "Shared/Setting/FileItem.h"

#include <QAbstractListModel>
#include <QList>
#include <QUrl>

// The entries one explorer shows, in display order, with the check state of selection mode. The
// cells read the entry, its media record and the check mark through the FileCellRole roles.
class FileExplorerModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit FileExplorerModel(QObject *parent = nullptr);
    ~FileExplorerModel() override;

    // The folder whose entries these are (gives each entry its full URL).
    void setFolderUrl(const QUrl &url) { m_folderUrl = url; }
    QUrl folderUrl() const { return m_folderUrl; }
    QUrl fullUrl(int row) const;

    const FileItemList &items() const { return m_items; }
    FileItemPtr itemAt(int row) const { return m_items.value(row); }
    // Replaces everything (one reset).
    void setItems(const FileItemList &items);
    // Appends in one insertion.
    void appendItems(const FileItemList &items);
    void insertItem(int row, const FileItemPtr &item);
    // Removes the rows (any order) in one pass per contiguous run.
    void removeItemRows(QList<int> rows);
    // Redraws every row (after a sort or a change of check marks).
    void refreshAll();
    void refreshRow(int row);

    void setChecked(const QList<int> &rows) { m_checked = rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QUrl m_folderUrl;
    FileItemList m_items;
    QList<int> m_checked;
};
