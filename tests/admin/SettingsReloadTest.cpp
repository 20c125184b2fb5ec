/*
 * Runs the settings reload against a scripted reader and a counted clock, so minutes of retries
 * pass without waiting. A reload loads once, and while the failure is a network error it sleeps
 * and loads again, prompting once if that lasts too long. An incomplete answer or a refused sleep
 * ends it with no result. The last test uses the real cancellable sleep with a thread.
 */
#include "admin/SettingsReload.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// A reader that cannot be reached for `unreachableLoads` loads, with a clock that only counts.
struct FakeReader
{
    int unreachableLoads = 0;
    bool completeAnswer = true;
    int loads = 0;
    int sleptMs = 0;
    int prompts = 0;
    int promptAtSleptMs = -1;
    int stopAfterSleeps = -1;

    // The steps capture this, so the FakeReader must outlive them and stay where it is.
    ReloadSteps steps()
    {
        ReloadSteps s;
        s.load = [this](RouterInfo &info) {
            ++loads;
            // Filled in even when the load fails, so a result has to depend on the return value
            // and not on what info holds.
            info.ssid = QStringLiteral("Reader");
            return loads > unreachableLoads && completeAnswer;
        };
        // Judges the latest load, because the load step has already raised the counter.
        s.networkError = [this] { return loads <= unreachableLoads; };
        s.sleep = [this](int ms) {
            // The quotient is the number of finished sleeps. With a limit of 3, the fourth call
            // returns false and adds no time.
            if (stopAfterSleeps >= 0 && sleptMs / SettingsReload::RetryIntervalMs >= stopAfterSleeps)
                return false;
            sleptMs += ms;
            return true;
        };
        s.prompt = [this] {
            ++prompts;
            promptAtSleptMs = sleptMs;
        };
        return s;
    }
};

} // namespace

TEST(SettingsReload, RetriesEverySecondUntilTheReaderAnswers)
{
    FakeReader reader;
    reader.unreachableLoads = 5;
    // Five failed loads are each followed by a one second sleep, and the sixth answers. The load
    // step sets no API level, so the 2 must come from this argument.
    const auto info = SettingsReload::reload(reader.steps(), 2);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->apiLevel, 2);
    EXPECT_EQ(info->ssid, QStringLiteral("Reader"));
    EXPECT_EQ(reader.loads, 6);
    EXPECT_EQ(reader.sleptMs, 5000);
    EXPECT_EQ(reader.prompts, 0);
}

TEST(SettingsReload, TheMessageComesOnceAfterTwoMinutesOfFailedRetries)
{
    struct Case
    {
        int unreachableLoads;
        int prompts;
    };
    // The first load and 120 retries fail before the message; a reader answering at the 120th retry
    // never causes it.
    for (const Case c : {Case {120, 0}, Case {121, 1}, Case {400, 1}}) {
        FakeReader reader;
        reader.unreachableLoads = c.unreachableLoads;
        EXPECT_TRUE(SettingsReload::reload(reader.steps(), 1));
        EXPECT_EQ(reader.prompts, c.prompts) << c.unreachableLoads;
        if (c.prompts) {
            // The 120th retry fails at 120000 ms, and one more sleep passes before the prompt.
            EXPECT_EQ(reader.promptAtSleptMs, 121000);
        }
        EXPECT_EQ(reader.loads, c.unreachableLoads + 1);
    }
}

TEST(SettingsReload, AnIncompleteAnswerOrAnEndedWaitGivesNothing)
{
    FakeReader incomplete;
    incomplete.completeAnswer = false;
    EXPECT_FALSE(SettingsReload::reload(incomplete.steps(), 1));
    EXPECT_EQ(incomplete.loads, 1) << "an answer, even an incomplete one, is not retried";

    FakeReader unreachable;
    unreachable.unreachableLoads = 1000000;
    unreachable.stopAfterSleeps = 3;
    EXPECT_FALSE(SettingsReload::reload(unreachable.steps(), 1));
    // The first load and one after each of the three permitted sleeps.
    EXPECT_EQ(unreachable.loads, 4);
}

TEST(SettingsReload, CancellingWakesASleepingRetryAtOnce)
{
    ReloadControl control;
    bool slept = true;
    // The thread may reach its sleep before or after the cancel. Both orders must return false, so
    // a cancel has to be remembered and not merely wake whoever is waiting.
    std::thread sleeper([&] { slept = control.sleepFor(60000); });
    control.cancel();
    // Joining first makes it valid to read slept here, since the other thread writes it.
    sleeper.join();
    EXPECT_FALSE(slept);
    EXPECT_TRUE(control.cancelled());
    EXPECT_FALSE(control.sleepFor(60000)) << "a cancelled control never sleeps again";
}
