/*
 * Shows the reader's volumes and the offline files as two rows, kept current by a cycle of search,
 * load and rebuild. beginSearch() starts a discovery pass; a detection, or the end of a pass
 * without one, starts a background load that delivers the offline items first and the reader's
 * listing after them. The results go into the storage list shared through Setting, and
 * reloadData() rebuilds both rows from it. m_loading admits one load at a time, and the worker
 * touches neither the widgets nor that list. Taps come back from the rows as notifications and end
 * in the screen router.
 */
#include "shell/ui/home/MainView.h"

#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/Setting/Setting.h"
#include "Shared/Setting/StorageRules.h"
#include "device/Configuration.h"
#include "device/SecuredUSBQuery.h"
#include "files/FileOpener.h"
#include "files/ui/DeviceStatusView.h"
#include "files/ui/FileTransferView.h"
#include "files/ui/cells/FileCVC.h"
#include "platform/Background.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/NotificationNames.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ScreenLogging.h"
#include "platform/ui/ScreenRouter.h"
#include "shell/ui/home/StorageCVC.h"
#include "shell/ui/home/StorageSV.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace {

// The small white activity spinner shown while the grid is pulled down.
class Spinner : public QWidget
{
public:
    explicit Spinner(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(20, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_timer.setInterval(80);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            // Twelve steps of 80 ms make one turn in 960 ms.
            m_step = (m_step + 1) % 12;
            update();
        });
        m_timer.start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        for (int i = 0; i < 12; ++i) {
            QColor c(Qt::white);
            // The spoke at m_step is the faintest and the one before it the brightest: at step 3,
            // spoke 3 gets (3 + 12 - 3) % 12 = 0 and alpha 0.25, spoke 2 gets 11 and alpha 1.0.
            // Adding 12 keeps the remainder from going negative.
            c.setAlphaF(0.25 + 0.75 * ((i + 12 - m_step) % 12) / 11.0);
            p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -5), QPointF(0, -9));
            p.rotate(30);
        }
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

QUrl readerRootUrl(const QString &readerName)
{
    QUrl url;
    url.setScheme(QStringLiteral("webdav"));
    url.setHost(readerName);
    url.setPath(QStringLiteral("/"));
    return url;
}

} // namespace

MainView::MainView(QWidget *parent) : QWidget(parent)
{
    m_search = [] { Configuration::defaultConfiguration()->search(); };
    m_zkwInfo = std::make_shared<StorageInfo>();
    m_zkwInfo->type = StorageTypeDevice;
    m_zkwInfo->name = localized("Zembrik Wireless");

    m_statusView = new DeviceStatusView(this);
    // Unavailable from the start, so a tap can begin a search before the first pass; while a pass
    // runs, beginSearch() has turned this off and taps do nothing.
    m_statusView->setUnavailable(true);
    connect(m_statusView, &DeviceStatusView::tapped, this, [this] {
        if (m_statusView->unavailable())
            beginSearch();
    });

    m_gridView = new QScrollArea(this);
    m_gridView->setFrameShape(QFrame::NoFrame);
    m_gridView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gridView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gridView->setWidgetResizable(false);
    m_gridContent = new QWidget;
    m_gridContent->setAutoFillBackground(true);
    QPalette palette = m_gridContent->palette();
    palette.setColor(QPalette::Window, QColor(0xe5, 0xe5, 0xe5));
    m_gridContent->setPalette(palette);
    m_gridView->viewport()->setPalette(palette);
    m_gridView->viewport()->setAutoFillBackground(true);
    m_gridView->setWidget(m_gridContent);
    for (int section = 0; section < 2; ++section) {
        m_headers[section] = new StorageSV(m_gridContent);
        m_headers[section]->setIndex(section);
        m_rows[section] = new StorageCVC(m_gridContent);
        m_rows[section]->setIndex(section);
        watchDrags(m_headers[section]);
        // A list view gets its mouse events on its viewport, so the filter sits there and not on
        // the row itself.
        watchDrags(m_rows[section]->viewport());
    }
    watchDrags(m_gridContent);
    watchDrags(m_gridView->viewport());

    m_transferView = new FileTransferView(this);
    m_transferView->hide();
    m_indicatorView = new Spinner(this);
    m_indicatorView->hide();

    auto *center = NotificationCenter::defaultCenter();
    center->addObserver(this, Notifications::StorageSeeAll,
        [this](const QVariant &object) { seeAllStorage(object.toInt()); });
    center->addObserver(this, Notifications::StorageFileItemSelected,
        [this](const QVariant &object) { selectStorageFileItem(object.value<IndexPath>()); });
    center->addObserver(
        this, Notifications::USBDeviceUnlocked, [this](const QVariant &) { usbDriveUnlocked(); });
    // Both the start and the end of a run only change the layout.
    center->addObserver(
        this, Notifications::FileStartTransferring, [this](const QVariant &) { layoutSubviews(); });
    // Comes last because it fills and lays out the children created above.
    reloadData();
}

MainView::~MainView()
{
    // A reload still running ends on its own (joined at quit); its results for this view are dropped.
    NotificationCenter::defaultCenter()->removeObserver(this);
}

void MainView::watchDrags(QWidget *widget)
{
    widget->installEventFilter(this);
}

void MainView::setStatusShown(bool shown, bool unavailable)
{
    m_statusShown = shown;
    m_statusView->setVisible(shown);
    if (shown)
        m_statusView->setUnavailable(unavailable);
}

void MainView::beginSearch()
{
    // Reset before m_search() runs, so a detection reported from within the search is not wiped.
    m_foundDevice = false;
    const ServerItemPtr server = Setting::sharedInstance()->serverItem();
    if (server && !server->title.isEmpty())
        setStatusShown(false, false);
    else
        setStatusShown(true, false);
    layoutSubviews();
    if (m_search)
        m_search();
}

void MainView::deviceSearchEnded()
{
    Setting *setting = Setting::sharedInstance();
    const ServerItemPtr server = setting->serverItem();
    const bool present = server && !server->title.isEmpty();
    // A banner left after the pass is marked unavailable, which makes a tap on it search again.
    setStatusShown(!present, true);
    if (!present)
        StorageRules::markReaderStoragesUnavailable(setting->storages);
    std::stable_sort(setting->storages.begin(), setting->storages.end(),
        [](const StorageInfoPtr &a, const StorageInfoPtr &b) { return a->orderedBefore(*b); });
    reloadData();
    // With no detection in this pass a load is still requested, so the offline files are refreshed
    // without a reader. m_foundDevice therefore means only that deviceDetected() has run since
    // beginSearch().
    if (!m_foundDevice)
        deviceDetected();
}

void MainView::deviceDetected()
{
    m_foundDevice = true;
    m_indicatorView->hide();
    // A reader that is there needs no "connecting" banner. Hidden only when the pass ends, it would
    // move every row up under the user's finger, with the reader's volumes and a locked drive's
    // passcode field already shown and tapped.
    const ServerItemPtr server = Setting::sharedInstance()->serverItem();
    if (m_statusShown && server && !server->title.isEmpty()) {
        setStatusShown(false, false);
        layoutSubviews();
    }
    if (m_loading)
        return;
    m_loading = true;
    startLoadThread();
}

// Reloads as deviceDetected() does, but leaves the banner, the spinner and m_foundDevice alone.
void MainView::usbDriveUnlocked()
{
    if (m_loading)
        return;
    m_loading = true;
    startLoadThread();
}

void MainView::startLoadThread()
{
    // The worker gets values only; the shared storage list changes on the main thread.
    Setting *setting = Setting::sharedInstance();
    const StorageInfoPtr offline = Setting::storageForType(StorageTypeOffline);
    const QString documents = offline ? offline->url.toLocalFile() : setting->docPath;
    const int sortType = setting->fileSortType;
    const bool showHidden = setting->showHiddenFiles;
    const ServerItemPtr server = setting->serverItem();
    const QString title = server ? server->title : QString();
    const QString readerName = server ? server->name : QString();
    // Only this model is asked about a drive's lock; for others the status stays
    // SecuredUSBStatusNone, which clears any passcode overlay.
    const bool securedUSB = server && server->model == QLatin1String("zkw2");
    QPointer<MainView> self(this);

    struct ReaderRoot
    {
        bool listed = false;
        QList<StorageInfoPtr> found;
        // Not asked (no reader, a failed listing, or a reader without a secured drive): no lock to show.
        int usbStatus = SecuredUSBStatusNone;
    };
    Background::run(
        this,
        [documents, showHidden, sortType, self, title, readerName, securedUSB] {
            FileItemList items;
            recursivePath(documents, items, false, LocalListingVariant::Home);
            if (!showHidden) {
                items.removeIf(
                    [](const FileItemPtr &item) { return item->name.startsWith(QLatin1Char('.')); });
            }
            sortFileItems(items, sortType);
            // Sent ahead of the reader's part, so the offline row need not wait for the network.
            // self is tested on the main thread, where the view is destroyed, so the view cannot
            // go away between the test and the call.
            runOnMain([self, items] {
                if (self)
                    self->applyOfflineItems(items);
            });

            ReaderRoot reader;
            // Without a title or a name there is nothing to ask; the unlisted result then has the
            // reader's volumes marked unavailable.
            if (!title.isEmpty() && !readerName.isEmpty()) {
                WebDAVClient client;
                FileItemList root;
                const QUrl rootUrl = readerRootUrl(readerName);
                reader.listed = client.listDir(rootUrl, root);
                if (reader.listed)
                    reader.found = StorageRules::storagesFromRoot(root, rootUrl);
                if (reader.listed && securedUSB)
                    reader.usbStatus = SecuredUSBQuery::current()->usbStatus();
            }
            return reader;
        },
        [this, readerName](std::optional<ReaderRoot> reader) {
            // A reload that failed leaves the reader's volumes unavailable, as a failed listing does.
            const ReaderRoot root = reader.value_or(ReaderRoot {});
            if (!root.listed && !readerName.isEmpty())
                qCWarning(lcHomeScreens) << "The volumes of" << readerName << "could not be listed";
            applyReaderRoot(root.listed, readerName, root.found);
            applyUSBStatus(root.usbStatus);
        });
}

void MainView::applyOfflineItems(const FileItemList &items)
{
    if (const StorageInfoPtr offline = Setting::storageForType(StorageTypeOffline))
        offline->items = items;
    reloadData();
}

void MainView::applyReaderRoot(bool listed, const QString &readerName, const QList<StorageInfoPtr> &found)
{
    Setting *setting = Setting::sharedInstance();
    const ServerItemPtr server = setting->serverItem();
    // A reader that went away (or changed) while the root was listed gets nothing of that listing.
    const bool current = server && !server->title.isEmpty() && server->name == readerName;
    if (listed && current)
        StorageRules::mergeFoundStorages(setting->storages, found);
    else
        StorageRules::markReaderStoragesUnavailable(setting->storages);
    StorageRules::sortAndNameStorages(setting->storages);
    reloadData();
    // Cleared on success and failure alike, since a failed load also comes through here; left set,
    // it would block every later load. Clearing it before the signal lets a receiver start a new
    // load at once.
    m_loading = false;
    emit storagesReloaded();
}

void MainView::applyUSBStatus(int status)
{
    // A locked drive's row asks for its passcode; any other answer rebuilds the row without it. A
    // query that went unanswered says nothing of the lock: the row stays as it is, so a passcode
    // being typed is not lost to a reload whose query failed.
    if (status == SecuredUSBStatusNoAnswer)
        return;
    if (status == SecuredUSBStatusLocked) {
        ScreenRouter::current()->showSecuredUSBUnlock(m_viewController);
        return;
    }
    m_rows[0]->setUnlockMode(false);
    m_rows[0]->setUnlockOverlay(nullptr);
}

void MainView::fileInDirectoryChanged(const QUrl &url)
{
    const QString posted = url.toString(QUrl::FullyEncoded);
    // An empty string is a prefix of everything and would match the first available volume.
    if (posted.isEmpty())
        return;
    const QList<StorageInfoPtr> list = Setting::sharedInstance()->storages;
    for (const StorageInfoPtr &storage : list) {
        // The posted address must be the volume's own or a leading part of it: for a volume at
        // /usb/, posting / or /usb/ reloads, posting /usb/photos/ does not.
        if (storage->available && !storage->url.isEmpty() &&
            storage->url.toString(QUrl::FullyEncoded).startsWith(posted)) {
            deviceDetected();
            return;
        }
    }
}

StorageInfoPtr MainView::zkwInfo() const
{
    // The same object is refilled and returned on each call, so a caller that needs the items
    // later must copy the list, as selectStorageFileItem() and the rows do.
    m_zkwInfo->items.clear();
    const QList<StorageInfoPtr> list = Setting::sharedInstance()->storages;
    for (const StorageInfoPtr &storage : list) {
        if (storage->type == StorageTypeOffline)
            continue;
        FileItemPtr entry = FileItem::itemWithName(storage->name);
        entry->isDirectory = true;
        entry->filetype = FileTypeFolder;
        // The type is the way back from a tile to its volume: the row's icons and
        // selectStorageFileItem() look the volume up by it.
        entry->storageType = storage->type;
        m_zkwInfo->items.append(entry);
    }
    m_zkwInfo->available = !m_zkwInfo->items.isEmpty();
    return m_zkwInfo;
}

void MainView::reloadData()
{
    const StorageInfoPtr device = zkwInfo();
    m_headers[0]->setTitle(device->name);
    m_headers[0]->enableSeeAll(false);
    m_rows[0]->setStorageInfo(device);
    const StorageInfoPtr offline = Setting::storageForType(StorageTypeOffline);
    m_headers[1]->setTitle(offline ? offline->name : localized("Offline Files"));
    m_headers[1]->enableSeeAll(true);
    m_headers[1]->setAvailable(true);
    m_rows[1]->setStorageInfo(offline);
    // Must follow the rows' new contents, because layoutGrid() takes each row's height from its
    // number of items.
    layoutSubviews();
}

// The extras match StorageCVC, where a grid cell is 8 taller than its tile and the margins take 4
// above and 4 below. For a tile height h, one line needs h + 8 + 8 = h + 16 and two lines need 2 *
// (h + 8) + 8 = 2h + 24.
int MainView::rowHeight(int tiles, int gridWidth, bool tablet)
{
    const QSize tile = FileCVC::defaultItemSize();
    if (tiles == 0)
        return 20;
    // If tiles were 100 wide, five of them in a tablet grid of 480 would need 500 and get two
    // lines; in a grid of 500 they would stay on one. A phone keeps a single line at any width.
    if (tablet && gridWidth < tiles * tile.width())
        return tile.height() * 2 + 24;
    return tile.height() + 16;
}

void MainView::layoutSubviews()
{
    const int statusHeight = m_statusShown ? m_statusView->preferredHeight() : 0;
    m_statusView->setGeometry(0, 0, width(), statusHeight);
    const bool transferring = Setting::sharedInstance()->inTransferring;
    // With a height of 600, a banner of 40 and a transfer bar of 50, bottom becomes 550 and the
    // grid gets 510 from y = 40. The bound at 0 below covers a view shorter than banner and bar
    // together.
    int bottom = height();
    if (transferring) {
        const int barHeight = m_transferView->sizeThatFits(QSize(width(), height())).height();
        bottom -= barHeight;
        m_transferView->setGeometry(0, bottom, width(), barHeight);
        m_transferView->raise();
    }
    m_transferView->setVisible(transferring);
    m_gridView->setGeometry(0, statusHeight, width(), std::max(0, bottom - statusHeight));
    m_indicatorView->move((width() - m_indicatorView->width()) / 2, statusHeight + 10);
    m_indicatorView->raise();
    layoutGrid();
}

void MainView::layoutGrid()
{
    const int gridWidth = m_gridView->viewport()->width();
    const bool tablet = Setting::sharedInstance()->deviceIsiPad;
    int y = 0;
    for (int section = 0; section < 2; ++section) {
        m_headers[section]->setGeometry(0, y, gridWidth, StorageSV::Height);
        y += StorageSV::Height;
        const int height = rowHeight(int(m_rows[section]->items().size()), gridWidth, tablet);
        m_rows[section]->setGeometry(0, y, gridWidth, height);
        y += height;
    }
    // Always a little taller than the viewport, so the grid can be dragged to search again.
    m_gridContent->resize(gridWidth, std::max(y, m_gridView->viewport()->height() + 1));
}

void MainView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void MainView::scrollViewDidScroll(qreal pulledBelowTop)
{
    // The limit is strict: a pull of 30 leaves the spinner hidden and 31 shows it. Moving back up
    // during the same drag hides it again.
    m_indicatorView->setVisible(pulledBelowTop > SpinnerPull);
}

void MainView::scrollViewDidEndDragging()
{
    m_indicatorView->hide();
    // Every finished drag searches, upward or short ones included; SpinnerPull governs only the
    // spinner.
    beginSearch();
}

// Sees the mouse events of the watched widgets before they do. A press is only recorded and passed
// on, so taps still work; once a vertical drag is recognised, its moves and its release are
// consumed, so the tile beneath does not take the drag for a click.
bool MainView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        m_pressed = mouse->button() == Qt::LeftButton;
        m_dragging = false;
        m_pressPoint = mouse->globalPosition().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        if (!m_pressed)
            break;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint delta = mouse->globalPosition().toPoint() - m_pressPoint;
        // A drag needs more than 8 pixels and a mainly vertical direction: a move of (3, 9) starts
        // one, (12, 9) and (0, 8) do not. Once started, it lasts until the release.
        if (!m_dragging && std::abs(delta.y()) > 8 && std::abs(delta.y()) > std::abs(delta.x()))
            m_dragging = true;
        if (m_dragging) {
            QScrollBar *bar = m_gridView->verticalScrollBar();
            // Only at the top does the distance count as a pull; further down it is 0 and the
            // spinner stays hidden.
            const int overscroll = bar->value() == bar->minimum() ? delta.y() : 0;
            scrollViewDidScroll(overscroll);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_pressed && m_dragging) {
            m_pressed = m_dragging = false;
            scrollViewDidEndDragging();
            return true;
        }
        m_pressed = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void MainView::pushExplorer(const QUrl &url, const QString &title)
{
    ScreenRouter::current()->showFolder(m_viewController, url, title);
}

void MainView::seeAllStorage(int section)
{
    StorageInfoPtr storage;
    if (section == 1) {
        storage = Setting::storageForType(StorageTypeOffline);
    } else if (section == 0) {
        // The reader's section opens its first volume; with no volumes storage stays null and
        // nothing opens.
        const StorageInfoPtr device = zkwInfo();
        if (!device->items.isEmpty())
            storage = Setting::storageForType(device->items.first()->storageType);
    }
    if (storage && storage->available)
        pushExplorer(storage->url, storage->name);
}

void MainView::selectStorageFileItem(const IndexPath &indexPath)
{
    const StorageInfoPtr rowStorage =
        indexPath.section == 0 ? zkwInfo() : Setting::storageForType(StorageTypeOffline);
    // The index arrived through a notification, so it is checked against the items as they are
    // now.
    if (!rowStorage || indexPath.row < 0 || indexPath.row >= rowStorage->items.size())
        return;
    const FileItemList rowItems = rowStorage->items;
    const FileItemPtr item = rowItems.at(indexPath.row);
    const StorageInfoPtr storage = Setting::storageForType(item->storageType);
    if (!storage)
        return;
    QUrl url;
    if (indexPath.section == 1) {
        url = Setting::urlWithFullPath(storage->url, item);
    } else {
        if (!storage->available)
            return;
        url = storage->url;
    }
    // A tile of section 0 stands for a whole volume, so its url is the volume's own and its name
    // serves as the title.
    if (indexPath.section == 0 || item->isDirectory) {
        pushExplorer(url, item->name);
        return;
    }
    openFile(rowItems, item, storage->url);
}

void MainView::openFile(const FileItemList &rowItems, const FileItemPtr &item, const QUrl &baseUrl)
{
    const FileOpenPlan plan = FileOpener::plan(rowItems, item,
        [&baseUrl](const FileItemPtr &entry) { return Setting::urlWithFullPath(baseUrl, entry); });
    // On a tablet the information hangs below the bar's title; a phone pushes it.
    const PopoverAnchor info = Setting::sharedInstance()->deviceIsiPad
        ? PopoverAnchor::atTitle(m_viewController, QSize(320, 420))
        : PopoverAnchor();
    ScreenRouter::current()->openFile(m_viewController, plan, info);
}
