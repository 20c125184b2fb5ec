/*
 * Deletes a grid's selected items on a worker and brings the model up to date afterwards on the
 * main thread.
 */
#include "media/ui/MediaGridDelete.h"

#include "Shared/MediaPlayer/MediaGridRules.h"
#include "media/ui/MediaGridModel.h"
#include "platform/Background.h"
#include "platform/ui/ScreenLogging.h"

#include <QPointer>

void deleteSelectedEntries(MediaGridModel *model, std::function<void(const QList<QUrl> &deleted)> done)
{
    if (!model || model->selection().isEmpty())
        return;
    const QList<QUrl> urls = model->selectedUrls();
    Background::run(
        model, [urls] { return MediaGrid::deleteItems(urls); },
        [model, done = std::move(done), count = urls.size()](std::optional<QList<QUrl>> deleted) {
            // The first failure ends the run without a message to the user.
            if (!deleted || deleted->size() < count)
                qCWarning(lcMediaScreens)
                    << "Delete stopped after" << (deleted ? deleted->size() : 0) << "of" << count << "items";
            const QList<QUrl> gone = deleted.value_or(QList<QUrl> {});
            // Cleared first, so removeUrls() has no selection left to change and does not signal a
            // second time. With 5 selected and 3 deleted, the other 2 rows stay, unselected.
            model->clearSelection();
            model->removeUrls(gone);
            if (done)
                done(gone);
        });
}
