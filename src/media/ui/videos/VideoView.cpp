#include "media/ui/videos/VideoView.h"

#include "Shared/MediaPlayer/MediaGridRules.h"
#include "Shared/Setting/ActionItem.h"
#include "Shared/Setting/Setting.h"
#include "files/FileOpener.h"
#include "media/ui/MediaGridDelegate.h"
#include "media/ui/MediaGridDelete.h"
#include "media/ui/MediaGridModel.h"
#include "media/ui/MediaGridView.h"
#include "media/ui/MediaLibraryEditing.h"
#include "media/ui/MediaLibraryFrame.h"
#include "media/ui/videos/VideoCVC.h"
#include "media/ui/videos/VideoLibraryRules.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/services/ShareEntries.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ScreenRouter.h"
#include "platform/ui/Toolbar.h"

VideoView::VideoView(QWidget *parent)
    : QWidget(parent),
      m_gridView(new MediaGridView(this)),
      m_model(new MediaGridModel(this)),
      m_footer(new Toolbar(this)),
      m_frame(new MediaLibraryFrame(this, m_gridView, m_footer))
{
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));
    m_gridView->setGridModel(m_model);
    m_gridView->setGeometryRule([](double width) { return MediaGrid::squareGridGeometry(width, 15, 76); });
    m_gridView->gridDelegate()->setCellPainter(std::make_unique<VideoCVC>());
    m_gridView->gridDelegate()->setThumbnailSource([](const QUrl &url, const MediaMetadataPtr &) {
        return MediaGridDelegate::libraryThumbnail(url, true);
    });
    connect(m_gridView, &MediaGridView::tapped, this, &VideoView::tapped);
    connect(m_model, &MediaGridModel::selectionChanged, this, [this] {
        updateSelectAllButtonState();
        updateSelectedItemState();
    });
    m_footer->setTintColor(QColor(0x02, 0x5a, 0xbd));
    NotificationCenter::defaultCenter()->addObserver(
        this, Notifications::EditingFinished, [this](const QVariant &) { cancel(); });
    setEditMode(false);
}

VideoView::~VideoView()
{
    NotificationCenter::defaultCenter()->removeObserver(this);
    if (ActionSheetBuilder::builder()->actionSheetBuilderDelegate() == this)
        ActionSheetBuilder::builder()->setActionSheetBuilderDelegate(nullptr);
}

void VideoView::setAllItems(const MediaMetadataList &items)
{
    m_allItems = items;
    reload();
}

void VideoView::reload()
{
    // The library's order: a chosen sort lasts until the next reload.
    m_model->clearSelection();
    m_model->setEntries(
        MediaGrid::filterByStorage(m_allItems, m_filterOptions, Setting::sharedInstance()->storages));
    updateSelectAllButtonState();
    updateSelectedItemState();
}

void VideoView::mediaCached(const QUrl &itemUrl)
{
    if (Setting::detectFileType(itemUrl.fileName()) == FileTypeVideo)
        m_gridView->thumbnailArrived(itemUrl);
}

void VideoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_frame->layout();
}

BarButtonItem *VideoView::toolButton(const QString &image, void (VideoView::*action)())
{
    auto *item = new BarButtonItem(
        iconNamed(image), [this, action] { (this->*action)(); }, this);
    item->setObjectName(image);
    return item;
}

void VideoView::setEditMode(bool editing)
{
    QList<BarButtonItem *> items;
    m_selectionButtons.clear();
    if (editing) {
        m_shareButton = toolButton(QStringLiteral("tool_share"), &VideoView::share);
        BarButtonItem *copyButton = toolButton(QStringLiteral("tool_copy"), &VideoView::copy);
        BarButtonItem *trashButton = toolButton(QStringLiteral("tool_trash"), &VideoView::trash);
        m_selectionButtons = {m_shareButton, copyButton, trashButton};
        items = {toolButton(QStringLiteral("tool_cancel"), &VideoView::cancel), m_shareButton, copyButton,
            trashButton};
    } else {
        m_sortButton = toolButton(QStringLiteral("tool_sort"), &VideoView::sort);
        items = {toolButton(QStringLiteral("tool_select"), &VideoView::edit),
            toolButton(QStringLiteral("tool_filter"), &VideoView::filter), m_sortButton};
    }
    MediaLibraryEditing::setToolItems(m_footer, m_toolItems, items);
    m_model->clearSelection();
    m_model->setEditing(editing);
    updateSelectedItemState();
}

void VideoView::updateSelectedItemState()
{
    MediaLibraryEditing::enableWithSelection(m_selectionButtons, m_model);
}

void VideoView::updateSelectAllButtonState()
{
    BarButtonItem *button =
        m_editingMode && m_viewController ? m_viewController->leftBarButtonItem() : nullptr;
    if (button && !m_model->selection().isEmpty())
        button->setTitle(MediaGrid::selectAllTitle(m_model->selection().count(), m_model->rowCount()));
}

void VideoView::edit()
{
    m_editingMode = true;
    MediaLibraryEditing::showSelectAllButton(m_viewController, [this] { selectAll(); });
    setEditMode(true);
}

void VideoView::cancel()
{
    if (!m_editingMode)
        return;
    m_editingMode = false;
    MediaLibraryEditing::removeSelectAllButton(m_viewController);
    setEditMode(false);
}

void VideoView::selectAll()
{
    m_model->selectAllOrNone();
    // After the first change the title follows the selection, "Select all" included.
    if (BarButtonItem *button = m_viewController ? m_viewController->leftBarButtonItem() : nullptr)
        button->setTitle(MediaGrid::selectAllTitle(m_model->selection().count(), m_model->rowCount()));
}

void VideoView::tapped(int row)
{
    if (m_editingMode) {
        m_model->toggleRow(row);
        if (BarButtonItem *button = m_viewController ? m_viewController->leftBarButtonItem() : nullptr)
            button->setTitle(MediaGrid::selectAllTitle(m_model->selection().count(), m_model->rowCount()));
        return;
    }
    // The library leaves the music player alone.
    ScreenRouter::current()->showVideoPlayer(
        m_viewController, m_model->urls(), row, {}, FileOpener::holdForVideo());
}

void VideoView::filter()
{
    m_filterSheet = FilterSheet::filterSheetWithOptions(
        MediaGrid::storageFilterTitles(), this, [this](const QList<int> &checked) { filterDone(checked); });
    m_filterSheet->showWithSelectedItems(MediaGrid::indicesFromStorageFilter(m_filterOptions));
}

void VideoView::filterDone(const QList<int> &checkedIndices)
{
    m_filterOptions = MediaGrid::storageFilterFromIndices(checkedIndices);
    reload();
}

void VideoView::sort()
{
    const ActionItemList entries {ActionItem::actionItem(localized("Name"), nullptr, {}),
        ActionItem::actionItem(localized("Size"), nullptr, {}),
        ActionItem::actionItem(localized("Date"), nullptr, {}),
        ActionItem::actionItem(localized("Type"), nullptr, {})};
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();
    builder->setActionSheetBuilderDelegate(this);
    builder->presentActionSheetFromAnchor(m_sortButton, {}, entries, localized("Sort"));
}

void VideoView::didSelectActionItem(const ActionItemPtr &, int index)
{
    const int type = VideoLibraryRules::sortTypeForIndex(index);
    if (type < 0)
        return;
    m_sortType = type;
    // The selection is kept by URL, so it follows its videos to their new places.
    MediaMetadataList shown = m_model->entries();
    VideoLibraryRules::sortVideos(shown, m_sortType);
    m_model->setEntries(shown);
}

ActionItemList VideoView::shareMenuEntries()
{
    ActionItemList entries;
    const QList<QUrl> urls = m_model->selectedUrls();
    for (ShareEntry entry : MediaGrid::shareEntries(int(urls.size()), false)) {
        entries << ActionItem::actionItem(shareEntryTitle(entry), this, [this, entry, urls](QObject *anchor) {
            shareWith(entry, urls, anchor ? anchor : m_shareButton.data());
        });
    }
    return entries;
}

void VideoView::share()
{
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();
    builder->setActionSheetBuilderDelegate(nullptr);
    builder->presentActionSheetFromAnchor(m_footer, {}, shareMenuEntries(), localized("Share to"));
}

void VideoView::copy()
{
    MediaLibraryEditing::copySelection(m_model);
}

void VideoView::trash()
{
    MediaLibraryEditing::askToDelete(m_footer, this, [this](QObject *anchor) { confimDelete(anchor); });
}

void VideoView::confimDelete(QObject *)
{
    deleteSelectedEntries(m_model);
    Setting::postNotificationOnMainThread(Notifications::EditingFinished);
}
