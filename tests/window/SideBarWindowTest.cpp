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

    // The photo gallery is not part of this build yet: the router says so once the menu has closed.
    ASSERT_TRUE(clickText(QStringLiteral("All Photos"), Bound, screen));
    EXPECT_TRUE(waitForText(QStringLiteral("Not available yet."), 20000, &seen)) << seen.text().toStdString();
    screenshot(QStringLiteral("routed"));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SideBarWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
