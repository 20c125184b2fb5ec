/*
 * Turns the command line into a LaunchOptions value without acting on it. A parse error, help or
 * version request returns early with just a text; otherwise each option is checked in turn and the
 * positional arguments are sorted into files and URLs. Problems are stored in one error field,
 * where a later one replaces an earlier one, so the caller has to look at error and message before
 * using the rest.
 */
#include "shell/LaunchOptions.h"

#include "shell/SocialLogin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// "file:" URLs name local files; the login callback scheme is a URL; everything else is a path.
void addArgument(LaunchOptions &options, const QString &argument)
{
    const int colon = argument.indexOf(QLatin1Char(':'));
    // A leading colon is no scheme. A name such as "notes:1.txt" does have one, but it matches
    // neither case below and so falls through to being a path.
    if (colon > 0) {
        const QString scheme = argument.left(colon).toLower();
        if (scheme == QLatin1String("file")) {
            const QUrl url(argument);
            // A file: argument that QUrl does not accept as a local file is dropped, not tried as
            // a path.
            if (url.isLocalFile())
                options.files << QFileInfo(url.toLocalFile()).absoluteFilePath();
            return;
        }
        if (scheme == SocialLogin::callbackScheme()) {
            options.urls << QUrl(argument);
            return;
        }
    }
    // Relative names are resolved against the current folder now, so a later change of folder does
    // not matter. Whether the file exists is not checked here.
    options.files << QFileInfo(argument).absoluteFilePath();
}

} // namespace

LaunchOptions LaunchOptions::parse(const QStringList &arguments)
{
    LaunchOptions options;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Companion application of the Zembrik Wireless Reader"));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption idiom(QStringLiteral("idiom"),
        QStringLiteral("Layout: phone or tablet (default tablet)."), QStringLiteral("idiom"));
    const QCommandLineOption documents(QStringLiteral("documents"),
        QStringLiteral("Use DIR as the documents folder."), QStringLiteral("DIR"));
    const QCommandLineOption photoLibrary(QStringLiteral("photo-library"),
        QStringLiteral("Use DIR as the photo library (default: the Pictures folder)."),
        QStringLiteral("DIR"));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after"),
        QStringLiteral("Quit after MS milliseconds (for automated runs)."), QStringLiteral("MS"));
    const QCommandLineOption interfaceOption(QStringLiteral("interface"),
        QStringLiteral("Find the reader on network interface NAME (remembered)."), QStringLiteral("NAME"));
    const QCommandLineOption readerCA(QStringLiteral("reader-ca"),
        QStringLiteral("Trust the reader's certificates signed by the CA in FILE (remembered)."),
        QStringLiteral("FILE"));
    const QCommandLineOption firmware(QStringLiteral("firmware"),
        QStringLiteral("Take the reader's firmware images from DIR."), QStringLiteral("DIR"));
    parser.addOption(idiom);
    parser.addOption(firmware);
    parser.addOption(documents);
    parser.addOption(photoLibrary);
    parser.addOption(quitAfter);
    parser.addOption(interfaceOption);
    parser.addOption(readerCA);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Files to copy into Offline Files."),
        QStringLiteral("[files...]"));

    // Unlike process(), parse() neither prints nor exits, which leaves the reaction to the caller.
    if (!parser.parse(arguments)) {
        options.error = parser.errorText();
        return options;
    }
    // Qt registers "help-all" together with the help option, and here it gives the same text. Help
    // wins when the version is requested too.
    const bool help = parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"));
    if (help || parser.isSet(versionOption)) {
        options.message = help ? parser.helpText()
                               : QCoreApplication::applicationName() + QLatin1Char(' ') +
                QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return options;
    }
    if (parser.isSet(idiom)) {
        // Case is ignored, so "Phone" works, while the error quotes the value as it was typed.
        const QString value = parser.value(idiom).toLower();
        if (value == QLatin1String("phone"))
            options.tablet = false;
        else if (value != QLatin1String("tablet"))
            options.error =
                QStringLiteral("--idiom takes phone or tablet, not \"%1\"").arg(parser.value(idiom));
    }
    if (parser.isSet(documents)) {
        options.documentsDir = parser.value(documents);
        // Tested before the path is made absolute, since QDir takes an empty path as the current
        // folder. From /home/u, "a/../docs" becomes /home/u/docs; the folder need not exist yet.
        if (options.documentsDir.isEmpty())
            options.error = QStringLiteral("--documents needs a folder");
        else
            options.documentsDir = QDir::cleanPath(QDir(options.documentsDir).absolutePath());
    }
    if (parser.isSet(photoLibrary)) {
        options.photoLibraryDir = parser.value(photoLibrary);
        // The same rule as for the documents folder: an empty value must not turn into the current
        // folder.
        if (options.photoLibraryDir.isEmpty())
            options.error = QStringLiteral("--photo-library needs a folder");
        else
            options.photoLibraryDir = QDir::cleanPath(QDir(options.photoLibraryDir).absolutePath());
    }
    if (parser.isSet(quitAfter)) {
        bool ok = false;
        options.quitAfterMs = parser.value(quitAfter).toInt(&ok);
        // "5s" fails the conversion and "-1" the range check; 0 is accepted.
        if (!ok || options.quitAfterMs < 0)
            options.error = QStringLiteral("--quit-after takes a number of milliseconds");
    }
    if (parser.isSet(interfaceOption))
        options.interfaceName = parser.value(interfaceOption);
    if (parser.isSet(readerCA)) {
        const QString file = parser.value(readerCA);
        // A missing path or a folder is refused here; the certificate's content is not examined.
        if (file.isEmpty() || !QFileInfo(file).isFile())
            options.error =
                QStringLiteral("--reader-ca needs a readable certificate file, not \"%1\"").arg(file);
        else
            options.readerCAFile = QFileInfo(file).absoluteFilePath();
    }
    if (parser.isSet(firmware)) {
        const QString dir = parser.value(firmware);
        // In contrast to the documents folder, this one has to exist already, because images are
        // taken from it.
        if (dir.isEmpty() || !QFileInfo(dir).isDir())
            options.error = QStringLiteral("--firmware needs a folder, not \"%1\"").arg(dir);
        else
            options.firmwareDir = QFileInfo(dir).absoluteFilePath();
    }
    // Runs even when an option above has set an error, so files may be filled in beside it.
    const QStringList positional = parser.positionalArguments();
    for (const QString &argument : positional)
        addArgument(options, argument);
    return options;
}
