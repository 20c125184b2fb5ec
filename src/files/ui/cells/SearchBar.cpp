/*
 * Builds a search field with optional buttons and a row of scope buttons, and turns Qt signals and
 * focus events into delegate calls. User edits are compared with the last accepted text, offered
 * to the delegate as a range replacement, and then either kept or rolled back. Values set from
 * code skip the delegate; only user actions are reported. The delegate may be null, in which case
 * edits and focus changes are accepted.
 */
#include "files/ui/cells/SearchBar.h"

#include "platform/Localization.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

bool SearchBarDelegate::searchBarShouldBeginEditing(SearchBar *)
{
    return true;
}
void SearchBarDelegate::searchBarTextDidBeginEditing(SearchBar *) { }
bool SearchBarDelegate::searchBarShouldEndEditing(SearchBar *)
{
    return true;
}
void SearchBarDelegate::searchBarTextDidEndEditing(SearchBar *) { }
void SearchBarDelegate::searchBarTextDidChange(SearchBar *, const QString &) { }
bool SearchBarDelegate::searchBarShouldChangeTextInRange(SearchBar *, int, int, const QString &)
{
    return true;
}
void SearchBarDelegate::searchBarSearchButtonClicked(SearchBar *) { }
void SearchBarDelegate::searchBarBookmarkButtonClicked(SearchBar *) { }
void SearchBarDelegate::searchBarCancelButtonClicked(SearchBar *) { }
void SearchBarDelegate::searchBarResultsListButtonClicked(SearchBar *) { }
void SearchBarDelegate::searchBarSelectedScopeButtonIndexDidChange(SearchBar *, int) { }

SearchBar::SearchBar(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 6, 8, 6);
    outer->setSpacing(6);
    auto *row = new QHBoxLayout();
    row->setSpacing(6);
    m_edit = new QLineEdit(this);
    m_edit->setClearButtonEnabled(true);
    m_edit->setPlaceholderText(localized("Search"));
    // Focus events go to the inner field and not to this widget, so a filter is needed to see
    // them.
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1);
    m_bookmark = new QToolButton(this);
    m_bookmark->setText(QStringLiteral("☆"));
    m_bookmark->setAutoRaise(true);
    m_bookmark->hide();
    row->addWidget(m_bookmark);
    m_resultsList = new QToolButton(this);
    m_resultsList->setText(QStringLiteral("≡"));
    m_resultsList->setAutoRaise(true);
    m_resultsList->hide();
    row->addWidget(m_resultsList);
    m_cancel = new QToolButton(this);
    m_cancel->setText(localized("Cancel"));
    m_cancel->setAutoRaise(true);
    m_cancel->hide();
    row->addWidget(m_cancel);
    outer->addLayout(row);
    m_scopeBar = new QWidget(this);
    m_scopeLayout = new QHBoxLayout(m_scopeBar);
    m_scopeLayout->setContentsMargins(0, 0, 0, 0);
    m_scopeLayout->setSpacing(0);
    m_scopeBar->hide();
    outer->addWidget(m_scopeBar);

    // An accepted edit that empties the field can arrive through both connections; by the second,
    // m_lastText is already empty and nothing is reported twice.
    connect(m_edit, &QLineEdit::textEdited, this, &SearchBar::onTextEdited);
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The clear button changes the text without an edit signal.
        if (text.isEmpty() && !m_lastText.isEmpty())
            onTextEdited(text);
    });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_delegate)
            m_delegate->searchBarSearchButtonClicked(this);
    });
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->searchBarCancelButtonClicked(this);
    });
    connect(m_bookmark, &QToolButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->searchBarBookmarkButtonClicked(this);
    });
    connect(m_resultsList, &QToolButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->searchBarResultsListButtonClicked(this);
    });
}

SearchBar::~SearchBar()
{
    // The field is a child that is deleted later, by QWidget's destructor. Detaching here keeps
    // its last focus events from reaching the delegate.
    m_edit->removeEventFilter(this);
}

QString SearchBar::text() const
{
    return m_edit->text();
}

void SearchBar::setText(const QString &text)
{
    // Updated before the field, so that setting an empty text is not taken for the clear button
    // and reported as a user edit.
    m_lastText = text;
    m_edit->setText(text);
}

QString SearchBar::placeholder() const
{
    return m_edit->placeholderText();
}

void SearchBar::setPlaceholder(const QString &placeholder)
{
    m_edit->setPlaceholderText(placeholder);
}

void SearchBar::setShowsCancelButton(bool shows)
{
    m_showsCancel = shows;
    m_cancel->setVisible(shows);
}

void SearchBar::setShowsBookmarkButton(bool shows)
{
    m_bookmark->setVisible(shows);
}

void SearchBar::setShowsResultsListButton(bool shows)
{
    m_resultsList->setVisible(shows);
}

void SearchBar::setScopeButtonTitles(const QStringList &titles)
{
    m_scopeTitles = titles;
    // With index 2 selected and only two new titles, the selection falls back to 0. The delegate
    // is not told.
    if (m_selectedScope >= titles.size())
        m_selectedScope = 0;
    rebuildScopes();
}

void SearchBar::setShowsScopeBar(bool shows)
{
    // The wish is stored apart from the real visibility: with no titles the bar stays hidden, and
    // rebuildScopes shows it once there are some.
    m_showsScopeBar = shows;
    m_scopeBar->setVisible(shows && !m_scopeTitles.isEmpty());
    // The size hint depends on the scope bar, so the parent has to ask for it again.
    updateGeometry();
}

void SearchBar::setSelectedScopeButtonIndex(int index)
{
    // An index out of range leaves the selection as it was; -1 does not clear it.
    if (index < 0 || index >= m_scopeTitles.size())
        return;
    m_selectedScope = index;
    // There is no button group, so this loop is what keeps just one button checked.
    for (int i = 0; i < m_scopeButtons.size(); ++i)
        m_scopeButtons.at(i)->setChecked(i == index);
}

QToolButton *SearchBar::scopeButton(int index) const
{
    return index >= 0 && index < m_scopeButtons.size() ? m_scopeButtons.at(index) : nullptr;
}

void SearchBar::rebuildScopes()
{
    // Deleting a button also takes it out of the layout, so the new ones start from an empty row.
    qDeleteAll(m_scopeButtons);
    m_scopeButtons.clear();
    for (int i = 0; i < m_scopeTitles.size(); ++i) {
        auto *button = new QToolButton(m_scopeBar);
        button->setText(m_scopeTitles.at(i));
        button->setCheckable(true);
        button->setChecked(i == m_selectedScope);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The captured index stays valid because the buttons are rebuilt whenever the titles
        // change.
        connect(button, &QToolButton::clicked, this, [this, i] { chooseScope(i); });
        m_scopeLayout->addWidget(button);
        m_scopeButtons.append(button);
    }
    m_scopeBar->setVisible(m_showsScopeBar && !m_scopeTitles.isEmpty());
}

void SearchBar::chooseScope(int index)
{
    // Compared first, as the next call overwrites the selection. That call is made even without a
    // change, because clicking the checked button has just unchecked it.
    const bool changed = index != m_selectedScope;
    setSelectedScopeButtonIndex(index);
    if (changed && m_delegate)
        m_delegate->searchBarSelectedScopeButtonIndexDidChange(this, index);
}

// Finds the edit by comparing old and new text. From "hello" to "help" the common head is 3 and
// the tail 0, so the delegate is asked about location 3, length 2 and replacement "p". With
// repeated letters the position can differ from the cursor's: "aa" to "aaa" is reported as an
// insertion at 2.
void SearchBar::onTextEdited(const QString &text)
{
    const QString old = m_lastText;
    if (text == old)
        return;
    // The replaced range: what lies between the common head and the common tail.
    int head = 0;
    while (head < old.size() && head < text.size() && old[head] == text[head])
        ++head;
    int tail = 0;
    // The tail may only use what the head left over, or the two would overlap: "aa" to "a" gives
    // head 1, tail 0 and a removed length of 1.
    while (tail < old.size() - head && tail < text.size() - head &&
        old[old.size() - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    const QString replacement = text.mid(head, text.size() - head - tail);
    if (m_delegate &&
        !m_delegate->searchBarShouldChangeTextInRange(
            this, head, int(old.size()) - head - tail, replacement)) {
        const int cursor = m_edit->cursorPosition();
        // Signals are blocked so that restoring the old text is not handled as another edit.
        // m_lastText still holds that text.
        m_edit->blockSignals(true);
        m_edit->setText(old);
        m_edit->blockSignals(false);
        // The old text can be shorter than the refused one, so the cursor is limited to its
        // length.
        m_edit->setCursorPosition(std::min<int>(cursor, int(old.size())));
        return;
    }
    // Stored before the callback, so that a setText made by the delegate is not overwritten
    // afterwards.
    m_lastText = text;
    if (m_delegate)
        m_delegate->searchBarTextDidChange(this, text);
}

bool SearchBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::FocusIn) {
        if (m_delegate && !m_delegate->searchBarShouldBeginEditing(this)) {
            // Focus is changed back from the event loop, after the current focus event has been
            // fully handled. The timer is bound to the field and lapses if the field is destroyed.
            QTimer::singleShot(0, m_edit, [edit = m_edit] { edit->clearFocus(); });
            return false;
        }
        if (m_delegate)
            m_delegate->searchBarTextDidBeginEditing(this);
    } else if (watched == m_edit && event->type() == QEvent::FocusOut) {
        if (m_delegate && !m_delegate->searchBarShouldEndEditing(this)) {
            QTimer::singleShot(0, m_edit, [edit = m_edit] { edit->setFocus(); });
            return false;
        }
        if (m_delegate)
            m_delegate->searchBarTextDidEndEditing(this);
    }
    return QWidget::eventFilter(watched, event);
}

QSize SearchBar::sizeHint() const
{
    // isVisibleTo counts the scope bar even while the search bar itself is not on screen yet. A
    // scope bar 24 high gives 44 + 24 + 6 = 74.
    const int scope = m_scopeBar->isVisibleTo(this) ? m_scopeBar->sizeHint().height() + 6 : 0;
    return QSize(320, 44 + scope);
}
