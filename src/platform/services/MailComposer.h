#pragma once

#include <QString>
#include <QStringList>

// The desktop's mail composer, reached through xdg-email: a new mail with files attached by path,
// so that no attachment is read into memory here.
namespace MailComposer {

// True when the desktop has a way to compose mail.
bool isAvailable();
// Opens a new mail; true when the composer was started.
bool compose(const QString &subject, const QStringList &attachmentPaths);

} // namespace MailComposer
