/*
 * Runs a media library's grid, footer and edit mode. Entries flow from setAllItems through reload,
 * which filters them and may sort them, into the model that the grid shows. Footer buttons call
 * back into the view's own methods; edit and cancel flip m_editingMode, which decides what a tap
 * does, and rebuild the footer. Selection changes in the model refresh the select-all title and
 * the enabled state of the selection buttons. Deleting ends with a notification that brings the
 * view back to cancel().
 */
#include "media/ui/MediaLibraryView.h"

#include "Shared/MediaPlayer/MediaGridRules.h"
#include "Shared/Setting/ActionItem.h"
#include "Shared/Setting/Setting.h"
#include "files/ui/FileCommands.h"
#include "media/ui/MediaGridDelegate.h"
#include "media/ui/MediaGridDelete.h"
#include "media/ui/MediaGridModel.h"
#include "media/ui/MediaGridView.h"
#include "media/ui/MediaLibraryEditing.h"
#include "media/ui/MediaLibraryFrame.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/services/ShareEntries.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ScreenRouter.h"
#include "platform/ui/SortMenu.h"
#include "platform/ui/Toolbar.h"

#include <QSet>

// The members are initialized in their declaration order, which matters here: m_frame needs the
// grid and footer already made, and m_sortType reads m_traits after the argument has been moved
// into it.
MediaLibraryView::MediaLibraryView(Traits traits, QWidget *parent)
    : QWidget(parent),
      m_traits(std::move(traits)),
      m_gridView(new MediaGridView(this)),
      m_model(new MediaGridModel(this)),
      m_footer(new Toolbar(this)),
      m_frame(new MediaLibraryFrame(this, m_gridView, m_footer)),
      m_sortType(m_traits.sortType)
{
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));
    m_gridView->setGridModel(m_model);
    m_gridView->gridDelegate()->setThumbnailSource([](const QUrl &url, const MediaMetadataPtr &) {
        return MediaGridDelegate::libraryThumbnail(url, true);
    });
    connect(m_gridView, &MediaGridView::tapped, this, &MediaLibraryView::tapped);
    connect(m_model, &MediaGridModel::selectionChanged, this, [this] {
        updateSelectAllButtonState();
        updateSelectedItemState();
    });
    m_footer->setTintColor(QColor(0x02, 0x5a, 0xbd));
    // Whoever finishes an edit action posts this name. A view that is not in edit mode ignores it,
    // because cancel() returns early.
    NotificationCenter::defaultCenter()->addObserver(
        this, Notifications::EditingFinished, [this](const QVariant &) { cancel(); });
    // Builds the browse toolbar, so the footer has buttons before any entries arrive.
    setEditMode(false);
}

MediaLibraryView::~MediaLibraryView()
{
    NotificationCenter::defaultCenter()->removeObserver(this);
    // The builder is shared and outlives this view, so it must not keep a pointer to it. A
    // delegate set by someone else is left alone.
    if (ActionSheetBuilder::builder()->actionSheetBuilderDelegate() == this)
        ActionSheetBuilder::builder()->setActionSheetBuilderDelegate(nullptr);
}

void MediaLibraryView::setAllItems(const MediaMetadataList &items)
{
    m_allItems = items;
    allItemsChanged();
    reload();
}

void MediaLibraryView::reload()
{
    // Cleared before the entries change, so no selected URL stays behind for an entry that the
    // filter now hides.
    m_model->clearSelection();
    MediaMetadataList shown =
        MediaGrid::filterByStorage(m_allItems, m_filterOptions, Setting::sharedInstance()->storages);
    // Otherwise the library's order: a chosen sort lasts until the next reload.
    if (m_traits.sortOnReload)
        sortEntries(shown);
    m_model->setEntries(shown);
    // Called directly, since the row count in the select-all title can change even when the
    // selection was already empty and did not change.
    updateSelectAllButtonState();
    updateSelectedItemState();
}

void MediaLibraryView::mediaCached(const QUrl &itemUrl)
{
    // The notification covers files of every type, so a video view, for example, skips a cached
    // photo.
    if (Setting::detectFileType(itemUrl.fileName()) == m_traits.fileType)
        m_gridView->thumbnailArrived(itemUrl);
}

void MediaLibraryView::processCache()
{
    m_gridView->queueVisible();
}

void MediaLibraryView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_frame->layout();
}

// The view is the button's parent, but setToolItems deletes the button earlier, when the toolbar
// is next replaced. The image name doubles as the object name, by which a button can be found.
BarButtonItem *MediaLibraryView::toolButton(const QString &image, void (MediaLibraryView::*action)())
{
    auto *item = new BarButtonItem(
        iconNamed(image), [this, action] { (this->*action)(); }, this);
    item->setStyle(BarButtonItem::Style::Plain);
    item->setObjectName(image);
    return item;
}

void MediaLibraryView::setEditMode(bool editing)
{
    QList<BarButtonItem *> items;
    // Only the list is emptied. The buttons are also held in m_toolItems, through which
    // setToolItems deletes them.
    m_selectionButtons.clear();
    if (editing) {
        items << toolButton(QStringLiteral("tool_cancel"), &MediaLibraryView::cancel);
        if (m_traits.share)
            m_selectionButtons << toolButton(QStringLiteral("tool_share"), &MediaLibraryView::share);
        // These go into m_selectionButtons first, so that they are enabled and disabled together,
        // and then into the toolbar behind the cancel button.
        m_selectionButtons << toolButton(QStringLiteral("tool_copy"), &MediaLibraryView::copy)
                           << toolButton(QStringLiteral("tool_trash"), &MediaLibraryView::trash);
        for (const QPointer<BarButtonItem> &button : std::as_const(m_selectionButtons))
            items << button;
    } else {
        // Kept apart from the other buttons because sort() anchors its menu to it. The pointer
        // turns null once edit mode has replaced the toolbar.
        m_sortButton = toolButton(QStringLiteral("tool_sort"), &MediaLibraryView::sort);
        items = {toolButton(QStringLiteral("tool_select"), &MediaLibraryView::edit),
            toolButton(QStringLiteral("tool_filter"), &MediaLibraryView::filter), m_sortButton};
        if (m_traits.slideshow)
            items << toolButton(QStringLiteral("tool_play"), &MediaLibraryView::slideShow);
    }
    MediaLibraryEditing::setToolItems(m_footer, m_toolItems, items);
    m_model->setEditing(editing);
    // Freshly made buttons do not know the selection yet; with nothing selected, copy and trash
    // start disabled.
    updateSelectedItemState();
}

void MediaLibraryView::updateSelectedItemState()
{
    MediaLibraryEditing::enableWithSelection(m_selectionButtons, m_model);
}

void MediaLibraryView::updateSelectAllButtonState()
{
    // Outside edit mode the left button is not the select-all button, so its title must not be
    // touched.
    BarButtonItem *button =
        m_editingMode && m_viewController ? m_viewController->leftBarButtonItem() : nullptr;
    if (button)
        button->setTitle(MediaGrid::selectAllTitle(m_model->selection().count(), m_model->rowCount()));
}

void MediaLibraryView::edit()
{
    // Set before the select-all button appears, since its title is updated only in edit mode.
    m_editingMode = true;
    m_model->clearSelection();
    MediaLibraryEditing::showSelectAllButton(m_viewController, [this] { selectAll(); });
    setEditMode(true);
}

void MediaLibraryView::cancel()
{
    // Without this check, a notification arriving while browsing would remove a left button that
    // edit() did not put there.
    if (!m_editingMode)
        return;
    // Reset before the selection is cleared, so the resulting selection change leaves the title of
    // the outgoing button alone.
    m_editingMode = false;
    m_model->clearSelection();
    MediaLibraryEditing::removeSelectAllButton(m_viewController);
    setEditMode(false);
}

void MediaLibraryView::selectAll()
{
    m_model->selectAllOrNone();
}

void MediaLibraryView::tapped(int row)
{
    if (m_editingMode)
        m_model->toggleRow(row);
    else
        open(row);
}

void MediaLibraryView::filter()
{
    m_filterSheet = FilterSheet::filterSheetWithOptions(
        MediaGrid::storageFilterTitles(), this, [this](const QList<int> &checked) { filterDone(checked); });
    m_filterSheet->showWithSelectedItems(MediaGrid::indicesFromStorageFilter(m_filterOptions));
}

void MediaLibraryView::filterDone(const QList<int> &checkedIndices)
{
    // The checked rows become a storage mask, which stays in m_filterOptions and so applies to
    // later reloads too.
    m_filterOptions = MediaGrid::storageFilterFromIndices(checkedIndices);
    reload();
}

void MediaLibraryView::sort()
{
    presentSortMenu(m_sortButton, this, m_traits.sortTitles);
}

// Called with the position picked in the sort menu. The subclass maps it to a sort code, and a
// negative code leaves the grid as it is.
void MediaLibraryView::didSelectActionItem(const ActionItemPtr &, int index)
{
    const int type = sortTypeForIndex(index);
    if (type < 0)
        return;
    m_sortType = type;
    // The selection is kept by URL, so it follows its entries to their new places.
    MediaMetadataList shown = m_model->entries();
    // Sorts a copy of the entries now shown; m_allItems keeps the library's order, which a reload
    // without sortOnReload goes back to.
    sortEntries(shown);
    m_model->setEntries(shown);
}

void MediaLibraryView::slideShow()
{
    if (m_model->rowCount() == 0)
        return;
    ScreenRouter::current()->showSlideshow(m_viewController, m_model->urls());
}

ActionItemList MediaLibraryView::shareMenuEntries()
{
    ActionItemList entries;
    // Taken when the menu is built and captured by value, so the chosen entry shares these files
    // even if the selection changes while the menu is open.
    const QList<QUrl> urls = m_model->selectedUrls();
    for (ShareEntry entry : MediaGrid::shareEntries(int(urls.size()), m_traits.socialShare)) {
        entries << ActionItem::actionItem(shareEntryTitle(entry), this,
            [this, entry, urls](QObject *anchor) { shareWith(entry, urls, anchor ? anchor : m_footer); });
    }
    return entries;
}

void MediaLibraryView::share()
{
    const ActionItemList entries = shareMenuEntries();
    if (entries.isEmpty())
        return;
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();
    // The share entries carry their own actions. Clearing the delegate keeps a pick here from
    // reaching didSelectActionItem, which would read its index as a sort choice.
    builder->setActionSheetBuilderDelegate(nullptr);
    builder->presentActionSheetFromAnchor(m_footer, {}, entries, localized("Share to"));
}

void MediaLibraryView::copy()
{
    FileCommands::copyToPhone(m_model->selectedUrls());
}

void MediaLibraryView::trash()
{
    // The deletion itself runs from the callback, once the question has been answered.
    FileCommands::askToDelete(m_footer, this, [this] { confimDelete(nullptr); });
}

void MediaLibraryView::confimDelete(QObject *)
{
    deleteSelectedEntries(m_model, [this](const QList<QUrl> &deleted) {
        // Deleted entries must not come back with the next filter or sort before the library reloads.
        const QSet<QUrl> gone(deleted.begin(), deleted.end());
        m_allItems.removeIf([&](const MediaMetadataPtr &entry) { return gone.contains(entry->url()); });
        // The deleted entries lower the row count, so the title is worked out again from the new
        // counts.
        updateSelectAllButtonState();
        updateSelectedItemState();
    });
    // Ends edit mode by way of the observer set in the constructor, which calls cancel().
    Setting::postNotificationOnMainThread(Notifications::EditingFinished);
}
