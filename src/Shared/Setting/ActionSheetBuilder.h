#pragma once

#include "Shared/Setting/ActionItem.h"
#include "platform/Installable.h"

#include <QPointer>
#include <QRect>
#include <QStringList>
#include <functional>

// What a screen implements to hear which entry was chosen (called before the entry's operation).
class ActionSheetBuilderDelegate
{
public:
    virtual ~ActionSheetBuilderDelegate() = default;
    virtual void didSelectActionItem(const ActionItemPtr &item, int index)
    {
        Q_UNUSED(item);
        Q_UNUSED(index);
    }
    // Declared for the screens; the builder never calls it.
    virtual ActionItemList actionItems() const { return {}; }
};

// The sheet the presenter shows. Button i is entry i of the list; the cancel button comes last.
struct ActionSheetSpec
{
    QString title; // may be empty
    QStringList buttonTitles; // the shown entries, at most ActionSheetBuilder::MaxEntries
    int destructiveButtonIndex = -1; // 0 when the first entry is destructive, else -1
    QString cancelButtonTitle;
    int cancelButtonIndex = 0; // == buttonTitles.size()
    QPointer<QObject> anchor;
    QRect rect; // in the anchor widget's coordinates
};

// Shows action sheets on screen (a QMenu in the application, a recorder in tests), installed (not
// owned) at start-up or by a test; without one no sheet shows.
class ActionSheetPresenter : public Installable<ActionSheetPresenter>
{
public:
    virtual ~ActionSheetPresenter() = default;
    // True while a sheet is visible in the key window.
    virtual bool hasVisibleSheet() const = 0;
    // Closes the visible sheet as if its cancel button were chosen (animated).
    virtual void dismissVisibleSheet() = 0;
    // Shows `sheet`; `dismissed` must be called exactly once with the chosen button index (the cancel
    // index for any close without a choice), after the sheet has gone from the screen.
    virtual void showSheet(const ActionSheetSpec &sheet, std::function<void(int buttonIndex)> dismissed) = 0;
};
template<>
ActionSheetPresenter *Installable<ActionSheetPresenter>::fallback();

// The one builder of every action menu. A second presentation while a menu is visible closes it.
class ActionSheetBuilder
{
public:
    static constexpr int MaxEntries = 10;

    // The shared builder, created on first use (main thread).
    static ActionSheetBuilder *builder();
    ActionSheetBuilder();
    ~ActionSheetBuilder();
    ActionSheetBuilder(const ActionSheetBuilder &) = delete;
    ActionSheetBuilder &operator=(const ActionSheetBuilder &) = delete;

    // Shows the menu, or closes the visible one and shows nothing. `rect` is used only on a tablet
    // when the anchor is a plain widget. An empty list shows nothing.
    void presentActionSheetFromAnchor(
        QObject *anchor, const QRect &rect, const ActionItemList &actionItems, const QString &title = {});
    // Cleared after every menu.
    void setActionSheetBuilderDelegate(ActionSheetBuilderDelegate *delegate) { m_delegate = delegate; }
    ActionSheetBuilderDelegate *actionSheetBuilderDelegate() const { return m_delegate; }

    // The sheet a list of entries turns into (pure; for the presenter and tests).
    static ActionSheetSpec buildSheet(const ActionItemList &actionItems, const QString &title);

    // The sheet's close with the chosen button index.
    void actionSheetDidDismissWithButtonIndex(int buttonIndex);

    QObject *anchor() const { return m_anchor; }
    const ActionItemList &actionItems() const { return m_actionItems; }
    // True from presenting until the sheet has closed.
    bool isShowing() const { return m_showing; }

private:
    QPointer<QObject> m_anchor;
    ActionItemList m_actionItems;
    ActionSheetBuilderDelegate *m_delegate = nullptr;
    int m_cancelIndex = 0;
    bool m_showing = false;
    // Bumped per menu so that a late close of an old sheet is not taken for the current one.
    quint64 m_generation = 0;
};
