/*
 * A QWidget that is itself a SearchBarDelegate, so it can stand between the bar it holds and an
 * outside delegate set separately. The two roles stay apart: the bar's calls arrive at the
 * overrides here, while the outside receiver is held in its own pointer and may be null.
 */
#pragma once

#include "files/ui/cells/SearchBar.h"

#include <QWidget>

// The explorer's header: a search bar across the top that hands every delegate call on unchanged.
class SearchCRV : public QWidget, public SearchBarDelegate
{
    Q_OBJECT
public:
    explicit SearchCRV(QWidget *parent = nullptr);

    SearchBar *searchBar() const { return m_searchBar; }
    // Not owned.
    void setDelegate(SearchBarDelegate *delegate) { m_delegate = delegate; }
    SearchBarDelegate *delegate() const { return m_delegate; }

    // The bool overrides owe the bar an answer, so unlike the void ones they need a return value
    // even with no delegate set.
    bool searchBarShouldBeginEditing(SearchBar *searchBar) override;
    void searchBarTextDidBeginEditing(SearchBar *searchBar) override;
    bool searchBarShouldEndEditing(SearchBar *searchBar) override;
    void searchBarTextDidEndEditing(SearchBar *searchBar) override;
    void searchBarTextDidChange(SearchBar *searchBar, const QString &searchText) override;
    bool searchBarShouldChangeTextInRange(
        SearchBar *searchBar, int location, int length, const QString &replacementText) override;
    void searchBarSearchButtonClicked(SearchBar *searchBar) override;
    void searchBarBookmarkButtonClicked(SearchBar *searchBar) override;
    void searchBarCancelButtonClicked(SearchBar *searchBar) override;
    void searchBarResultsListButtonClicked(SearchBar *searchBar) override;
    void searchBarSelectedScopeButtonIndexDidChange(SearchBar *searchBar, int selectedScope) override;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void layoutBar();

    SearchBar *m_searchBar = nullptr;
    // Does not turn null when the delegate dies, so clear it before that.
    SearchBarDelegate *m_delegate = nullptr;
};
