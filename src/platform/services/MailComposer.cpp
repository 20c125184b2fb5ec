#include "platform/services/MailComposer.h"

#include "platform/Logging.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

QString program()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
}

} // namespace

namespace MailComposer {

bool isAvailable()
{
    return !program().isEmpty();
}

bool compose(const QString &subject, const QStringList &attachmentPaths)
{
    const QString xdgEmail = program();
    if (xdgEmail.isEmpty())
        return false;
    // An argument list, never a shell line: a file name cannot become an option or a command.
    QStringList arguments {QStringLiteral("--utf8"), QStringLiteral("--subject"), subject};
    for (const QString &path : attachmentPaths)
        arguments << QStringLiteral("--attach") << path;
    if (!QProcess::startDetached(xdgEmail, arguments)) {
        qCWarning(lcPlatform) << "cannot start xdg-email";
        return false;
    }
    return true;
}

} // namespace MailComposer
