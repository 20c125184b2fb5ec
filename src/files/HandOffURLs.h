#pragma once

#include <QString>
#include <QUrl>

// Addresses of a file handed to another program. They never carry a user name or password: the
// other program asks the reader for its login itself, so the reader's password stays in this process.

// A reader file's request URL; a local file's own URL.
QUrl handOffURL(const QUrl &itemUrl);

// The VLC player's callback URL that streams the file: "vlc-x-callback://x-callback-url/stream?url="
// followed by the hand-off URL, escaped as one query value. Text, so that its escapes reach the
// handler exactly as built.
QString vlcCallbackURL(const QUrl &itemUrl);
