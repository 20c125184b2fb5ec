/*
 * Covers what the setup wizard refuses and how a firmware image finds its target and reports
 * progress. Refusals are optionals that are empty when the input is accepted. The target is picked
 * from the root listing in its given order, and the progress object remembers what it last
 * reported, so its calls depend on each other.
 */
#include "admin/SetupRules.h"
#include "Shared/Setting/FileItem.h"
#include "admin/FirmwareUpload.h"

#include <gtest/gtest.h>

namespace {

// Sets only the name and the folder flag, the two things the volume choice is tested on.
FileItemPtr entry(const char *name, bool folder)
{
    auto item = std::make_shared<FileItem>();
    item->name = QString::fromUtf8(name);
    item->isDirectory = folder;
    return item;
}

} // namespace

TEST(SetupRulesTest, NamesAndPasswordsTheWizardRefuses)
{
    // A blank name is not refused here, and neither is one above the 32 bytes that fitsSSIDField
    // allows.
    EXPECT_FALSE(SetupRules::nameRefusal(QStringLiteral("   ")));
    EXPECT_FALSE(SetupRules::nameRefusal(QString(40, u'n'))) << "the reader judges the length";
    const auto quote = SetupRules::nameRefusal(QStringLiteral("My \"Reader\""));
    ASSERT_TRUE(quote);
    EXPECT_EQ(quote->message, QStringLiteral("SSID could not contain \" character!"));
    EXPECT_EQ(quote->title, QStringLiteral("Error"));
    const auto control = SetupRules::nameRefusal(QStringLiteral("Line\nBreak"));
    ASSERT_TRUE(control);
    EXPECT_EQ(control->message, QStringLiteral("Invalid character in Name"));

    struct Case
    {
        QString first, second;
        bool enabled;
        const char *message; // nullptr: accepted
    };
    // The button and the refusal are separate checks. Too short or unequal entries disable the
    // button, while 65 characters, a 64 character text that is not hexadecimal and a quote leave
    // it enabled and are caught only by the refusal.
    const Case cases[] = {
        {QStringLiteral("1234567"), QStringLiteral("1234567"), false,
            "Password length should be between 8 to 64 characters!"},
        {QStringLiteral("12345678"), QStringLiteral("12345678"), true, nullptr},
        {QStringLiteral("12345678"), QStringLiteral("12345679"), false, "Password doesn't match!"},
        {QString(65, u'p'), QString(65, u'p'), true, "Password length should be between 8 to 64 characters!"},
        {QString(64, u'p'), QString(64, u'p'), true,
            "A password of 64 characters must consist of hexadecimal digits (0-9, A-F)."},
        {QStringLiteral("pass\"word"), QStringLiteral("pass\"word"), true, "Invalid character in Password"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        EXPECT_EQ(SetupRules::finishEnabled(c.first, c.second), c.enabled);
        const auto refusal = SetupRules::passwordRefusal(c.first, c.second);
        EXPECT_EQ(
            refusal ? refusal->message : QString(), c.message ? QString::fromUtf8(c.message) : QString());
    }
}

TEST(FirmwareUploadTest, TheImageGoesToTheFirstVolumeFolder)
{
    struct Case
    {
        FileItemList root;
        const char *volume; // nullptr: none
    };
    // Order in the listing decides between volumes: usb1 wins in the first case and sdcard in the
    // second. Folders such as config and Photos do not count, and without a volume the result is
    // null.
    const Case cases[] = {
        {{entry("config", true), entry("usb1", true), entry("sdcard", true)}, "usb1"},
        // A file is never the target, whatever its name says.
        {{entry("usb-notes.txt", false), entry("sdcard", true), entry("usb1", true)}, "sdcard"},
        {{entry("config", true), entry("Photos", true), entry("readme.txt", false)}, nullptr},
        {{}, nullptr},
    };
    for (const Case &c : cases) {
        const FileItemPtr volume = FirmwareUpload::targetVolume(c.root);
        EXPECT_EQ(volume ? volume->name : QString(), c.volume ? QString::fromUtf8(c.volume) : QString());
    }
}

TEST(FirmwareUploadTest, ProgressShowsStepsAboveAThousandth)
{
    FirmwareProgress progress;
    // A total of zero must be handled before any division.
    EXPECT_FALSE(progress.advance(0, 0)) << "an empty file reports nothing";
    EXPECT_FALSE(progress.advance(1000, 1000000)) << "exactly a thousandth is not above it";
    EXPECT_EQ(progress.advance(1001, 1000000), 0.001001);
    // 0.0018 is only 0.000799 above the reported 0.001001, so nothing is shown.
    EXPECT_FALSE(progress.advance(1800, 1000000));
    // The step is measured from the last reported value: 0.0025 - 0.001001 is 0.001499. Measured
    // from the silent call at 1800 it would be 0.0007 and stay hidden.
    EXPECT_EQ(progress.advance(2500, 1000000), 0.0025);
    EXPECT_EQ(progress.advance(1000000, 1000000), 1.0);
    // Repeating the final count is no step, so completion is reported once.
    EXPECT_FALSE(progress.advance(1000000, 1000000));
}
