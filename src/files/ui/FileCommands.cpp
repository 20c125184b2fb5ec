/*
 * Builds the footer buttons, the copy job and the delete question for screens that show files.
 * Nothing is kept between calls: the caller's callbacks move into the buttons or the sheet entry,
 * and a copy leaves as a task for the file queue.
 */
#include "files/ui/FileCommands.h"

#include "Shared/Setting/ActionItem.h"
#include "Shared/Setting/ActionSheetBuilder.h"
#include "files/FileHandle.h"
#include "files/FileTask.h"
#include "platform/Localization.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Toolbar.h"

namespace FileCommands {

BarButtonItem *setShareCopyDeleteTools(Toolbar *footer, QObject *owner, std::function<void()> share,
    std::function<void()> copy, std::function<void()> trash, const QList<BarButtonItem *> &more)
{
    auto *shareButton = new BarButtonItem(iconNamed(QStringLiteral("tool_share")), std::move(share), owner);
    QList<BarButtonItem *> items {shareButton, BarButtonItem::flexibleSpace(owner),
        new BarButtonItem(iconNamed(QStringLiteral("tool_copy")), std::move(copy), owner),
        BarButtonItem::flexibleSpace(owner),
        new BarButtonItem(iconNamed(QStringLiteral("tool_trash")), std::move(trash), owner)};
    // Each extra brings its own space in front, so the row never ends in one: the five base
    // entries become seven with one extra.
    for (BarButtonItem *item : more)
        items << BarButtonItem::flexibleSpace(owner) << item;
    footer->setItems(items);
    return shareButton;
}

void copyToPhone(const QList<QUrl> &items)
{
    if (items.isEmpty())
        return;
    // The destination stays empty here; everything else is set before the queue gets the task,
    // because a worker may read it from then on.
    auto task = std::make_shared<FileTask>();
    task->action = FileTaskActionCopy;
    task->copyToLocal = true;
    task->items = items;
    FileHandle::instance()->addFileTask(task);
}

void askToDelete(Toolbar *footer, QObject *receiver, std::function<void()> confirmed)
{
    // The entry's closure owns the callback, so it outlives this call; it must not be empty, since
    // it is invoked unchecked.
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();
    builder->setActionSheetBuilderDelegate(nullptr);
    builder->presentActionSheetFromAnchor(footer, {},
        {ActionItem::actionItem(
            localized("Delete"), receiver, [confirmed = std::move(confirmed)](QObject *) { confirmed(); },
            true)},
        localized("Are you sure?"));
}

} // namespace FileCommands
