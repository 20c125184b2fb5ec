/*
 * Builds the home screen and a file explorer on top of it, photographs the bar buttons out of the
 * rendered window, and checks which buttons stand on the bars and that their images can be told
 * from the background. The fixture launches the phone or the tablet delegate by the test
 * parameter. The test then takes a single explorer through its first view mode, the switched one
 * and edit mode, and compares the footer after each step. Pending events are run before each
 * comparison, because the checks read drawn pixels.
 */
#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "ShellFixture.h"
#include "files/ui/explorer/NewFileExplorerVC.h"
#include "files/ui/explorer/NewFileExplorerView.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "shell/AppDelegate_iPad.h"
#include "shell/AppDelegate_iPhone.h"
#include "shell/TouchWindow.h"
#include "shell/ui/home/MainVC.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QHash>
#include <QToolButton>
#include <memory>

namespace {

// Pixels of `shot` that stand out from its most common colour (the bar behind the button).
int contrastingPixels(const QImage &shot)
{
    // Counts how often each exact colour occurs; the one counted most is taken as the bar.
    QHash<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++counts[shot.pixel(x, y)];
    // Zero need not occur in the shot. counts.value() then gives 0 for it, so the first colour
    // looked at, counted at least once, replaces it.
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background))
            background = it.key();
    int standing = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb c = shot.pixel(x, y);
            // The three channel differences are added, which gives 0 to 765; alpha is left out. On
            // a bar of (240, 240, 240) a pixel of (200, 200, 200) gives 40 + 40 + 40 = 120 and is
            // not counted, while (199, 200, 200) gives 121 and is. Soft edges close to the bar's
            // colour therefore don't pass for an image.
            const int distance = qAbs(qRed(c) - qRed(background)) + qAbs(qGreen(c) - qGreen(background)) +
                qAbs(qBlue(c) - qBlue(background));
            standing += distance > 120;
        }
    return standing;
}

// An image button shows its drawn image, never a word, and the image can be seen on its bar.
void expectDrawnImage(BarButtonItem *item)
{
    // The checks below run for many buttons, so a failure has to carry the button's name.
    SCOPED_TRACE(item->objectName().toStdString());
    EXPECT_FALSE(imageNamed(item->objectName()).isNull()) << "no image of that name in the resources";
    EXPECT_FALSE(item->icon().isNull());
    auto *button = qobject_cast<QToolButton *>(item->widget());
    // A failed ASSERT leaves this function alone: the loop in expectDrawnImages goes on with the
    // next button.
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QWidget *window = button->window();
    // The window is grabbed and cut to the button's rectangle, so that the bar behind the button
    // is in the shot. The contrast is measured against that bar.
    const QImage shot = window->grab(QRect(button->mapTo(window, QPoint(0, 0)), button->size())).toImage();
    EXPECT_GT(contrastingPixels(shot), 20) << "the image is drawn in the bar's own colour";
}

// Compares a bar with the expected names, order included, so a missing, extra or moved button
// fails. Items of another kind and buttons without the "tool_" prefix are passed over and may
// stand anywhere.
void expectDrawnImages(const QList<BarButtonItem *> &items, const QStringList &names)
{
    QStringList shown;
    for (BarButtonItem *item : items) {
        if (item->kind() != BarButtonItem::Kind::Button ||
            !item->objectName().startsWith(QLatin1String("tool_")))
            continue;
        shown << item->objectName();
        expectDrawnImage(item);
    }
    EXPECT_EQ(shown, names);
}

} // namespace

// The bars of the home screen and of an explorer on top of it, as the application builds them.
class BarImagesTest : public ShellFixture, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        // The delegate is launched on the documents folder and the process objects, so the base
        // has to set these up first.
        ShellFixture::SetUp();
        if (GetParam())
            m_delegate = std::make_unique<AppDelegate_iPad>();
        else
            m_delegate = std::make_unique<AppDelegate_iPhone>();
        // A fatal failure here keeps the test body from running with a delegate that never
        // launched; TearDown still runs.
        ASSERT_TRUE(m_delegate->didFinishLaunching());
        m_delegate->window()->resize(GetParam() ? QSize(1024, 768) : QSize(320, 568));
    }
    void TearDown() override
    {
        // The delegate goes before the base class ends the services it was launched on.
        m_delegate.reset();
        ShellFixture::TearDown();
    }

    std::unique_ptr<AppDelegate> m_delegate;
};

TEST_P(BarImagesTest, HomeAndExplorerButtonsShowTheirImages)
{
    QCoreApplication::processEvents();
    expectDrawnImages(m_delegate->homeVC()->rightBarButtonItems(), {QStringLiteral("tool_more")});

    auto *explorer = new NewFileExplorerVC;
    explorer->setUrl(QUrl::fromLocalFile(docs()));
    explorer->setTitle(QStringLiteral("Offline"));
    m_delegate->rootViewController()->pushViewController(explorer, false);
    NewFileExplorerView *view = explorer->fileExplorerView();
    // The listing goes on after the push, so the footer is compared once loading has ended.
    ASSERT_TRUE(TestSupport::waitUntil([view] { return !view->isLoading(); }));
    QCoreApplication::processEvents();
    expectDrawnImages(explorer->rightBarButtonItems(), {QStringLiteral("tool_more")});
    expectDrawnImages(view->footer()->items(),
        {QStringLiteral("tool_select"), QStringLiteral("tool_new_folder"), QStringLiteral("tool_grid"),
            QStringLiteral("tool_sort"), QStringLiteral("tool_refresh")});

    // Switching the mode changes the third footer button from tool_grid to tool_list; the other
    // four keep their names and places.
    view->switchViewMode();
    QCoreApplication::processEvents();
    expectDrawnImages(view->footer()->items(),
        {QStringLiteral("tool_select"), QStringLiteral("tool_new_folder"), QStringLiteral("tool_list"),
            QStringLiteral("tool_sort"), QStringLiteral("tool_refresh")});

    ASSERT_TRUE(TestSupport::writeFile(docs() + QStringLiteral("/a.txt"), "a"));
    view->reload();
    // Both conditions are needed: entry 0 has to be there for toggleSelection(0), and the list
    // must not still be loading. The documents folder held nothing before, so the new file brings
    // the count to 1.
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->items().size() == 1 && !view->isLoading(); }));
    view->edit();
    // Selected, so that share, copy and delete are enabled and drawn at full strength.
    view->toggleSelection(0);
    QCoreApplication::processEvents();
    expectDrawnImages(view->footer()->items(),
        {QStringLiteral("tool_cancel"), QStringLiteral("tool_share"), QStringLiteral("tool_copy"),
            QStringLiteral("tool_trash")});
}

// Bool() yields false and then true, and the lambda turns them into readable endings, so the runs
// are called .../Phone and .../Tablet.
INSTANTIATE_TEST_SUITE_P(Idioms, BarImagesTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Tablet" : "Phone"; });
