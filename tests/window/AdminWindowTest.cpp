#include "WindowTest.h"
#include "support/TestSupport.h"

#include <QCborMap>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>

namespace {

class AdminWindowTest : public WindowTest, public ::testing::WithParamInterface<Idiom>
{
protected:
    QString testRoot(const QString &name) const { return QFileInfo(readerStorage()).dir().filePath(name); }
    QJsonObject readerState() const
    {
        return QJsonDocument::fromJson(TestSupport::readFile(testRoot(QStringLiteral("state.json"))))
            .object();
    }
    // The right bar button of the sheet titled `title`: the sheet is centred under its title and
    // 540 points wide on a tablet, the window's width on a phone; its button sits at the bar's right end.
    bool clickRightBarButton(const QString &title)
    {
        const QRect screen(QPoint(0, 0), screenshot().size());
        ScreenText seen;
        if (!waitForText(title, Bound, &seen, screen))
            return false;
        // The title, not the back button that repeats it: the one nearest the window's middle.
        const QRect window = windowRect();
        QPoint centre;
        for (const ScreenWord &word : seen.words()) {
            if (word.text == title &&
                (centre.isNull() ||
                    std::abs(word.box.center().x() - window.center().x()) <
                        std::abs(centre.x() - window.center().x())))
                centre = word.box.center();
        }
        const int right = std::min(window.right(), centre.x() + 270);
        click(QPoint(right - 30, centre.y()) - window.topLeft());
        return true;
    }
    QString readerLog() const
    {
        return QString::fromUtf8(TestSupport::readFile(testRoot(QStringLiteral("reader.log"))));
    }
};

TEST_P(AdminWindowTest, AFreshDocumentsFolderOpensTheWizardThatNamesAndSecuresTheReader)
{
    // No settings archive at all: the first start after installation.
    initialSettings() = QCborMap();
    putOnReader(QStringLiteral("usb1/Notes.txt"));
    startReader();
    startApp(GetParam());
    ScreenText seen;
    ASSERT_TRUE(waitForText(QStringLiteral("Name your Zembrik Wireless"), Bound, &seen))
        << seen.text().toStdString();
    typeText(QStringLiteral("Cafe Reader"));
    // The name is in the field (the sheet has the keyboard) before the step goes on.
    ASSERT_TRUE(waitForText(QStringLiteral("Cafe Reader"), Bound, &seen)) << seen.text().toStdString();
    ASSERT_TRUE(clickRightBarButton(QStringLiteral("Setup")));
    ASSERT_TRUE(waitForText(QStringLiteral("Secure your Zembrik Wireless"), Bound, &seen))
        << seen.text().toStdString();
    typeText(QStringLiteral("secret-pass"));
    pressKeys(QStringLiteral("Return"));
    typeText(QStringLiteral("secret-pass"));
    ASSERT_TRUE(clickRightBarButton(QStringLiteral("Setup")));
    ASSERT_TRUE(waitForText(QStringLiteral("Please wait while"), Bound, &seen)) << seen.text().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return readerState().value(QStringLiteral("ssid")).toString() == QStringLiteral("Cafe Reader");
        },
        Bound));
    EXPECT_EQ(readerState().value(QStringLiteral("wpa2_password")).toString(), QStringLiteral("secret-pass"));
    screenshot(QStringLiteral("waiting"));

    // The wizard ran once: a later start shows the home screen only.
    stopApp();
    startApp(GetParam());
    ASSERT_TRUE(waitForText(QStringLiteral("USB Drive"), Bound, &seen)) << seen.text().toStdString();
    EXPECT_FALSE(waitForText(QStringLiteral("Name your"), 5000, &seen)) << seen.text().toStdString();
}

TEST_P(AdminWindowTest, AnOldFirmwareIsOfferedUploadedAndRebootedIntoOnce)
{
    putOnReader(QStringLiteral("usb1/Notes.txt"));
    // A stand-in image: its content is the application's own matter.
    QByteArray image(512 * 1024, Qt::Uninitialized);
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(image.data()), image.size() / 4);
    const QString firmware = testRoot(QStringLiteral("fw"));
    ASSERT_TRUE(TestSupport::writeFile(firmware + QStringLiteral("/zkwG2_v2.0.0.6.bin"), image));
    startReader({QStringLiteral("--version"), QStringLiteral("2.0.0.5")});
    startApp(GetParam(), {QStringLiteral("--firmware"), firmware});
    ScreenText seen;
    ASSERT_TRUE(waitForText(QStringLiteral("Update Now"), Bound, &seen)) << seen.text().toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("Firmware Update"))) << seen.text().toStdString();
    ASSERT_TRUE(clickText(QStringLiteral("Update Now")));
    ASSERT_TRUE(waitForText(QStringLiteral("Waiting for Zembrik"), Bound, &seen))
        << seen.text().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return readerState().value(QStringLiteral("firmware_version")).toString() ==
                QStringLiteral("2.0.0.6");
        },
        Bound));
    EXPECT_TRUE(readerLog().contains(QStringLiteral("firmware")));
    EXPECT_FALSE(QFileInfo::exists(readerStorage(QStringLiteral("usb1/zkwG2_v2.0.0.6.bin"))));
    screenshot(QStringLiteral("rebooting"));

    stopApp();
    startApp(GetParam(), {QStringLiteral("--firmware"), firmware});
    ASSERT_TRUE(waitForText(QStringLiteral("USB Drive"), Bound, &seen)) << seen.text().toStdString();
    EXPECT_FALSE(waitForText(QStringLiteral("Firmware update available"), 8000, &seen))
        << seen.text().toStdString();
}

TEST_P(AdminWindowTest, ALockedUSBDriveIsUnlockedWithItsPasscode)
{
    putOnReader(QStringLiteral("usb1/Notes.txt"));
    startReader({QStringLiteral("--usb-password"), QStringLiteral("2468")});
    startApp(GetParam(), {QStringLiteral("--reader-ca"), testRoot(QStringLiteral("ca/ca.pem"))});
    ScreenText seen;
    ASSERT_TRUE(waitForText(QStringLiteral("Passcode"), Bound, &seen)) << seen.text().toStdString();
    // One tap on the field and one round of typing: the placeholder gives way to the passcode.
    ASSERT_TRUE(clickText(QStringLiteral("Passcode")));
    typeText(QStringLiteral("2468"));
    ASSERT_TRUE(waitForScreen(
        [](const ScreenText &text) { return !text.contains(QStringLiteral("Passcode")); }, Bound, &seen))
        << seen.text().toStdString();
    screenshot(QStringLiteral("locked"));
    ASSERT_TRUE(clickText(QStringLiteral("Unlock")));
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return readerState()
                       .value(QStringLiteral("usb"))
                       .toObject()
                       .value(QStringLiteral("status"))
                       .toInt() == 2;
        },
        Bound));
    // The home screen lists the storages again, without the overlay.
    EXPECT_TRUE(waitForScreen(
        [](const ScreenText &text) {
            return !text.contains(QStringLiteral("Unlock")) && text.contains(QStringLiteral("USB Drive"));
        },
        Bound, &seen))
        << seen.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Layouts, AdminWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
