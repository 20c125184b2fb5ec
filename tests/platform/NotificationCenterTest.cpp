/*
 * Drives the shared notification center from the main thread and from workers, and checks when,
 * where and for whom observers run. Handlers are registered with a QObject owner and a name;
 * post() and postOnMainThread() reach them with a QVariant, at once on the main thread or through
 * the main loop when a worker posts. The worker tests therefore depend on whether the thread is
 * joined or the loop turned first. Owners are local objects, and their destruction must end the
 * registration.
 */
#include "platform/NotificationCenter.h"
#include "platform/MainThread.h"
#include "support/TestSupport.h"

#include <QUrl>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

using Payload = std::shared_ptr<std::string>;
// Lets a QVariant carry the shared pointer, so that the payload's lifetime can be tied to the
// notification.
Q_DECLARE_METATYPE(Payload)

namespace {

NotificationCenter &center()
{
    return *NotificationCenter::defaultCenter();
}

// Names differ per test so that observers left behind by one test never meet another.
QString uniqueName(const char *base)
{
    // A plain int is enough because the tests call this from their own thread, before they start
    // workers.
    static int counter = 0;
    return QStringLiteral("%1-%2").arg(QLatin1String(base)).arg(++counter);
}

} // namespace

TEST(NotificationCenter, MainThreadPostHasRunWhenTheCallReturnsWithEveryObjectKind)
{
    const QString name = uniqueName("kinds");
    QObject owner;
    QVariantList received;
    center().addObserver(&owner, name, [&](const QVariant &object) { received.append(object); });

    const QVariantList sent {QVariant(), QVariant(QUrl(QStringLiteral("webdav://10.0.0.1/USB/a.jpg"))),
        QVariant(QStringLiteral("198.18.0.7")), QVariant(3), QVariant::fromValue(IndexPath {2, 5})};
    for (const QVariant &object : sent) {
        const qsizetype before = received.size();
        center().postOnMainThread(name, object);
        ASSERT_EQ(received.size(), before + 1) << "postOnMainThread on the main thread must be synchronous";
    }
    // The first post carried an invalid QVariant, which must arrive as such and still count as a
    // call.
    EXPECT_FALSE(received[0].isValid());
    EXPECT_EQ(received[1].toUrl(), QUrl(QStringLiteral("webdav://10.0.0.1/USB/a.jpg")));
    EXPECT_EQ(received[2].toString(), QStringLiteral("198.18.0.7"));
    EXPECT_EQ(received[3].toInt(), 3);
    EXPECT_EQ(received[4].value<IndexPath>(), (IndexPath {2, 5}));

    center().post(name);
    // The five posts from the loop plus this one make six.
    EXPECT_EQ(received.size(), 6);
}

TEST(NotificationCenter, WorkerPostRunsOnTheMainThreadAfterThePosterMovedOnAndKeepsTheObjectAlive)
{
    const QString name = uniqueName("worker");
    QObject owner;
    std::atomic<int> calls {0};
    bool onMain = false;
    std::string seen;
    center().addObserver(&owner, name, [&](const QVariant &object) {
        onMain = isMainThread();
        // value() yields a null pointer if the variant holds another type; seen would then stay
        // empty and the last check would fail.
        if (auto payload = object.value<Payload>())
            seen = *payload;
        ++calls;
    });

    std::atomic<bool> returnedBeforeObserver {false};
    std::thread worker([&] {
        // The only reference to the payload is the one inside the notification.
        center().postOnMainThread(name, QVariant::fromValue(std::make_shared<std::string>("payload")));
        returnedBeforeObserver = calls == 0;
    });
    // While this thread sits in join() the loop cannot deliver, so for a queued post the zero
    // below is certain and not a matter of timing.
    worker.join();
    EXPECT_TRUE(returnedBeforeObserver);
    EXPECT_EQ(calls, 0) << "the post must wait for a later turn of the main loop";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return calls == 1; }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(seen, "payload");
}

TEST(NotificationCenter, WaitingWorkerPostReturnsOnlyAfterTheObserverRan)
{
    const QString name = uniqueName("wait");
    QObject owner;
    std::atomic<bool> observed {false};
    center().addObserver(&owner, name, [&](const QVariant &) { observed = true; });

    std::atomic<bool> observedBeforeReturn {false};
    std::atomic<bool> done {false};
    std::thread worker([&] {
        center().postOnMainThread(name, {}, true);
        observedBeforeReturn = observed.load();
        done = true;
    });
    // The loop turns first here because the worker is blocked until its observer has run; calling
    // join() before that would hang both threads.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(observedBeforeReturn);
}

TEST(NotificationCenter, DestroyedOwnersAreNeverCalled)
{
    const QString name = uniqueName("destroyed");
    int calls = 0;
    {
        QObject shortLived;
        center().addObserver(&shortLived, name, [&](const QVariant &) { ++calls; });
    }
    center().post(name);
    EXPECT_EQ(calls, 0);

    // The owner goes away between a worker's post and its delivery.
    auto owner = std::make_unique<QObject>();
    center().addObserver(owner.get(), name, [&](const QVariant &) { ++calls; });
    std::thread worker([&] { center().postOnMainThread(name); });
    worker.join();
    // The post is already queued when the owner dies. The marker registers later still and is
    // reached nonetheless, because observers are looked up at delivery. Its flag proves that the
    // delivery took place, without which a count of 0 would say nothing.
    owner.reset();
    QObject marker;
    bool delivered = false;
    center().addObserver(&marker, name, [&](const QVariant &) { delivered = true; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delivered; }));
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenter, HandlersMayChangeObserversDuringDispatch)
{
    const QString name = uniqueName("reentrant");
    QStringList order;
    QObject first;
    auto deletedByFirst = std::make_unique<QObject>();
    QObject removedByFirst;
    QObject addedByFirst;

    // Runs first because it was registered first, and alters the list under the running dispatch:
    // one later owner is deleted, one unregistered, one added, and at the end its own registration
    // goes.
    center().addObserver(&first, name, [&](const QVariant &) {
        order << QStringLiteral("first");
        deletedByFirst.reset();
        center().removeObserver(&removedByFirst, name);
        center().addObserver(
            &addedByFirst, name, [&](const QVariant &) { order << QStringLiteral("added"); });
        center().removeObserver(&first);
    });
    center().addObserver(
        deletedByFirst.get(), name, [&](const QVariant &) { order << QStringLiteral("deleted"); });
    center().addObserver(
        &removedByFirst, name, [&](const QVariant &) { order << QStringLiteral("removed"); });

    // Two observers registered before this post are skipped because they are gone by their turn,
    // and the one added meanwhile has to wait for the next post.
    center().post(name);
    EXPECT_EQ(order, QStringList {QStringLiteral("first")});
    // By now the first observer has removed itself, so the added one answers alone.
    center().post(name);
    EXPECT_EQ(order, (QStringList {QStringLiteral("first"), QStringLiteral("added")}));
}

TEST(NotificationCenter, RemoveObserverByNameOrAll)
{
    const QString a = uniqueName("a");
    const QString b = uniqueName("b");
    QObject owner;
    QObject other;
    QStringList calls;
    center().addObserver(&owner, a, [&](const QVariant &) { calls << QStringLiteral("owner-a"); });
    center().addObserver(&owner, b, [&](const QVariant &) { calls << QStringLiteral("owner-b"); });
    center().addObserver(&other, a, [&](const QVariant &) { calls << QStringLiteral("other-a"); });

    // Takes the owner off one name and leaves its other registration in place; the call without a
    // name further down removes the rest.
    center().removeObserver(&owner, a);
    center().post(a);
    center().post(b);
    EXPECT_EQ(calls, (QStringList {QStringLiteral("other-a"), QStringLiteral("owner-b")}));

    calls.clear();
    center().removeObserver(&owner);
    center().post(a);
    center().post(b);
    EXPECT_EQ(calls, QStringList {QStringLiteral("other-a")});
}

TEST(NotificationCenter, ConcurrentWorkerPostsAllArriveInEachPostersOrder)
{
    const QString name = uniqueName("concurrent");
    constexpr int workers = 4;
    constexpr int postsEach = 200;
    QObject owner;
    QList<QList<int>> seen(workers);
    int offMain = 0;
    center().addObserver(&owner, name, [&](const QVariant &object) {
        if (!isMainThread())
            ++offMain;
        const int value = object.toInt();
        // The value holds both poster and position: 405 is poster 405 / 200 = 2 and position 405 %
        // 200 = 5. No lock guards seen, because the handler is expected on the main thread alone.
        seen[value / postsEach].append(value % postsEach);
    });

    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < postsEach; ++i)
                center().postOnMainThread(name, w * postsEach + i);
        });
    // All 800 posts are queued before the loop turns. Posts of different workers may interleave,
    // so the test compares the order within each worker, 0 to 199.
    for (std::thread &t : threads)
        t.join();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return std::all_of(
            seen.cbegin(), seen.cend(), [](const QList<int> &s) { return s.size() == postsEach; });
    }));
    EXPECT_EQ(offMain, 0);
    QList<int> expected;
    for (int i = 0; i < postsEach; ++i)
        expected.append(i);
    for (const QList<int> &s : seen)
        EXPECT_EQ(s, expected);
}
