#pragma once

#include "Shared/Setting/StorageInfo.h"
#include "files/DestinationChooser.h"

#include <QPointer>
#include <QWidget>

class FileSelectHomeVC;
class QListView;
class QModelIndex;
class QStandardItemModel;
class Toolbar;

// The chooser's root level: one row per storage, an empty toolbar along the bottom.
class FileSelectHomeView : public QWidget
{
    Q_OBJECT
public:
    explicit FileSelectHomeView(QWidget *parent = nullptr);
    ~FileSelectHomeView() override;

    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    bool localOnly() const { return m_localOnly; }
    void setLocalOnly(bool localOnly) { m_localOnly = localOnly; }
    FileSelectHomeVC *viewController() const { return m_viewController; }
    void setViewController(FileSelectHomeVC *controller) { m_viewController = controller; }

    // Rebuilds the rows from the storages.
    void reloadData();
    QListView *tableView() const { return m_table; }
    // The storage row `row` as a tap would choose it.
    void selectRow(int row);

    // The detail text of a storage row ("Not inserted", "Encrypted" or nothing).
    static QString detailText(const StorageInfo &storage);
    static QString imageName(const StorageInfo &storage);

private:
    QListView *m_table = nullptr;
    QStandardItemModel *m_model = nullptr;
    Toolbar *m_toolbar = nullptr;
    QList<StorageInfoPtr> m_storages;
    int m_type = SelectionTypeCopyMove;
    bool m_localOnly = false;
    QPointer<FileSelectHomeVC> m_viewController;
};
