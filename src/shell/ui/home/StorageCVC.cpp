/*
 * Shows one section of the home screen as a row of tiles and reports a tap as a notification
 * carrying the section and the tile's position. setStorageInfo() takes over the items and reload()
 * builds a tile for each; the section index, which has to be set first, decides whether tiles get
 * volume icons or media metadata. A passcode overlay can be laid over the whole row, and its mode
 * and widget may be set in either order.
 */
#include "shell/ui/home/StorageCVC.h"

#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/Setting.h"
#include "files/ui/cells/FileCVC.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/ui/ImageNamed.h"

#include <QStandardItemModel>

StorageCVC::StorageCVC(QWidget *parent) : QListView(parent)
{
    setViewMode(QListView::IconMode);
    // Columns filled top to bottom: one tile high on a phone, two on a narrow tablet row.
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setViewportMargins(12, 4, 12, 4);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setStyleSheet(QStringLiteral("QListView { background: white; }"));
    // The 8 added here and the vertical margins above are counted in MainView::rowHeight(); a
    // change to either needs the same change there.
    setGridSize(FileCVC::defaultItemSize() + QSize(8, 8));
    m_model = new QStandardItemModel(this);
    setModel(m_model);
    m_delegate = new FileCVCDelegate(this);
    m_delegate->setIconMode(true);
    setItemDelegate(m_delegate);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &tile) {
        NotificationCenter::defaultCenter()->post(
            Notifications::StorageFileItemSelected, QVariant::fromValue(IndexPath {m_index, tile.row()}));
    });
}

StorageCVC::~StorageCVC() = default;

QString StorageCVC::storageIconName(int storageType, bool available)
{
    if (storageType == StorageTypeSD)
        return available ? QStringLiteral("storage_sd") : QStringLiteral("storage_sd_none");
    // Any type other than SD gets the USB image.
    return available ? QStringLiteral("storage_usb") : QStringLiteral("storage_usb_none");
}

QString StorageCVC::iconNameAt(int row) const
{
    return row >= 0 && row < m_iconNames.size() ? m_iconNames.at(row) : QString();
}

void StorageCVC::setStorageInfo(const StorageInfoPtr &storage)
{
    m_items = storage ? storage->items : FileItemList {};
    reload();
}

void StorageCVC::reload()
{
    m_model->clear();
    m_iconNames.clear();
    for (const FileItemPtr &item : std::as_const(m_items)) {
        auto *tile = new QStandardItem;
        tile->setData(QVariant::fromValue(item), FileCellRole::FileItem);
        QString iconName;
        if (m_index == 0) {
            const StorageInfoPtr volume = Setting::storageForType(item->storageType);
            iconName = storageIconName(item->storageType, volume && volume->available);
            tile->setData(imageNamed(iconName), FileCellRole::Icon);
        } else if (!item->isDirectory) {
            const StorageInfoPtr offline = Setting::storageForType(StorageTypeOffline);
            if (offline) {
                const QUrl url = Setting::urlWithFullPath(offline->url, item);
                tile->setData(QVariant::fromValue(MediaCenter::defaultCenter()->metadataForURL(url)),
                    FileCellRole::Metadata);
            }
        }
        // Offline tiles add an empty name, so positions in this list stay equal to model rows for
        // iconNameAt().
        m_iconNames << iconName;
        m_model->appendRow(tile);
    }
}

void StorageCVC::setUnlockOverlay(QWidget *overlay)
{
    // The row owns its overlay. The old one is deleted later from the event loop, so the call may
    // come from one of its own handlers; passing the same overlay again keeps it.
    if (m_unlockOverlay && m_unlockOverlay != overlay)
        m_unlockOverlay->deleteLater();
    m_unlockOverlay = overlay;
    if (!overlay)
        return;
    overlay->setParent(this);
    overlay->setGeometry(rect());
    // setParent() hides a widget, so it is shown here if unlock mode was already on.
    overlay->setVisible(m_unlockMode);
    overlay->raise();
}

void StorageCVC::setUnlockMode(bool unlock)
{
    // Remembered even without an overlay, for setUnlockOverlay() to apply.
    m_unlockMode = unlock;
    if (m_unlockOverlay) {
        m_unlockOverlay->setGeometry(rect());
        m_unlockOverlay->setVisible(unlock);
        m_unlockOverlay->raise();
    }
}

void StorageCVC::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // No layout manages the overlay, so it has to follow the row's size here.
    if (m_unlockOverlay)
        m_unlockOverlay->setGeometry(rect());
}
