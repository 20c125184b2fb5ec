/*
 * Builds an action sheet with one entry per title, in the given order, and sets the delegate
 * before showing it from the anchor; fileSortTitles() supplies the four localized titles for
 * sorting files.
 */
#include "platform/ui/SortMenu.h"

#include "Shared/Setting/ActionItem.h"
#include "Shared/Setting/ActionSheetBuilder.h"
#include "platform/Localization.h"

void presentSortMenu(QObject *anchor, ActionSheetBuilderDelegate *delegate, const QStringList &titles)
{
    ActionItemList entries;
    for (const QString &title : titles)
        entries << ActionItem::actionItem(title, nullptr, {});
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();
    builder->setActionSheetBuilderDelegate(delegate);
    builder->presentActionSheetFromAnchor(anchor, {}, entries, localized("Sort"));
}

QStringList fileSortTitles()
{
    return {localized("Name"), localized("Size"), localized("Date"), localized("Type")};
}
