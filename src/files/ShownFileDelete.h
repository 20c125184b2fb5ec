#pragma once

#include <QUrl>
#include <functional>

class QObject;

// Deletes the one file a viewer shows: a worker deletes `item` and the media library forgets it.
// Back on the main thread, while `context` lives: a failure is told the user and the file stays;
// after a delete its folder's listings are refreshed and `deleted` runs.
void deleteShownFile(QObject *context, const QUrl &item, std::function<void()> deleted);
