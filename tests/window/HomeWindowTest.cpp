#include "WindowTest.h"

#include "support/TestSupport.h"

#include <algorithm>

namespace {

class HomeWindowTest : public WindowTest, public ::testing::WithParamInterface<Idiom>
{ };

TEST_P(HomeWindowTest, AHandedInFileOpensOneOfflineFilesScreenWithoutTheSettingsFolder)
{
    ASSERT_TRUE(TestSupport::writeFile(documents(QStringLiteral("Welcome.txt")), "hello"));
    startApp(GetParam());
    // The hand-in finds the user inside Offline Files.
    ASSERT_TRUE(clickText(QStringLiteral("SEE ALL")));
    ASSERT_TRUE(waitForText(QStringLiteral("Welcome.txt")));

    const QString outside = readerStorage(QStringLiteral("Letter.txt"));
    ASSERT_TRUE(TestSupport::writeFile(outside, "handed in"));
    ASSERT_EQ(launchAgain({outside}), 0);
    // The explorer lists its folder again once the file is in (half a second later).
    ScreenText seen;
    ASSERT_TRUE(waitForText(QStringLiteral("Letter.txt"), Bound, &seen));
    const QRect window = windowRect();
    const QRect bar(window.topLeft(), QSize(window.width(), 44));
    // OCR tends to drop the leading dot.
    const auto settingsShown = [](const ScreenText &text) {
        return std::any_of(text.words().cbegin(), text.words().cend(),
            [](const ScreenWord &word) { return word.text.endsWith(QLatin1String("Settings")); });
    };
    EXPECT_FALSE(waitForScreen(settingsShown, 3000, &seen)) << seen.text().toStdString();
    ScreenText top = readScreen(QStringLiteral("handed-in"), bar);
    // The file opens over one explorer of Offline Files, whose back button leads home.
    EXPECT_TRUE(top.contains(QStringLiteral("Offline"))) << top.text().toStdString();
    EXPECT_FALSE(top.contains(QStringLiteral("Offline Files"))) << top.text().toStdString();
    pressKeys(QStringLiteral("alt+Left"));
    EXPECT_TRUE(waitForText(QStringLiteral("Zembrik Wireless"), Bound, &top, bar))
        << top.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Layouts, HomeWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
