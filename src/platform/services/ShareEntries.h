#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QUrl>

class QObject;

// The entries of the share menus; each screen decides which of them it offers.
enum class ShareEntry { Facebook, Twitter, OpenIn, CopyURL, PlayInVLC, Email, CameraRoll };

QString shareEntryTitle(ShareEntry entry);
// Hands `urls` to the entry's service. The social posts, Open in, Copy URL and VLC take the first
// URL; Open in hangs its menu at `anchor` (and `rect` within it).
void shareWith(ShareEntry entry, const QList<QUrl> &urls, QObject *anchor = nullptr, const QRect &rect = {});
