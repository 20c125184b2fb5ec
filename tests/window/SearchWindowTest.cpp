#include "WindowTest.h"

#include <QDir>

namespace {

// Photos on the reader's USB drive and in Offline Files; the application on its home screen.
class SearchWindowTest : public WindowTest, public ::testing::WithParamInterface<Idiom>
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        putOnReader(QStringLiteral("usb1/DCIM/IMG_0001.JPG"));
        putOnReader(QStringLiteral("usb1/Report.pdf"));
        ASSERT_TRUE(QDir().mkpath(documents(QStringLiteral("Trips"))));
        QFile photo(documents(QStringLiteral("Trips/IMG_0002.jpg")));
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write("jpg");
        photo.close();
        startReader();
        startApp(GetParam());
        // The reader's name titles the home screen once it is found; the bar is read on its own, as
        // the folder below it can keep the whole window's reading from seeing the title.
        const QRect window = windowRect();
        ASSERT_TRUE(waitForText(QStringLiteral("Zembrik-Window"), Bound, nullptr,
            QRect(window.topLeft(), QSize(window.width(), 44))))
            << "the reader was not found";
    }
};

TEST_P(SearchWindowTest, FindsPhotosAcrossEveryStorageAndOpensOne)
{
    // Both rows of the home screen filled, so that nothing moves under the click.
    ASSERT_TRUE(waitForScreen([](const ScreenText &text) {
        return text.contains(QStringLiteral("USB Drive")) && text.contains(QStringLiteral("Trips"));
    }));
    ASSERT_TRUE(clickTextUntil(QStringLiteral("USB Drive"), QStringLiteral("Report.pdf")));
    ASSERT_TRUE(clickText(QStringLiteral("Search")));
    ScreenText seen;
    ASSERT_TRUE(waitForText(QStringLiteral("folder"), Bound, &seen)) << seen.text().toStdString();
    // The scopes' row inside their frames, read on its own: small framed words read far better so.
    const QRect folder = *seen.find(QStringLiteral("folder"));
    const QRect scopes(windowRect().left(), folder.top() - 4, windowRect().width(), folder.height() + 8);
    typeText(QStringLiteral("IMG"));

    // This folder: the reader's photo, found below the drive's root.
    const auto found = [](const ScreenText &text, const QString &name) {
        return text.findWordContaining(name).has_value();
    };
    EXPECT_TRUE(waitForScreen(
        [&](const ScreenText &text) {
            return found(text, QStringLiteral("IMG_0001")) && !found(text, QStringLiteral("IMG_0002"));
        },
        20000, &seen))
        << seen.text().toStdString();
    screenshot(QStringLiteral("search-this-folder"));

    // All: the offline photo as well.
    ASSERT_TRUE(clickText(QStringLiteral("All"), Bound, scopes));
    EXPECT_TRUE(waitForScreen(
        [&](const ScreenText &text) {
            return found(text, QStringLiteral("IMG_0001")) && found(text, QStringLiteral("IMG_0002"));
        },
        20000, &seen))
        << seen.text().toStdString();
    screenshot(QStringLiteral("search-all"));

    // A tapped photo opens in the photo viewer (or says the viewer is not there yet): either way the
    // search is no longer what the window shows.
    const std::optional<QRect> offline = seen.findWordContaining(QStringLiteral("IMG_0002"));
    ASSERT_TRUE(offline);
    click(offline->center() - windowRect().topLeft());
    EXPECT_TRUE(waitForScreen(
        [](const ScreenText &text) {
            return text.contains(QStringLiteral("Not available")) || !text.contains(QStringLiteral("folder"));
        },
        20000, &seen))
        << seen.text().toStdString();
    screenshot(QStringLiteral("search-opened"));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SearchWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
