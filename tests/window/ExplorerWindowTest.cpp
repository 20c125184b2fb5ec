#include "WindowTest.h"

#include <QDir>

namespace {

class ExplorerWindowTest : public WindowTest, public ::testing::WithParamInterface<Idiom>
{
protected:
    // A reader volume of a folder and two documents, and the application on its home screen
    // once the reader is found.
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(QDir().mkpath(readerStorage(QStringLiteral("usb1/Holiday"))));
        putOnReader(QStringLiteral("usb1/Report.pdf"));
        putOnReader(QStringLiteral("usb1/Notes.txt"));
        startReader();
        startApp(GetParam());
        ASSERT_TRUE(waitForText(QStringLiteral("Zembrik-Window"))) << "the reader was not found";
    }

    void openUsbDrive() { ASSERT_TRUE(clickText(QStringLiteral("USB Drive"))); }
};

TEST_P(ExplorerWindowTest, AListModeFolderShowsTheNamesOfItsEntries)
{
    openUsbDrive();
    ScreenText seen;
    EXPECT_TRUE(waitForScreen(
        [](const ScreenText &text) {
            return text.contains(QStringLiteral("Holiday")) && text.contains(QStringLiteral("Report.pdf")) &&
                text.contains(QStringLiteral("Notes.txt"));
        },
        20000, &seen))
        << seen.text().toStdString();
}

TEST_P(ExplorerWindowTest, TextTypedIntoTheSearchFieldIsDrawn)
{
    openUsbDrive();
    ASSERT_TRUE(waitForText(QStringLiteral("Report.pdf")));
    ScreenText seen;
    ASSERT_TRUE(waitForText(QStringLiteral("Search"), Bound, &seen));
    const QRect placeholder = *seen.find(QStringLiteral("Search"));
    click(placeholder.center() - windowRect().topLeft());
    typeText(QStringLiteral("harbour"));
    // Read inside the field's frame, which would otherwise hide its text from the OCR.
    const QRect field(placeholder.left() - 1, placeholder.top() - 6,
        windowRect().right() - 12 - placeholder.left(), placeholder.height() + 12);
    EXPECT_TRUE(waitForText(QStringLiteral("harbour"), 20000, &seen, field)) << seen.text().toStdString();
}

TEST_P(ExplorerWindowTest, AReaderThatGoesAwayLeavesTheListingAndSaysItIsNotConnected)
{
    openUsbDrive();
    ASSERT_TRUE(waitForText(QStringLiteral("Report.pdf")));
    disconnectReader();

    // Refresh is the toolbar's last button.
    const QList<QPoint> buttons = toolbarButtons();
    ASSERT_EQ(buttons.size(), 5);
    click(buttons.last());
    ScreenText seen;
    EXPECT_TRUE(waitForScreen(
        [](const ScreenText &text) {
            return text.contains(QStringLiteral("not connected")) &&
                text.contains(QStringLiteral("Report.pdf"));
        },
        20000, &seen))
        << seen.text().toStdString();

    // A folder opened now says the same instead of staying blank.
    ASSERT_TRUE(clickText(QStringLiteral("Holiday")));
    EXPECT_TRUE(waitForScreen(
        [](const ScreenText &text) {
            return text.contains(QStringLiteral("not connected")) &&
                !text.contains(QStringLiteral("Report.pdf"));
        },
        20000, &seen))
        << seen.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ExplorerWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
