/*
 * Turns typing and scope changes into searches on a FileSearch object and shows its results in a
 * list view. Text goes to that object together with the selected scope; its itemsChanged signal
 * leads back to updateUI(), which copies items and storages into the model. A tap on a result or
 * its accessory goes to the search delegate, and on a tablet the popover then closes. The last
 * text, scope and results live in the FileSearch object, so a new view starts from them.
 */
#include "files/ui/search/FileSearchView.h"

#include "Shared/Setting/Setting.h"
#include "Shared/Setting/StorageInfo.h"
#include "files/ui/cells/FileCVC.h"
#include "files/ui/cells/FileCellGeometry.h"
#include "platform/Localization.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"

#include <QAbstractListModel>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>

namespace {

constexpr int ToolbarHeight = 44;
constexpr int PhoneStatusBarHeight = 20;
constexpr int SearchBarInset = 120;

} // namespace

// The results as file cells; each result's item URL comes from the storage it was found in.
class SearchResultsModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // Items and storages are replaced within one reset, so no row is ever resolved against the
    // storages of another search.
    void setResults(const FileItemList &items, const FileSearchStorages &storages)
    {
        beginResetModel();
        m_items = items;
        m_storages = storages;
        endResetModel();
    }
    const FileItemList &items() const { return m_items; }
    QUrl itemUrl(int row) const { return fileSearchResultUrl(m_items.value(row), m_storages); }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The list is flat: only the invisible root has rows.
        return parent.isValid() ? 0 : int(m_items.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_items.size())
            return {};
        const int row = index.row();
        // The URL is handed over as a function, so it is not worked out here for roles that have
        // no use for it.
        return FileCellRole::data(
            m_items.at(row), role, [this, row] { return itemUrl(row); }, false);
    }

private:
    FileItemList m_items;
    FileSearchStorages m_storages;
};

FileSearchView::FileSearchView(FileSearch *search, QWidget *parent)
    : QWidget(parent),
      m_search(search),
      m_toolbar(new Toolbar(this)),
      m_searchBar(new SearchBar),
      m_scopeControl(new QWidget),
      m_scopes(new QButtonGroup(this)),
      m_gridView(new QListView(this)),
      m_model(new SearchResultsModel(this))
{
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    m_searchBar->setDelegate(this);
    m_searchBar->setPlaceholder(localized("Search"));
    m_searchBar->setText(m_search->lastText());

    // The scopes: three segments, one always selected.
    auto *scopeLayout = new QHBoxLayout(m_scopeControl);
    scopeLayout->setContentsMargins(8, 4, 8, 4);
    scopeLayout->setSpacing(0);
    for (int scope = 0; scope < 3; ++scope) {
        auto *button = new QToolButton(m_scopeControl);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setStyleSheet(QStringLiteral(
            "QToolButton { border: 1px solid #007aff; color: #007aff; background: white; padding: 3px 10px; }"
            "QToolButton:checked { background: #007aff; color: white; }"));
        m_scopes->addButton(button, scope);
        scopeLayout->addWidget(button);
    }
    m_scopes->setExclusive(true);
    // Clamping keeps the button lookup valid: a stored 5 selects scope 2 and a stored -1 selects
    // scope 0. Only clicks emit idClicked, so restoring the scope starts no search.
    m_scopes->button(std::clamp(m_search->lastScope(), 0, 2))->setChecked(true);
    connect(m_scopes, &QButtonGroup::idClicked, this, &FileSearchView::scopeChanged);

    m_searchItem = BarButtonItem::custom(m_searchBar, this);
    m_scopeItem = BarButtonItem::custom(m_scopeControl, this);
    m_cancelItem = BarButtonItem::system(
        BarButtonItem::SystemItem::Cancel, [this] { cancel(); }, this);
    // A tablet has room for the scopes inside the toolbar. On a phone they become a child of this
    // view, and layoutSubviews() places them in a row of their own below it.
    if (isTablet()) {
        m_toolbar->setItems({m_searchItem, BarButtonItem::fixedSpace(8, this), m_scopeItem, m_cancelItem});
    } else {
        m_toolbar->setItems({m_searchItem, BarButtonItem::fixedSpace(8, this), m_cancelItem});
        m_scopeControl->setParent(this);
    }

    m_gridView->setModel(m_model);
    m_delegate = FileCVCDelegate::installOn(m_gridView);
    // Installed after m_delegate is set, because the filter leads to updateItemSize(), which uses
    // it.
    m_gridView->viewport()->installEventFilter(this);
    connect(m_gridView, &QListView::clicked, this, &FileSearchView::tapped);
    connect(m_delegate, &FileCVCDelegate::accessoryTapped, this, &FileSearchView::accessoryTapped);

    connect(m_search, &FileSearch::itemsChanged, this, &FileSearchView::updateUI);
    // Shows results the search object already holds; itemsChanged would only report later ones.
    updateUI();
}

FileSearchView::~FileSearchView() = default;

bool FileSearchView::isTablet() const
{
    return Setting::sharedInstance()->deviceIsiPad;
}

void FileSearchView::setUrl(const QUrl &url)
{
    m_search->setUrl(url);
    const StorageInfoPtr storage = Setting::storageForURL(url);
    // When no storage matches the URL, the titles for USB storage are used. The new titles change
    // the width the scopes need, hence the layout at the end.
    const QStringList titles = FileSearchRules::scopeTitles(storage ? storage->type : StorageTypeUSB);
    for (int scope = 0; scope < 3; ++scope)
        m_scopes->button(scope)->setText(titles.value(scope));
    layoutSubviews();
}

QStringList FileSearchView::scopeTitles() const
{
    QStringList titles;
    for (int scope = 0; scope < 3; ++scope)
        titles << m_scopes->button(scope)->text();
    return titles;
}

int FileSearchView::selectedScope() const
{
    // checkedId() is -1 when no button is checked; that counts as scope 0.
    return std::max(0, m_scopes->checkedId());
}

void FileSearchView::focusSearchField()
{
    m_searchBar->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void FileSearchView::search(const QString &text)
{
    m_search->search(text, selectedScope());
}

// The argument is not needed, as search() reads the selected button itself. With an empty field
// the new scope simply waits for the next text.
void FileSearchView::scopeChanged(int)
{
    const QString text = m_searchBar->text();
    if (!text.isEmpty())
        search(text);
}

void FileSearchView::searchBarTextDidChange(SearchBar *, const QString &searchText)
{
    // Empty text is passed on too, so clearing the field also reaches the search object.
    search(searchText);
}

void FileSearchView::searchBarSearchButtonClicked(SearchBar *)
{
    // The search runs while typing; Return only puts the keyboard away.
    m_searchBar->lineEdit()->clearFocus();
}

void FileSearchView::cancel()
{
    if (!m_viewController)
        return;
    if (isTablet()) {
        m_viewController->dismiss(true);
    } else if (NavigationController *navigation = m_viewController->navigationController()) {
        navigation->popViewController(true);
    }
}

void FileSearchView::updateUI()
{
    m_model->setResults(m_search->items(), m_search->storages());
}

void FileSearchView::tapped(const QModelIndex &index)
{
    // A click that the delegate reports as an accessory click is left to accessoryTapped(), so one
    // tap does not both open the file and show its info.
    if (!index.isValid() || m_delegate->takeAccessoryClick())
        return;
    // A snapshot: the delegate keeps its own list whatever the search shows next.
    const FileItemList results = m_model->items();
    // The delegate may close or replace the screen during the call and destroy this view, so no
    // member is touched afterwards unless the guard still holds.
    QPointer<FileSearchView> guard(this);
    if (m_searchDelegate)
        m_searchDelegate->fileSearchDidSelectFileIn(results, index.row());
    if (guard && isTablet() && m_viewController)
        m_viewController->dismiss(true);
}

void FileSearchView::accessoryTapped(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // Resolved before the delegate is called, while the row still belongs to the results on show.
    const QUrl url = m_model->itemUrl(index.row());
    QPointer<FileSearchView> guard(this);
    if (m_searchDelegate)
        m_searchDelegate->fileSearchShowInfo(url);
    if (guard && m_viewController && isTablet())
        m_viewController->dismiss(true);
}

void FileSearchView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

// Stacks the toolbar, the phone's scope row and the grid from the top. On a phone with scopes 30
// high, the toolbar starts at 20, the scopes at 64 and the grid at 94; on a tablet the grid starts
// at 44.
void FileSearchView::layoutSubviews()
{
    const int w = width();
    const bool tablet = isTablet();
    const int top = tablet ? 0 : PhoneStatusBarHeight;
    m_toolbar->setGeometry(0, top, w, ToolbarHeight);
    const int scopeWidth = m_scopeControl->sizeHint().width();
    // On a tablet the scopes share the toolbar, so their width comes off as well: 640 wide with
    // scopes of 200 leaves 640 - 120 - 200 = 320. A phone 375 wide leaves 255. Very narrow views
    // stop at 0.
    m_searchBar->setFixedWidth(qMax(0, w - SearchBarInset - (tablet ? scopeWidth : 0)));
    int gridTop = top + ToolbarHeight;
    if (!tablet) {
        const int scopeHeight = m_scopeControl->sizeHint().height();
        m_scopeControl->setGeometry(0, gridTop, w, scopeHeight);
        // Changing a widget's parent hides it, so the scopes moved in the constructor have to be
        // shown explicitly.
        m_scopeControl->show();
        gridTop += scopeHeight;
    }
    m_gridView->setGeometry(0, gridTop, w, qMax(0, height() - gridTop));
    updateItemSize();
}

bool FileSearchView::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport's width is current only once it has had its own resize.
    if (watched == m_gridView->viewport() && event->type() == QEvent::Resize)
        updateItemSize();
    // The event is only observed and still reaches the viewport.
    return QWidget::eventFilter(watched, event);
}

void FileSearchView::updateItemSize()
{
    // The grid setting is read on each call, so a changed mode takes effect at the next layout or
    // viewport resize.
    m_delegate->updateItemSize(m_gridView, Setting::sharedInstance()->isGridMode);
}
