#include "Shared/Setting/ActionSheetBuilder.h"

#include "platform/AppServices.h"
#include "platform/Localization.h"

#include <memory>

namespace {
ActionSheetBuilder *s_builder = nullptr;
} // namespace

ActionSheetBuilder *ActionSheetBuilder::builder()
{
    // The shared builder belongs to the process objects; a builder made by hand (tests) stands in
    // for it while it lives.
    static const AppServices::Recipe<ActionSheetBuilder> recipe {
        [] { return std::make_unique<ActionSheetBuilder>(); }};
    if (!s_builder)
        AppServices::obtain(AppServices::ActionSheets, recipe);
    return s_builder;
}

ActionSheetBuilder::ActionSheetBuilder()
{
    Q_ASSERT_X(s_builder == nullptr, "ActionSheetBuilder", "_builder == nil");
    s_builder = this;
}

ActionSheetBuilder::~ActionSheetBuilder()
{
    if (s_builder == this)
        s_builder = nullptr;
}

template<>
ActionSheetPresenter *Installable<ActionSheetPresenter>::fallback()
{
    return nullptr;
}

ActionSheetSpec ActionSheetBuilder::buildSheet(const ActionItemList &actionItems, const QString &title)
{
    ActionSheetSpec sheet;
    sheet.title = title;
    const int shown = std::min<int>(actionItems.size(), MaxEntries);
    for (int i = 0; i < shown; ++i)
        sheet.buttonTitles.append(actionItems.at(i) ? actionItems.at(i)->title : QString());
    if (shown > 0 && actionItems.first() && actionItems.first()->isDestuctive)
        sheet.destructiveButtonIndex = 0;
    sheet.cancelButtonTitle = localized("Cancel");
    sheet.cancelButtonIndex = shown;
    return sheet;
}

void ActionSheetBuilder::presentActionSheetFromAnchor(
    QObject *anchor, const QRect &rect, const ActionItemList &actionItems, const QString &title)
{
    ActionSheetPresenter *presenter = ActionSheetPresenter::current();
    if (!presenter)
        return;
    // A second tap on the menu's control closes the menu.
    if (presenter->hasVisibleSheet()) {
        presenter->dismissVisibleSheet();
        return;
    }
    if (actionItems.isEmpty())
        return;
    m_anchor = anchor;
    m_actionItems = actionItems;
    ActionSheetSpec sheet = buildSheet(actionItems, title);
    sheet.anchor = anchor;
    sheet.rect = rect;
    m_cancelIndex = sheet.cancelButtonIndex;
    m_showing = true;
    const quint64 generation = ++m_generation;
    presenter->showSheet(sheet, [this, generation](int index) {
        if (generation == m_generation)
            actionSheetDidDismissWithButtonIndex(index);
    });
}

void ActionSheetBuilder::actionSheetDidDismissWithButtonIndex(int buttonIndex)
{
    // The menu's state is cleared before anything runs, so that an entry's operation may open the
    // next menu (with its own delegate) without that menu being torn down here.
    ActionSheetBuilderDelegate *delegate = m_delegate;
    const ActionItemList items = m_actionItems;
    const QPointer<QObject> anchor = m_anchor;
    const int cancelIndex = m_cancelIndex;
    m_delegate = nullptr;
    m_actionItems.clear();
    m_showing = false;
    ++m_generation;

    if (buttonIndex == cancelIndex || buttonIndex < 0 || buttonIndex >= items.size())
        return;
    const ActionItemPtr item = items.at(buttonIndex);
    if (!item)
        return;
    if (delegate)
        delegate->didSelectActionItem(item, buttonIndex);
    if (item->canPerform())
        item->selector(anchor.data());
}
