/*
 * Shows the details of one URL and runs the actions offered on it. The URL and the optional entry
 * are the shared state: whenever either changes, the toolbar and the table are both rebuilt from
 * FileInfoRules, so no row is patched in place. Slow work (load, rename, delete) goes through
 * Background::run with copied values, and its second callback updates the members and reports the
 * result. Actions that leave the screen go through closeThen() or goBack(), which hide the
 * difference between a tablet popover and a pushed phone screen.
 */
#include "files/ui/info/FileInfoView.h"

#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/ActionItem.h"
#include "Shared/Setting/ActionSheetBuilder.h"
#include "Shared/Setting/Setting.h"
#include "files/FileHandle.h"
#include "files/FileInfo.h"
#include "files/FileTask.h"
#include "files/NewFolder.h"
#include "platform/Alerts.h"
#include "platform/Background.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/services/ShareEntries.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {

constexpr int RenameTag = 1;

QFont rowFont()
{
    QFont font;
    font.setPixelSize(14);
    return font;
}

} // namespace

FileInfoView::FileInfoView(QWidget *parent)
    : QWidget(parent), m_table(new QTableWidget(this)), m_toolbar(new Toolbar(this))
{
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));
    m_table->setColumnCount(2);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setWordWrap(false);
    m_table->setStyleSheet(QStringLiteral("QTableWidget { background: white; }"));
    // The flag is read from column 0 whichever column was clicked, so the whole row reacts.
    // Section headings never get the flag, so a click on one reads false and does nothing.
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int) {
        const QTableWidgetItem *cell = m_table->item(row, 0);
        if (cell && cell->data(Qt::UserRole).toBool())
            rename();
    });
    // The media rows read the library's record each time: a record filled in later shows.
    NotificationCenter::defaultCenter()->addObserver(
        this, Notifications::MediaFilesIsLoadedOnServer, [this](const QVariant &) { reloadTable(); });
    rebuildToolbar();
}

FileInfoView::~FileInfoView()
{
    // The observer's callback captures this, so it must not stay registered after the view is
    // gone.
    NotificationCenter::defaultCenter()->removeObserver(this);
}

bool FileInfoView::isTablet() const
{
    return Setting::sharedInstance()->deviceIsiPad;
}

void FileInfoView::setUrl(const QUrl &url)
{
    m_url = url;
    rebuildToolbar();
    reloadTable();
}

// A null item clears the entry but leaves m_loaded as it was, so after a null from the opener
// load() can still fetch one. A real item marks the view as loaded.
void FileInfoView::setFileItem(const FileItemPtr &item)
{
    m_fileItem = item;
    if (item)
        m_loaded = true;
    rebuildToolbar();
    reloadTable();
}

// Three cases return early: no URL to ask about, an entry already present, and a request still
// running. A failed request leaves m_loaded false, so a later call tries again.
void FileInfoView::load()
{
    if (m_url.isEmpty() || m_loaded || m_loading)
        return;
    m_loading = true;
    // The copy serves twice: the worker reads no member, and the result can be compared with the
    // URL shown by then. An answer for a URL that has since been replaced is dropped.
    const QUrl url = m_url;
    Background::run(
        this, [url] { return FileInfoWork::load(url); },
        [this, url](std::optional<FileItemPtr> entry) {
            m_loading = false;
            // A failed request leaves no entry: its rows keep reading "Loading...".
            if (url != m_url || !entry || !*entry)
                return;
            // Fills the table and sets m_loaded before changed() is emitted, so listeners find the
            // new rows in place.
            setFileItem(*entry);
            emit changed();
        });
}

// Rebuilds all rows from scratch. Each section adds one heading row followed by its own rows:
// sections of 3 and 2 rows give 7 table rows, with headings at 0 and 4. The media record is looked
// up again on each call, and is null when there is no URL.
void FileInfoView::reloadTable()
{
    const MediaMetadataPtr metadata =
        m_url.isEmpty() ? nullptr : MediaCenter::defaultCenter()->metadataForURL(m_url);
    const QList<FileInfoRules::Section> sections = FileInfoRules::sections(m_url, m_fileItem, metadata);
    m_table->clearSpans();
    m_table->setRowCount(0);
    const QFont font = rowFont();
    QFont heading = font;
    heading.setPixelSize(13);
    heading.setBold(true);
    for (const FileInfoRules::Section &section : sections) {
        const int gap = m_table->rowCount();
        m_table->insertRow(gap);
        // The heading exists only in column 0 and stretches over both columns, so no item is made
        // for column 1.
        m_table->setSpan(gap, 0, 1, 2);
        auto *title = new QTableWidgetItem(section.title.toUpper());
        title->setFont(heading);
        title->setForeground(QColor(0x6d, 0x6d, 0x72));
        title->setBackground(QColor(0xef, 0xef, 0xf4));
        title->setFlags(Qt::ItemIsEnabled);
        m_table->setItem(gap, 0, title);
        for (const FileInfoRules::Row &row : section.rows) {
            const int at = m_table->rowCount();
            m_table->insertRow(at);
            auto *name = new QTableWidgetItem(row.title);
            name->setFont(font);
            name->setForeground(QColor(0xac, 0xac, 0xac));
            // This is the flag the cellClicked handler reads to decide whether the row opens the
            // rename question.
            name->setData(Qt::UserRole, row.opensRename);
            name->setFlags(Qt::ItemIsEnabled);
            // The "Name" row opens the rename question; it shows a disclosure mark.
            auto *value =
                new QTableWidgetItem(row.opensRename ? row.value + QStringLiteral("  \u203A") : row.value);
            value->setFont(font);
            value->setForeground(Qt::black);
            value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setFlags(Qt::ItemIsEnabled);
            value->setData(Qt::UserRole, row.opensRename);
            // Wrapping is off, so a long value can be cut short in its cell; the tooltip carries
            // it whole, without the disclosure mark.
            value->setToolTip(row.value);
            m_table->setItem(at, 0, name);
            m_table->setItem(at, 1, value);
            m_table->setRowHeight(at, 44);
        }
    }
    m_table->resizeColumnToContents(0);
}

// Makes one toolbar item from an icon name and a member function. The icon name is also the object
// name, by which the item can be found.
BarButtonItem *FileInfoView::toolButton(const QString &image, void (FileInfoView::*action)())
{
    auto *item = new BarButtonItem(
        iconNamed(image), [this, action] { (this->*action)(); }, this);
    item->setStyle(BarButtonItem::Style::Plain);
    item->setObjectName(image);
    return item;
}

// Sharing is offered for files only, so this must run again whenever the URL or the entry changes
// what isFolder() answers. The share and trash items are remembered because their menus are
// anchored to them.
void FileInfoView::rebuildToolbar()
{
    QList<BarButtonItem *> items;
    if (!FileInfoRules::isFolder(m_url, m_fileItem)) {
        m_shareButton = toolButton(QStringLiteral("tool_share"), &FileInfoView::share);
        items << m_shareButton << BarButtonItem::flexibleSpace(this);
    }
    m_trashButton = toolButton(QStringLiteral("tool_trash"), &FileInfoView::trash);
    items << toolButton(QStringLiteral("tool_copy"), &FileInfoView::copy)
          << BarButtonItem::flexibleSpace(this) << m_trashButton;
    m_toolbar->setItems(items);
}

void FileInfoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The toolbar keeps its fixed height at the bottom and the table takes the rest; qMax stops
    // the height from going negative when the view is shorter than the toolbar.
    m_table->setGeometry(0, 0, width(), qMax(0, height() - Toolbar::Height));
    m_toolbar->setGeometry(0, height() - Toolbar::Height, width(), Toolbar::Height);
}

void FileInfoView::rename()
{
    // A URL that ends in a slash, such as one with the path /docs/, has an empty file name. The
    // question then starts with the value of the first row of the first section; value(0) yields
    // an empty text instead of failing if there is none.
    const QString current = m_url.fileName(QUrl::FullyDecoded).isEmpty()
        ? FileInfoRules::sections(m_url, m_fileItem, nullptr).value(0).rows.value(0).value
        : m_url.fileName(QUrl::FullyDecoded);
    // The answer comes through a callback, and the view may be gone by then. Button 1 is "Save",
    // the second title in the list; "Cancel" is 0 and changes nothing.
    QPointer<FileInfoView> guard(this);
    AlertPresenter::current()->showTextInput(RenameTag, localized("Rename"),
        localized("Enter a name for this file/folder"), current, localized("Name"), false,
        {localized("Cancel"), localized("Save")}, this, [guard](int, int button, const QString &text) {
            if (guard && button == 1)
                guard->renameTo(text);
        });
}

void FileInfoView::renameTo(const QString &name)
{
    // The text is taken as typed: an empty name or a forbidden character is refused.
    if (name.isEmpty() || !NewFolder::filenameIsValid(name)) {
        AlertPresenter::current()->showMessage(localized("File name is invalid."), localized("Rename"));
        return;
    }
    // Compared with the name as the table shows it, so saving an unchanged name sends no request.
    // This relies on the name being the first row of the first section.
    const QString current = FileInfoRules::sections(m_url, m_fileItem, nullptr).value(0).rows.value(0).value;
    if (name == current || m_working)
        return;
    // Shared with deleteItem(): while either request runs, a second rename or delete is ignored
    // without a message.
    m_working = true;
    // The URL and the folder flag are fixed here, so the request and the new URL built from its
    // result describe the same item.
    const QUrl url = m_url;
    const bool folder = FileInfoRules::isFolder(m_url, m_fileItem);
    Background::run(
        this, [url, name, folder] { return FileInfoWork::rename(url, name, folder); },
        [this, url, name, folder](std::optional<bool> renamed) {
            m_working = false;
            if (!renamed || !*renamed) {
                AlertPresenter::current()->showMessage(
                    localized("The item could not be renamed."), localized("Rename"));
                emit changed();
                return;
            }
            // The entry and m_url must both carry the new name before the toolbar and table are
            // rebuilt from them. The notification then goes out with the new URL, not the old one.
            if (m_fileItem)
                m_fileItem->name = name;
            m_url = FileInfoRules::renamedUrl(url, name, folder);
            rebuildToolbar();
            reloadTable();
            NotificationCenter::defaultCenter()->post(Notifications::RefreshContentOfDirectory, m_url);
            emit changed();
        });
}

// Builds one menu entry for each way of sharing that FileInfoRules allows for the URL. The work is
// done in the entry's callback, after the user has chosen.
void FileInfoView::share()
{
    ActionItemList entries;
    for (ShareEntry entry : FileInfoRules::shareEntries(m_url)) {
        entries << ActionItem::actionItem(shareEntryTitle(entry), this, [this, entry](QObject *) {
            // The URL acted on is the one shown when the entry was chosen.
            const QUrl url = m_url;
            // Copying the URL and playing in VLC run with the screen still open. The others go
            // through closeThen(), which closes it first on a tablet.
            const bool closesFirst = entry != ShareEntry::CopyURL && entry != ShareEntry::PlayInVLC;
            // On a tablet this choice does not reach shareWith(): it is posted as a notification
            // once the popover has closed, for an observer to carry out.
            if (entry == ShareEntry::OpenIn && isTablet()) {
                closeThen(
                    [url] { NotificationCenter::defaultCenter()->post(Notifications::FileOpenIn, url); });
                return;
            }
            // The action may run after the screen has closed and its toolbar items are gone. The
            // QPointer then gives null instead of a dangling pointer, and act captures no this.
            QPointer<BarButtonItem> anchor = m_shareButton;
            const auto act = [entry, url, anchor] { shareWith(entry, {url}, anchor.data()); };
            if (closesFirst)
                closeThen(act);
            else
                act();
        });
    }
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();
    builder->setActionSheetBuilderDelegate(nullptr);
    builder->presentActionSheetFromAnchor(m_shareButton, {}, entries, localized("Share to"));
}

void FileInfoView::copy()
{
    auto task = std::make_shared<FileTask>();
    task->action = FileTaskActionCopy;
    task->copyToLocal = true;
    task->items = {m_url};
    // The task is held by the lambda's shared pointer, so it lives until the close has finished,
    // even if this view does not.
    closeThen([task] { FileHandle::instance()->addFileTask(task); });
}

void FileInfoView::trash()
{
    ActionItemList entries {ActionItem::actionItem(
        localized("Delete"), this, [this](QObject *) { deleteItem(); }, true)};
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();
    builder->setActionSheetBuilderDelegate(nullptr);
    builder->presentActionSheetFromAnchor(m_trashButton, {}, entries, localized("Are you sure?"));
}

// Called once "Delete" is chosen in the menu; it asks nothing itself. Success ends with the screen
// closing and does not emit changed(), which is kept for failure.
void FileInfoView::deleteItem()
{
    if (m_working)
        return;
    m_working = true;
    const QUrl url = m_url;
    Background::run(
        this,
        [url] {
            // The client is created inside the worker's function and lives only for this one
            // request.
            WebDAVClient client;
            return client.deleteItem(url);
        },
        [this, url](std::optional<bool> deleted) {
            m_working = false;
            // A failed delete is said; the item stays, and so does the screen.
            if (!deleted || !*deleted) {
                AlertPresenter::current()->showMessage(
                    localized("The file could not be deleted."), url.fileName(QUrl::FullyDecoded));
                emit changed();
                return;
            }
            // The media record is dropped before the refresh is announced, so an observer that
            // reads the library then no longer finds the deleted item. Leaving the screen comes
            // last.
            MediaCenter::defaultCenter()->removeMetadataAtPath({url});
            NotificationCenter::defaultCenter()->post(Notifications::RefreshContentOfDirectory, url);
            goBack();
        });
}

// With no controller to dismiss, the action runs at once here too. Since it may run after the view
// has closed, it should capture values and not this.
void FileInfoView::closeThen(const std::function<void()> &action)
{
    if (!isTablet() || !m_viewController) {
        action();
        return;
    }
    m_viewController->dismiss(true, action);
}

// Without a controller, or on a phone outside a navigation stack, nothing happens.
void FileInfoView::goBack()
{
    if (!m_viewController)
        return;
    if (isTablet()) {
        m_viewController->dismiss(true);
    } else if (NavigationController *navigation = m_viewController->navigationController()) {
        navigation->popViewController(true);
    }
}
