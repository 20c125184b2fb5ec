#include "WindowTest.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QThread>
#include <cmath>

namespace {

const QColor Orange(255, 140, 0);
const QColor Green(0, 170, 0);
const QColor Magenta(220, 0, 220);
const QColor Yellow(255, 230, 0);

QByteArray jpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 92);
    return bytes;
}

QByteArray solid(const QColor &colour)
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(colour);
    return jpeg(image);
}

// A yellow frame (15% of each side) around red, green, blue and white quadrants: a point near the
// edge is yellow while the photo is shown whole and turns red once it is zoomed in.
QByteArray framed()
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Yellow);
    QPainter painter(&image);
    painter.fillRect(120, 90, 280, 210, Qt::red);
    painter.fillRect(400, 90, 280, 210, Qt::green);
    painter.fillRect(120, 300, 280, 210, Qt::blue);
    painter.fillRect(400, 300, 280, 210, Qt::white);
    return jpeg(image);
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 60 && std::abs(a.green() - b.green()) < 60 &&
        std::abs(a.blue() - b.blue()) < 60;
}

class PhotoViewerWindowTest : public WindowTest, public ::testing::WithParamInterface<Idiom>
{
protected:
    // Four photos in a folder of the reader's USB drive, in name order: Beach, Garden, Harbour, Market.
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        putOnReader(QStringLiteral("usb1/Pics/Beach.jpg"), solid(Orange));
        putOnReader(QStringLiteral("usb1/Pics/Garden.jpg"), solid(Green));
        putOnReader(QStringLiteral("usb1/Pics/Harbour.jpg"), framed());
        putOnReader(QStringLiteral("usb1/Pics/Market.jpg"), solid(Magenta));
        initialSettings().insert(QStringLiteral("slideInterval"), 1.5);
        initialSettings().insert(QStringLiteral("transitionType"), 4);
        startReader();
        startApp(GetParam());
        ASSERT_TRUE(waitForText(QStringLiteral("Zembrik-Window"))) << "the reader was not found";
    }

    // A point of the photo on screen, as fractions of the size it has when shown whole, from its centre.
    QPoint at(qreal fx, qreal fy) const
    {
        const QSize window = windowRect().size();
        const qreal fit = std::min<qreal>(1.0, std::min(window.width() / 800.0, window.height() / 600.0));
        return QPoint(
            int(window.width() / 2.0 + fx * 800 * fit), int(window.height() / 2.0 + fy * 600 * fit));
    }
    // Inside the red quadrant whatever the zoom; near the frame's left edge.
    QPoint inner() const { return at(-0.25, -0.25); }
    QPoint edge() const { return at(-0.43, -0.2); }

    // Polls screenshots until the window shows `colour` at `point` (window coordinates).
    bool waitForColour(const std::function<QPoint()> &point, const QColor &colour, const QString &name,
        int timeoutMs = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        QColor seen;
        do {
            const QImage shot = screenshot(name);
            seen = pixel(shot, point());
            if (near(seen, colour))
                return true;
            QThread::msleep(200);
        } while (timer.elapsed() < timeoutMs);
        ADD_FAILURE() << name.toStdString() << ": saw " << seen.name().toStdString() << ", wanted "
                      << colour.name().toStdString();
        return false;
    }
    QColor colourAt(const QPoint &point) { return pixel(screenshot(), point); }

    void doubleClick(const QPoint &inWindow)
    {
        const QPoint p = toScreen(inWindow);
        xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
            QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
            QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    }
    // Wheel notches at the window's centre: up zooms in.
    void wheel(int notches)
    {
        const QPoint p = toScreen(QPoint(windowRect().width() / 2, windowRect().height() / 2));
        xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
            QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(std::abs(notches)),
            QStringLiteral("--delay"), QStringLiteral("30"),
            notches > 0 ? QStringLiteral("4") : QStringLiteral("5")});
    }
};

TEST_P(PhotoViewerWindowTest, PagesZoomsRotatesPlaysAndDeletes)
{
    ASSERT_TRUE(clickTextUntil(QStringLiteral("USB Drive"), QStringLiteral("Pics")));
    ASSERT_TRUE(clickText(QStringLiteral("Pics")));
    ASSERT_TRUE(waitForText(QStringLiteral("Market.jpg")));
    ASSERT_TRUE(clickText(QStringLiteral("Harbour.jpg")));

    // The third photo, full screen on black, shown whole.
    ASSERT_TRUE(waitForColour([&] { return inner(); }, Qt::red, QStringLiteral("opened")));
    EXPECT_TRUE(waitForColour([&] { return edge(); }, Yellow, QStringLiteral("whole")));
    EXPECT_TRUE(near(colourAt(QPoint(windowRect().width() / 2, 10)), Qt::black)) << "controls hidden";

    pressKeys(QStringLiteral("Right"));
    EXPECT_TRUE(waitForColour([&] { return inner(); }, Magenta, QStringLiteral("next")));
    pressKeys(QStringLiteral("Left"));
    EXPECT_TRUE(waitForColour([&] { return inner(); }, Qt::red, QStringLiteral("back")));

    // A double-click zooms in; the wheel zooms out to the whole photo and in again.
    doubleClick(QPoint(windowRect().width() / 2, windowRect().height() / 2));
    EXPECT_TRUE(waitForColour([&] { return edge(); }, Qt::red, QStringLiteral("double-clicked")));
    wheel(-12);
    EXPECT_TRUE(waitForColour([&] { return edge(); }, Yellow, QStringLiteral("wheel-out")));
    wheel(5);
    EXPECT_TRUE(waitForColour([&] { return edge(); }, Qt::red, QStringLiteral("wheel-in")));
    wheel(-12);
    EXPECT_TRUE(waitForColour([&] { return edge(); }, Yellow, QStringLiteral("wheel-out-again")));

    // Turned on its side the window keeps the photo, whole, in its middle.
    const QSize before = windowRect().size();
    const QSize turned = idiom() == Idiom::Tablet ? before.transposed() : QSize(before.height(), 480);
    const QString id = xdotool({QStringLiteral("getwindowfocus")}).trimmed();
    xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), id, QString::number(turned.width()),
        QString::number(turned.height())});
    EXPECT_EQ(windowRect().size(), turned);
    EXPECT_TRUE(waitForColour([&] { return inner(); }, Qt::red, QStringLiteral("rotated")));
    EXPECT_TRUE(waitForColour([&] { return edge(); }, Yellow, QStringLiteral("rotated-whole")));

    // A click brings the toolbar: share, play, copy, delete. Play runs the slideshow on.
    click(QPoint(windowRect().width() / 2, windowRect().height() / 2));
    QList<QPoint> buttons;
    for (int i = 0; i < 50 && buttons.size() != 4; ++i) {
        QThread::msleep(200);
        buttons = toolbarButtons();
    }
    ASSERT_EQ(buttons.size(), 4);
    click(buttons.at(1));
    EXPECT_TRUE(waitForColour([&] { return inner(); }, Magenta, QStringLiteral("slide-2")));
    EXPECT_TRUE(waitForColour([&] { return inner(); }, Orange, QStringLiteral("slide-3-loops")));
    click(QPoint(windowRect().width() / 2, windowRect().height() / 2));
    buttons.clear();
    for (int i = 0; i < 50 && buttons.size() != 4; ++i) {
        QThread::msleep(200);
        buttons = toolbarButtons();
    }
    QThread::msleep(1000);
    const QColor stopped = colourAt(inner());
    QThread::msleep(4000); // more than two slides' time
    EXPECT_TRUE(near(colourAt(inner()), stopped)) << "the click stopped the slideshow";

    // Delete the photo on screen: it goes from the reader and the viewer shows another.
    const std::pair<QColor, QString> names[] = {{Orange, QStringLiteral("Beach.jpg")},
        {Green, QStringLiteral("Garden.jpg")}, {Qt::red, QStringLiteral("Harbour.jpg")},
        {Magenta, QStringLiteral("Market.jpg")}};
    QString shown;
    for (const auto &[colour, name] : names) {
        if (near(stopped, colour))
            shown = name;
    }
    ASSERT_FALSE(shown.isEmpty()) << stopped.name().toStdString();
    // The bar is translucent over the photo: on a slow machine a reading may catch it mid-redraw.
    buttons.clear();
    for (int i = 0; i < 50 && buttons.size() != 4; ++i) {
        buttons = toolbarButtons();
        if (buttons.size() != 4)
            QThread::msleep(200);
    }
    ASSERT_EQ(buttons.size(), 4);
    click(buttons.at(3));
    // Read where the sheet opens, away from the photo's large blocks of colour: along the bottom
    // edge on a phone, just above the toolbar on a tablet.
    const QRect window = windowRect();
    const QRect sheet = idiom() == Idiom::Phone
        ? QRect(window.left(), window.bottom() - 250, window.width(), 250)
        : QRect(window.left(), window.bottom() - 160, window.width(), 116);
    ASSERT_TRUE(clickText(QStringLiteral("Delete"), 20000, sheet));
    const QString file = readerStorage(QStringLiteral("usb1/Pics/") + shown);
    for (int i = 0; i < 100 && QFile::exists(file); ++i)
        QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(file));
    // The title, read in the navigation bar, counts three photos.
    const QRect bar(window.topLeft(), QSize(window.width(), 44));
    ScreenText title;
    EXPECT_TRUE(waitForText(QStringLiteral("of 3)"), 20000, &title, bar)) << title.text().toStdString();
    EXPECT_FALSE(near(colourAt(inner()), stopped)) << "another photo is on screen";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PhotoViewerWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
