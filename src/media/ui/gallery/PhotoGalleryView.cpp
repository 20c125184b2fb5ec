#include "media/ui/gallery/PhotoGalleryView.h"

#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/MediaPlayer/MediaGridRules.h"
#include "Shared/Setting/ActionItem.h"
#include "Shared/Setting/Setting.h"
#include "media/ui/MediaGridDelegate.h"
#include "media/ui/MediaGridDelete.h"
#include "media/ui/MediaGridModel.h"
#include "media/ui/MediaGridView.h"
#include "media/ui/MediaLibraryEditing.h"
#include "media/ui/MediaLibraryFrame.h"
#include "media/ui/filter/FilterSheet.h"
#include "media/ui/gallery/PhotoGalleryVC.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/services/ShareEntries.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ScreenRouter.h"
#include "platform/ui/Toolbar.h"

#include <QSet>

PhotoGalleryView::PhotoGalleryView(PhotoGalleryVC *controller, QWidget *parent)
    : QWidget(parent),
      m_viewController(controller),
      m_gridView(new MediaGridView(this)),
      m_model(new MediaGridModel(this)),
      m_footer(new Toolbar(this)),
      m_frame(new MediaLibraryFrame(this, m_gridView, m_footer))
{
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));
    m_gridView->setGridModel(m_model);
    m_gridView->setGeometryRule(&MediaGrid::photoGalleryGeometry);
    m_gridView->gridDelegate()->setThumbnailSource([](const QUrl &url, const MediaMetadataPtr &) {
        return MediaGridDelegate::libraryThumbnail(url, true);
    });
    connect(m_gridView, &MediaGridView::tapped, this, &PhotoGalleryView::tapped);
    connect(m_model, &MediaGridModel::selectionChanged, this, [this] {
        updateSelectAllButtonState();
        updateSelectedItemState();
    });
    m_footer->setTintColor(QColor(0x02, 0x5a, 0xbd));

    NotificationCenter::defaultCenter()->addObserver(
        this, Notifications::EditingFinished, [this](const QVariant &) { cancel(); });
    setEditMode(false);
}

PhotoGalleryView::~PhotoGalleryView()
{
    NotificationCenter::defaultCenter()->removeObserver(this);
    if (ActionSheetBuilder::builder()->actionSheetBuilderDelegate() == this)
        ActionSheetBuilder::builder()->setActionSheetBuilderDelegate(nullptr);
}

void PhotoGalleryView::setAllItems(const MediaMetadataList &items)
{
    m_allItems = items;
    reload();
}

void PhotoGalleryView::reload()
{
    m_model->clearSelection();
    m_model->setEntries(
        MediaGrid::filterByStorage(m_allItems, m_filterOptions, Setting::sharedInstance()->storages));
    updateSelectAllButtonState();
    updateSelectedItemState();
}

QList<QUrl> PhotoGalleryView::shownUrls() const
{
    return m_model->urls();
}

void PhotoGalleryView::mediaCached(const QUrl &itemUrl)
{
    if (Setting::detectFileType(itemUrl.path()) != FileTypePhoto)
        return;
    m_gridView->thumbnailArrived(itemUrl);
}

void PhotoGalleryView::fileStartTransferring()
{
    m_frame->layout();
}

void PhotoGalleryView::processCache()
{
    m_gridView->queueVisible();
}

void PhotoGalleryView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_frame->layout();
}

BarButtonItem *PhotoGalleryView::toolButton(const QString &image, void (PhotoGalleryView::*action)())
{
    auto *item = new BarButtonItem(
        iconNamed(image), [this, action] { (this->*action)(); }, this);
    item->setStyle(BarButtonItem::Style::Plain);
    item->setObjectName(image);
    return item;
}

void PhotoGalleryView::setEditMode(bool editing)
{
    QList<BarButtonItem *> items;
    m_selectionButtons.clear();
    if (editing) {
        BarButtonItem *shareButton = toolButton(QStringLiteral("tool_share"), &PhotoGalleryView::share);
        BarButtonItem *copyButton = toolButton(QStringLiteral("tool_copy"), &PhotoGalleryView::copy);
        BarButtonItem *trashButton = toolButton(QStringLiteral("tool_trash"), &PhotoGalleryView::trash);
        m_selectionButtons = {shareButton, copyButton, trashButton};
        items = {toolButton(QStringLiteral("tool_cancel"), &PhotoGalleryView::cancel), shareButton,
            copyButton, trashButton};
    } else {
        m_sortButton = toolButton(QStringLiteral("tool_sort"), &PhotoGalleryView::sort);
        items = {toolButton(QStringLiteral("tool_select"), &PhotoGalleryView::edit),
            toolButton(QStringLiteral("tool_filter"), &PhotoGalleryView::filter), m_sortButton,
            toolButton(QStringLiteral("tool_play"), &PhotoGalleryView::slideShow)};
    }
    MediaLibraryEditing::setToolItems(m_footer, m_toolItems, items);
    m_model->setEditing(editing);
    updateSelectedItemState();
}

void PhotoGalleryView::updateSelectedItemState()
{
    MediaLibraryEditing::enableWithSelection(m_selectionButtons, m_model);
}

void PhotoGalleryView::updateSelectAllButtonState()
{
    BarButtonItem *button =
        m_editingMode && m_viewController ? m_viewController->leftBarButtonItem() : nullptr;
    if (button)
        button->setTitle(MediaGrid::selectAllTitle(m_model->selection().count(), m_model->rowCount()));
}

void PhotoGalleryView::edit()
{
    m_editingMode = true;
    m_model->clearSelection();
    MediaLibraryEditing::showSelectAllButton(m_viewController, [this] { selectAll(); });
    setEditMode(true);
}

void PhotoGalleryView::cancel()
{
    if (!m_editingMode)
        return;
    m_editingMode = false;
    m_model->clearSelection();
    MediaLibraryEditing::removeSelectAllButton(m_viewController);
    setEditMode(false);
}

void PhotoGalleryView::selectAll()
{
    m_model->selectAllOrNone();
}

void PhotoGalleryView::tapped(int row)
{
    if (m_editingMode) {
        m_model->toggleRow(row);
        return;
    }
    ScreenRouter::current()->showPhotoViewer(m_viewController, shownUrls(), row);
}

void PhotoGalleryView::filter()
{
    m_filterSheet = FilterSheet::filterSheetWithOptions(
        MediaGrid::storageFilterTitles(), this, [this](const QList<int> &checked) { filterDone(checked); });
    m_filterSheet->showWithSelectedItems(MediaGrid::indicesFromStorageFilter(m_filterOptions));
}

void PhotoGalleryView::filterDone(const QList<int> &checkedIndices)
{
    m_filterOptions = MediaGrid::storageFilterFromIndices(checkedIndices);
    reload();
}

void PhotoGalleryView::sort()
{
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();
    const ActionItemList entries {ActionItem::actionItem(localized("Name"), nullptr, {}),
        ActionItem::actionItem(localized("Size"), nullptr, {}),
        ActionItem::actionItem(localized("Date"), nullptr, {}),
        ActionItem::actionItem(localized("Type"), nullptr, {})};
    builder->setActionSheetBuilderDelegate(this);
    builder->presentActionSheetFromAnchor(m_sortButton, {}, entries, localized("Sort"));
}

void PhotoGalleryView::didSelectActionItem(const ActionItemPtr &item, int index)
{
    Q_UNUSED(item);
    const int code = MediaGrid::photoSortTypeForIndex(index);
    if (code >= 0)
        m_sortType = code;
    MediaMetadataList sorted = m_model->entries();
    MediaGrid::sortPhotos(sorted, m_sortType);
    m_model->setEntries(sorted);
}

void PhotoGalleryView::slideShow()
{
    if (m_model->rowCount() == 0)
        return;
    ScreenRouter::current()->showSlideshow(m_viewController, shownUrls());
}

void PhotoGalleryView::share()
{
    const QList<QUrl> urls = m_model->selectedUrls();
    ActionItemList entries;
    for (ShareEntry entry : MediaGrid::shareEntries(int(urls.size()), true)) {
        entries << ActionItem::actionItem(shareEntryTitle(entry), this,
            [this, entry, urls](QObject *) { shareWith(entry, urls, m_footer); });
    }
    if (entries.isEmpty())
        return;
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();
    builder->setActionSheetBuilderDelegate(nullptr);
    builder->presentActionSheetFromAnchor(m_footer, {}, entries, localized("Share to"));
}

void PhotoGalleryView::copy()
{
    MediaLibraryEditing::copySelection(m_model);
}

void PhotoGalleryView::trash()
{
    MediaLibraryEditing::askToDelete(m_footer, this, [this](QObject *anchor) { confimDelete(anchor); });
}

void PhotoGalleryView::confimDelete(QObject *)
{
    deleteSelectedEntries(m_model, [this](const QList<QUrl> &deleted) {
        // Deleted photos must not come back when the filter changes before the next load.
        const QSet<QUrl> gone(deleted.begin(), deleted.end());
        m_allItems.removeIf([&](const MediaMetadataPtr &entry) { return gone.contains(entry->url()); });
        updateSelectAllButtonState();
        updateSelectedItemState();
    });
    Setting::postNotificationOnMainThread(Notifications::EditingFinished);
}
