/*
 * Runs command lines through the option parser and checks the resulting fields. A bad value or an
 * unknown option shows as a non-empty error, while fields that weren't given keep their defaults.
 * Plain arguments are sorted into files and login callback URLs, and relative paths come out
 * absolute.
 */
#include "shell/LaunchOptions.h"
#include "shell/SocialLogin.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Puts a program name in front, as in argv, so that the tests list just the arguments after it.
LaunchOptions parse(const QStringList &arguments)
{
    return LaunchOptions::parse(QStringList {QStringLiteral("zembrik-wireless")} + arguments);
}

} // namespace

TEST(LaunchOptions, IdiomDefaultsToTabletAndRefusesOtherValues)
{
    // The value is matched without regard to case, so PHONE counts as phone. The three cases with
    // an error still report tablet, the default, including those where another option is at fault.
    const struct
    {
        QStringList arguments;
        bool tablet;
        bool error;
    } cases[] = {
        {{}, true, false},
        {{QStringLiteral("--idiom=phone")}, false, false},
        {{QStringLiteral("--idiom"), QStringLiteral("tablet")}, true, false},
        {{QStringLiteral("--idiom=PHONE")}, false, false},
        {{QStringLiteral("--idiom=watch")}, true, true},
        {{QStringLiteral("--quit-after=soon")}, true, true},
        {{QStringLiteral("--no-such-option")}, true, true},
    };
    for (const auto &c : cases) {
        const LaunchOptions options = parse(c.arguments);
        EXPECT_EQ(options.tablet, c.tablet) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(!options.error.isEmpty(), c.error) << c.arguments.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(LaunchOptions, SortsFilesFromTheLoginCallback)
{
    // URL schemes ignore case, so the callback must be recognised in capitals too.
    const QString callback = SocialLogin::callbackScheme().toUpper() + QStringLiteral("://authorize?x=1");
    // Three arguments need care: "docs/../docs" is reduced to "docs", the %20 of the file URL
    // becomes a space, and "/abs/d:e.txt" stays a path although it has a colon.
    const LaunchOptions options = parse({QStringLiteral("--documents"), QStringLiteral("docs/../docs"),
        QStringLiteral("--quit-after"), QStringLiteral("250"), QStringLiteral("a.pdf"),
        QStringLiteral("file:///tmp/b%20c.txt"), callback, QStringLiteral("/abs/d:e.txt")});
    ASSERT_TRUE(options.error.isEmpty()) << options.error.toStdString();
    EXPECT_EQ(options.documentsDir, QDir::current().absoluteFilePath(QStringLiteral("docs")));
    EXPECT_EQ(options.quitAfterMs, 250);
    // Files keep the order of the command line, and the callback between them goes to urls alone.
    EXPECT_EQ(options.files,
        (QStringList {QDir::current().absoluteFilePath(QStringLiteral("a.pdf")),
            QStringLiteral("/tmp/b c.txt"), QStringLiteral("/abs/d:e.txt")}));
    EXPECT_EQ(options.urls, (QList<QUrl> {QUrl(callback)}));
}

TEST(LaunchOptions, InterfaceAndReaderCAAreGivenOnlyWhenNamed)
{
    QTemporaryDir dir;
    // The file stays empty: for the parser it is enough that it exists.
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    QFile file(ca);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const LaunchOptions none = parse({});
    // The optional tells an option that wasn't given from one given with an empty value, which the
    // relative case below uses.
    EXPECT_FALSE(none.interfaceName.has_value());
    EXPECT_FALSE(none.readerCAFile.has_value());

    const LaunchOptions given =
        parse({QStringLiteral("--interface"), QStringLiteral("wlp2s0"), QStringLiteral("--reader-ca"), ca});
    ASSERT_TRUE(given.error.isEmpty()) << given.error.toStdString();
    EXPECT_EQ(given.interfaceName, QStringLiteral("wlp2s0"));
    EXPECT_EQ(given.readerCAFile, ca);

    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const LaunchOptions relative =
        parse({QStringLiteral("--interface="), QStringLiteral("--reader-ca=ca.pem")});
    // Restored before the first ASSERT, which could otherwise return with the process still inside
    // a folder that is about to be deleted.
    QDir::setCurrent(before);
    ASSERT_TRUE(relative.error.isEmpty()) << relative.error.toStdString();
    EXPECT_EQ(relative.interfaceName, QString()); // empty: back to the automatic choice
    EXPECT_EQ(relative.readerCAFile, ca); // kept as an absolute path

    // An empty value is refused here, although --interface takes one.
    for (const QString &missing : {QStringLiteral("--reader-ca=no-such.pem"), QStringLiteral("--reader-ca=")})
        EXPECT_FALSE(parse({missing}).error.isEmpty()) << missing.toStdString();
}

TEST(LaunchOptions, TheFirmwareFolderMustBeAFolder)
{
    QTemporaryDir dir;
    EXPECT_TRUE(parse({}).firmwareDir.isEmpty());
    const LaunchOptions given = parse({QStringLiteral("--firmware"), dir.path()});
    ASSERT_TRUE(given.error.isEmpty()) << given.error.toStdString();
    EXPECT_EQ(given.firmwareDir, dir.path());
    // An existing file, so that it is refused for not being a folder and not for being missing.
    const QString file = dir.filePath(QStringLiteral("zkwG2_v2.0.0.6.bin"));
    QFile image(file);
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.close();
    for (const QString &bad : {QStringLiteral("--firmware=") + file, QStringLiteral("--firmware=")})
        EXPECT_FALSE(parse({bad}).error.isEmpty()) << bad.toStdString();
}
