#pragma once

#include "Shared/MediaPlayer/MediaGridRules.h"

#include <QAbstractItemView>
#include <QList>
#include <QUrl>
#include <functional>

class MediaGridDelegate;
class MediaGridModel;
class QTimer;

// The grid of a media screen: cells placed by a pure geometry rule for the view's width, painted by
// a MediaGridDelegate, only the visible ones. Taps come as `tapped(row)`; when a scroll has come to
// rest the visible entries go to the head of the media download queue, so they are fetched first.
//
// Plugging in a screen:
//   auto *grid = new MediaGridView(this);
//   grid->setGridModel(model);                                  // a MediaGridModel
//   grid->setGeometryRule(&MediaGrid::photoGalleryGeometry);    // width -> GridGeometry
//   grid->gridDelegate()->setCellPainter(std::make_unique<MyCellPainter>());
//   connect(grid, &MediaGridView::tapped, this, &MyView::tapped);
class MediaGridView : public QAbstractItemView
{
    Q_OBJECT
public:
    using GeometryRule = std::function<MediaGrid::GridGeometry(double width)>;

    explicit MediaGridView(QWidget *parent = nullptr);
    ~MediaGridView() override;

    void setGridModel(MediaGridModel *model);
    MediaGridModel *gridModel() const { return m_model; }
    MediaGridDelegate *gridDelegate() const { return m_delegate; }
    void setGeometryRule(GeometryRule rule);
    // The geometry for the viewport's current width.
    const MediaGrid::GridGeometry &gridGeometry() const { return m_geometry; }

    // Rows whose cells meet the viewport, in grid order.
    QList<int> visibleRows() const;
    QList<QUrl> visibleUrls() const;
    // Puts the visible entries at the head of the media download queue.
    void queueVisible();
    // Off: scrolling queues nothing (entries that are not library items).
    void setQueueVisibleOnScroll(bool on) { m_queueOnScroll = on; }
    // A newer thumbnail exists: the cached one is dropped and the cell redrawn when visible.
    void thumbnailArrived(const QUrl &url);

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

signals:
    void tapped(int row);
    // The scroll position rested after a move (the end of a deceleration).
    void scrollSettled();

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &, QItemSelectionModel::SelectionFlags) override { }
    QRegion visualRegionForSelection(const QItemSelection &) const override { return {}; }
    void updateGeometries() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    MediaGridModel *m_model = nullptr;
    MediaGridDelegate *m_delegate = nullptr;
    GeometryRule m_rule;
    MediaGrid::GridGeometry m_geometry;
    QTimer *m_scrollIdle = nullptr;
    bool m_queueOnScroll = true;
};
