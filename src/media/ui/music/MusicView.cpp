#include "media/ui/music/MusicView.h"

#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/MediaPlayer/MediaGridRules.h"
#include "Shared/MediaPlayer/MusicSort.h"
#include "Shared/Setting/ActionItem.h"
#include "Shared/Setting/Setting.h"
#include "media/ui/MediaGridDelegate.h"
#include "media/ui/MediaGridDelete.h"
#include "media/ui/MediaGridModel.h"
#include "media/ui/MediaGridView.h"
#include "media/ui/MediaLibraryEditing.h"
#include "media/ui/MediaLibraryFrame.h"
#include "media/ui/filter/FilterSheet.h"
#include "media/ui/music/MusicCVC.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ScreenRouter.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"

#include <QMouseEvent>
#include <QSet>

MusicView::MusicView(QWidget *parent)
    : QWidget(parent),
      m_gridView(new MediaGridView(this)),
      m_model(new MediaGridModel(this)),
      m_footer(new Toolbar(this)),
      m_frame(new MediaLibraryFrame(this, m_gridView, m_footer))
{
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));
    m_gridView->setGridModel(m_model);
    m_gridView->setGeometryRule(&MusicSort::rowGeometry);
    m_gridView->gridDelegate()->setCellPainter(std::make_unique<MusicCVC>());
    m_gridView->gridDelegate()->setThumbnailSource([](const QUrl &url, const MediaMetadataPtr &) {
        return MediaGridDelegate::libraryThumbnail(url, true);
    });
    m_gridView->viewport()->installEventFilter(this);
    connect(m_gridView, &MediaGridView::tapped, this, &MusicView::tapped);
    connect(m_model, &MediaGridModel::selectionChanged, this, [this] {
        updateSelectAllButtonState();
        updateSelectedItemState();
    });
    m_footer->setTintColor(QColor(0x02, 0x5a, 0xbd));
    NotificationCenter::defaultCenter()->addObserver(
        this, Notifications::EditingFinished, [this](const QVariant &) { cancel(); });
    setEditMode(false);
}

MusicView::~MusicView()
{
    NotificationCenter::defaultCenter()->removeObserver(this);
    if (ActionSheetBuilder::builder()->actionSheetBuilderDelegate() == this)
        ActionSheetBuilder::builder()->setActionSheetBuilderDelegate(nullptr);
}

void MusicView::setAllItems(const MediaMetadataList &items)
{
    m_allItems = items;
    m_sorter.retainOnly(m_allItems);
    reload();
}

void MusicView::reload()
{
    m_model->clearSelection();
    MediaMetadataList shown =
        MediaGrid::filterByStorage(m_allItems, m_filterOptions, Setting::sharedInstance()->storages);
    m_sorter.sort(shown, m_sortType);
    m_model->setEntries(shown);
    updateSelectAllButtonState();
    updateSelectedItemState();
}

void MusicView::mediaCached(const QUrl &itemUrl)
{
    if (Setting::detectFileType(itemUrl.fileName()) != FileTypeMusic)
        return;
    // The row shows the library's record: only that row is drawn again.
    m_gridView->thumbnailArrived(itemUrl);
}

void MusicView::processCache()
{
    m_gridView->queueVisible();
}

void MusicView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_frame->layout();
}

bool MusicView::eventFilter(QObject *watched, QEvent *event)
{
    // A click on a row's detail button opens its information instead of playing the song.
    if (watched == m_gridView->viewport() && event->type() == QEvent::MouseButtonRelease && !m_editingMode) {
        const QPoint point = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QModelIndex index = m_gridView->indexAt(point);
        if (index.isValid()) {
            const MusicCVC::Layout parts = MusicCVC::layout(m_gridView->visualRect(index), false, false);
            if (parts.detail.adjusted(-6, -6, 6, 6).contains(point)) {
                didTapAccessory(index.row());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

BarButtonItem *MusicView::toolButton(const QString &image, void (MusicView::*action)())
{
    auto *item = new BarButtonItem(
        iconNamed(image), [this, action] { (this->*action)(); }, this);
    item->setStyle(BarButtonItem::Style::Plain);
    item->setObjectName(image);
    return item;
}

void MusicView::setEditMode(bool editing)
{
    QList<BarButtonItem *> items;
    m_selectionButtons.clear();
    if (editing) {
        BarButtonItem *copyButton = toolButton(QStringLiteral("tool_copy"), &MusicView::copy);
        BarButtonItem *trashButton = toolButton(QStringLiteral("tool_trash"), &MusicView::trash);
        m_selectionButtons = {copyButton, trashButton};
        items = {toolButton(QStringLiteral("tool_cancel"), &MusicView::cancel), copyButton, trashButton};
    } else {
        m_sortButton = toolButton(QStringLiteral("tool_sort"), &MusicView::sort);
        items = {toolButton(QStringLiteral("tool_select"), &MusicView::edit),
            toolButton(QStringLiteral("tool_filter"), &MusicView::filter), m_sortButton};
    }
    MediaLibraryEditing::setToolItems(m_footer, m_toolItems, items);
    m_model->clearSelection();
    m_model->setEditing(editing);
    updateSelectedItemState();
}

void MusicView::updateSelectedItemState()
{
    MediaLibraryEditing::enableWithSelection(m_selectionButtons, m_model);
}

void MusicView::updateSelectAllButtonState()
{
    BarButtonItem *button =
        m_editingMode && m_viewController ? m_viewController->leftBarButtonItem() : nullptr;
    if (button)
        button->setTitle(MediaGrid::selectAllTitle(m_model->selection().count(), m_model->rowCount()));
}

void MusicView::edit()
{
    m_editingMode = true;
    MediaLibraryEditing::showSelectAllButton(m_viewController, [this] { selectAll(); });
    setEditMode(true);
}

void MusicView::cancel()
{
    if (!m_editingMode)
        return;
    m_editingMode = false;
    MediaLibraryEditing::removeSelectAllButton(m_viewController);
    setEditMode(false);
}

void MusicView::selectAll()
{
    m_model->selectAllOrNone();
}

void MusicView::tapped(int row)
{
    if (m_editingMode) {
        m_model->toggleRow(row);
        return;
    }
    Setting::sharedInstance()->stopProcessingMedia = true;
    AudioPlayer *player = AudioPlayer::sharedPlayer();
    player->setItems(m_model->urls());
    player->setPlayingIndex(row);
    player->play();
    ScreenRouter::current()->showMusicPlayer(m_viewController);
}

void MusicView::didTapAccessory(int row)
{
    const QUrl url = m_model->urlAt(row);
    if (url.isEmpty())
        return;
    PopoverAnchor anchor;
    if (Setting::sharedInstance()->deviceIsiPad) {
        const QRect cell = m_gridView->visualRect(m_model->index(row));
        const QRect inView(m_gridView->viewport()->mapTo(this, cell.topLeft()), cell.size());
        anchor = PopoverAnchor::atRect(this, inView, fittingPopoverArrow(inView, size(), QSize(320, 420)));
    }
    ScreenRouter::current()->showFileInfo(m_viewController, {}, url, anchor);
}

void MusicView::filter()
{
    m_filterSheet = FilterSheet::filterSheetWithOptions(
        MediaGrid::storageFilterTitles(), this, [this](const QList<int> &checked) { filterDone(checked); });
    m_filterSheet->showWithSelectedItems(MediaGrid::indicesFromStorageFilter(m_filterOptions));
}

void MusicView::filterDone(const QList<int> &checkedIndices)
{
    m_filterOptions = MediaGrid::storageFilterFromIndices(checkedIndices);
    reload();
}

void MusicView::sort()
{
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();
    const ActionItemList entries {ActionItem::actionItem(localized("Song"), nullptr, {}),
        ActionItem::actionItem(localized("Artist"), nullptr, {}),
        ActionItem::actionItem(localized("Album"), nullptr, {})};
    builder->setActionSheetBuilderDelegate(this);
    builder->presentActionSheetFromAnchor(m_sortButton, {}, entries, localized("Sort"));
}

void MusicView::didSelectActionItem(const ActionItemPtr &, int index)
{
    if (index >= MusicSort::BySong && index <= MusicSort::ByAlbum)
        m_sortType = index;
    // The same songs pass the filter as at the last reload: only the order changes.
    m_model->clearSelection();
    MediaMetadataList shown = m_model->entries();
    m_sorter.sort(shown, m_sortType);
    m_model->setEntries(shown);
    updateSelectAllButtonState();
    updateSelectedItemState();
}

void MusicView::copy()
{
    MediaLibraryEditing::copySelection(m_model);
}

void MusicView::trash()
{
    MediaLibraryEditing::askToDelete(m_footer, this, [this](QObject *anchor) { confimDelete(anchor); });
}

void MusicView::confimDelete(QObject *)
{
    deleteSelectedEntries(m_model, [this](const QList<QUrl> &deleted) {
        // Deleted songs must not come back with the next filter or sort before the library reloads.
        const QSet<QUrl> gone(deleted.begin(), deleted.end());
        m_allItems.removeIf([&](const MediaMetadataPtr &entry) { return gone.contains(entry->url()); });
        updateSelectAllButtonState();
        updateSelectedItemState();
        Setting::postNotificationOnMainThread(Notifications::EditingFinished);
    });
}
