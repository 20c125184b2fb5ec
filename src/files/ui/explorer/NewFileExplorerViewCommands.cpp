// The explorer's touches, toolbar commands, opening of entries and search answers.
#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/ActionSheetBuilder.h"
#include "Shared/Setting/Setting.h"
#include "files/FileHandle.h"
#include "files/FileOpener.h"
#include "files/FileTask.h"
#include "files/NewFolder.h"
#include "files/ui/cells/FileCVC.h"
#include "files/ui/explorer/ExplorerRules.h"
#include "files/ui/explorer/FileExplorerModel.h"
#include "files/ui/explorer/NewFileExplorerVC.h"
#include "files/ui/explorer/NewFileExplorerView.h"
#include "platform/Alerts.h"
#include "platform/Background.h"
#include "platform/Localization.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/NotificationNames.h"
#include "platform/services/ShareEntries.h"
#include "platform/services/ShareTargets.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ScreenLogging.h"
#include "platform/ui/ScreenRouter.h"
#include "platform/ui/SortMenu.h"
#include "platform/ui/Toolbar.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QTimer>

namespace {

// Ties the alert's answer to the new-folder request; newFolder() ignores answers with another tag.
constexpr int NewFolderAlertTag = 100;

// Closing slashes are cut first, so "docs/photos/" gives "photos". The length test keeps a lone
// "/" from being cut in the loop; its last component is then empty.
QString lastComponent(const QString &name)
{
    QString trimmed = name;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

void pushExplorer(NewFileExplorerVC *from, const QUrl &url, const QString &title)
{
    // Without a controller, or one outside a navigation stack, there is nowhere to push to. The
    // test comes before the new screen is created, so none is left without an owner.
    if (!from || !from->navigationController())
        return;
    auto *next = new NewFileExplorerVC;
    next->setUrl(url);
    next->setTitle(title);
    from->navigationController()->pushViewController(next, true);
}

} // namespace

// A click on an entry's accessory also arrives here as a click on the row. takeAccessoryClick()
// filters it out, or the entry would open on top of the info the accessory shows.
void NewFileExplorerView::tapped(const QModelIndex &index)
{
    if (!index.isValid() || m_delegate->takeAccessoryClick())
        return;
    if (m_editingMode)
        toggleSelection(index.row());
    else
        selectFileItemAtIndexPath(index.row());
}

// A folder opens as a new explorer screen and this view keeps its own URL. For a file, the plan
// gets the whole shown list and a way to build each entry's URL, and the router opens it.
void NewFileExplorerView::selectFileItemAtIndexPath(int row)
{
    const FileItemPtr item = m_model->itemAt(row);
    if (!item)
        return;
    if (item->isDirectory) {
        pushExplorer(m_viewController, fullUrl(item), lastComponent(item->name));
        return;
    }
    const FileOpenPlan plan =
        FileOpener::plan(m_model->items(), item, [this](const FileItemPtr &entry) { return fullUrl(entry); });
    ScreenRouter::current()->openFile(m_viewController, plan, infoAnchorForRow(row));
}

PopoverAnchor NewFileExplorerView::infoAnchorForRow(int row) const
{
    // visualRect() counts from the grid's viewport, the anchor from this view, so the grid's
    // position is added: a cell at (10, 20) in a grid placed at (0, 44) becomes (10, 64).
    const QRect cell =
        m_gridView->visualRect(m_model->index(row)).translated(m_gridView->geometry().topLeft());
    return PopoverAnchor::atRect(const_cast<NewFileExplorerView *>(this), cell,
        ExplorerRules::infoPopoverArrow(cell, size(), QSize(320, 420)));
}

void NewFileExplorerView::showFileInfoForIndexPath(int row)
{
    const FileItemPtr item = m_model->itemAt(row);
    if (!item)
        return;
    ScreenRouter::current()->showFileInfo(m_viewController, item, fullUrl(item), infoAnchorForRow(row));
}

// The left bar button must be set before rows can be toggled, since updateSelectAllButtonState()
// changes its title. cancel() undoes these steps in turn.
void NewFileExplorerView::edit()
{
    m_editingMode = true;
    m_selectedItems.clear();
    if (m_viewController) {
        m_viewController->setHidesBackButton(true);
        m_viewController->setLeftBarButtonItem(new BarButtonItem(
            localized("Select All"), [this] { selectAll(); }, m_viewController));
    }
    setEditMode(true);
}

void NewFileExplorerView::cancel()
{
    // The EditingFinished notification also reaches explorers that are not editing; they must not
    // lose their left bar button or rebuild their toolbar.
    if (!m_editingMode)
        return;
    m_editingMode = false;
    m_selectedItems.clear();
    if (m_viewController) {
        m_viewController->setLeftBarButtonItem(nullptr);
        m_viewController->setHidesBackButton(false);
    }
    setEditMode(false);
}

void NewFileExplorerView::toggleSelection(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // removeOne() answers false if the row was not selected, and the row is then appended. Tapping
    // 3, 1, 3 gives [3], [3, 1], [1], which keeps the order of selection.
    if (!m_selectedItems.removeOne(row))
        m_selectedItems << row;
    updateSelectAllButtonState();
    updateSelectedItemState();
    // The model must know the new checks before the row is redrawn.
    m_model->setChecked(m_selectedItems);
    m_model->refreshRow(row);
}

void NewFileExplorerView::selectAll()
{
    const int count = m_model->rowCount();
    // Anything short of a full selection becomes full, and a full one is cleared: with 5 rows and
    // 2 selected the first call selects rows 0 to 4, the second none.
    const bool selectEvery = m_selectedItems.size() < count;
    m_selectedItems.clear();
    if (selectEvery) {
        for (int row = 0; row < count; ++row)
            m_selectedItems << row;
    }
    updateSelectAllButtonState();
    updateSelectedItemState();
    m_model->setChecked(m_selectedItems);
    m_model->refreshAll();
}

void NewFileExplorerView::updateSelectAllButtonState()
{
    // The left button is there only while editing and only with a controller, so a missing one is
    // normal.
    BarButtonItem *button = m_viewController ? m_viewController->leftBarButtonItem() : nullptr;
    if (!button)
        return;
    button->setTitle(
        m_selectedItems.size() == m_model->rowCount() ? localized("Deselect all") : localized("Select all"));
}

// The setting is flipped first because both calls read it: setEditMode() picks the icon of the
// mode to switch to next, and updateData() passes the new mode to the delegate and lays out the
// grid. The selection is cleared on the way.
void NewFileExplorerView::switchViewMode()
{
    Setting *setting = Setting::sharedInstance();
    setting->isGridMode = !setting->isGridMode;
    setEditMode(m_editingMode);
    updateData();
}

void NewFileExplorerView::sort()
{
    // The menu is anchored at the current sort button, which setEditMode() replaces on each return
    // to the normal toolbar. The choice comes back through didSelectActionItem().
    presentSortMenu(m_sortButton, this, fileSortTitles());
}

void NewFileExplorerView::didSelectActionItem(const ActionItemPtr &item, int index)
{
    Q_UNUSED(item);
    Setting *setting = Setting::sharedInstance();
    // Combines the current order with the chosen menu entry; a negative code means there is
    // nothing to change.
    const int code = ExplorerRules::nextSortType(setting->fileSortType, index);
    if (code < 0)
        return;
    // Stored before the sort, which is given no type of its own. The rows are reordered in place,
    // without a new listing.
    setting->fileSortType = code;
    FileItemList sorted = m_model->items();
    ExplorerRules::sortItems(sorted);
    m_model->setItems(sorted);
}

bool NewFileExplorerView::filenameIsValid(const QString &name)
{
    return ExplorerRules::filenameIsValid(name);
}

void NewFileExplorerView::newFolder()
{
    AlertPresenter::current()->showTextInput(NewFolderAlertTag, localized("New Folder"),
        localized("Enter a name for this folder"), {}, localized("Folder name"), false,
        {localized("Cancel"), localized("Save")}, this, [this](int tag, int button, const QString &text) {
            // Button 0 is Cancel and 1 is Save, in the order of the titles passed above.
            if (tag == NewFolderAlertTag && button != 0)
                createFolderFromInput(text);
        });
}

// Checks run from the trimmed name on: an invalid one gets an error, one already shown a warning,
// and an empty one that reaches the last test ends without a message. Only then does the worker
// create the folder.
void NewFileExplorerView::createFolderFromInput(const QString &text)
{
    const QString name = ExplorerRules::trimmedName(text);
    if (!filenameIsValid(name)) {
        AlertPresenter::current()->showMessage(ExplorerRules::invalidFilenameMessage(), localized("Error"));
        return;
    }
    for (const FileItemPtr &item : m_model->items()) {
        // The comparison is exact, including case, and ignores the kind of entry, so a file of
        // that name blocks the folder as well.
        if (item->name == name) {
            Setting::showMessage(localized("That folder already exists."), localized("Warning"));
            return;
        }
    }
    if (name.isEmpty())
        return;
    // The entry is built here so that it can be inserted on success without listing the folder
    // again.
    auto folder = FileItem::itemWithName(name);
    folder->isDirectory = true;
    folder->filetype = FileTypeFolder;
    folder->date = QDateTime::currentDateTime();
    const QUrl target = fullUrl(folder);
    Background::run(
        this, [target] { return NewFolder::create(target); },
        [this, folder, target](std::optional<bool> created) {
            // A worker without a result counts as a failure: the list stays as it is and only the
            // log tells.
            if (created.value_or(false))
                updateInsertedStateForFileItem(folder);
            else
                qCWarning(lcFilesScreens) << "New folder not created:" << loggableUrl(target);
        });
}

// Finds the new entry's place by sorting a copy. If the other entries keep their order, one row is
// inserted and the selection survives; otherwise the whole list is replaced and the selection
// cleared.
void NewFileExplorerView::updateInsertedStateForFileItem(const FileItemPtr &item)
{
    FileItemList sorted = m_model->items();
    sorted << item;
    ExplorerRules::sortItems(sorted);
    FileItemList rest = sorted;
    rest.removeOne(item);
    if (rest == m_model->items()) {
        // With rows A, C, D and C selected as row 1, a new B lands on row 1 and the selection
        // moves to row 2, still on C.
        const int row = int(sorted.indexOf(item));
        // Rows at or after the new one move down by one.
        for (int &selected : m_selectedItems) {
            if (selected >= row)
                ++selected;
        }
        m_model->setChecked(m_selectedItems);
        m_model->insertItem(row, item);
    } else {
        m_selectedItems.clear();
        m_model->setChecked(m_selectedItems);
        m_model->setItems(sorted);
        updateSelectedItemState();
    }
}

FileItemList NewFileExplorerView::selectedEntries() const
{
    FileItemList entries;
    for (int row : m_selectedItems) {
        // A row number without an entry is skipped, so the result can be shorter than the
        // selection.
        if (const FileItemPtr item = m_model->itemAt(row))
            entries << item;
    }
    return entries;
}

QList<QUrl> NewFileExplorerView::selectedUrls() const
{
    QList<QUrl> urls;
    for (const FileItemPtr &item : selectedEntries())
        urls << fullUrl(item);
    return urls;
}

void NewFileExplorerView::trash()
{
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();
    // This sheet's entry carries its own callback. A delegate left in the shared builder could
    // also be told of the choice, and this view's didSelectActionItem() takes an index as a sort
    // choice.
    builder->setActionSheetBuilderDelegate(nullptr);
    builder->presentActionSheetFromAnchor(m_footer, {},
        {ActionItem::actionItem(localized("Delete"), this, &NewFileExplorerView::confimDelete, true)},
        localized("Are you sure?"));
}

void NewFileExplorerView::confimDelete(QObject *anchor)
{
    Q_UNUSED(anchor);
    // Both lists are copies in the same order, so index i means the same entry in each. They must
    // be taken now, because leaving edit mode below clears the selection while the worker is still
    // deleting.
    const FileItemList entries = selectedEntries();
    const QList<QUrl> urls = selectedUrls();
    Background::run(
        this,
        [entries, urls] {
            FileItemList deleted;
            QList<QUrl> deletedUrls;
            WebDAVClient client;
            for (qsizetype i = 0; i < urls.size(); ++i) {
                // Stops at the first failure. If the second of three items fails, one entry is
                // returned, the log says 1 of 3, and the third is not tried.
                if (!client.deleteItem(urls.at(i)))
                    break;
                deleted << entries.at(i);
                deletedUrls << urls.at(i);
            }
            // Metadata is dropped only for items that are really gone.
            if (!deletedUrls.isEmpty())
                MediaCenter::defaultCenter()->removeMetadataAtPath(deletedUrls);
            return deleted;
        },
        [this, count = urls.size()](std::optional<FileItemList> deleted) {
            // The first failure ends the run without a message to the user.
            if (!deleted || deleted->size() < count)
                qCWarning(lcFilesScreens)
                    << "Delete stopped after" << (deleted ? deleted->size() : 0) << "of" << count << "items";
            // Runs after a partial delete too, so the entries already removed leave the screen.
            if (deleted)
                updateDeleteState(*deleted);
        });
    // Posted without waiting for the worker: edit mode ends at once, and the rows disappear when
    // the result arrives.
    Setting::postNotificationOnMainThread(Notifications::EditingFinished);
}

// Collects the row numbers first and removes them in one call; removing one at a time would shift
// the rows still to be found. The selection is cleared because its numbers no longer fit
// afterwards.
void NewFileExplorerView::updateDeleteState(const FileItemList &deleted)
{
    if (deleted.isEmpty())
        return;
    m_selectedItems.clear();
    m_model->setChecked(m_selectedItems);
    const FileItemList &shown = m_model->items();
    QList<int> rows;
    for (const FileItemPtr &item : deleted) {
        // Looks for the very entry that was deleted.
        qsizetype row = shown.indexOf(item);
        // A refresh may have replaced the entries meanwhile: then the same name and kind.
        if (row < 0) {
            for (qsizetype i = 0; i < shown.size(); ++i) {
                if (shown.at(i)->name == item->name && shown.at(i)->isDirectory == item->isDirectory) {
                    row = i;
                    break;
                }
            }
        }
        // An entry that is no longer shown needs no removal.
        if (row >= 0)
            rows << int(row);
    }
    m_model->removeItemRows(rows);
    updateSelectedItemState();
}

void NewFileExplorerView::share()
{
    // Each share entry keeps its own copy of the URLs, as the sheet is answered after this method
    // has returned and the selection may have changed by then.
    const QList<QUrl> urls = selectedUrls();
    QList<ActionItemPtr> entries;
    for (ShareEntry entry : ExplorerRules::shareEntries(selectedEntries())) {
        entries << ActionItem::actionItem(
            shareEntryTitle(entry), this, [entry, urls](QObject *anchor) { shareWith(entry, urls, anchor); });
    }
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();
    builder->setActionSheetBuilderDelegate(nullptr);
    builder->presentActionSheetFromAnchor(m_shareButton, {}, entries, localized("Share to"));
}

void NewFileExplorerView::copy()
{
    if (m_selectedItems.isEmpty())
        return;
    auto task = std::make_shared<FileTask>();
    task->action = FileTaskActionCopy;
    // The URLs go into the task in the order in which the rows were selected.
    task->items = selectedUrls();
    FileHandle::instance()->addFileTask(task);
}

// Shows the folder that holds an incoming file, then opens the file as if its row had been tapped.
// The listing is done directly, not on the worker, because the row must exist before it can be
// opened. m_url is not changed.
void NewFileExplorerView::openIncomingURL(const QUrl &fileUrl)
{
    m_openInMode = true;
    const QString path = fileUrl.toLocalFile();
    FileItemList list;
    const QString folder = QFileInfo(path).absolutePath();
    recursivePath(folder, list, false, LocalListingVariant::Explorer);
    ExplorerRules::removePrivateFolders(list, folder, Setting::sharedInstance()->docPath);
    Setting::removeHiddenFiles(list);
    ExplorerRules::sortItems(list);
    m_selectedItems.clear();
    m_model->setChecked(m_selectedItems);
    m_model->setItems(list);
    const QString name = fileUrl.fileName();
    for (qsizetype row = 0; row < list.size(); ++row) {
        // The row number fits the model because setItems() got this same sorted list. Folders are
        // passed over even if the name matches; with no match the folder is shown and nothing
        // opens.
        if (!list.at(row)->isDirectory && list.at(row)->name == name) {
            selectFileItemAtIndexPath(int(row));
            return;
        }
    }
}

void NewFileExplorerView::fileOpenIn(const QUrl &fileUrl)
{
    const QString name = fileUrl.fileName();
    // Only rows on screen are tried, since the anchor is the entry's rectangle; a name scrolled
    // out of view does nothing.
    for (int row : visibleRows()) {
        if (m_model->itemAt(row)->name != name)
            continue;
        OpenInService::current()->openIn(fileUrl, m_gridView, m_gridView->visualRect(m_model->index(row)));
        return;
    }
}

bool NewFileExplorerView::searchBarShouldBeginEditing()
{
    // The field asks while the click that focused it is still being delivered; a popover shown now
    // would take that same click for one outside it and close again.
    QTimer::singleShot(0, this, [this] {
        const QRect area = m_searchHeader->geometry();
        ScreenRouter::current()->showSearch(m_viewController, m_url, this,
            PopoverAnchor::atRect(
                this, area, ExplorerRules::infoPopoverArrow(area, size(), QSize(640, 560))));
    });
    // Refuses the edit, so the field stays a mere button for the search screen.
    return false;
}

void NewFileExplorerView::fileSearchDidSelectFileIn(const FileItemList &results, int index)
{
    // value() gives a null entry for an index outside the list, which ends the call below.
    const FileItemPtr chosen = results.value(index);
    if (!chosen)
        return;
    // Results can lie in other folders and storages than this view's, so their URLs are built from
    // the storages and not from m_url. The list is fetched once for all the results.
    const FileSearchStorages storages = currentSearchStorages();
    const auto resultUrl = [&storages](
                               const FileItemPtr &result) { return fileSearchResultUrl(result, storages); };
    if (chosen->isDirectory) {
        pushExplorer(m_viewController, resultUrl(chosen), lastComponent(chosen->name));
        return;
    }
    // Results of a type without a viewer open nothing.
    const FileOpenPlan plan = FileOpener::plan(results, chosen, resultUrl);
    if (plan.kind != FileOpenPlan::Kind::Information)
        ScreenRouter::current()->openFile(m_viewController, plan, {});
}

void NewFileExplorerView::fileSearchShowInfo(const QUrl &url)
{
    // The search passes just a URL, so there is no entry to hand over and no row to point at; the
    // info is anchored at the title instead.
    ScreenRouter::current()->showFileInfo(
        m_viewController, {}, url, PopoverAnchor::atTitle(m_viewController, QSize(320, 420)));
}
