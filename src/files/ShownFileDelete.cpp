/*
 * Runs the delete and the media library's clean-up on a worker, then uses its yes or no on the
 * main thread either to tell the user or to announce the change.
 */
#include "files/ShownFileDelete.h"

#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/Setting.h"
#include "platform/Alerts.h"
#include "platform/Background.h"
#include "platform/Localization.h"
#include "platform/Logging.h"
#include "platform/NotificationNames.h"

void deleteShownFile(QObject *context, const QUrl &item, std::function<void()> deleted)
{
    Background::run(
        context,
        [item] {
            WebDAVClient client;
            if (!client.deleteItem(item)) {
                qCWarning(lcFiles).noquote() << "Delete failed:" << loggableUrl(item) << client.lastError();
                return false;
            }
            // Reached only after the delete succeeded, so a file that stays keeps its metadata.
            MediaCenter::defaultCenter()->removeMetadataAtPath({item});
            return true;
        },
        [item, deleted = std::move(deleted)](std::optional<bool> done) {
            // A missing result counts as a failure, just like false.
            if (!done.value_or(false)) {
                AlertPresenter::current()->showMessage(
                    localized("The file could not be deleted."), item.fileName(QUrl::FullyDecoded));
                return;
            }
            Setting::postNotificationOnMainThread(Notifications::RefreshContentOfDirectory, item);
            if (deleted)
                deleted();
        });
}
