/*
 * Hosts a SearchBar and stands between it and an outside delegate. The inner bar reports here, and
 * each call is passed on with its arguments unchanged, or answered with a default when no delegate
 * is set. The bar is placed by hand, so resizes and layout requests both lead to the same
 * placement step.
 */
#include "files/ui/cells/SearchCRV.h"

#include <QEvent>

SearchCRV::SearchCRV(QWidget *parent) : QWidget(parent), m_searchBar(new SearchBar(this))
{
    m_searchBar->setDelegate(this);
}

// Without a delegate the answer is yes, as in SearchBarDelegate's own defaults; a no would make
// the field drop its focus.
bool SearchCRV::searchBarShouldBeginEditing(SearchBar *searchBar)
{
    return m_delegate ? m_delegate->searchBarShouldBeginEditing(searchBar) : true;
}

void SearchCRV::searchBarTextDidBeginEditing(SearchBar *searchBar)
{
    // The inner bar is passed as the sender, so the delegate can act on it directly.
    if (m_delegate)
        m_delegate->searchBarTextDidBeginEditing(searchBar);
}

bool SearchCRV::searchBarShouldEndEditing(SearchBar *searchBar)
{
    return m_delegate ? m_delegate->searchBarShouldEndEditing(searchBar) : true;
}

void SearchCRV::searchBarTextDidEndEditing(SearchBar *searchBar)
{
    if (m_delegate)
        m_delegate->searchBarTextDidEndEditing(searchBar);
}

void SearchCRV::searchBarTextDidChange(SearchBar *searchBar, const QString &searchText)
{
    if (m_delegate)
        m_delegate->searchBarTextDidChange(searchBar, searchText);
}

// A false answer makes the bar restore its old text, so the default has to be true for typing to
// work without a delegate.
bool SearchCRV::searchBarShouldChangeTextInRange(
    SearchBar *searchBar, int location, int length, const QString &replacementText)
{
    return m_delegate
        ? m_delegate->searchBarShouldChangeTextInRange(searchBar, location, length, replacementText)
        : true;
}

void SearchCRV::searchBarSearchButtonClicked(SearchBar *searchBar)
{
    if (m_delegate)
        m_delegate->searchBarSearchButtonClicked(searchBar);
}

void SearchCRV::searchBarBookmarkButtonClicked(SearchBar *searchBar)
{
    if (m_delegate)
        m_delegate->searchBarBookmarkButtonClicked(searchBar);
}

void SearchCRV::searchBarCancelButtonClicked(SearchBar *searchBar)
{
    if (m_delegate)
        m_delegate->searchBarCancelButtonClicked(searchBar);
}

void SearchCRV::searchBarResultsListButtonClicked(SearchBar *searchBar)
{
    if (m_delegate)
        m_delegate->searchBarResultsListButtonClicked(searchBar);
}

void SearchCRV::searchBarSelectedScopeButtonIndexDidChange(SearchBar *searchBar, int selectedScope)
{
    if (m_delegate)
        m_delegate->searchBarSelectedScopeButtonIndexDidChange(searchBar, selectedScope);
}

// Follows the bar's hint, so this view asks for more height while the scope buttons show.
QSize SearchCRV::sizeHint() const
{
    return QSize(m_searchBar->sizeHint().width(), m_searchBar->sizeHint().height());
}

void SearchCRV::layoutBar()
{
    // The bar spans the width at the top, at its own fitting height.
    m_searchBar->setGeometry(0, 0, width(), m_searchBar->sizeHint().height());
}

void SearchCRV::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No QLayout manages the bar, so it would keep its old width without this call.
    layoutBar();
}

bool SearchCRV::event(QEvent *event)
{
    // The bar asks for a new layout when its scope bar shows or hides.
    if (event->type() == QEvent::LayoutRequest)
        layoutBar();
    // The base class still gets the event, including the layout requests handled above.
    return QWidget::event(event);
}
