/*
 * Declares a search field widget and the interface it reports to. The delegate is asked before
 * focus or text changes take effect and told afterwards; a false answer makes the bar undo the
 * change. The bar keeps its own copy of the last accepted text and of the scope titles, from which
 * it works out edits and rebuilds its buttons. Setters called from code do not notify the
 * delegate.
 */
#pragma once

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QToolButton;
class QHBoxLayout;
class SearchBar;

// What a search bar tells its delegate. Every call is optional; the questions answer yes by default.
class SearchBarDelegate
{
public:
    virtual ~SearchBarDelegate() = default;
    // Asked once the field has received focus; false makes it give the focus up again.
    virtual bool searchBarShouldBeginEditing(SearchBar *searchBar);
    virtual void searchBarTextDidBeginEditing(SearchBar *searchBar);
    // Asked when the field loses focus; false brings the focus back.
    virtual bool searchBarShouldEndEditing(SearchBar *searchBar);
    virtual void searchBarTextDidEndEditing(SearchBar *searchBar);
    // Sent for accepted user edits, including clearing the field, but not for setText.
    virtual void searchBarTextDidChange(SearchBar *searchBar, const QString &searchText);
    // `location` and `length` give the replaced range of the old text.
    virtual bool searchBarShouldChangeTextInRange(
        SearchBar *searchBar, int location, int length, const QString &replacementText);
    virtual void searchBarSearchButtonClicked(SearchBar *searchBar);
    virtual void searchBarBookmarkButtonClicked(SearchBar *searchBar);
    virtual void searchBarCancelButtonClicked(SearchBar *searchBar);
    virtual void searchBarResultsListButtonClicked(SearchBar *searchBar);
    // Sent only when a click picks a different scope.
    virtual void searchBarSelectedScopeButtonIndexDidChange(SearchBar *searchBar, int selectedScope);
};

// A search field with an optional Cancel button and scope buttons, reporting to its delegate.
class SearchBar : public QWidget
{
    Q_OBJECT
public:
    explicit SearchBar(QWidget *parent = nullptr);
    ~SearchBar() override;

    // Not owned.
    void setDelegate(SearchBarDelegate *delegate) { m_delegate = delegate; }
    SearchBarDelegate *delegate() const { return m_delegate; }

    QString text() const;
    void setText(const QString &text);
    QString placeholder() const;
    void setPlaceholder(const QString &placeholder);
    void setShowsCancelButton(bool shows);
    bool showsCancelButton() const { return m_showsCancel; }
    void setShowsBookmarkButton(bool shows);
    void setShowsResultsListButton(bool shows);
    void setScopeButtonTitles(const QStringList &titles);
    QStringList scopeButtonTitles() const { return m_scopeTitles; }
    void setShowsScopeBar(bool shows);
    bool showsScopeBar() const { return m_showsScopeBar; }
    int selectedScopeButtonIndex() const { return m_selectedScope; }
    // Ignores an index outside the current titles.
    void setSelectedScopeButtonIndex(int index);

    // Change the text through setText instead of this pointer, or the next edit may be compared
    // with an outdated text.
    QLineEdit *lineEdit() const { return m_edit; }
    // Buttons, for the screens' tests.
    QToolButton *cancelButton() const { return m_cancel; }
    QToolButton *scopeButton(int index) const;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildScopes();
    void onTextEdited(const QString &text);
    void chooseScope(int index);

    SearchBarDelegate *m_delegate = nullptr;
    QLineEdit *m_edit = nullptr;
    QToolButton *m_cancel = nullptr;
    QToolButton *m_bookmark = nullptr;
    QToolButton *m_resultsList = nullptr;
    QWidget *m_scopeBar = nullptr;
    QHBoxLayout *m_scopeLayout = nullptr;
    // One button per entry of m_scopeTitles, in the same order; owned by the scope bar widget.
    QList<QToolButton *> m_scopeButtons;
    QStringList m_scopeTitles;
    // The last accepted text, against which the next edit is compared and to which a refused one
    // returns.
    QString m_lastText;
    bool m_showsCancel = false;
    // What the caller asked for; the bar also needs at least one title to be visible.
    bool m_showsScopeBar = false;
    int m_selectedScope = 0;
};
