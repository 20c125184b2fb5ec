/*
 * Copies two files from the simulated reader's drive into the application's documents folder
 * through the destination chooser, in both layouts. SetUp() fills the volume before the reader and
 * the application start. The test then checks the result twice, as files on disk and as names on
 * the screen.
 */
#include "WindowTest.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

namespace {

class ChooserWindowTest : public WindowTest, public ::testing::WithParamInterface<Idiom>
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // A skip or fatal failure in the base SetUp() ends only that call, so it is checked before
        // anything is started here.
        if (IsSkipped() || HasFatalFailure())
            return;
        putOnReader(QStringLiteral("usb1/Report.pdf"));
        putOnReader(QStringLiteral("usb1/Notes.txt"));
        startReader();
        startApp(GetParam());
        ASSERT_TRUE(waitForText(QStringLiteral("Zembrik-Window"))) << "the reader was not found";
    }

    // Item `index` of the `count` items spread over the explorer's bottom toolbar.
    void clickToolbarItem(int index, int count)
    {
        // Centres run evenly between points 29 pixels inside each side: at a width of 320, item 2
        // of 5 lands at 29 + 2 * 262 / 4 = 160. count must be at least 2, as count - 1 divides.
        const QSize size = windowRect().size();
        const int edge = 29;
        click(QPoint(edge + index * (size.width() - 2 * edge) / (count - 1), size.height() - 22));
    }
};

TEST_P(ChooserWindowTest, CopiedFilesAreListedInOfflineFiles)
{
    ASSERT_TRUE(clickTextUntil(QStringLiteral("USB Drive"), QStringLiteral("Report.pdf")));
    clickToolbarItem(0, 5); // select
    ASSERT_TRUE(clickText(QStringLiteral("Notes.txt")));
    ASSERT_TRUE(clickText(QStringLiteral("Report.pdf")));
    // With entries being selected the toolbar has four items instead of five, so the spacing
    // differs.
    clickToolbarItem(2, 4); // copy
    ASSERT_TRUE(waitForText(QStringLiteral("Choose a Destination")));
    ASSERT_TRUE(clickText(QStringLiteral("Offline Files")));
    ASSERT_TRUE(waitForText(QStringLiteral("Move")));
    readScreen(QStringLiteral("chooser"));
    ASSERT_TRUE(clickText(QStringLiteral("Copy")));
    // The click returns before the copy is done, so the disk is polled.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return QFileInfo::exists(documents(QStringLiteral("Notes.txt"))) &&
                QFileInfo::exists(documents(QStringLiteral("Report.pdf")));
        },
        Bound));
    // Back home, then into all of Offline Files: both are listed there.
    pressKeys(QStringLiteral("alt+Left"));
    ASSERT_TRUE(clickText(QStringLiteral("SEE ALL")));
    ASSERT_TRUE(waitForText(QStringLiteral("Offline")));
    ScreenText seen;
    EXPECT_TRUE(waitForScreen(
        [](const ScreenText &text) {
            return text.contains(QStringLiteral("Notes.txt")) && text.contains(QStringLiteral("Report.pdf"));
        },
        20000, &seen))
        << seen.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChooserWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
