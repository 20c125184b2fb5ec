#pragma once

#include "Shared/MediaPlayer/MediaMetadata.h"
#include "Shared/Setting/ActionSheetBuilder.h"
#include "media/ui/filter/FilterSheet.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>

class BarButtonItem;
class MediaGridModel;
class MediaGridView;
class MediaLibraryFrame;
class Toolbar;

// What the photo, video and music libraries have alike: the grid over the library's entries with
// the footer and the transfer bar, filtering by storage, the sort menu, and an edit mode whose
// selection (in selection order) is shared, copied to the phone or deleted. A library screen adds
// its grid's look, its orders and what a tap outside edit mode opens.
class MediaLibraryView : public QWidget, public ActionSheetBuilderDelegate
{
    Q_OBJECT
public:
    ~MediaLibraryView() override;

    ViewController *viewController() const { return m_viewController; }
    void setViewController(ViewController *controller) { m_viewController = controller; }

    // The library's entries as last read; shows those that pass the filter.
    void setAllItems(const MediaMetadataList &items);
    const MediaMetadataList &allItems() const { return m_allItems; }
    // Rebuilds the grid from allItems by the storage filter, nothing selected.
    void reload();

    void mediaCached(const QUrl &itemUrl);
    // Queues the visible entries for download, ahead of the rest.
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
    ActionItemList shareMenuEntries();
    void copy();
    void trash();
    void confimDelete(QObject *anchor);
    void tapped(int row);

    bool editingMode() const { return m_editingMode; }
    int filterOptions() const { return m_filterOptions; }
    int sortType() const { return m_sortType; }
    MediaGridModel *model() const { return m_model; }
    MediaGridView *gridView() const { return m_gridView; }
    Toolbar *footer() const { return m_footer; }
    FilterSheet *filterSheet() const { return m_filterSheet; }

protected:
    // How one library differs in what the shared parts do.
    struct Traits
    {
        int fileType; // cached thumbnails of this file type redraw their cell
        QStringList sortTitles; // the sort menu's entries
        int sortType; // the order at start
        bool sortOnReload = false; // the chosen order holds across reloads
        bool slideshow = false; // the browse toolbar ends with a play button
        bool share = false; // the edit toolbar has a share button
        bool socialShare = false; // its menu offers the social posts
    };
    MediaLibraryView(Traits traits, QWidget *parent);

    // The sort code of the sort menu's entry at `index`, -1 where it sets no order.
    virtual int sortTypeForIndex(int index) const = 0;
    // Sorts `entries` in place by sortType().
    virtual void sortEntries(MediaMetadataList &entries) = 0;
    // A tap outside edit mode.
    virtual void open(int row) = 0;
    // allItems has been replaced, before the grid shows it.
    virtual void allItemsChanged() { }

    void resizeEvent(QResizeEvent *event) override;

private:
    void setEditMode(bool editing);
    void updateSelectedItemState();
    void updateSelectAllButtonState();
    BarButtonItem *toolButton(const QString &image, void (MediaLibraryView::*action)());

    const Traits m_traits;
    QPointer<ViewController> m_viewController;
    MediaGridView *m_gridView;
    MediaGridModel *m_model;
    Toolbar *m_footer;
    MediaLibraryFrame *m_frame;
    MediaMetadataList m_allItems;
    bool m_editingMode = false;
    int m_sortType;
    int m_filterOptions = 7;
    QList<QPointer<BarButtonItem>> m_toolItems;
    QPointer<BarButtonItem> m_sortButton;
    QList<QPointer<BarButtonItem>> m_selectionButtons; // share, copy, delete
    QPointer<FilterSheet> m_filterSheet;
};
