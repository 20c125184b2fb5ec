/*
 * Hands a media URL to other desktop programs, through the clipboard or by starting a VLC player.
 * Both entry points convert the URL with handOffURL() or vlcCallbackURL() first. The player path
 * tries its launchers in order and stops at the first that starts, so the download prompt is
 * reached when neither could be launched.
 */
#include "files/ui/share/DesktopShares.h"

#include "files/HandOffURLs.h"
#include "platform/Alerts.h"
#include "platform/Localization.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr int AlertTagVLCNotInstalled = 259;

// Asking the desktop is quick; a hung helper must not freeze the screen.
constexpr int HandlerQueryTimeoutMs = 3000;

bool hasSchemeHandler(const QString &scheme)
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return false;
    QProcess query;
    query.start(xdgMime,
        {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    // False covers a failed start as well as the timeout. After kill() the second wait lets the
    // child end before `query` is destroyed.
    if (!query.waitForFinished(HandlerQueryTimeoutMs)) {
        query.kill();
        query.waitForFinished();
        return false;
    }
    // An empty answer counts as no handler, even when the exit code is 0.
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
        !query.readAllStandardOutput().trimmed().isEmpty();
}

bool startProgram(const QString &name, const QString &argument)
{
    const QString program = QStandardPaths::findExecutable(name);
    // The argument is one list element and no shell is involved, so `&` in a URL needs no quoting.
    // True says only that the process was launched.
    return !program.isEmpty() && QProcess::startDetached(program, {argument});
}

} // namespace

QUrl DesktopShares::playerDownloadPage()
{
    return QUrl(QStringLiteral("https://www.videolan.org/vlc/"));
}

void DesktopShares::copyURL(const QUrl &url)
{
    const QUrl target = handOffURL(url);
    auto *data = new QMimeData;
    data->setUrls({target});
    data->setText(target.toString(QUrl::FullyEncoded));
    // The clipboard takes ownership of `data`, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    AlertPresenter::current()->showMessage(
        localized("URL is copied into clipboard, you can paste the URL to third-party apps."),
        localized("Tip"));
}

void DesktopShares::playInVLC(const QUrl &url)
{
    if (hasSchemeHandler(QStringLiteral("vlc-x-callback")) &&
        startProgram(QStringLiteral("xdg-open"), vlcCallbackURL(url)))
        return;
    if (startProgram(QStringLiteral("vlc"), handOffURL(url).toString(QUrl::FullyEncoded)))
        return;
    AlertPresenter::current()->showConfirmation(AlertTagVLCNotInstalled, localized("Error"),
        localized("Your device hasn't installed VLC Player yet, do you want to download it from App Store?"),
        {localized("No"), localized("Yes")}, &m_context, [](int, int buttonIndex) {
            // Button 0 is the cancel button ("No").
            if (buttonIndex == 1)
                QDesktopServices::openUrl(playerDownloadPage());
        });
}
