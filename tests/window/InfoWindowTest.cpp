/*
 * Drives the running application through renaming a file on the reader's USB drive, once in each
 * of the two layouts. The fixture must place the file and start the reader before the application.
 * The test then finds its click targets by recognised text and pixel colour, and checks the result
 * both on screen and in the reader's storage.
 */
#include "WindowTest.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A reader volume with a document; the application on its home screen once the reader is found.
class InfoWindowTest : public WindowTest, public ::testing::WithParamInterface<Idiom>
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it is
        // checked again here.
        if (IsSkipped() || HasFatalFailure())
            return;
        putOnReader(QStringLiteral("usb1/Report.pdf"), "pdf");
        startReader();
        startApp(GetParam());
        const QRect window = windowRect();
        ASSERT_TRUE(waitForText(QStringLiteral("Zembrik-Window"), Bound, nullptr,
            QRect(window.topLeft(), QSize(window.width(), 44))))
            << "the reader was not found";
    }
};

TEST_P(InfoWindowTest, RenamesAFileFromItsInformation)
{
    ScreenText seen;
    ASSERT_TRUE(clickTextUntil(QStringLiteral("USB Drive"), QStringLiteral("Report.pdf"), &seen))
        << seen.text().toStdString();
    const QRect name = *seen.find(QStringLiteral("Report.pdf"));

    // The row's detail button: the first blue mark right of the name, on the name's line.
    const QImage screen = screenshot(QStringLiteral("explorer"));
    const QPoint origin = windowRect().topLeft();
    std::optional<QPoint> detail;
    for (int x = name.right() + 4; x < windowRect().right() && !detail; ++x) {
        // Text boxes are in screen coordinates and pixel() takes window ones: with the name ending
        // at x 200 and the window at 100, sampling starts at 104.
        const QPoint at(x - origin.x(), name.center().y() + 6 - origin.y());
        const QColor colour = pixel(screen, at);
        if (colour.blue() > 150 && colour.red() < 90 && colour.green() < 140)
            detail = at;
    }
    ASSERT_TRUE(detail) << "no detail button beside the name";
    // The scan stops at the mark's left edge, so the click goes 3 pixels further in.
    click(*detail + QPoint(3, 0));
    ASSERT_TRUE(waitForText(QStringLiteral("PDF Document"), Bound, &seen)) << seen.text().toStdString();
    screenshot(QStringLiteral("info"));

    // The "Name" row (its value, right-aligned: the rightmost "Report" on the screen) asks for a name.
    std::optional<QRect> nameRow;
    // Of boxes starting at 40 and 210, the one at 210 is kept.
    for (const ScreenWord &word : seen.words())
        if (word.text.startsWith(QStringLiteral("Report")) && (!nameRow || word.box.left() > nameRow->left()))
            nameRow = word.box;
    ASSERT_TRUE(nameRow);
    click(nameRow->center() - windowRect().topLeft());
    ASSERT_TRUE(waitForText(QStringLiteral("Rename"), Bound, &seen)) << seen.text().toStdString();
    // Selecting everything makes the typed name replace the old one, extension included.
    pressKeys(QStringLiteral("ctrl+a"));
    typeText(QStringLiteral("Summary.pdf"));
    pressKeys(QStringLiteral("Return"));

    EXPECT_TRUE(waitForScreen(
        [](const ScreenText &text) { return text.findWordContaining(QStringLiteral("Summary")).has_value(); },
        20000, &seen))
        << seen.text().toStdString();
    screenshot(QStringLiteral("renamed"));
    EXPECT_TRUE(QFileInfo::exists(readerStorage(QStringLiteral("usb1/Summary.pdf"))));
    // The old name must be gone too, which tells a rename from a copy.
    EXPECT_FALSE(QFileInfo::exists(readerStorage(QStringLiteral("usb1/Report.pdf"))));
}

INSTANTIATE_TEST_SUITE_P(Layouts, InfoWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
