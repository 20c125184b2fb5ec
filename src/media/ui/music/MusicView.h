#pragma once

#include "Shared/MediaPlayer/MediaMetadata.h"
#include "Shared/MediaPlayer/MusicSort.h"
#include "Shared/Setting/ActionSheetBuilder.h"
#include "media/ui/filter/FilterSheet.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class BarButtonItem;
class MediaGridModel;
class MediaLibraryFrame;
class MediaGridView;
class Toolbar;

// The music library's rows and footer with their commands: filter by storage, sort by song, artist
// or album (kept across reloads), play from a row, a song's file information, and an edit mode
// whose selection (in selection order) is copied to the phone or deleted.
class MusicView : public QWidget, public ActionSheetBuilderDelegate
{
    Q_OBJECT
public:
    explicit MusicView(QWidget *parent = nullptr);
    ~MusicView() override;

    ViewController *viewController() const { return m_viewController; }
    void setViewController(ViewController *controller) { m_viewController = controller; }

    // The library's songs as last read; shows them through the filter, in the sort order.
    void setAllItems(const MediaMetadataList &items);
    const MediaMetadataList &allItems() const { return m_allItems; }
    void reload();

    void mediaCached(const QUrl &itemUrl);
    // Queues the visible songs for their tags, ahead of the rest.
    void processCache();

    // Toolbar and menu actions.
    void edit();
    void cancel();
    void selectAll();
    void filter();
    void filterDone(const QList<int> &checkedIndices);
    void sort();
    void didSelectActionItem(const ActionItemPtr &item, int index) override;
    void copy();
    void trash();
    void confimDelete(QObject *anchor);
    void tapped(int row);
    // The detail button of a row: the song's file information.
    void didTapAccessory(int row);

    bool editingMode() const { return m_editingMode; }
    int filterOptions() const { return m_filterOptions; }
    int sortType() const { return m_sortType; }
    MediaGridModel *model() const { return m_model; }
    MediaGridView *gridView() const { return m_gridView; }
    Toolbar *footer() const { return m_footer; }
    FilterSheet *filterSheet() const { return m_filterSheet; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setEditMode(bool editing);
    void updateSelectedItemState();
    void updateSelectAllButtonState();
    BarButtonItem *toolButton(const QString &image, void (MusicView::*action)());

    QPointer<ViewController> m_viewController;
    MediaGridView *m_gridView;
    MediaGridModel *m_model;
    Toolbar *m_footer;
    MediaLibraryFrame *m_frame;
    MediaMetadataList m_allItems;
    MusicSort::Sorter m_sorter;
    bool m_editingMode = false;
    int m_sortType = 0;
    int m_filterOptions = 7;
    QList<QPointer<BarButtonItem>> m_toolItems;
    QPointer<BarButtonItem> m_sortButton;
    QList<QPointer<BarButtonItem>> m_selectionButtons; // copy, delete
    QPointer<FilterSheet> m_filterSheet;
};
