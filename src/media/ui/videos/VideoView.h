#pragma once

#include "Shared/MediaPlayer/MediaMetadata.h"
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

// The video library's grid and footer: filter by storage, sort (until the next reload, which shows
// the library's name order again), open a video in the player, and an edit mode whose selection (in
// selection order) is shared, copied to the phone or deleted.
class VideoView : public QWidget, public ActionSheetBuilderDelegate
{
    Q_OBJECT
public:
    explicit VideoView(QWidget *parent = nullptr);
    ~VideoView() override;

    void setViewController(ViewController *controller) { m_viewController = controller; }
    // The library's videos as last read; shows those that pass the filter, in the library's order.
    void setAllItems(const MediaMetadataList &items);
    void reload();
    void mediaCached(const QUrl &itemUrl);

    void edit();
    void cancel();
    void selectAll();
    void filter();
    void filterDone(const QList<int> &checkedIndices);
    void sort();
    void didSelectActionItem(const ActionItemPtr &item, int index) override;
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
    void resizeEvent(QResizeEvent *event) override;

private:
    void setEditMode(bool editing);
    void updateSelectedItemState();
    void updateSelectAllButtonState();
    BarButtonItem *toolButton(const QString &image, void (VideoView::*action)());

    QPointer<ViewController> m_viewController;
    MediaGridView *m_gridView;
    MediaGridModel *m_model;
    Toolbar *m_footer;
    MediaLibraryFrame *m_frame;
    MediaMetadataList m_allItems;
    bool m_editingMode = false;
    int m_sortType = 256;
    int m_filterOptions = 7;
    QList<QPointer<BarButtonItem>> m_toolItems;
    QPointer<BarButtonItem> m_sortButton;
    QPointer<BarButtonItem> m_shareButton;
    QList<QPointer<BarButtonItem>> m_selectionButtons; // share, copy, delete
    QPointer<FilterSheet> m_filterSheet;
};
