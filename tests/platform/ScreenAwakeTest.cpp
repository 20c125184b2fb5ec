/*
 * Checks that ScreenAwake counts its holders and turns the count into requests to a screen saver
 * service on D-Bus. The counting tests name a service that is absent, so the count has to work
 * without any answer. The last test registers a fake service in this same process, whose recorded
 * calls show one Inhibit for the first holder and one UnInhibit, with the same cookie, for the
 * last.
 */
#include "platform/ScreenAwake.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Stands in for the desktop's screen saver and records what it is asked.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;
    // Raised before use, so the first cookie handed out is 42 and the second 43.
    uint nextCookie = 41;

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        calls << QStringLiteral("Inhibit %1").arg(++nextCookie);
        lastApplication = application;
        lastReason = reason;
        return nextCookie;
    }
    void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }

public:
    QString lastApplication;
    QString lastReason;
};

QString uniqueServiceName()
{
    return QStringLiteral("org.zembrik.Test.ScreenSaver.p%1").arg(QCoreApplication::applicationPid());
}

} // namespace

TEST(ScreenAwake, CountsAndNeverGoesBelowZeroWithoutAService)
{
    ScreenAwake awake(QStringLiteral("org.zembrik.Test.Absent.p%1").arg(QCoreApplication::applicationPid()));
    awake.release();
    EXPECT_EQ(awake.count(), 0);
    awake.acquire();
    awake.acquire();
    EXPECT_EQ(awake.count(), 2);
    awake.release();
    awake.release();
    awake.release();
    EXPECT_EQ(awake.count(), 0);
    {
        ScreenAwakeHold hold(awake);
        EXPECT_EQ(awake.count(), 1);
    }
    EXPECT_EQ(awake.count(), 0);
}

TEST(ScreenAwake, BalancedUseFromManyThreadsEndsAtZero)
{
    ScreenAwake awake(QStringLiteral("org.zembrik.Test.Absent.p%1").arg(QCoreApplication::applicationPid()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                ScreenAwakeHold hold(awake);
                // The thread's own hold is counted, so at least 1 is certain whatever the other
                // three do; an exact value is not.
                EXPECT_GE(awake.count(), 1);
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(awake.count(), 0);
}

TEST(ScreenAwake, InhibitsOnFirstAcquireAndUninhibitsOnLastRelease)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no D-Bus session bus: run under scripts/in-session";
    FakeScreenSaver fake;
    const QString service = uniqueServiceName();
    const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
    // The object is registered before the name, so whoever finds the service also finds the object
    // behind it.
    ASSERT_TRUE(bus.registerObject(path, &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(service));

    {
        ScreenAwake awake(service, path);
        awake.acquire();
        awake.acquire();
        // The second acquire raises the count from 1 to 2 and must send nothing.
        EXPECT_EQ(fake.calls, QStringList {QStringLiteral("Inhibit 42")});
        EXPECT_FALSE(fake.lastApplication.isEmpty());
        EXPECT_FALSE(fake.lastReason.isEmpty());

        awake.release();
        // Gives an UnInhibit sent too early the chance to arrive before the size is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(fake.calls.size(), 1) << "still held once";
        awake.release();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return fake.calls.size() == 2; }));
        EXPECT_EQ(fake.calls.last(), QStringLiteral("UnInhibit 42"));
        // One release too many. The count must stay at 0, or the next acquire would not be the
        // step from 0 to 1 that brings cookie 43.
        awake.release();

        awake.acquire();
        EXPECT_EQ(fake.calls.last(), QStringLiteral("Inhibit 43"));
    }
    // Going away while held lets the screen saver run again.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return fake.calls.size() == 4; }));
    // The fourth call comes from the destructor, after Inhibit 42, UnInhibit 42 and Inhibit 43.
    EXPECT_EQ(fake.calls.last(), QStringLiteral("UnInhibit 43"));

    bus.unregisterService(service);
    bus.unregisterObject(path);
}

#include "ScreenAwakeTest.moc"
