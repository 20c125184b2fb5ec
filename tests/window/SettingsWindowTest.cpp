#include "WindowTest.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

class SettingsWindowTest : public WindowTest, public ::testing::WithParamInterface<Idiom>
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        putOnReader(QStringLiteral("usb1/Notes.txt"));
        startReader();
        startApp(GetParam());
        ASSERT_TRUE(waitForText(QStringLiteral("Zembrik-Window"))) << "the reader was not found";
    }

    QJsonObject state() const
    {
        return QJsonDocument::fromJson(TestSupport::readFile(readerStatePath())).object();
    }

    bool stateShows(const std::function<bool(const QJsonObject &)> &condition)
    {
        return TestSupport::waitUntil([&] { return condition(state()); }, Bound);
    }

    QRect screenRect() { return QRect(QPoint(0, 0), screenshot().size()); }

    void rootClick(const QPoint &at)
    {
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
            QStringLiteral("click"), QStringLiteral("1")});
    }

    // Opens the settings from the home screen's side bar and waits for the
    // reader's values. Until the reader is found again the side bar refuses: its
    // message is closed and the side bar tried again.
    void openSettings()
    {
        ScreenText seen;
        for (int attempt = 0; attempt < 10; ++attempt) {
            click(QPoint(windowRect().width() - 20, 22));
            ASSERT_TRUE(clickText(QStringLiteral("Settings"), Bound, screenRect()));
            if (waitForText(QStringLiteral("Wireless Channel"), 5000, &seen))
                break;
            if (seen.contains(QStringLiteral("OK")))
                clickText(QStringLiteral("OK"), 5000, screenRect());
        }
        ASSERT_TRUE(waitForText(QStringLiteral("Wireless Channel"), Bound, &seen))
            << seen.text().toStdString();
        // The reader's values are in once its full battery is drawn on the row.
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] {
                return controlRightOf(QStringLiteral("Battery Life"), QColor(0x4c, 0xc0, 0x50)).has_value();
            },
            Bound))
            << "the full battery is not drawn on its row";
    }

    // Scrolls the table (wheel over the window's middle) until `phrase` shows;
    // down or up.
    bool scrollTo(const QString &phrase, bool down = true)
    {
        const QPoint middle = toScreen(QPoint(windowRect().width() / 2, windowRect().height() / 2));
        for (int i = 0; i < 12; ++i) {
            if (waitForText(phrase, 1500))
                return true;
            xdotool({QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
                QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                down ? QStringLiteral("5") : QStringLiteral("4")});
        }
        return waitForText(phrase, 1500);
    }

    // A point inside the first thing of `colour` right of `phrase` on its row
    // (root coordinates): the row's own controls come before anything beyond the
    // screen's edge.
    std::optional<QPoint> controlRightOf(const QString &phrase, const QColor &colour, int skip = 1)
    {
        ScreenText text = readScreen();
        const auto box = text.find(phrase);
        if (!box)
            return std::nullopt;
        const QImage shot = screenshot();
        const int y = box->center().y();
        const auto near = [&](const QColor &c) {
            return std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40;
        };
        for (int x = box->right() + skip; x < shot.width(); ++x) {
            for (int dy = -4; dy <= 4; ++dy) {
                if (near(shot.pixelColor(x, y + dy)))
                    return QPoint(x + 8, y);
            }
        }
        return std::nullopt;
    }

    // Clicks into the edit field that follows the label `label` on its row.
    bool clickFieldAfter(const QString &label)
    {
        ScreenText text;
        if (!waitForText(label, Bound, &text))
            return false;
        const QRect box = *text.find(label);
        rootClick(QPoint(box.left() + 170, box.center().y()));
        return true;
    }
};

TEST_P(SettingsWindowTest, ShutdownVisibilityAndAnUpstreamNetworkAreChangedFromTheSettings)
{
    ASSERT_NO_FATAL_FAILURE(openSettings());
    screenshot(QStringLiteral("settings"));
    EXPECT_TRUE(waitForText(QStringLiteral("Zembrik-Window")));

    // Auto shutdown: 30 minutes become 120.
    ASSERT_TRUE(clickText(QStringLiteral("Auto Shutdown")));
    ASSERT_TRUE(clickText(QStringLiteral("120 min")));
    ASSERT_TRUE(stateShows(
        [](const QJsonObject &s) { return s.value(QStringLiteral("shutdown_time")).toInt() == 120; }));

    // Visibility: the green switch, confirmed.
    const auto toggle = controlRightOf(QStringLiteral("Visibility"), QColor(0x4c, 0xd9, 0x64));
    ASSERT_TRUE(toggle) << "no switch drawn on the visibility row";
    rootClick(*toggle);
    ASSERT_TRUE(waitForText(QStringLiteral("visible status"), Bound, nullptr, screenRect()));
    ASSERT_TRUE(clickText(QStringLiteral("OK"), Bound, screenRect()));
    ASSERT_TRUE(
        stateShows([](const QJsonObject &s) { return !s.value(QStringLiteral("visible")).toBool(); }));

    // Join the scanned, secured network with its password.
    ASSERT_TRUE(scrollTo(QStringLiteral("Home-Net")));
    ASSERT_TRUE(clickText(QStringLiteral("Home-Net")));
    ASSERT_TRUE(waitForText(QStringLiteral("Enter Password")));
    typeText(QStringLiteral("home-pass"));
    pressKeys(QStringLiteral("Return"));
    ASSERT_TRUE(stateShows([](const QJsonObject &s) {
        const QJsonObject up = s.value(QStringLiteral("upstream")).toObject();
        return up.value(QStringLiteral("ssid")).toString() == QLatin1String("Home-Net") &&
            up.value(QStringLiteral("connected")).toBool();
    }));

    // Forget it again through its row's button and the menu, once the settings
    // have read it back.
    std::optional<QPoint> forget;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return scrollTo(QStringLiteral("Home-Net")) &&
                (forget = controlRightOf(QStringLiteral("Home-Net"), QColor(0x02, 0x5a, 0xbd))).has_value();
        },
        Bound))
        << "no forget button on the network's row";
    rootClick(*forget);
    ASSERT_TRUE(clickText(QStringLiteral("Forget network"), Bound, screenRect()));
    ASSERT_TRUE(stateShows([](const QJsonObject &s) {
        return !s.value(QStringLiteral("stored")).toArray().contains(QStringLiteral("Home-Net"));
    }));
}

TEST_P(SettingsWindowTest, TheDongleIsSetTheChannelChangedAndTheReaderRebooted)
{
    ASSERT_NO_FATAL_FAILURE(openSettings());

    // The dongle's settings.
    ASSERT_TRUE(scrollTo(QStringLiteral("Mobile 3G Dongle")));
    ASSERT_TRUE(clickText(QStringLiteral("Mobile 3G Dongle")));
    ASSERT_TRUE(waitForText(QStringLiteral("Dial Number")));
    ASSERT_TRUE(clickFieldAfter(QStringLiteral("APN")));
    typeText(QStringLiteral("internet"));
    ASSERT_TRUE(clickFieldAfter(QStringLiteral("Dial Number")));
    typeText(QStringLiteral("*99#"));
    screenshot(QStringLiteral("dongle"));
    // The bordered Save button at the right of the title.
    const auto save = controlRightOf(QStringLiteral("Dongle"), Qt::white, 12);
    ASSERT_TRUE(save) << "no Save button beside the title";
    rootClick(*save);
    ASSERT_TRUE(stateShows([](const QJsonObject &s) {
        const QJsonObject g = s.value(QStringLiteral("3g")).toObject();
        return g.value(QStringLiteral("apn")).toString() == QLatin1String("internet") &&
            g.value(QStringLiteral("dial")).toString() == QLatin1String("*99#");
    }));

    // The channel: the reader restarts its network, so the settings close behind
    // the message.
    ASSERT_TRUE(scrollTo(QStringLiteral("Wireless Channel"), false));
    ASSERT_TRUE(clickText(QStringLiteral("Wireless Channel")));
    ASSERT_TRUE(waitForText(QStringLiteral("10")));
    ASSERT_TRUE(clickText(QStringLiteral("11")));
    ASSERT_TRUE(
        stateShows([](const QJsonObject &s) { return s.value(QStringLiteral("channel")).toInt() == 11; }));
    ASSERT_TRUE(waitForText(QStringLiteral("reconnect"), Bound, nullptr, screenRect()));
    ASSERT_TRUE(clickText(QStringLiteral("OK"), Bound, screenRect()));

    // Found again, the reader reboots from a fresh settings screen.
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(clickText(QStringLiteral("Reboot")));
    ASSERT_TRUE(waitForText(QStringLiteral("reboot"), Bound, nullptr, screenRect()));
    ASSERT_TRUE(clickText(QStringLiteral("OK"), Bound, screenRect()));
    ASSERT_TRUE(
        stateShows([](const QJsonObject &s) { return s.value(QStringLiteral("reboots")).toInt() == 1; }));
    ScreenText seen;
    EXPECT_FALSE(waitForText(QStringLiteral("Wireless Channel"), 3000, &seen)) << "the settings closed";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SettingsWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
