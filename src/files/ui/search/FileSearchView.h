#pragma once

#include "files/FileSearch.h"
#include "files/ui/cells/SearchBar.h"

#include <QPointer>
#include <QWidget>

class BarButtonItem;
class FileCVCDelegate;
class QButtonGroup;
class QListView;
class SearchResultsModel;
class Toolbar;
class ViewController;

// The search screen's content: a toolbar with the search field and Cancel, the three scopes, and
// the results grid. Typing searches at once; the search object keeps its lists and results for as
// long as the screen that opened it, so coming back shows the last search again.
class FileSearchView : public QWidget, public SearchBarDelegate
{
    Q_OBJECT
public:
    // `search` is not owned and must outlive the view.
    explicit FileSearchView(FileSearch *search, QWidget *parent = nullptr);
    ~FileSearchView() override;

    QUrl url() const { return m_search->url(); }
    // Titles the middle scope with the kind of storage that holds `url`.
    void setUrl(const QUrl &url);
    void setSearchDelegate(FileSearchDelegate *delegate) { m_searchDelegate = delegate; }
    FileSearchDelegate *searchDelegate() const { return m_searchDelegate; }
    void setViewController(ViewController *controller) { m_viewController = controller; }

    // Queues a search for `text` in the selected scope.
    void search(const QString &text);
    void scopeChanged(int scope);
    void cancel();
    // Shows the search object's current results.
    void updateUI();

    SearchBar *searchBar() const { return m_searchBar; }
    QListView *gridView() const { return m_gridView; }
    int selectedScope() const;
    QStringList scopeTitles() const;
    void focusSearchField();

    void searchBarTextDidChange(SearchBar *searchBar, const QString &searchText) override;
    void searchBarSearchButtonClicked(SearchBar *searchBar) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutSubviews();
    void updateItemSize();
    void tapped(const QModelIndex &index);
    void accessoryTapped(const QModelIndex &index);
    bool isTablet() const;

    FileSearch *m_search;
    FileSearchDelegate *m_searchDelegate = nullptr;
    QPointer<ViewController> m_viewController;
    Toolbar *m_toolbar = nullptr;
    SearchBar *m_searchBar = nullptr;
    QWidget *m_scopeControl = nullptr;
    QButtonGroup *m_scopes = nullptr;
    BarButtonItem *m_searchItem = nullptr;
    BarButtonItem *m_scopeItem = nullptr;
    BarButtonItem *m_cancelItem = nullptr;
    QListView *m_gridView = nullptr;
    SearchResultsModel *m_model = nullptr;
    FileCVCDelegate *m_delegate = nullptr;
};
