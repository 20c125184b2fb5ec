#pragma once

#include "Shared/Setting/StorageInfo.h"

#include <QListView>
#include <QPointer>

class FileCVCDelegate;
class QStandardItemModel;

// One horizontally scrolling row of FileCVC tiles on the home screen: the reader's volumes
// (section 0) or the first entries of Offline Files (section 1). A tap posts
// "StorageFileItemSelectedNotification" with the tile's index path.
class StorageCVC : public QListView
{
    Q_OBJECT
public:
    explicit StorageCVC(QWidget *parent = nullptr);
    ~StorageCVC() override;

    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    // Copies the storage's items and reloads the row.
    void setStorageInfo(const StorageInfoPtr &storage);
    const FileItemList &items() const { return m_items; }
    // The image name a tile of the reader's row shows ("storage_usb", "storage_sd_none" ...).
    static QString storageIconName(int storageType, bool available);
    QString iconNameAt(int row) const;

    // The rect of tile `row` in viewport coordinates.
    QRect tileRect(int row) const { return visualRect(model()->index(row, 0)); }

    // The passcode overlay of a locked drive: it covers the whole row, shown exactly while the row
    // is in unlock mode. The row owns it; a new one replaces the old.
    void setUnlockOverlay(QWidget *overlay);
    QWidget *unlockOverlay() const { return m_unlockOverlay; }
    void setUnlockMode(bool unlock);
    bool unlockMode() const { return m_unlockMode; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void reload();

    int m_index = 0;
    FileItemList m_items;
    QStringList m_iconNames;
    QStandardItemModel *m_model = nullptr;
    FileCVCDelegate *m_delegate = nullptr;
    QPointer<QWidget> m_unlockOverlay;
    bool m_unlockMode = false;
};
