#pragma once

#include "device/RouterInfo.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

// Ends a reload's retries from the main thread: the screen cancels it when it goes.
class ReloadControl
{
public:
    void cancel();
    bool cancelled() const;
    // Waits `ms` unless cancelled first; false when cancelled.
    bool sleepFor(int ms);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_cancelled = false;
};

// What one reload of the settings calls; tests replace each step.
struct ReloadSteps
{
    // Fills the record; true when the main settings were all read.
    std::function<bool(RouterInfo &)> load;
    // A command of the latest load could not reach the reader.
    std::function<bool()> networkError;
    // Waits between tries; false ends the retries.
    std::function<bool(int ms)> sleep;
    // Shown once per reload after RetriesBeforePrompt failed retries.
    std::function<void()> prompt;
};

namespace SettingsReload {

constexpr int RetryIntervalMs = 1000;
constexpr int RetriesBeforePrompt = 120;

// Loads until the reader answers: retries every RetryIntervalMs while a command could not reach it.
// The record when the last load succeeded; none when it failed or the retries were ended.
std::optional<RouterInfo> reload(const ReloadSteps &steps, int apiLevel);

} // namespace SettingsReload
