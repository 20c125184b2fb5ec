/*
 * Builds the home screen once as a phone and once as a tablet, and grabs each twice: after a
 * search that found nothing, and with a made-up reader and its volumes. No network is involved,
 * since the search function does nothing and the reader's state is written straight into the
 * shared settings. The test only checks that the images can be saved and that the connected one
 * loads again.
 */
#include "HomeFixture.h"
#include "platform/ui/NavigationController.h"
#include "shell/ui/home/MainVC.h"
#include "shell/ui/home/MainView.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

// Renders the home screen to PNG files in the build folder to be looked at (never compared).
class HomeScreenshotTest : public HomeFixture
{ };

TEST_F(HomeScreenshotTest, RendersBothLayoutsAndBothBannerStates)
{
    for (const char *name : {"Holiday.jpg", "Concert.mp4", "Concert.srt", "Track 01.mp3", "Report.pdf",
             "Budget.xlsx", "Notes.txt"})
        TestSupport::writeFile(docs() + QLatin1Char('/') + QLatin1String(name), "x");
    QDir().mkpath(docs() + QStringLiteral("/Projects"));
    MainVC::setFreeSpaceForTesting(qint64(1) << 40);
    const QString out = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(out);

    struct Layout
    {
        const char *name;
        bool tablet;
        QSize size;
    };
    for (const Layout &layout : {Layout {"phone", false, {320, 568}}, Layout {"tablet", true, {768, 1024}}}) {
        SCOPED_TRACE(layout.name);
        // The idiom is set before the settings object is reset and the controller is made, so both
        // start out under the layout being drawn.
        Setting::setTabletIdiom(layout.tablet);
        Setting::resetForTesting();
        auto *home = new MainVC;
        home->loadViewIfNeeded();
        MainView *view = home->mainView();
        // Replaced before the screen appears, because appearing starts a search. An empty function
        // never reports back, so the end of the search is announced by hand below.
        view->setSearchFunction([] {});
        NavigationController navigation(home);
        navigation.resize(layout.size);
        navigation.show();
        navigation.beginAppearanceTransition(true, false);
        navigation.endAppearanceTransition();
        view->deviceSearchEnded();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !view->loading(); }));
        const QString base = out + QStringLiteral("/home-%1").arg(QLatin1String(layout.name));
        ASSERT_TRUE(navigation.grab().save(base + QStringLiteral("-not-connected.png")));

        // A reader with both volumes, as the reload leaves it.
        for (const StorageInfoPtr &storage : Setting::sharedInstance()->storages) {
            // The offline storage is the device's own folder and needs no reader, so it keeps its
            // state and URL.
            if (storage->type != StorageTypeOffline) {
                storage->available = true;
                storage->url = QUrl(QStringLiteral("webdav://198.18.0.2/volume"));
            }
        }
        auto reader = std::make_shared<ServerItem>();
        reader->title = QStringLiteral("ZembrikWireless-3F2A");
        Setting::sharedInstance()->setServerItem(reader);
        home->setTitle(reader->title);
        view->beginSearch();
        view->reloadData();
        ASSERT_TRUE(navigation.grab().save(base + QStringLiteral("-connected.png")));
        EXPECT_FALSE(QImage(base + QStringLiteral("-connected.png")).isNull());
        Setting::sharedInstance()->setServerItem(nullptr);
    }
    // Back to the value that the fixture's TearDown also leaves behind.
    Setting::setTabletIdiom(true);
    MainVC::setFreeSpaceForTesting(std::nullopt);
}
