#pragma once

#include <QList>
#include <QUrl>
#include <functional>

class BarButtonItem;
class QObject;
class Toolbar;

// The commands the screens that show files have alike: the footer of share, copy and delete,
// copying into "Offline Files" and asking before deleting.
namespace FileCommands {

// Fills `footer` with share, copy and delete buttons (owned by `owner`), flexible space between
// them and before each of `more`; answers the share button.
BarButtonItem *setShareCopyDeleteTools(Toolbar *footer, QObject *owner, std::function<void()> share,
    std::function<void()> copy, std::function<void()> trash, const QList<BarButtonItem *> &more = {});
// Copies `items`, in this order, into "Offline Files"; the user picks the folder. Nothing for none.
void copyToPhone(const QList<QUrl> &items);
// "Are you sure?" from `footer`; its one destructive entry "Delete" runs `confirmed`.
void askToDelete(Toolbar *footer, QObject *receiver, std::function<void()> confirmed);

} // namespace FileCommands
