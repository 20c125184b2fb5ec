#include "WindowTest.h"

#include <algorithm>

namespace {

class SideBarWindowTest : public WindowTest, public ::testing::WithParamInterface<Idiom>
{ };

TEST_P(SideBarWindowTest, TheHomeScreensSideBarListsItsDestinationsAndRoutesOne)
{
    startApp(GetParam());
    ASSERT_TRUE(waitForText(QStringLiteral("Zembrik Wireless")));
    // The side-bar button sits at the right edge of the navigation bar.
    click(QPoint(windowRect().width() - 20, 22));
    const QStringList rows = {QStringLiteral("Settings"), QStringLiteral("Home screen"),
        QStringLiteral("All Photos"), QStringLiteral("All Videos"), QStringLiteral("All Music"),
        QStringLiteral("Copy from Photos")};
    // A tablet's popover may reach past the window's edge: read the whole screen.
    const QRect screen(QPoint(0, 0), screenshot().size());
    ScreenText seen;
    EXPECT_TRUE(waitForScreen(
        [&](const ScreenText &text) {
            return std::all_of(
                rows.cbegin(), rows.cend(), [&](const QString &row) { return text.contains(row); });
        },
        20000, &seen, screen))
        << seen.text().toStdString();
    screenshot(QStringLiteral("side-bar"));

    // A route opens its screen once the menu has closed: the photo gallery, titled "Photos".
    ASSERT_TRUE(clickText(QStringLiteral("All Photos"), Bound, screen));
    // The title is read from the navigation bar alone: a mostly empty screen around it hides it from OCR.
    const QRect bar(windowRect().topLeft(), QSize(windowRect().width(), 44));
    EXPECT_TRUE(waitForText(QStringLiteral("Photos"), 20000, &seen, bar)) << seen.text().toStdString();
    screenshot(QStringLiteral("routed"));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SideBarWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
