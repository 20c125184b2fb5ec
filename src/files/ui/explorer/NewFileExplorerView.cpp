/*
 * Lists one folder on a worker and shows it as tiles or rows, with a search header, toolbar,
 * transfer bar and a banner for an unreachable reader. reload() copies what the worker needs into
 * a request, runListing() fetches, filters, compares and sorts, and the result returns to the main
 * thread, which sets the banner and passes changed entries to applyListing(). While a reader
 * folder loads for the first time, its batches are appended to the model until the full list
 * replaces them. Selection is held as row numbers, so it must be cleared or shifted when rows
 * move.
 */
#include "files/ui/explorer/NewFileExplorerView.h"

#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/Setting.h"
#include "device/Configuration.h"
#include "device/SecuredUSBQuery.h"
#include "files/FileSearch.h"
#include "files/ui/DeviceStatusView.h"
#include "files/ui/FileTransferView.h"
#include "files/ui/cells/FileCVC.h"
#include "files/ui/explorer/ExplorerRules.h"
#include "files/ui/explorer/FileExplorerModel.h"
#include "files/ui/explorer/NewFileExplorerVC.h"
#include "platform/Background.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ScreenRouter.h"
#include "platform/ui/Toolbar.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QHash>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <mutex>
#include <thread>

namespace {

// What the listing worker needs, copied on the main thread.
struct ListingRequest
{
    QUrl url;
    // Entries on screen when the request was made; read only if compareWithShown is set.
    FileItemList shown;
    bool compareWithShown = false;
    bool showHidden = true;
    int sortType = FileSortNameAscending;
    bool askSecuredUSB = false; // a "zkw2" reader's root, until it has answered 0 or 2
    QString readerIp;
    // Only dereferenced back on the main thread.
    QPointer<ViewController> presenter;
    QString docPath;
    FileSystemClientDelegate *delegate = nullptr; // only while the first load streams
};

// Hands streamed batches to the view while it exists. The worker's result keeps it alive until
// after every batch has been delivered on the main thread.
class BatchRelay : public FileSystemClientDelegate
{
public:
    explicit BatchRelay(NewFileExplorerView *view) : m_view(view) { }
    void fileSystemClientFoundNewItems(const FileItemList &items) override
    {
        if (m_view)
            m_view->fileSystemClientFoundNewItems(items);
    }

private:
    // Turns null when the view is destroyed, so a batch delivered after that is dropped.
    QPointer<NewFileExplorerView> m_view;
};

// Takes one of three forms: a list, unchanged, or readerUnreachable. The list stays empty in the
// last two, so check the flags first; applying that empty list would wipe the entries shown.
struct ListingOutcome
{
    FileItemList list;
    bool unchanged = false;
    bool readerUnreachable = false; // the reader's listing failed: what is shown stays
};

// "a/b.txt" gives "b.txt", and a name without a slash comes back whole. The hidden-name test looks
// at this part alone: "a/.b" counts as hidden, ".a/b" does not.
QString lastComponent(const QString &name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? name : name.mid(slash + 1);
}

// The reader's secured-USB status at its root; the record is changed on the main thread.
void checkSecuredUSB(const QString &ip, const QPointer<ViewController> &presenter)
{
    const int status = SecuredUSBQuery::current()->usbStatus();
    // No answer changes nothing, so a later listing of the root asks again.
    if (status == SecuredUSBStatusNoAnswer)
        return;
    runOnMain([status, ip, presenter] {
        const ServerItemPtr current = Setting::sharedInstance()->serverItem();
        // The reader may have been switched while the question was out; an answer from the old
        // address must not touch the new record.
        if (!current || current->ip != ip)
            return;
        if (status == SecuredUSBStatusUnlocked || status == SecuredUSBStatusNone) {
            // A changed copy replaces the record, so code still holding the old pointer does not
            // see its fields change midway. loggedIn is never lowered here: Unlocked sets it, None
            // keeps the previous value.
            auto checked = std::make_shared<ServerItem>(*current);
            checked->loggedIn = checked->loggedIn || status == SecuredUSBStatusUnlocked;
            // Once this is set, reload() stops asking for this reader. A locked answer does not
            // set it, so the next listing of the root asks again.
            checked->skipSecuredUSBVerification = true;
            Setting::sharedInstance()->setServerItem(checked);
        } else if (status == SecuredUSBStatusLocked) {
            ScreenRouter::current()->showSecuredUSBUnlock(presenter);
        }
    });
}

// Runs on the worker. A URL whose scheme is neither file nor webdav gives an empty list, not an
// error.
ListingOutcome runListing(const ListingRequest &request)
{
    ListingOutcome outcome;
    FileItemList list;
    const QString scheme = request.url.scheme().toLower();
    QString path = request.url.path(QUrl::FullyDecoded);
    // A URL with only a host has an empty path; it has to count as the root for the secured-USB
    // check below.
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (scheme == QLatin1String("file")) {
        const QString local = request.url.toLocalFile();
        recursivePath(local, list, false, LocalListingVariant::Explorer);
        ExplorerRules::removePrivateFolders(list, local, request.docPath);
    } else if (scheme == QLatin1String("webdav")) {
        const ServerItemPtr reader = Setting::sharedInstance()->serverItem();
        if (reader && request.askSecuredUSB && path == QLatin1String("/"))
            checkSecuredUSB(request.readerIp, request.presenter);
        // Stays false when no reader is set, so that case is reported like a failed listing.
        bool listed = false;
        if (reader) {
            WebDAVClient client;
            client.setDelegate(request.delegate);
            listed = client.listDir(request.url, list);
        }
        if (!listed) {
            // Returns before the comparison, so a failed request is not taken for a folder that
            // has become empty.
            outcome.readerUnreachable = true;
            return outcome;
        }
    }
    // Filtered before the comparison because the shown entries went through the same filter;
    // hidden names left in here would make an unchanged folder look changed.
    if (!request.showHidden) {
        list.removeIf(
            [](const FileItemPtr &item) { return lastComponent(item->name).startsWith(QLatin1Char('.')); });
    }
    // An unchanged folder skips the media queue and the sort, and the view then keeps its model
    // and selection.
    if (request.compareWithShown && ExplorerRules::isUnchangedListing(request.shown, list)) {
        outcome.unchanged = true;
        return outcome;
    }
    QList<QUrl> media;
    for (const FileItemPtr &item : std::as_const(list)) {
        if (isMediaFileType(Setting::detectFileType(item->name)))
            media << Setting::urlWithFullPath(request.url, item);
    }
    if (!media.isEmpty())
        MediaCenter::defaultCenter()->addMediaURLsToDownloadQueue(media);
    // Uses the sort type copied with the request. applyListing() sorts again on the main thread,
    // as the choice may have changed while the worker ran.
    ExplorerRules::sortItems(list, request.sortType);
    outcome.list = list;
    return outcome;
}

} // namespace

// The closing setEditMode(false) and updateData() use the model, delegate, toolbar and banner, so
// they must stay after the set-up of those. No listing starts here; that takes a call to reload().
NewFileExplorerView::NewFileExplorerView(QWidget *parent)
    : QWidget(parent),
      m_gridView(new QListView(this)),
      m_model(new FileExplorerModel(this)),
      m_footer(new Toolbar(this)),
      m_searchHeader(new SearchCRV(this)),
      m_transferView(new FileTransferView(this)),
      m_statusView(new DeviceStatusView(this)),
      m_scrollIdle(new QTimer(this))
{
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));
    m_gridView->setModel(m_model);
    m_delegate = FileCVCDelegate::installOn(m_gridView);
    // A scroll bar that appears or vanishes changes the viewport's width without resizing this
    // view, so the viewport has to be watched itself.
    m_gridView->viewport()->installEventFilter(this);
    connect(m_gridView, &QListView::clicked, this, &NewFileExplorerView::tapped);
    connect(m_delegate, &FileCVCDelegate::accessoryTapped, this,
        [this](const QModelIndex &index) { showFileInfoForIndexPath(index.row()); });

    // A scroll counts as ended once the position has rested for a moment.
    m_scrollIdle->setSingleShot(true);
    m_scrollIdle->setInterval(200);
    connect(m_scrollIdle, &QTimer::timeout, this, &NewFileExplorerView::processCache);
    // Each move restarts the timer: moves at 0, 100 and 250 ms lead to one processCache() at 450
    // ms. The overload without arguments is chosen because start(int) would take the scroll
    // position as the interval.
    connect(m_gridView->verticalScrollBar(), &QScrollBar::valueChanged, m_scrollIdle,
        qOverload<>(&QTimer::start));

    // Hidden explicitly, or the banner would appear together with its parent and
    // readerUnreachable() would answer true.
    m_statusView->hide();
    connect(m_statusView, &DeviceStatusView::tapped, this, &NewFileExplorerView::reload);

    m_footer->setTintColor(QColor(0x02, 0x5a, 0xbd));
    m_searchHeader->setDelegate(this);
    m_searchHeader->searchBar()->setPlaceholder(localized("Search"));

    NotificationCenter::defaultCenter()->addObserver(
        this, Notifications::EditingFinished, [this](const QVariant &) { editFinished(); });
    setEditMode(false);
    updateData();
}

NewFileExplorerView::~NewFileExplorerView()
{
    // The observer's callback captures this view, so it must be removed before the view is gone.
    NotificationCenter::defaultCenter()->removeObserver(this);
    // The builder is shared; its delegate is cleared only if it is this view, so another view's
    // stays in place.
    if (ActionSheetBuilder::builder()->actionSheetBuilderDelegate() == this)
        ActionSheetBuilder::builder()->setActionSheetBuilderDelegate(nullptr);
}

// Sets the folder but does not list it. The model gets the URL too, because mediaCached() compares
// URLs built by the model while fullUrl() builds from m_url; the two must agree.
void NewFileExplorerView::setUrl(const QUrl &url)
{
    m_url = url;
    m_model->setFolderUrl(url);
    SearchBar *bar = m_searchHeader->searchBar();
    bar->setScopeButtonTitles(searchScopeTitles());
    bar->setSelectedScopeButtonIndex(0);
}

const FileItemList &NewFileExplorerView::items() const
{
    return m_model->items();
}

QUrl NewFileExplorerView::fullUrl(const FileItemPtr &item) const
{
    return Setting::urlWithFullPath(m_url, item);
}

QStringList NewFileExplorerView::searchScopeTitles() const
{
    // A URL that belongs to no known storage gets the scope titles of a USB storage.
    const StorageInfoPtr storage = Setting::storageForURL(m_url);
    return FileSearchRules::scopeTitles(storage ? storage->type : StorageTypeUSB);
}

// A call while a listing runs is dropped, not queued. The settings are read here, on the main
// thread, so the worker sorts and filters by the values of this moment even if the user changes
// them meanwhile.
void NewFileExplorerView::reload()
{
    if (m_loading)
        return;
    m_loading = true;
    Setting *setting = Setting::sharedInstance();
    ListingRequest request;
    request.url = m_url;
    request.shown = m_model->items();
    // Before the first load there is nothing complete to compare with. In open-in mode the entries
    // shown come from the incoming file's folder, which need not be m_url, so the new list is
    // applied without a comparison.
    request.compareWithShown = m_loaded && !m_openInMode;
    request.showHidden = setting->showHiddenFiles;
    request.docPath = setting->docPath;
    request.sortType = setting->fileSortType;
    if (const ServerItemPtr reader = setting->serverItem()) {
        request.askSecuredUSB = reader->model == QLatin1String("zkw2") && !reader->skipSecuredUSBVerification;
        request.readerIp = reader->ip;
        request.presenter = m_viewController;
    }
    std::shared_ptr<BatchRelay> relay;
    if (!m_loaded) {
        relay = std::make_shared<BatchRelay>(this);
        request.delegate = relay.get();
    }
    // The relay stays alive on the main thread until the batches queued before the result have run.
    Background::run(
        this, [request, relay] { return runListing(request); },
        [this, relay](std::optional<ListingOutcome> outcome) {
            // Reset before the result is looked at; otherwise a run that ends without one would
            // block later reloads.
            m_loading = false;
            if (!outcome)
                return;
            setReaderReachable(!outcome->readerUnreachable);
            if (!outcome->readerUnreachable && !outcome->unchanged)
                applyListing(outcome->list);
        });
}

// Replaces the rows with the full list. Selected row numbers would point at other entries
// afterwards, so the selection is cleared first, and waiting batches are dropped because the full
// list covers them.
void NewFileExplorerView::applyListing(const FileItemList &list)
{
    // An empty first listing leaves the view as it is, still streaming its next one.
    if (list.isEmpty() && m_model->items().isEmpty() && m_preloadItems.isEmpty())
        return;
    FileItemList sorted = list;
    ExplorerRules::sortItems(sorted);
    m_preloadItems.clear();
    m_selectedItems.clear();
    m_model->setChecked(m_selectedItems);
    m_model->setItems(sorted);
    // From here on fileSystemClientFoundNewItems() ignores batches, and reload() neither streams
    // nor, outside open-in mode, skips the comparison.
    m_loaded = true;
    updateSelectedItemState();
}

bool NewFileExplorerView::readerUnreachable() const
{
    // isHidden() reports the banner's own state. isVisible() would also be false while the whole
    // view is off screen.
    return !m_statusView->isHidden();
}

void NewFileExplorerView::setReaderReachable(bool reachable)
{
    // Equal values mean the banner is already right: hidden while reachable, or shown while not.
    // The layout is then left alone.
    if (m_statusView->isHidden() == reachable)
        return;
    m_statusView->setVisible(!reachable);
    layoutSubviews();
}

void NewFileExplorerView::fileSystemClientFoundNewItems(const FileItemList &items)
{
    // The full list already holds these entries; appending them would show them twice.
    if (m_loaded)
        return;
    FileItemList batch = items;
    // Hidden names never flash up while the first load streams.
    if (!Setting::sharedInstance()->showHiddenFiles)
        batch.removeIf(
            [](const FileItemPtr &item) { return lastComponent(item->name).startsWith(QLatin1Char('.')); });
    m_preloadItems.append(batch);
    if (m_updating)
        return;
    m_updating = true;
    // Taken out and cleared before the append. A batch that arrives while the model is updating
    // waits in m_preloadItems for the next batch or the full list, and clearing afterwards would
    // lose it.
    const FileItemList shown = m_preloadItems;
    m_preloadItems.clear();
    m_model->appendItems(shown);
    m_updating = false;
}

void NewFileExplorerView::updateData()
{
    const bool grid = Setting::sharedInstance()->isGridMode;
    m_delegate->setIconMode(grid);
    m_delegate->setEditing(m_editingMode);
    m_model->setChecked(m_editingMode ? m_selectedItems : QList<int> {});
    layoutSubviews();
    m_model->refreshAll();
}

// Starts at the entry in the top left corner, or at row 0 if that point hits none, and stops at
// the first entry below the viewport, so a long folder is not walked to its end.
QList<int> NewFileExplorerView::visibleRows() const
{
    QList<int> rows;
    const QRect area = m_gridView->viewport()->rect();
    const QModelIndex first = m_gridView->indexAt(area.topLeft());
    for (int row = first.isValid() ? first.row() : 0; row < m_model->rowCount(); ++row) {
        const QRect rect = m_gridView->visualRect(m_model->index(row));
        if (rect.intersects(area))
            rows << row;
        else if (rect.top() > area.bottom())
            break;
    }
    return rows;
}

void NewFileExplorerView::processCache()
{
    QList<QUrl> urls;
    for (int row : visibleRows()) {
        const FileItemPtr item = m_model->itemAt(row);
        // The folder test comes first because a folder may carry a name that looks like a media
        // file.
        if (!item->isDirectory && isMediaFileType(Setting::detectFileType(item->name)))
            urls << fullUrl(item);
    }
    MediaCenter::defaultCenter()->addMediaURLsToDownloadQueue(urls);
}

// Redraws an entry whose metadata has arrived, if it is in this folder and on screen. For
// "/a/b/x.mp3" the parent is "/a/b"; both sides get a closing slash, so a folder URL of "/a/b" or
// "/a/b/" matches.
void NewFileExplorerView::mediaCached(const QUrl &itemUrl)
{
    const auto withSlash = [](QString path) {
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        return path;
    };
    if (itemUrl.host() != m_url.host())
        return;
    const QString parent = itemUrl.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash).path();
    if (withSlash(parent) != withSlash(m_url.path()))
        return;
    const QString wanted = itemUrl.toString();
    for (int row : visibleRows()) {
        if (m_model->fullUrl(row).toString() == wanted) {
            m_model->refreshRow(row);
            return;
        }
    }
}

void NewFileExplorerView::fileStartTransferring()
{
    // layoutSubviews() decides from inTransferring whether the transfer bar shows, so a new layout
    // is enough to bring it up.
    layoutSubviews();
}

bool NewFileExplorerView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_gridView->viewport() && event->type() == QEvent::Resize)
        updateItemSize();
    // The event is passed on, so the grid still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void NewFileExplorerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

// Works inwards from both edges: toolbar and transfer bar take their height from the bottom,
// search header and banner from the top, and the grid gets the rest. With a banner of 40 the grid
// starts at 44 + 40 = 84.
void NewFileExplorerView::layoutSubviews()
{
    const int w = width();
    int bottom = height() - Toolbar::Height;
    m_footer->setGeometry(0, bottom, w, Toolbar::Height);
    if (Setting::sharedInstance()->inTransferring) {
        const int h = m_transferView->sizeThatFits(QSize(w, 0)).height();
        bottom -= h;
        m_transferView->setGeometry(0, bottom, w, h);
        m_transferView->show();
    } else {
        m_transferView->hide();
    }
    constexpr int headerHeight = 44;
    m_searchHeader->setGeometry(0, 0, w, headerHeight);
    int top = headerHeight;
    if (!m_statusView->isHidden()) {
        m_statusView->setGeometry(0, top, w, m_statusView->preferredHeight());
        top += m_statusView->preferredHeight();
    }
    // In a very low window the bars can need more than the full height; the grid then gets 0
    // instead of a negative height.
    m_gridView->setGeometry(0, top, w, qMax(0, bottom - top));
    updateItemSize();
}

void NewFileExplorerView::updateItemSize()
{
    // The viewport's width is current only once the grid has had its own resize, which a hidden
    // grid gets when it is first shown: the viewport's resize re-runs this.
    m_delegate->updateItemSize(m_gridView, Setting::sharedInstance()->isGridMode);
}

BarButtonItem *NewFileExplorerView::toolButton(const QString &image, void (NewFileExplorerView::*action)())
{
    auto *item = new BarButtonItem(
        iconNamed(image), [this, action] { (this->*action)(); }, this);
    item->setStyle(BarButtonItem::Style::Plain);
    item->setObjectName(image);
    return item;
}

void NewFileExplorerView::setEditMode(bool editing)
{
    m_selectedItems.clear();
    // Remembered so that the old buttons can be deleted after the footer has taken the new ones.
    const QList<QPointer<BarButtonItem>> old = m_toolItems;
    QList<BarButtonItem *> items;
    if (!editing) {
        const bool grid = Setting::sharedInstance()->isGridMode;
        m_sortButton = toolButton(QStringLiteral("tool_sort"), &NewFileExplorerView::sort);
        items = {toolButton(QStringLiteral("tool_select"), &NewFileExplorerView::edit),
            toolButton(QStringLiteral("tool_new_folder"), &NewFileExplorerView::newFolder),
            toolButton(grid ? QStringLiteral("tool_list") : QStringLiteral("tool_grid"),
                &NewFileExplorerView::switchViewMode),
            m_sortButton, toolButton(QStringLiteral("tool_refresh"), &NewFileExplorerView::refresh)};
    } else {
        m_shareButton = toolButton(QStringLiteral("tool_share"), &NewFileExplorerView::share);
        m_copyButton = toolButton(QStringLiteral("tool_copy"), &NewFileExplorerView::copy);
        m_trashButton = toolButton(QStringLiteral("tool_trash"), &NewFileExplorerView::trash);
        items = {toolButton(QStringLiteral("tool_cancel"), &NewFileExplorerView::cancel), m_shareButton,
            m_copyButton, m_trashButton};
    }
    // Puts a flexible space between neighbours: five buttons make nine items, the four of edit
    // mode seven. The spaces go into m_toolItems as well, so the next switch deletes them too.
    QList<BarButtonItem *> withSpaces;
    m_toolItems.clear();
    for (BarButtonItem *item : std::as_const(items)) {
        if (!withSpaces.isEmpty())
            withSpaces << BarButtonItem::flexibleSpace(this);
        withSpaces << item;
    }
    for (BarButtonItem *item : std::as_const(withSpaces))
        m_toolItems << item;
    m_footer->setItems(withSpaces);
    // Deletion is deferred because this method is often reached from the handler of one of these
    // very buttons, which must still exist when the handler returns.
    for (const QPointer<BarButtonItem> &item : old) {
        if (item)
            item->deleteLater();
    }
    updateSelectedItemState();
    m_model->setChecked({});
    m_delegate->setEditing(editing, true);
}

void NewFileExplorerView::updateSelectedItemState()
{
    const bool any = !m_selectedItems.isEmpty();
    // These pointers are null until edit mode is first entered and again once the old buttons have
    // been deleted.
    for (BarButtonItem *item : {m_shareButton.data(), m_copyButton.data(), m_trashButton.data()}) {
        if (item)
            item->setEnabled(any);
    }
}
