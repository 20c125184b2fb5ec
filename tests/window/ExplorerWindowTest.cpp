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

    // The drive's tile takes taps only once the reader has said the drive is there.
    void openUsbDrive()
    {
        ASSERT_TRUE(clickTextUntil(QStringLiteral("USB Drive"), QStringLiteral("Report.pdf")));
    }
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
    ASSERT_TRUE(clickText(QStringLiteral("Search")));
    // The search screen takes the typing in its own field, on the row of its Cancel.
    ScreenText seen;
    ASSERT_TRUE(waitForText(QStringLiteral("Cancel"), Bound, &seen)) << seen.text().toStdString();
    const QRect cancel = *seen.find(QStringLiteral("Cancel"));
    typeText(QStringLiteral("harbour"));
    // Read a strip inside the field's frame, which would otherwise hide its text from the OCR.
    const QRect field(windowRect().left(), cancel.top() - 3, windowRect().width(), cancel.height() + 6);
    EXPECT_TRUE(waitForScreen(
        [](const ScreenText &text) { return text.findWordContaining(QStringLiteral("harbour")).has_value(); },
        20000, &seen, field))
        << seen.text().toStdString();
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

TEST_P(ExplorerWindowTest, TheNewFolderDialogShowsItsWholeTitleAndTheNameHint)
{
    openUsbDrive();
    ASSERT_TRUE(waitForText(QStringLiteral("Report.pdf")));
    // New Folder is the toolbar's second button.
    const QList<QPoint> buttons = toolbarButtons();
    ASSERT_EQ(buttons.size(), 5);
    click(buttons.at(1));
    ScreenText seen;
    const QRect screen(0, 0, 1280, 1024);
    ASSERT_TRUE(waitForScreen(
        [](const ScreenText &text) {
            return text.contains(QStringLiteral("New Folder")) &&
                text.contains(QStringLiteral("Enter a name for this folder")) &&
                text.contains(QStringLiteral("Cancel"));
        },
        20000, &seen, screen))
        << seen.text().toStdString();
    // The hint, read inside the field between the message and the buttons (its frame and the text
    // cursor at its start would hide it from the OCR).
    const QRect message = *seen.find(QStringLiteral("Enter a name for this folder"));
    const QRect cancel = *seen.find(QStringLiteral("Cancel"));
    const QRect field(message.left() - 25, message.bottom() + 13, message.width() + 50,
        cancel.top() - message.bottom() - 26);
    EXPECT_TRUE(waitForText(QStringLiteral("name"), 20000, &seen, field)) << seen.text().toStdString();
    screenshot(QStringLiteral("new-folder"));
}

TEST_P(ExplorerWindowTest, MenusOpenInsideTheWindow)
{
    openUsbDrive();
    ASSERT_TRUE(waitForText(QStringLiteral("Report.pdf")));
    const QRect window = windowRect();
    const QRect screen(0, 0, 1280, 1024);
    const auto inside = [&](const ScreenText &text, const QStringList &words) {
        for (const QString &word : words) {
            const std::optional<QRect> box = text.find(word);
            if (!box || !window.contains(*box))
                return false;
        }
        return true;
    };

    // The sort menu, from the toolbar's fourth button.
    QList<QPoint> buttons = toolbarButtons();
    ASSERT_EQ(buttons.size(), 5);
    click(buttons.at(3));
    ScreenText seen;
    const QStringList sortEntries = {
        QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Date"), QStringLiteral("Type")};
    EXPECT_TRUE(waitForScreen(
        [&](const ScreenText &text) { return inside(text, sortEntries); }, 20000, &seen, screen))
        << seen.text().toStdString();
    screenshot(QStringLiteral("sort-menu"));
    pressKeys(QStringLiteral("Escape"));

    // The delete confirmation for a selected entry, from the selection toolbar's last button.
    ASSERT_TRUE(waitForScreen([](const ScreenText &text) { return !text.contains(QStringLiteral("Type")); }));
    click(buttons.at(0));
    ASSERT_TRUE(clickText(QStringLiteral("Report.pdf")));
    buttons = toolbarButtons();
    ASSERT_EQ(buttons.size(), 4);
    click(buttons.last());
    EXPECT_TRUE(waitForScreen(
        [&](const ScreenText &text) {
            return inside(text, {QStringLiteral("Delete"), QStringLiteral("Cancel")});
        },
        20000, &seen, screen))
        << seen.text().toStdString();
    screenshot(QStringLiteral("delete-sheet"));
    // A phone's sheet rises from the window's bottom edge instead of floating above the toolbar.
    if (GetParam() == Idiom::Phone && seen.contains(QStringLiteral("Cancel"))) {
        EXPECT_GT(seen.find(QStringLiteral("Cancel"))->bottom(), window.bottom() - 30)
            << seen.text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ExplorerWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
