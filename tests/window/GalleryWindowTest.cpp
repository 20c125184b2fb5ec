#include "WindowTest.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QFileInfo>
#include <optional>

namespace {

// A solid-colour photo, so that each cell of the grid says by its colour which photo it shows.
QByteArray solidPhoto(const QColor &colour)
{
    QImage image(200, 150, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString colourName(const QColor &c)
{
    const int r = c.red(), g = c.green(), b = c.blue();
    if (r > 235 && g > 235 && b > 235)
        return QStringLiteral("white");
    if (r > 180 && g < 90 && b < 90)
        return QStringLiteral("red");
    if (g > 140 && r < 90 && b < 90)
        return QStringLiteral("green");
    if (b > 180 && r < 90 && g < 110)
        return QStringLiteral("blue");
    if (r > 180 && g > 180 && b < 90)
        return QStringLiteral("yellow");
    return QStringLiteral("other");
}

// Photos in "Offline Files" (blue, yellow), on the reader's USB drive (red) and SD card (green);
// the library lists them by name: blue, yellow, red, green.
class GalleryWindowTest : public WindowTest, public ::testing::WithParamInterface<Idiom>
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(TestSupport::writeFile(documents(QStringLiteral("a-blue.png")), solidPhoto(Qt::blue)));
        ASSERT_TRUE(
            TestSupport::writeFile(documents(QStringLiteral("b-yellow.png")), solidPhoto(Qt::yellow)));
        putOnReader(QStringLiteral("usb1/DCIM/c-red.png"), solidPhoto(Qt::red));
        putOnReader(QStringLiteral("sdcard/DCIM/d-green.png"), solidPhoto(QColor(0, 200, 0)));
        startReader();
        startApp(GetParam());
        // The reader's name is the home screen's title; the bar alone reads reliably.
        const QRect bar(windowRect().topLeft(), QSize(windowRect().width(), 44));
        ASSERT_TRUE(waitForText(QStringLiteral("Zembrik-Window"), Bound, nullptr, bar))
            << "the reader was not found";
    }

    // The colours of the cells across the grid's first row, left to right (runs of at least 20
    // pixels that are not white), read just below the navigation bar.
    QStringList firstRow()
    {
        const QImage screen = screenshot();
        QStringList cells;
        QString current;
        int length = 0;
        const auto flush = [&] {
            if (!current.isEmpty() && current != QLatin1String("white") && length >= 20)
                cells << current;
        };
        // The scroll bar along the right edge is left out.
        for (int x = 0; x < windowRect().width() - 20; ++x) {
            const QString name = colourName(pixel(screen, QPoint(x, 44 + 24)));
            if (name == current) {
                ++length;
                continue;
            }
            flush();
            current = name;
            length = 1;
        }
        flush();
        return cells;
    }
    bool waitForRow(const QStringList &expected, QStringList *seen)
    {
        return TestSupport::waitUntil(
            [&] {
                *seen = firstRow();
                return *seen == expected;
            },
            Bound);
    }
    // A point inside cell `index` of the first row, near its left edge.
    QPoint cellCentre(int index)
    {
        const QImage screen = screenshot();
        int seenCells = -1;
        QString previous = QStringLiteral("white");
        for (int x = 0; x < windowRect().width() - 20; ++x) {
            const QString name = colourName(pixel(screen, QPoint(x, 44 + 24)));
            if (name != QLatin1String("white") && name != previous && ++seenCells == index)
                return QPoint(x + 20, 44 + 24);
            previous = name;
        }
        return {};
    }
    // Opens the filter sheet and, once it has slid into place, flips the rows of USB and SD.
    void flipReaderStorages()
    {
        clickToolbarButton(1, 4);
        // The sheet slides up: its rows are clicked once two readings find them at the same place.
        std::optional<QRect> previous;
        ASSERT_TRUE(waitForScreen([&](const ScreenText &text) {
            const std::optional<QRect> row = text.find(QStringLiteral("Offline Files"));
            const bool settled = row && previous && *row == *previous;
            previous = row;
            return settled;
        }));
        ASSERT_TRUE(clickText(QStringLiteral("USB Drive")));
        ASSERT_TRUE(clickText(QStringLiteral("SD Storage")));
    }
    void clickToolbarButton(int index, int count)
    {
        const QList<QPoint> buttons = toolbarButtons();
        ASSERT_EQ(buttons.size(), count);
        click(buttons.at(index));
    }
};

TEST_P(GalleryWindowTest, FilterOpenAndDeleteInAllPhotos)
{
    // From the home screen's side bar.
    click(QPoint(windowRect().width() - 20, 22));
    const QRect screen(QPoint(0, 0), screenshot().size());
    ASSERT_TRUE(clickText(QStringLiteral("All Photos"), Bound, screen));
    const QRect bar(windowRect().topLeft(), QSize(windowRect().width(), 44));
    ScreenText title;
    ASSERT_TRUE(waitForText(QStringLiteral("Photos"), Bound, &title, bar)) << title.text().toStdString();

    QStringList seen;
    const QStringList all {"blue", "yellow", "red", "green"};
    ASSERT_TRUE(waitForRow(all, &seen)) << seen.join(' ').toStdString();
    screenshot(QStringLiteral("all-photos"));

    // Filter: "Offline Files" alone.
    flipReaderStorages();
    readScreen(QStringLiteral("filter-sheet"));
    click(QPoint(windowRect().width() / 2, windowRect().height() - 8 - 21)); // "OK"
    EXPECT_TRUE(waitForRow({"blue", "yellow"}, &seen)) << seen.join(' ').toStdString();

    // Every storage again, then the third photo opens the viewer.
    flipReaderStorages();
    click(QPoint(windowRect().width() / 2, windowRect().height() - 8 - 21));
    ASSERT_TRUE(waitForRow(all, &seen)) << seen.join(' ').toStdString();
    click(cellCentre(2));
    // The viewer shows the third photo, the red one, in the middle of the window.
    const QPoint middle(windowRect().width() / 2, windowRect().height() / 2);
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return colourName(pixel(screenshot(), middle)) == QLatin1String("red"); }, Bound));
    screenshot(QStringLiteral("viewer"));
    // Its controls come back with Escape; its title names the photo and its place.
    pressKeys(QStringLiteral("Escape"));
    ScreenText viewer;
    EXPECT_TRUE(waitForText(QStringLiteral("of 4)"), Bound, &viewer, bar)) << viewer.text().toStdString();
    pressKeys(QStringLiteral("alt+Left"));

    // Select the first photo and delete it: the grid closes up and the file is gone.
    ASSERT_TRUE(waitForRow(all, &seen)) << seen.join(' ').toStdString();
    clickToolbarButton(0, 4);
    click(cellCentre(0));
    clickToolbarButton(3, 4);
    ASSERT_TRUE(clickText(QStringLiteral("Delete"), Bound, screen));
    EXPECT_TRUE(waitForRow({"yellow", "red", "green"}, &seen)) << seen.join(' ').toStdString();
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return !QFileInfo::exists(documents(QStringLiteral("a-blue.png"))); }, Bound));
    screenshot(QStringLiteral("after-delete"));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, GalleryWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
