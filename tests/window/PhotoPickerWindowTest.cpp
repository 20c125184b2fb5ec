#include "WindowTest.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>

namespace {

class PhotoPickerWindowTest : public WindowTest, public ::testing::WithParamInterface<Idiom>
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_library.isValid());
        // One plain colour per photo, so that its thumbnail can be found on the screen.
        for (const auto &photo : photos) {
            QImage image(300, 300, QImage::Format_RGB32);
            image.fill(photo.second);
            ASSERT_TRUE(image.save(m_library.filePath(photo.first)));
        }
        startApp(GetParam(), {QStringLiteral("--photo-library"), m_library.path()});
        ASSERT_TRUE(waitForText(QStringLiteral("Zembrik Wireless")));
    }

    // The middle of the pixels of `colour` on the screen, in window coordinates; none when absent.
    std::optional<QPoint> find(const QColor &colour)
    {
        const QImage shot = screenshot();
        qint64 x = 0;
        qint64 y = 0;
        qint64 count = 0;
        for (int row = 0; row < shot.height(); row += 2) {
            for (int column = 0; column < shot.width(); column += 2) {
                const QColor seen = shot.pixelColor(column, row);
                if (qAbs(seen.red() - colour.red()) < 16 && qAbs(seen.green() - colour.green()) < 16 &&
                    qAbs(seen.blue() - colour.blue()) < 16) {
                    x += column;
                    y += row;
                    ++count;
                }
            }
        }
        if (count < 100)
            return std::nullopt;
        return QPoint(int(x / count), int(y / count)) - windowRect().topLeft();
    }

    // The picker's frame on the screen: the whole window on a phone, the popover's window on a tablet.
    QRect pickerRect()
    {
        const QRect main = windowRect();
        if (GetParam() == Idiom::Phone)
            return main;
        const QStringList ids = xdotool(
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QString()})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &id : ids) {
            const QRect rect = windowRect(id);
            if (rect != main && rect.width() >= 300 && rect.width() < main.width() && rect.height() >= 300)
                return rect;
        }
        return {};
    }

    // In name order, as the camera roll lists them.
    const QList<QPair<QString, QColor>> photos {{QStringLiteral("FOX.png"), QColor(220, 30, 30)},
        {QStringLiteral("SEA.png"), QColor(30, 200, 40)}, {QStringLiteral("SUN.png"), QColor(40, 60, 230)}};
    QTemporaryDir m_library;
};

TEST_P(PhotoPickerWindowTest, TwoPickedPhotosAreImportedAndListedInOfflineFiles)
{
    const QRect screen(QPoint(0, 0), screenshot().size());
    // The side-bar button sits at the right edge of the navigation bar.
    click(QPoint(windowRect().width() - 20, 22));
    ASSERT_TRUE(clickText(QStringLiteral("Copy from Photos"), Bound, screen));
    ASSERT_TRUE(waitForText(QStringLiteral("Photos Album"), Bound, nullptr, screen));
    ASSERT_TRUE(clickText(QStringLiteral("Camera Roll"), Bound, screen));
    // Every thumbnail is drawn.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return std::all_of(photos.cbegin(), photos.cend(),
                [&](const auto &photo) { return find(photo.second).has_value(); });
        },
        Bound));
    screenshot(QStringLiteral("grid"));

    const QRect picker = pickerRect();
    ASSERT_FALSE(picker.isEmpty());
    const QPoint origin = windowRect().topLeft();
    // The footer: select at its left end; in edit mode copy at its right end.
    click(picker.bottomLeft() - origin + QPoint(29, -22));
    ASSERT_TRUE(waitForText(QStringLiteral("Select All"), Bound, nullptr, screen));
    for (const int index : {2, 1}) {
        const std::optional<QPoint> cell = find(photos[index].second);
        ASSERT_TRUE(cell.has_value());
        click(*cell);
    }
    screenshot(QStringLiteral("picked"));
    click(picker.bottomRight() - origin + QPoint(-29, -22));

    ASSERT_TRUE(clickText(QStringLiteral("Offline Files"), Bound, screen));
    ASSERT_TRUE(waitForText(QStringLiteral("Copy"), Bound, nullptr, screen));
    ASSERT_TRUE(clickText(QStringLiteral("Copy"), Bound, screen));
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return QFileInfo::exists(documents(QStringLiteral("SUN.png"))) &&
                QFileInfo::exists(documents(QStringLiteral("SEA.png")));
        },
        Bound));
    EXPECT_FALSE(QFileInfo::exists(documents(QStringLiteral("FOX.png"))));

    // The picker has closed; all of Offline Files lists both.
    ASSERT_TRUE(clickText(QStringLiteral("SEE ALL")));
    ScreenText seen;
    EXPECT_TRUE(waitForScreen(
        [](const ScreenText &text) {
            return text.contains(QStringLiteral("SUN.png")) && text.contains(QStringLiteral("SEA.png"));
        },
        Bound, &seen))
        << seen.text().toStdString();
    screenshot(QStringLiteral("imported"));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PhotoPickerWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
