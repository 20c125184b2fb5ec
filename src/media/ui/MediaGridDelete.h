#pragma once

#include <QList>
#include <QUrl>
#include <functional>

class MediaGridModel;

// Deletes the selected entries of a grid. The URLs are taken now, on the main thread, in selection
// order; a worker deletes them (stopping at the first failure) and the media library forgets them;
// then, on the main thread, the deleted URLs leave the model wherever their rows are by then, and
// `done` gets them. Nothing happens with an empty selection; a model that has gone gets nothing.
void deleteSelectedEntries(MediaGridModel *model, std::function<void(const QList<QUrl> &deleted)> done = {});
