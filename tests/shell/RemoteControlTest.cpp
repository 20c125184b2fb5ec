/*
 * Delivers remote-control events and media keys to a TouchWindow and reads from a recording target
 * which player operations ran. An event has to pass several conditions: the window is the key
 * window, a target is set, it has songs, no video is playing and the event is of the
 * remote-control type. The tests break these one at a time and expect deliverRemoteControlEvent to
 * return false with nothing recorded. The last test also moves the active window about, to see
 * when the key status is lost and regained.
 */
#include "ShellFixture.h"
#include "shell/TouchWindow.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QStringList>
#include <QTimer>

namespace {

RemoteControlEvent remote(int subtype)
{
    return {RemoteControlEvent::Type::RemoteControl, subtype};
}

} // namespace

class RemoteControlTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        Setting::sharedInstance();
        // The window is given the address of the target, so the target has to live as long as it
        // may be used.
        window.setRemoteControlTarget(&target);
        window.makeKeyAndVisible();
    }

    // Declared before the window and so destroyed after it: the window never outlives its target.
    // Both last until the fixture itself goes, after TearDown has ended the services.
    RecordingTarget target;
    TouchWindow window;
};

TEST_F(RemoteControlTest, SubtypesSelectThePlayerOperation)
{
    // Subtypes 100 to 105 each run one operation. The ":1" is the byUser argument, so skipping by
    // remote control counts as the user's doing. Numbers on either side of that range, such as 99
    // and 106, run nothing.
    const struct
    {
        int subtype;
        QString call; // empty: nothing happens
    } cases[] = {
        {100, QStringLiteral("play")},
        {101, QStringLiteral("pause")},
        {102, QStringLiteral("stop")},
        {103, QStringLiteral("playOrPause")},
        {104, QStringLiteral("nextSong:1")},
        {105, QStringLiteral("prevSong:1")},
        {106, {}},
        {107, {}},
        {108, {}},
        {109, {}},
        {0, {}},
        {99, {}},
    };
    for (const auto &c : cases) {
        // The record grows with each call, so it is emptied for every case.
        target.calls.clear();
        const bool ran = window.deliverRemoteControlEvent(remote(c.subtype));
        EXPECT_EQ(ran, !c.call.isEmpty()) << c.subtype;
        EXPECT_EQ(target.calls, c.call.isEmpty() ? QStringList() : QStringList {c.call}) << c.subtype;
    }
}

TEST_F(RemoteControlTest, IgnoredWhileAVideoPlaysWithoutSongsOrForOtherEventTypes)
{
    Setting::sharedInstance()->playingVideo = true;
    EXPECT_FALSE(window.deliverRemoteControlEvent(remote(RemoteControlEvent::NextTrack)));
    // Put back before the next check, so that each refusal has a single possible cause.
    Setting::sharedInstance()->playingVideo = false;

    target.songs = 0;
    EXPECT_FALSE(window.deliverRemoteControlEvent(remote(RemoteControlEvent::NextTrack)));
    // With a song present again, the event type is the one thing left that can refuse the next
    // two.
    target.songs = 1;

    EXPECT_FALSE(
        window.deliverRemoteControlEvent({RemoteControlEvent::Type::Motion, RemoteControlEvent::Play}));
    EXPECT_FALSE(
        window.deliverRemoteControlEvent({RemoteControlEvent::Type::Touches, RemoteControlEvent::Play}));
    // The record was never emptied in this test, so this covers the four deliveries above at once.
    EXPECT_TRUE(target.calls.isEmpty());

    window.setRemoteControlTarget(nullptr);
    EXPECT_FALSE(window.deliverRemoteControlEvent(remote(RemoteControlEvent::Play)));
}

TEST_F(RemoteControlTest, OnlyTheKeyWindowReceivesEventsAndMediaKeysReachThePlayer)
{
    EXPECT_TRUE(window.isKeyWindow());
    EXPECT_TRUE(window.isReceivingRemoteControlEvents());

    QKeyEvent next(QEvent::KeyPress, Qt::Key_MediaNext, Qt::NoModifier);
    // sendEvent delivers at once and doesn't take ownership, so events on the stack will do and
    // the record can be read straight after.
    QCoreApplication::sendEvent(&window, &next);
    QKeyEvent toggle(QEvent::KeyPress, Qt::Key_MediaTogglePlayPause, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &toggle);
    EXPECT_EQ(target.calls, (QStringList {QStringLiteral("nextSong:1"), QStringLiteral("playOrPause")}));

    // The space bar stands for keys that aren't media keys; they map to None.
    const struct
    {
        int key;
        int subtype;
    } keys[] = {
        {Qt::Key_MediaPlay, RemoteControlEvent::Play},
        {Qt::Key_MediaPause, RemoteControlEvent::Pause},
        {Qt::Key_MediaStop, RemoteControlEvent::Stop},
        {Qt::Key_MediaTogglePlayPause, RemoteControlEvent::TogglePlayPause},
        {Qt::Key_MediaNext, RemoteControlEvent::NextTrack},
        {Qt::Key_MediaPrevious, RemoteControlEvent::PreviousTrack},
        {Qt::Key_Space, RemoteControlEvent::None},
    };
    for (const auto &k : keys)
        EXPECT_EQ(TouchWindow::subtypeForMediaKey(k.key), k.subtype) << k.key;

    // A sheet or alert of the window leaves it the key window.
    QDialog sheet(&window);
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    // Activation may arrive late, so the test waits for the sheet to be active before judging the
    // window.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::activeWindow() == &sheet; }));
    // Runs after the window's own check of the change, queued before it.
    bool settled = false;
    QTimer::singleShot(0, &window, [&] { settled = true; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return settled; }));
    EXPECT_TRUE(window.isKeyWindow());
    sheet.hide();

    // Another window of the application becoming active takes the key status away.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    // This widget has no parent, unlike the sheet, so it doesn't belong to the window.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !window.isKeyWindow(); }));
    // The two media keys sent earlier are still on record and would spoil the check for an empty
    // one.
    target.calls.clear();
    EXPECT_FALSE(window.isReceivingRemoteControlEvents());
    EXPECT_FALSE(window.deliverRemoteControlEvent(remote(RemoteControlEvent::Play)));
    EXPECT_TRUE(target.calls.isEmpty());

    // Becoming key again starts receiving again.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return window.isKeyWindow(); }));
    // The target was kept while the window wasn't key, so it doesn't have to be set again.
    EXPECT_TRUE(window.deliverRemoteControlEvent(remote(RemoteControlEvent::Play)));
}
