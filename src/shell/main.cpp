#include "AppInfo.h"
#include "admin/FirmwareImage.h"
#include "device/Configuration.h"
#include "files/PhotoLibrary.h"
#include "platform/AppPaths.h"
#include "platform/AppServices.h"
#include "platform/ui/DesktopInput.h"
#include "shell/AppDelegate_iPad.h"
#include "shell/AppDelegate_iPhone.h"
#include "shell/LaunchOptions.h"
#include "shell/QuitSignals.h"
#include "shell/SingleInstance.h"
#include "shell/TouchWindow.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

void takeIn(AppDelegate &delegate, const QStringList &files, const QList<QUrl> &urls)
{
    for (const QUrl &url : urls)
        delegate.openURL(url);
    for (const QString &file : files)
        delegate.acceptHandedInFile(file);
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the application object so that the standard folders carry the name.
    QCoreApplication::setApplicationName(QStringLiteral("zembrik-wireless"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(AppInfo::bundleVersion));
    // The document viewer's web view shares the window's graphics context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(AppInfo::bundleName));
    QGuiApplication::setDesktopFileName(QStringLiteral("zembrik-wireless"));

    const LaunchOptions options = LaunchOptions::parse(QCoreApplication::arguments());
    if (!options.message.isEmpty()) {
        std::fputs(options.message.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", options.error.toLocal8Bit().constData());
        return 2;
    }
    if (!options.documentsDir.isEmpty())
        AppPaths::setDocumentsOverride(options.documentsDir);
    if (!options.photoLibraryDir.isEmpty())
        PhotoLibrary::setRootOverride(options.photoLibraryDir);
    if (!options.firmwareDir.isEmpty())
        FirmwareImage::setFolder(options.firmwareDir);

    // A later launch hands its files to the running one, whichever documents folder it names.
    SingleInstance instance;
    if (instance.forwardToRunning(options.files, options.urls))
        return 0;
    const SingleInstance::ListenResult listening = instance.listen();
    if (listening == SingleInstance::ListenResult::OtherRunning &&
        instance.forwardToRunning(options.files, options.urls))
        return 0;
    if (listening != SingleInstance::ListenResult::Listening)
        std::fprintf(stderr, "Files handed in by later launches cannot be received.\n");

    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, &QCoreApplication::quit);
    // The desktop's keys and mouse buttons on every screen; Ctrl+Q takes the termination signals' way out.
    DesktopInput desktopInput;
    QObject::connect(&desktopInput, &DesktopInput::quitRequested, &quitSignals,
        [&quitSignals] { emit quitSignals.quitRequested(0); });

    std::unique_ptr<AppDelegate> delegate;
    if (options.tablet)
        delegate = std::make_unique<AppDelegate_iPad>();
    else
        delegate = std::make_unique<AppDelegate_iPhone>();
    // Before the home screen's first search and the first secured command.
    Configuration::defaultConfiguration()->useRememberedChoices(options.interfaceName, options.readerCAFile);
    delegate->didFinishLaunching();

    QObject::connect(&instance, &SingleInstance::received, delegate.get(),
        [&delegate](const QStringList &files, const QList<QUrl> &urls) {
            TouchWindow *window = delegate->window();
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            window->show();
            window->raise();
            window->activateWindow();
            takeIn(*delegate, files, urls);
        });
    // Handed-in files are handled once the event loop runs and the window is up.
    QTimer::singleShot(
        0, delegate.get(), [&delegate, &options] { takeIn(*delegate, options.files, options.urls); });
    if (options.quitAfterMs >= 0)
        QTimer::singleShot(options.quitAfterMs, &app, &QCoreApplication::quit);

    const int status = app.exec();
    // Screens go first, dropping the results still on their way. Then every worker is joined, the
    // process objects end in reverse order and the media archives are written; the settings are not.
    delegate.reset();
    AppServices::shutdown();
    return status;
}
