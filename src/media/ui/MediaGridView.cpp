/*
 * Lays out, scrolls and paints a grid of cells and turns clicks into row numbers. relayout() is
 * the hub: a structural model change, a new rule or a resize recomputes the geometry for the
 * viewport's width, then the scroll range, then repaints. The geometry works in content
 * coordinates, and the scroll bar's value converts between those and viewport coordinates. Drawing
 * a cell is left to the delegate.
 */
#include "media/ui/MediaGridView.h"

#include "Shared/MediaPlayer/MediaCenter.h"
#include "media/ui/MediaGridDelegate.h"
#include "media/ui/MediaGridModel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <cmath>

MediaGridView::MediaGridView(QWidget *parent)
    : QAbstractItemView(parent),
      m_delegate(new MediaGridDelegate(this)),
      m_rule(&MediaGrid::photoGalleryGeometry),
      m_scrollIdle(new QTimer(this))
{
    setItemDelegate(m_delegate);
    // Qt's own selection is off; the selection lives in the MediaGridModel.
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that comes and goes would change the width and with it the columns.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAutoFillBackground(false);
    // Opaque painting means Qt does not clear the background, so paintEvent() has to fill the
    // whole exposed rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            emit tapped(index.row());
    });
    m_scrollIdle->setSingleShot(true);
    m_scrollIdle->setInterval(200);
    // Each move restarts the 200 ms timer: moves at 0, 100 and 150 ms give one timeout at 350 ms.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_scrollIdle, qOverload<>(&QTimer::start));
    connect(m_scrollIdle, &QTimer::timeout, this, [this] {
        if (m_queueOnScroll)
            queueVisible();
        emit scrollSettled();
    });
}

MediaGridView::~MediaGridView() = default;

void MediaGridView::setGridModel(MediaGridModel *model)
{
    // Otherwise the former model would still trigger relayout() here.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    // Set before setModel(), so overrides reached from that call already see the new model.
    m_model = model;
    setModel(model);
    if (!model)
        return;
    connect(model, &QAbstractItemModel::modelReset, this, &MediaGridView::relayout);
    connect(model, &QAbstractItemModel::layoutChanged, this, &MediaGridView::relayout);
    connect(model, &QAbstractItemModel::rowsInserted, this, &MediaGridView::relayout);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &MediaGridView::relayout);
    relayout();
}

void MediaGridView::setGeometryRule(GeometryRule rule)
{
    m_rule = std::move(rule);
    relayout();
}

void MediaGridView::relayout()
{
    const double width = viewport()->width();
    // An empty rule leaves the last geometry in place.
    if (m_rule)
        m_geometry = m_rule(width);
    updateGeometries();
    viewport()->update();
}

void MediaGridView::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    relayout();
}

void MediaGridView::updateGeometries()
{
    const int count = m_model ? m_model->rowCount() : 0;
    // Rounded up so that a last fraction of a pixel can be reached: content of 1000.4 in a
    // 600-pixel page gives a range of 0 to 401.
    const int content = int(std::ceil(m_geometry.contentHeight(count)));
    const int page = viewport()->height();
    verticalScrollBar()->setRange(0, std::max(0, content - page));
    verticalScrollBar()->setPageStep(std::max(1, page));
    verticalScrollBar()->setSingleStep(std::max(1, int(m_geometry.cell.height() / 4)));
}

int MediaGridView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

QRect MediaGridView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || !m_model || index.row() >= m_model->rowCount())
        return {};
    const QRectF cell = m_geometry.cellRect(index.row()).translated(0, -verticalOffset());
    // Neighbouring cells meet without a gap or an overlap however the edges round.
    const QPoint topLeft(int(std::lround(cell.left())), int(std::lround(cell.top())));
    const QPoint bottomRight(int(std::lround(cell.right())), int(std::lround(cell.bottom())));
    // QRect's bottom-right is inclusive, hence the 1. A shared edge at 106.67 rounds to 107 for
    // both cells: one ends at pixel 106, the next starts at 107.
    return QRect(topLeft, bottomRight - QPoint(1, 1));
}

QModelIndex MediaGridView::indexAt(const QPoint &point) const
{
    if (!m_model)
        return {};
    const int row = m_geometry.indexAt(QPointF(point.x(), point.y() + verticalOffset()), m_model->rowCount());
    // A negative row means that no cell lies under the point.
    return row < 0 ? QModelIndex() : m_model->index(row);
}

void MediaGridView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    // The bar clamps out-of-range values. With a 600-pixel viewport at offset 0, a cell from 900
    // to 1000 scrolls to 400 for EnsureVisible and to 650 for PositionAtCenter. EnsureVisible
    // leaves the position alone when the cell is already fully in view.
    const QRectF cell = m_geometry.cellRect(index.row());
    const int top = int(cell.top());
    const int bottom = int(std::ceil(cell.bottom()));
    const int height = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    if (hint == PositionAtTop || (hint == EnsureVisible && top < bar->value()))
        bar->setValue(top);
    else if (hint == PositionAtBottom || (hint == EnsureVisible && bottom > bar->value() + height))
        bar->setValue(bottom - height);
    else if (hint == PositionAtCenter)
        bar->setValue((top + bottom - height) / 2);
}

QModelIndex MediaGridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    if (!m_model || m_model->rowCount() == 0)
        return {};
    const int count = m_model->rowCount();
    const int columns = std::max(1, m_geometry.columns);
    int row = currentIndex().isValid() ? currentIndex().row() : 0;
    switch (cursorAction) {
    case MoveLeft:
    case MovePrevious:
        row -= 1;
        break;
    case MoveRight:
    case MoveNext:
        row += 1;
        break;
    case MoveUp:
        row -= columns;
        break;
    case MoveDown:
        row += columns;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    default:
        break;
    }
    // With 4 columns and 10 rows, down from row 8 gives 12, clamped to the last row, 9. Page moves
    // fall to the default case and keep the row.
    return m_model->index(std::clamp(row, 0, count - 1));
}

QList<int> MediaGridView::visibleRows() const
{
    QList<int> rows;
    if (!m_model)
        return rows;
    const double top = verticalOffset();
    // `end` is one past the last row.
    const auto [first, end] = m_geometry.indexRange(top, top + viewport()->height(), m_model->rowCount());
    for (int row = first; row < end; ++row)
        rows << row;
    return rows;
}

QList<QUrl> MediaGridView::visibleUrls() const
{
    QList<QUrl> urls;
    for (int row : visibleRows())
        urls << m_model->urlAt(row);
    return urls;
}

void MediaGridView::queueVisible()
{
    const QList<QUrl> urls = visibleUrls();
    if (!urls.isEmpty())
        MediaCenter::defaultCenter()->addMediaURLsToDownloadQueue(urls);
}

void MediaGridView::thumbnailArrived(const QUrl &url)
{
    // Dropped even when the cell is off screen, so its next paint loads the new image.
    m_delegate->forgetThumbnail(url);
    if (!m_model)
        return;
    const int row = m_model->rowOfUrl(url);
    if (row >= 0 && visibleRows().contains(row))
        viewport()->update(visualRect(m_model->index(row)));
}

void MediaGridView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Qt::white);
    if (!m_model)
        return;
    const double top = verticalOffset() + event->rect().top();
    // QRect::bottom() is the last pixel inside, so 1 is added: a strip from 0 to 99 covers content
    // up to 100.
    const double bottom = verticalOffset() + event->rect().bottom() + 1;
    const auto [first, end] = m_geometry.indexRange(top, bottom, m_model->rowCount());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int row = first; row < end; ++row) {
        const QModelIndex index = m_model->index(row);
        option.rect = visualRect(index);
        // The range is chosen by height alone; this skips cells beside the exposed rectangle.
        if (option.rect.intersects(event->rect()))
            itemDelegate()->paint(&painter, option, index);
    }
}
