/*
 * Swaps a library's footer buttons and the left button of its navigation bar as edit mode starts
 * and ends. The caller keeps the footer buttons as guarded pointers, so one that was destroyed
 * elsewhere reads as null and is skipped here.
 */
#include "media/ui/MediaLibraryEditing.h"

#include "Shared/MediaPlayer/MediaGridRules.h"
#include "media/ui/MediaGridModel.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"

namespace MediaLibraryEditing {

void setToolItems(Toolbar *footer, QList<QPointer<BarButtonItem>> &shown, const QList<BarButtonItem *> &items)
{
    // Copied before `shown` is refilled, since the old buttons are still needed for deletion at
    // the end.
    const QList<QPointer<BarButtonItem>> old = shown;
    QList<BarButtonItem *> withSpaces;
    for (BarButtonItem *item : items) {
        // Spaces go between items, not around them: a, b, c becomes a, space, b, space, c.
        if (!withSpaces.isEmpty())
            withSpaces << BarButtonItem::flexibleSpace(footer->parent());
        withSpaces << item;
    }
    shown.clear();
    for (BarButtonItem *item : std::as_const(withSpaces))
        shown << item;
    footer->setItems(withSpaces);
    // Deletion is deferred because the swap can run inside the click of one of these very buttons,
    // as when the select button calls edit().
    for (const QPointer<BarButtonItem> &item : old) {
        if (item)
            item->deleteLater();
    }
}

void enableWithSelection(const QList<QPointer<BarButtonItem>> &buttons, const MediaGridModel *model)
{
    const bool any = !model->selection().isEmpty();
    for (const QPointer<BarButtonItem> &item : buttons) {
        if (item)
            item->setEnabled(any);
    }
}

void showSelectAllButton(ViewController *controller, std::function<void()> selectAll)
{
    if (!controller)
        return;
    controller->setHidesBackButton(true);
    controller->setLeftBarButtonItem(
        new BarButtonItem(MediaGrid::editStartTitle(), std::move(selectAll), controller));
}

void removeSelectAllButton(ViewController *controller)
{
    if (!controller)
        return;
    if (BarButtonItem *button = controller->leftBarButtonItem()) {
        controller->setLeftBarButtonItem(nullptr);
        button->deleteLater();
    }
    controller->setHidesBackButton(false);
}

} // namespace MediaLibraryEditing
