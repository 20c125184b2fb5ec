/*
 * Shows the folders inside one URL and lets the user open one, create one, or choose the current
 * one for a move or copy. A refresh copies its inputs to a worker, and the result comes back as
 * m_items plus one model row per item. Both lists must keep the same order, because a clicked row
 * number is used as an index into m_items. Move and Copy do no file work here: they post a
 * notification carrying the folder's URL.
 */
#include "files/ui/chooser/FileSelectExplorerView.h"

#include "Shared/Setting/Setting.h"
#include "Shared/Setting/Utilities.h"
#include "files/NewFolder.h"
#include "files/ui/cells/FileCVC.h"
#include "files/ui/cells/FileTVC.h"
#include "files/ui/chooser/ChooserPage.h"
#include "files/ui/chooser/FileSelectExplorerVC.h"
#include "files/ui/chooser/FileSelectListing.h"
#include "platform/Alerts.h"
#include "platform/Background.h"
#include "platform/Localization.h"
#include "platform/NotificationNames.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Toolbar.h"

#include <QListView>
#include <QLoggingCategory>
#include <QStandardItemModel>

Q_LOGGING_CATEGORY(lcChooser, "zk.files.chooser")

namespace {

constexpr int NewFolderAlertTag = 100;

// Builds the row's label from the last part of the name, so "a/b/" shows as "b", and attaches the
// whole item under FileCellRole::FileItem for the row delegate.
QStandardItem *rowFor(const FileItemPtr &item)
{
    QString name = item->name;
    while (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    auto *row = new QStandardItem(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1));
    row->setData(QVariant::fromValue(item), FileCellRole::FileItem);
    return row;
}

} // namespace

FileSelectExplorerView::FileSelectExplorerView(QWidget *parent)
    : QWidget(parent),
      m_table(new QListView(this)),
      m_model(new QStandardItemModel(this)),
      m_toolbar(new Toolbar(this))
{
    layOutChooserPage(
        this, m_table, m_model, new FileTVCDelegate(m_table), QStringLiteral("chooserFolders"), m_toolbar);
    connect(m_table, &QListView::clicked, this, [this](const QModelIndex &index) { selectRow(index.row()); });
    // The flag is already false; the call is here to build the first toolbar.
    setCopyOnly(false);
}

FileSelectExplorerView::~FileSelectExplorerView() = default;

void FileSelectExplorerView::setCopyOnly(bool copyOnly)
{
    m_copyOnly = copyOnly;
    auto *newFolderItem = new BarButtonItem(
        iconNamed(QStringLiteral("tool_new_folder")), [this] { newFolder(); }, this);
    newFolderItem->setTitle(localized("New Folder"));
    auto bordered = [this](const QString &title, BarButtonItem::Action action) {
        auto *item = new BarButtonItem(title, std::move(action), this);
        item->setStyle(BarButtonItem::Style::Bordered);
        return item;
    };
    // The flexible spaces spread the buttons over the width: New Folder, Move, Copy, or with
    // copyOnly just New Folder and Copy at the two ends.
    QList<BarButtonItem *> items {newFolderItem, BarButtonItem::flexibleSpace(this)};
    if (!copyOnly)
        items << bordered(localized("Move"), [this] { moveAction(); }) << BarButtonItem::flexibleSpace(this);
    items << bordered(localized("Copy"), [this] { copyAction(); });
    // The items are children of this view, so without this each rebuild would leave the old set
    // behind until the view dies. Deferred deletion keeps them alive until the toolbar has been
    // given the new ones.
    for (BarButtonItem *old : m_toolbar->items())
        old->deleteLater();
    m_toolbar->setItems(items);
}

void FileSelectExplorerView::refreshAction()
{
    // One listing at a time: a call made during a running one is dropped, not queued.
    if (m_loading)
        return;
    m_loading = true;
    setItems({});
    // The worker gets copies of the folder, sort type and documents path, so it never reads this
    // widget's members from another thread.
    const QUrl url = m_url;
    const int sortType = Setting::sharedInstance()->fileSortType;
    const QString documents = Setting::sharedInstance()->docPath;
    Background::run(
        this, [url, sortType, documents] { return FileSelectListing::listFolders(url, sortType, documents); },
        [this](std::optional<FileSelectListing::Result> result) {
            // Cleared before the result is looked at, so a listing that failed can be started
            // again.
            m_loading = false;
            // An empty optional means the worker threw; the rows stay empty, as they were cleared
            // at the start.
            if (!result) {
                qCWarning(lcChooser) << "listing of" << m_url << "ended by an exception";
                return;
            }
            m_invalidFolder = result->invalidFolder;
            if (m_invalidFolder) {
                QString message = localized("Unable to connect to %@.");
                message.replace(QLatin1String("%@"), result->readerTitle);
                Setting::showMessage(message, localized("Error"));
            }
            setItems(result->folders);
        });
}

void FileSelectExplorerView::setItems(const FileItemList &items)
{
    m_items = items;
    m_model->clear();
    for (const FileItemPtr &item : items)
        m_model->appendRow(rowFor(item));
}

void FileSelectExplorerView::newFolder()
{
    AlertPresenter::current()->showTextInput(NewFolderAlertTag, localized("New folder"),
        localized("Enter a name for this folder"), {}, localized("Folder name"), false,
        {localized("Cancel"), localized("Save")}, this, [this](int tag, int button, const QString &text) {
            // Buttons count from 0 in the order of the labels above, so 1 is Save and Cancel does
            // nothing.
            if (tag == NewFolderAlertTag && button == 1)
                createFolderFromInput(text);
        });
}

void FileSelectExplorerView::createFolderFromInput(const QString &text)
{
    const QString name = NewFolder::trimmedName(text);
    if (!NewFolder::filenameIsValid(name)) {
        AlertPresenter::current()->showMessage(NewFolder::invalidFilenameMessage(), localized("Error"));
        return;
    }
    for (const FileItemPtr &item : std::as_const(m_items)) {
        if (item->name == name) {
            Setting::showMessage(localized("That folder already exists."), localized("Error"));
            return;
        }
    }
    if (name.isEmpty())
        return;
    // The URL is worked out here, before the worker starts, so the folder is created under the one
    // shown at that moment.
    const QUrl target = FileSelectListing::childFolderUrl(m_url, name);
    Background::run(
        this, [target] { return NewFolder::create(target); },
        [this, name](std::optional<bool> created) {
            // A worker exception and a plain failure are treated alike: no row is added.
            if (!created.value_or(false)) {
                qCInfo(lcChooser) << "could not create" << name << "in" << m_url;
                return;
            }
            // The row is made from the known name and the current time, which saves listing the
            // whole folder again.
            auto folder = FileItem::itemWithName(name);
            folder->isDirectory = true;
            folder->filetype = FileTypeFolder;
            folder->date = QDateTime::currentDateTime();
            insertFolder(folder);
        });
}

// Sorts a copy with the new folder in it to find its place, then inserts a single row there
// instead of rebuilding the model. If the sort puts B between A and C, B has index 1 in m_items
// and row 1 in the model, so clicks still find the right item.
void FileSelectExplorerView::insertFolder(const FileItemPtr &folder)
{
    FileItemList sorted = m_items;
    sorted << folder;
    sortFileItems(sorted, Setting::sharedInstance()->fileSortType);
    const int row = int(sorted.indexOf(folder));
    m_items = sorted;
    m_model->insertRow(row, rowFor(folder));
}

void FileSelectExplorerView::moveAction()
{
    Setting::postNotificationOnMainThread(Notifications::FileMove, m_url);
}

void FileSelectExplorerView::copyAction()
{
    // In photo import the picker's delegate is told the images and the target folder first; the
    // copy notification follows in either case.
    if (m_selectionType == SelectionTypeImportPhotos && m_viewController) {
        if (ImagePickerDelegate *delegate = m_viewController->imagePickerDelegate())
            delegate->imagePickerDidSelectPhotos(m_viewController, m_viewController->imageUrls(), m_url);
    }
    Setting::postNotificationOnMainThread(Notifications::FileCopy, m_url);
}

FileItemPtr FileSelectExplorerView::itemWithName(const QString &name) const
{
    for (const FileItemPtr &item : m_items) {
        if (item->name.compare(name, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

void FileSelectExplorerView::selectRow(int row)
{
    // The tapped row would otherwise still be highlighted on return from the child level.
    m_table->clearSelection();
    // value() gives a null item for a row out of range, such as -1, and the check below then ends
    // the call.
    const FileItemPtr item = m_items.value(row);
    if (!item || !item->isDirectory || !m_viewController)
        return;
    // The child inherits the mode, type, delegate and images, so its buttons act just as they do
    // here.
    FileSelectExplorerVC::pushLevel(m_viewController, FileSelectListing::childFolderUrl(m_url, item->name),
        m_copyOnly, m_selectionType, m_viewController->imagePickerDelegate(), m_viewController->imageUrls());
}
