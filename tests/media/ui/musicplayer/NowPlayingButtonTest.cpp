#include "platform/ui/NowPlayingButton.h"
#include "platform/ui/BarButtonItem.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Fractions handed out in turn.
std::function<double()> sequence(QList<double> values)
{
    return [values, i = 0]() mutable { return values.at(i++ % values.size()); };
}

} // namespace

TEST(NowPlayingButtonTest, BarsMoveOnlyWhileASongIsStarted)
{
    NowPlayingButton button;
    bool playing = false;
    button.setPlayingSource([&] { return playing; });
    button.setRandomSource(sequence({0.5, 0.25, 0.75, 0.5}));
    EXPECT_TRUE(button.timerActive());
    const auto before = button.melodies();
    button.ticked();
    EXPECT_EQ(button.melodies(), before) << "frozen while nothing plays";

    playing = true;
    button.ticked();
    // Bar 0 draws anew; each next bar adds its draw to its neighbour's height, less 1 above 1.
    EXPECT_DOUBLE_EQ(button.melodies()[0], 0.5);
    EXPECT_DOUBLE_EQ(button.melodies()[1], 0.75);
    EXPECT_DOUBLE_EQ(button.melodies()[2], 0.5);
    EXPECT_DOUBLE_EQ(button.melodies()[3], 1.0);
    for (double height : button.melodies()) {
        EXPECT_GE(height, 0.0);
        EXPECT_LE(height, 1.0);
    }
}

TEST(NowPlayingButtonTest, DrawsFourBarsStandingOnTheBottomEdge)
{
    NowPlayingButton button;
    button.setPlayingSource([] { return true; });
    // One tick gives the heights 0.5, 0.25 (0.75 + 0.5 - 1), 0.5 and 0.75.
    button.setRandomSource(sequence({0.5, 0.75, 0.25, 0.25}));
    button.ticked();
    button.sizeToFit();
    EXPECT_EQ(button.size(), QSize(24, 16));
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    auto lit = [&](int x, int y) { return image.pixelColor(x, y) == QColor(Qt::white); };
    // Bar 0 at x 0..2, half the height: lit at the bottom, dark above its top.
    EXPECT_TRUE(lit(1, 15));
    EXPECT_TRUE(lit(1, 8));
    EXPECT_FALSE(lit(1, 6));
    // Bar 1 (a quarter) at x 7..9, nothing between the bars.
    EXPECT_TRUE(lit(8, 15));
    EXPECT_FALSE(lit(8, 10));
    EXPECT_FALSE(lit(4, 15));
    EXPECT_FALSE(lit(12, 15));
    EXPECT_TRUE(lit(22, 4));
}

TEST(NowPlayingButtonTest, OnlyASingleTapRunsTheAction)
{
    int taps = 0;
    QObject owner;
    BarButtonItem *item = NowPlayingButton::nowPlayingBarItem([&] { ++taps; }, &owner);
    ASSERT_EQ(item->kind(), BarButtonItem::Kind::Custom);
    auto *button = qobject_cast<NowPlayingButton *>(item->customView());
    ASSERT_NE(button, nullptr);
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // The second press of a double click is no tap of its own.
    QTest::mouseDClick(button, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // A press that ends outside the button is no tap either.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5), 1000);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 5));
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5), 1000);
    EXPECT_EQ(taps, 2);
}
