/*
 * Checks that AppServices builds one object per slot on first use and takes the objects down in a
 * fixed order. Probes fill the slots, and their recipes write each create, stop, save and destroy
 * to one log that the tests compare with the expected lines. The fixture resets the slots around
 * each test, so none sees another's objects.
 */
#include "platform/AppServices.h"
#include "platform/Background.h"

#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Guards g_log, as workers and racing threads write to it. The tests read the log without the lock
// only once those threads have ended.
std::mutex g_logMutex;
QStringList g_log;

void note(const QString &line)
{
    std::lock_guard lock(g_logMutex);
    g_log << line;
}

// Stands in for the object of slot N and writes down what happens to it.
template<int N>
struct Probe
{
    ~Probe() { note(QStringLiteral("destroy %1").arg(N)); }
};

// The recipe is static because its stop and save steps run at teardown, long after the call that
// created the probe has returned.
template<int N>
const AppServices::Recipe<Probe<N>> &probeSpec()
{
    static const AppServices::Recipe<Probe<N>> recipe {
        .create =
            [] {
                note(QStringLiteral("create %1").arg(N));
                return std::make_unique<Probe<N>>();
            },
        .stop = [](Probe<N> &) { note(QStringLiteral("stop %1").arg(N)); },
        .save = [](Probe<N> &) { note(QStringLiteral("save %1").arg(N)); },
    };
    return recipe;
}

template<int N>
Probe<N> *probe()
{
    return AppServices::obtain(AppServices::Slot(N), probeSpec<N>());
}

// The fold goes from left to right, so empty slots are filled in rising order; a slot already in
// use just returns its object.
template<int... N>
void obtainAll(std::integer_sequence<int, N...>)
{
    (probe<N>(), ...);
}

// With three slots, reverse gives "stop 2", "stop 1", "stop 0" for the verb "stop".
QStringList steps(const QString &verb, bool reverse)
{
    QStringList list;
    for (int i = 0; i < AppServices::SlotCount; ++i)
        list << QStringLiteral("%1 %2").arg(verb).arg(reverse ? AppServices::SlotCount - 1 - i : i);
    return list;
}

class AppServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resetting comes before clearing, since probes left in the slots write their stop and
        // destroy lines at this point.
        AppServices::resetForTesting();
        g_log.clear();
    }
    // Another test fills the same slots with other types, so no probe may stay behind to be taken
    // for one of them.
    void TearDown() override { AppServices::resetForTesting(); }
};

} // namespace

TEST_F(AppServicesTest, QuitJoinsWorkersThenStopsSavesAndEndsEverySlotInReverse)
{
    // Created out of order on first use: the teardown still follows the slots' order.
    probe<AppServices::Transfers>();
    obtainAll(std::make_integer_sequence<int, AppServices::SlotCount>());
    QObject context;
    Background::run(
        &context,
        [] {
            // Keeps the worker busy past the clearing of the log below, so that its line is still
            // to come when shutdown begins.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            note(QStringLiteral("worker ended"));
        },
        [](bool) {});
    {
        // The worker may already be writing its line.
        std::lock_guard lock(g_logMutex);
        g_log.clear();
    }

    AppServices::shutdown();
    // The teardown makes three full passes: every slot stops before any is saved, and every slot
    // is saved before any is destroyed. The worker's line comes first because objects may only
    // stop once no worker can still be using them.
    const QStringList expected = QStringList {QStringLiteral("worker ended")} +
        steps(QStringLiteral("stop"), true) + steps(QStringLiteral("save"), true) +
        steps(QStringLiteral("destroy"), true);
    EXPECT_EQ(g_log, expected);
    for (int slot = 0; slot < AppServices::SlotCount; ++slot)
        EXPECT_EQ(AppServices::existing<void>(AppServices::Slot(slot)), nullptr) << slot;

    // Work is accepted again, and an accessor builds a fresh object.
    EXPECT_NE(probe<AppServices::Settings>(), nullptr);
    std::atomic<bool> ran {false};
    Background::run(
        &context, [&ran] { ran = true; }, [](bool) {});
    Background::waitForIdle();
    EXPECT_TRUE(ran);
}

TEST_F(AppServicesTest, TestResetsWriteNoArchivesAndOneSlotEndsAlone)
{
    obtainAll(std::make_integer_sequence<int, AppServices::SlotCount>());
    g_log.clear();
    AppServices::reset(AppServices::MediaLibrary);
    // MediaLibrary is slot 5. Resetting it stops and destroys the object but does not save it.
    EXPECT_EQ(g_log, (QStringList {QStringLiteral("stop 5"), QStringLiteral("destroy 5")}));
    EXPECT_EQ(AppServices::existing<void>(AppServices::MediaLibrary), nullptr);
    EXPECT_NE(AppServices::existing<void>(AppServices::Player), nullptr);

    g_log.clear();
    AppServices::resetForTesting();
    EXPECT_TRUE(g_log.filter(QStringLiteral("save")).isEmpty()) << g_log.join(u' ').toStdString();
    // One fewer than the slots, because slot 5 was destroyed before the log was cleared.
    EXPECT_EQ(g_log.filter(QStringLiteral("destroy")).size(), AppServices::SlotCount - 1);
}

TEST_F(AppServicesTest, FirstUseFromManyThreadsCreatesOneObject)
{
    std::vector<std::thread> threads;
    // Sized in advance so that each thread writes only its own element and needs no lock.
    std::vector<void *> seen(8, nullptr);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = probe<AppServices::Subtitles>(); });
    for (std::thread &thread : threads)
        thread.join();
    for (void *object : seen)
        EXPECT_EQ(object, seen.front());
    // Equal pointers alone would not show a second object that was built and thrown away; a single
    // "create" line does.
    EXPECT_EQ(g_log.filter(QStringLiteral("create")).size(), 1);
}

namespace {

struct Outer
{ };
struct Inner
{ };

} // namespace

TEST_F(AppServicesTest, AnObjectMayReachForAnotherWhileItIsBuilt)
{
    static const AppServices::Recipe<Inner> inner {[] { return std::make_unique<Inner>(); }};
    // Static, so that the published step can write to it without a capture.
    static Outer *publishedAs = nullptr;
    static const AppServices::Recipe<Outer> outer {
        .create =
            [] {
                // The object it builds on is created on the way, under the same lock.
                EXPECT_NE(AppServices::obtain(AppServices::Settings, inner), nullptr);
                return std::make_unique<Outer>();
            },
        .published = [](Outer &) { publishedAs = AppServices::existing<Outer>(AppServices::MediaLibrary); },
    };
    // The published step runs before obtain returns and already finds the object in its slot. The
    // nested obtain in create runs on this same thread, so a lock that cannot be taken twice would
    // hang here.
    Outer *made = AppServices::obtain(AppServices::MediaLibrary, outer);
    EXPECT_EQ(publishedAs, made);
    EXPECT_NE(AppServices::existing<Inner>(AppServices::Settings), nullptr);
}
