#pragma once

#include "Shared/Setting/FileItem.h"
#include "Shared/Setting/StorageInfo.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class DeviceStatusView;
class FileTransferView;
class QScrollArea;
class StorageCVC;
class StorageSV;
class ViewController;

// The home screen: the reader-status banner, the reader's volumes and the first entries of
// Offline Files, each a row under a section header, and the transfer bar while a transfer runs.
// It decides which volumes the reader has, starts the home screen's searches and opens a tapped tile.
class MainView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SpinnerPull = 30;

    explicit MainView(QWidget *parent = nullptr);
    ~MainView() override;

    ViewController *viewController() const { return m_viewController; }
    void setViewController(ViewController *controller) { m_viewController = controller; }

    // Operations of the controller.
    void beginSearch();
    void deviceDetected();
    void deviceSearchEnded();
    void removableStorageChanged() { }
    void fileInDirectoryChanged(const QUrl &url);
    void usbDriveUnlocked();

    void seeAllStorage(int section);
    void selectStorageFileItem(const IndexPath &indexPath);

    // The reader's section: one folder entry per volume (not Offline Files), in list order.
    StorageInfoPtr zkwInfo() const;
    // Rebuilds the sections from the storage list and lays them out.
    void reloadData();

    // Scrolling: how far the grid is pulled below its top; the end of a drag starts a search.
    void scrollViewDidScroll(qreal pulledBelowTop);
    void scrollViewDidEndDragging();

    // The height of a section's row for `tiles` tiles in a grid `gridWidth` wide.
    static int rowHeight(int tiles, int gridWidth, bool tablet);

    bool loading() const { return m_loading; }
    bool foundDevice() const { return m_foundDevice; }
    DeviceStatusView *statusView() const { return m_statusView; }
    bool statusShown() const { return m_statusShown; }
    StorageSV *header(int section) const { return m_headers[section]; }
    StorageCVC *row(int section) const { return m_rows[section]; }
    FileTransferView *transferView() const { return m_transferView; }
    QWidget *indicatorView() const { return m_indicatorView; }
    QScrollArea *gridView() const { return m_gridView; }

    // Tests: what one discovery pass runs (by default Configuration's search).
    void setSearchFunction(std::function<void()> search) { m_search = std::move(search); }

signals:
    // A storage reload has been applied (the offline part, then the reader's part).
    void storagesReloaded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutSubviews();
    void layoutGrid();
    void setStatusShown(bool shown, bool unavailable);
    void startLoadThread();
    void applyOfflineItems(const FileItemList &items);
    void applyReaderRoot(bool listed, const QString &readerName, const QList<StorageInfoPtr> &found);
    void applyUSBStatus(int status);
    void pushExplorer(const QUrl &url, const QString &title);
    void openFile(const FileItemList &rowItems, const FileItemPtr &item, const QUrl &baseUrl);
    void watchDrags(QWidget *widget);

    QPointer<ViewController> m_viewController;
    DeviceStatusView *m_statusView = nullptr;
    bool m_statusShown = true;
    QScrollArea *m_gridView = nullptr;
    QWidget *m_gridContent = nullptr;
    StorageSV *m_headers[2] = {nullptr, nullptr};
    StorageCVC *m_rows[2] = {nullptr, nullptr};
    FileTransferView *m_transferView = nullptr;
    QWidget *m_indicatorView = nullptr;
    StorageInfoPtr m_zkwInfo;
    bool m_loading = false;
    bool m_foundDevice = false;
    std::function<void()> m_search;
    // Drag tracking on the grid.
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressPoint;
};
