/*
 * Drives the share menu of a video through the application's real window, in the phone and tablet
 * layouts. Set-up prepares a fake player and a video, starts the reader and the application, and
 * ends with the USB drive's list on screen. The tests then open the menu through the select mode,
 * pick an entry, and check its effect outside the window: in the clipboard, read by a helper
 * process, or in the file the player leaves behind.
 */
#include "WindowTest.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

// The share menu of a video on the reader: its URL reaches the desktop's clipboard, and "Open in"
// lists a desktop program for its type, which gets the downloaded file.
class ShareWindowTest : public WindowTest, public ::testing::WithParamInterface<Idiom>
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // A skip or fatal failure in the base set-up returns from that function alone, so it has
        // to be checked again here.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The player is registered before the application starts, so its desktop entry is there
        // from the first lookup.
        installFakePlayer();
        putOnReader(QStringLiteral("usb1/Holiday.mp4"), "not really a video");
        startReader();
        startApp(GetParam());
        ASSERT_TRUE(waitForText(QStringLiteral("Zembrik-Window"))) << "the reader was not found";
        ASSERT_TRUE(clickText(QStringLiteral("USB Drive")));
        ASSERT_TRUE(waitForScreen([](const ScreenText &text) { return videoName(text).has_value(); }));
    }

    // The video's name on the screen; the reading may split it at its dot.
    static std::optional<QRect> videoName(const ScreenText &text)
    {
        for (const ScreenWord &word : text.words()) {
            // Matches both "Holiday.mp4" and a lone "Holiday"; in the second case the box covers
            // just the stem, which is enough to click on.
            if (word.text.startsWith(QLatin1String("Holiday")))
                return word.box;
        }
        return std::nullopt;
    }

    // The application's data folder (XDG_DATA_HOME) lies beside its documents.
    QString root() const { return QFileInfo(documents()).absolutePath(); }

    // A desktop program for MP4 videos that notes the file it was started with.
    void installFakePlayer()
    {
        const QString player = root() + QStringLiteral("/fake-player");
        // The script copies its argument to a temporary name and then renames it within the same
        // folder, so ".got" appears with its whole content and can be read as soon as it exists.
        ASSERT_TRUE(TestSupport::writeFile(player,
            "#!/bin/sh\n/bin/cp \"$1\" '" + QFile::encodeName(player) + ".got.tmp'\n/bin/mv '" +
                QFile::encodeName(player) + ".got.tmp' '" + QFile::encodeName(player) + ".got'\n"));
        ASSERT_TRUE(QFile::setPermissions(player, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString apps = root() + QStringLiteral("/data/applications/");
        // "%f" in the Exec line becomes one local file path, which reaches the script as "$1".
        ASSERT_TRUE(TestSupport::writeFile(apps + QStringLiteral("zk-fake-player.desktop"),
            "[Desktop Entry]\nType=Application\nName=Fakeplayer\nExec=" + QFile::encodeName(player) +
                " %f\nMimeType=video/mp4;\n"));
        // The cache ties the MIME type to the desktop file's name, so the two names have to agree.
        ASSERT_TRUE(TestSupport::writeFile(
            apps + QStringLiteral("mimeinfo.cache"), "[MIME Cache]\nvideo/mp4=zk-fake-player.desktop;\n"));
    }

    // Selects the video and opens the share menu.
    void openShareMenu()
    {
        // Five buttons mean the normal toolbar and four the select mode; checking the count first
        // makes sure the index hits the intended button.
        QList<QPoint> buttons = toolbarButtons();
        ASSERT_EQ(buttons.size(), 5);
        click(buttons.at(0));
        ScreenText seen;
        ASSERT_TRUE(
            waitForScreen([](const ScreenText &text) { return videoName(text).has_value(); }, Bound, &seen));
        click(videoName(seen)->center() - windowRect().topLeft());
        buttons = toolbarButtons();
        ASSERT_EQ(buttons.size(), 4);
        // Cancel, Share, Copy, Delete.
        click(buttons.at(1));
    }

    QString clipboardText()
    {
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The clipboard belongs to an X display, so the helper has to join the test's display, not
        // the inherited one.
        environment.insert(QStringLiteral("DISPLAY"), display());
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(ZK_CLIPBOARD_HELPER), {});
        if (!helper.waitForFinished(Bound)) {
            helper.kill();
            helper.waitForFinished();
            return {};
        }
        return QString::fromUtf8(helper.readAllStandardOutput());
    }
};

TEST_P(ShareWindowTest, CopyURLPutsTheVideosAddressOnTheClipboard)
{
    openShareMenu();
    const QRect screen(0, 0, 1280, 1024);
    ASSERT_TRUE(clickText(QStringLiteral("Copy URL"), Bound, screen));
    ScreenText seen;
    // The message is awaited before the clipboard is read, so that the copy has been reported by
    // then.
    EXPECT_TRUE(waitForText(QStringLiteral("paste"), 20000, &seen, screen)) << seen.text().toStdString();
    screenshot(QStringLiteral("copied"));
    const QString text = clipboardText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("http://198.18.0.2"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("/usb1/Holiday.mp4"))) << text.toStdString();
}

TEST_P(ShareWindowTest, OpenInListsTheDesktopProgramAndHandsItTheFile)
{
    openShareMenu();
    const QRect screen(0, 0, 1280, 1024);
    ASSERT_TRUE(clickText(QStringLiteral("Open in"), Bound, screen));
    ScreenText seen;
    ASSERT_TRUE(waitForText(QStringLiteral("Fakeplayer"), 20000, &seen, screen)) << seen.text().toStdString();
    screenshot(QStringLiteral("open-in-menu"));
    ASSERT_TRUE(clickText(QStringLiteral("Fakeplayer"), Bound, screen));
    const QString got = root() + QStringLiteral("/fake-player.got");
    EXPECT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(got); }, 30000));
    EXPECT_EQ(TestSupport::readFile(got), QByteArray("not really a video"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShareWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
