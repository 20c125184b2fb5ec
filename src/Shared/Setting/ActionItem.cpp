/*
 * Builds shared menu entries: the short form hands over to the long one with the destructive flag
 * off, and the operation is moved in, not copied.
 */
#include "Shared/Setting/ActionItem.h"

ActionItemPtr ActionItem::actionItem(const QString &title, QObject *target, Selector selector)
{
    return actionItem(title, target, std::move(selector), false);
}

ActionItemPtr ActionItem::actionItem(
    const QString &title, QObject *target, Selector selector, bool isDestuctive)
{
    auto item = std::make_shared<ActionItem>();
    item->isDestuctive = isDestuctive;
    item->target = target;
    item->selector = std::move(selector);
    item->title = title;
    return item;
}
