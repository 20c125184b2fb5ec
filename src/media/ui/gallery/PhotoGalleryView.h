#pragma once

#include "Shared/MediaPlayer/MediaMetadata.h"
#include "Shared/Setting/ActionSheetBuilder.h"
#include "media/ui/filter/FilterSheet.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class BarButtonItem;
class MediaGridModel;
class MediaLibraryFrame;
class MediaGridView;
class PhotoGalleryVC;
class Toolbar;

// The gallery's grid, footer and transfer bar with its commands: filter by storage, sort, slideshow,
// and an edit mode whose selection (in selection order) is shared, copied or deleted.
class PhotoGalleryView : public QWidget, public ActionSheetBuilderDelegate
{
    Q_OBJECT
public:
    explicit PhotoGalleryView(PhotoGalleryVC *controller, QWidget *parent = nullptr);
    ~PhotoGalleryView() override;

    // The library's photos as last loaded; shows them through the filter, in this order.
    void setAllItems(const MediaMetadataList &items);
    const MediaMetadataList &allItems() const { return m_allItems; }
    // Rebuilds the grid from allItems by the storage filter (library order, nothing selected).
    void reload();

    void mediaCached(const QUrl &itemUrl);
    void fileStartTransferring();
    // Queues the visible photos for download, ahead of the rest.
    void processCache();

    // Toolbar and menu actions.
    void edit();
    void cancel();
    void selectAll();
    void filter();
    void filterDone(const QList<int> &checkedIndices);
    void sort();
    void didSelectActionItem(const ActionItemPtr &item, int index) override;
    void slideShow();
    void share();
    void copy();
    void trash();
    void confimDelete(QObject *anchor);
    void tapped(int row);

    // State, for the controller and tests.
    bool editingMode() const { return m_editingMode; }
    int filterOptions() const { return m_filterOptions; }
    int sortType() const { return m_sortType; }
    MediaGridModel *model() const { return m_model; }
    MediaGridView *gridView() const { return m_gridView; }
    Toolbar *footer() const { return m_footer; }
    FilterSheet *filterSheet() const { return m_filterSheet; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setEditMode(bool editing);
    void updateSelectedItemState();
    void updateSelectAllButtonState();
    QList<QUrl> shownUrls() const;
    BarButtonItem *toolButton(const QString &image, void (PhotoGalleryView::*action)());

    QPointer<PhotoGalleryVC> m_viewController;
    MediaGridView *m_gridView = nullptr;
    MediaGridModel *m_model = nullptr;
    MediaMetadataList m_allItems;
    bool m_editingMode = false;
    Toolbar *m_footer = nullptr;
    MediaLibraryFrame *m_frame = nullptr;
    int m_filterOptions = 7;
    int m_sortType = 256;
    QList<QPointer<BarButtonItem>> m_toolItems;
    QPointer<BarButtonItem> m_sortButton;
    QList<QPointer<BarButtonItem>> m_selectionButtons; // share, copy, delete
    QPointer<FilterSheet> m_filterSheet;
};
