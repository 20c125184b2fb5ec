#pragma once

#include <QList>
#include <QPointer>
#include <functional>

class BarButtonItem;
class MediaGridModel;
class Toolbar;
class ViewController;

// What the media libraries do alike around their edit mode: the toolbar's buttons spread with
// flexible space, the navigation bar's select-all button in place of the back button, the
// selection's buttons enabled while something is selected.
namespace MediaLibraryEditing {

// Shows `items` in `footer`, flexible space between them, in place of those `shown` held before
// (which go); `shown` then holds the new ones.
void setToolItems(
    Toolbar *footer, QList<QPointer<BarButtonItem>> &shown, const QList<BarButtonItem *> &items);
// Enables `buttons` while `model` has a selection.
void enableWithSelection(const QList<QPointer<BarButtonItem>> &buttons, const MediaGridModel *model);

// Editing starts: the back button is hidden behind a select-all button that calls `selectAll`.
void showSelectAllButton(ViewController *controller, std::function<void()> selectAll);
// Editing ends: the select-all button goes and the back button comes back.
void removeSelectAllButton(ViewController *controller);

} // namespace MediaLibraryEditing
