#pragma once

#include "Shared/HTTP/FileItemParser.h"
#include "Shared/Setting/ActionSheetBuilder.h"
#include "Shared/Setting/FileItem.h"
#include "files/FileSearch.h"
#include "files/ui/cells/SearchCRV.h"
#include "files/ui/explorer/NewFileExplorerVC.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

class BarButtonItem;
class DeviceStatusView;
class FileCVCDelegate;
class FileExplorerModel;
class FileTransferView;
struct PopoverAnchor;
class QLineEdit;
class QListView;
class QModelIndex;
class QTimer;
class Toolbar;

// One folder of one storage as a grid of tiles or a list, with its toolbar, transfer bar and
// commands. The listing runs on a worker; everything else on the main thread.
class NewFileExplorerView : public QWidget,
                            public FileSystemClientDelegate,
                            public ActionSheetBuilderDelegate,
                            public SearchBarDelegate,
                            public FileSearchDelegate
{
    Q_OBJECT
public:
    explicit NewFileExplorerView(QWidget *parent = nullptr);
    ~NewFileExplorerView() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url);
    NewFileExplorerVC *viewController() const { return m_viewController; }
    void setViewController(NewFileExplorerVC *controller) { m_viewController = controller; }

    // ---- Listing ----
    // Starts the listing worker unless one runs.
    void reload();
    void refresh() { reload(); }
    // Redraws from the shown entries.
    void updateData();
    bool isLoading() const { return m_loading; }
    bool isLoaded() const { return m_loaded; }
    // The last listing of a reader folder failed: the banner says the reader is not connected and
    // the entries shown before stay.
    bool readerUnreachable() const;
    bool openInMode() const { return m_openInMode; }
    const FileItemList &items() const;

    void fileSystemClientFoundNewItems(const FileItemList &items) override;

    // Queues the visible media entries for their metadata.
    void processCache();
    void mediaCached(const QUrl &itemUrl);
    void fileStartTransferring();
    void editFinished() { cancel(); }

    // ---- Commands ----
    void selectFileItemAtIndexPath(int row);
    void showFileInfoForIndexPath(int row);
    void edit();
    void cancel();
    void selectAll();
    void newFolder();
    // The new-folder alert's answer: `text` as typed.
    void createFolderFromInput(const QString &text);
    void switchViewMode();
    void sort();
    void share();
    void copy();
    void trash();
    void confimDelete(QObject *anchor);
    void didSelectActionItem(const ActionItemPtr &item, int index) override;

    static bool filenameIsValid(const QString &name);
    void openIncomingURL(const QUrl &fileUrl);
    void fileOpenIn(const QUrl &fileUrl);

    // ---- Search ----
    // Never edits in place: opens the search screen and answers false.
    bool searchBarShouldBeginEditing();
    bool searchBarShouldBeginEditing(SearchBar *) override { return searchBarShouldBeginEditing(); }
    void fileSearchDidSelectFileIn(const FileItemList &results, int index) override;
    void fileSearchShowInfo(const QUrl &url) override;
    SearchCRV *searchHeader() const { return m_searchHeader; }

    // ---- State, for the controller and tests ----
    bool editingMode() const { return m_editingMode; }
    // Selected rows in the order selected.
    QList<int> selectedItems() const { return m_selectedItems; }
    void toggleSelection(int row);
    QListView *gridView() const { return m_gridView; }
    FileExplorerModel *model() const { return m_model; }
    Toolbar *footer() const { return m_footer; }
    QStringList searchScopeTitles() const;
    QUrl fullUrl(const FileItemPtr &item) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct ListingResult;
    void applyListing(const FileItemList &list);
    void setReaderReachable(bool reachable);
    void layoutSubviews();
    // Tile or row size for the grid's current width.
    void updateItemSize();
    void setEditMode(bool editing);
    void updateSelectedItemState();
    void updateSelectAllButtonState();
    void updateInsertedStateForFileItem(const FileItemPtr &item);
    void updateDeleteState(const FileItemList &deleted);
    PopoverAnchor infoAnchorForRow(int row) const;
    FileItemList selectedEntries() const;
    QList<QUrl> selectedUrls() const;
    QList<int> visibleRows() const;
    void tapped(const QModelIndex &index);
    BarButtonItem *toolButton(const QString &image, void (NewFileExplorerView::*action)());

    QListView *m_gridView = nullptr;
    FileExplorerModel *m_model = nullptr;
    FileCVCDelegate *m_delegate = nullptr;
    Toolbar *m_footer = nullptr;
    SearchCRV *m_searchHeader = nullptr;
    FileItemList m_preloadItems;
    bool m_loading = false;
    bool m_editingMode = false;
    QList<int> m_selectedItems;
    FileTransferView *m_transferView = nullptr;
    DeviceStatusView *m_statusView = nullptr;
    bool m_loaded = false;
    bool m_updating = false;
    bool m_openInMode = false;
    QUrl m_url;
    QPointer<NewFileExplorerVC> m_viewController;

    QList<QPointer<BarButtonItem>> m_toolItems;
    QPointer<BarButtonItem> m_sortButton;
    QPointer<BarButtonItem> m_shareButton;
    QPointer<BarButtonItem> m_copyButton;
    QPointer<BarButtonItem> m_trashButton;
    QTimer *m_scrollIdle = nullptr;
};
