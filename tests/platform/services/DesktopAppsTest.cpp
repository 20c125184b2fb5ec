/*
 * Tests the lookup and launch of desktop applications against made-up XDG data and config
 * directories. The suite set-up writes the desktop entries, the MIME cache and the default list
 * once, and points the environment there before DesktopApps is first used. Lookup goes from a file
 * name to the handlers of its type; launch runs a small shell script that writes down its
 * arguments, which the test then reads back.
 */
#include "platform/services/DesktopApps.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using TestSupport::readFile;
using TestSupport::waitUntil;
using TestSupport::writeFile;

namespace {

// The desktop's application database of this process, made of the test's own entries. The
// database is read on first use, so every test here works on the one set made at the start.
class DesktopAppsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString root = s_dir->path();
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
        const QByteArray viewer = QFile::encodeName(root + QStringLiteral("/fake-viewer"));
        // printf writes each argument on its own line, which shows whether a path was split. The
        // output goes to a temporary name and is moved into place at the end, so a test that waits
        // for the .args file finds it complete.
        writeFile(QString::fromUtf8(viewer),
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + viewer + ".tmp'\n/bin/mv '" + viewer + ".tmp' '" +
                viewer + ".args'\n");
        // Without the execute bit the entry's Exec line could not start the script.
        QFile::setPermissions(
            QString::fromUtf8(viewer), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString apps = root + QStringLiteral("/data/applications/");
        writeFile(apps + QStringLiteral("zk-fake-viewer.desktop"),
            "[Desktop Entry]\nType=Application\nName=Fake Viewer\nExec=" + viewer +
                " %f\nMimeType=text/plain;\n");
        writeFile(apps + QStringLiteral("zk-hidden-tool.desktop"),
            "[Desktop Entry]\nType=Application\nName=Hidden Tool\nExec=/bin/true %f\nNoDisplay=true\n"
            "MimeType=text/plain;\n");
        writeFile(apps + QStringLiteral("zk-second-reader.desktop"),
            "[Desktop Entry]\nType=Application\nName=Second Reader\nExec=/bin/true "
            "%f\nMimeType=text/plain;\n");
        // The handlers of a type are what the folder's cache lists, as update-desktop-database writes it.
        writeFile(apps + QStringLiteral("mimeinfo.cache"),
            "[MIME "
            "Cache]\ntext/plain=zk-second-reader.desktop;zk-fake-viewer.desktop;zk-hidden-tool.desktop;\n");
        // The cache above lists the second reader first, so the fake viewer's first place in the
        // result has to come from this default.
        writeFile(root + QStringLiteral("/config/mimeapps.list"),
            "[Default Applications]\ntext/plain=zk-fake-viewer.desktop\n");
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the directory with the files in it.
        delete s_dir;
        s_dir = nullptr;
    }
    static QString path(const QString &name) { return s_dir->path() + QLatin1Char('/') + name; }

    static QTemporaryDir *s_dir;
};

QTemporaryDir *DesktopAppsTest::s_dir = nullptr;

TEST_F(DesktopAppsTest, HandlersOfATypeComeWithTheDefaultFirstAndWithoutHiddenOnes)
{
    const QList<DesktopApp> apps = DesktopApps::current()->handlersFor(QStringLiteral("Notes from May.txt"));
    QStringList ids;
    for (const DesktopApp &app : apps)
        ids << app.id;
    ASSERT_FALSE(apps.isEmpty());
    EXPECT_EQ(apps.first().id, QStringLiteral("zk-fake-viewer.desktop"));
    EXPECT_EQ(apps.first().name, QStringLiteral("Fake Viewer"));
    // Membership is tested, not the whole list: XDG_DATA_DIRS is left alone, so applications
    // installed on the machine may handle text files too.
    EXPECT_TRUE(ids.contains(QStringLiteral("zk-second-reader.desktop"))) << ids.join(u' ').toStdString();
    EXPECT_FALSE(ids.contains(QStringLiteral("zk-hidden-tool.desktop")));
}

TEST_F(DesktopAppsTest, LaunchHandsTheProgramThePathAsOneArgument)
{
    // Spaces, both kinds of quote, a semicolon and a command substitution: a path that went
    // through a shell unquoted would be split or changed.
    const QString file = path(QStringLiteral("it's a \"note\"; $(echo x).txt"));
    ASSERT_TRUE(writeFile(file, "text"));
    ASSERT_TRUE(DesktopApps::current()->launch(QStringLiteral("zk-fake-viewer.desktop"), file));
    ASSERT_TRUE(waitUntil([] { return QFile::exists(path(QStringLiteral("fake-viewer.args"))); }));
    // A single line equal to the full path means that one argument arrived, unaltered.
    EXPECT_EQ(
        QString::fromUtf8(readFile(path(QStringLiteral("fake-viewer.args")))), file + QLatin1Char('\n'));

    EXPECT_FALSE(DesktopApps::current()->launch(QStringLiteral("zk-no-such-program.desktop"), file));
}

} // namespace
