/*
 * Loads the settings record and repeats the load while the last one met a network error, pausing
 * between tries. ReloadControl offers a wait that cancel() can end from another thread.
 */
#include "admin/SettingsReload.h"

#include <chrono>

void ReloadControl::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_wake.notify_all();
}

bool ReloadControl::cancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool ReloadControl::sleepFor(int ms)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_cancelled; });
    return !m_cancelled;
}

namespace SettingsReload {

std::optional<RouterInfo> reload(const ReloadSteps &steps, int apiLevel)
{
    RouterInfo info;
    info.apiLevel = apiLevel;
    bool loaded = steps.load(info);
    bool prompt = true;
    int failedRetries = 0;
    while (steps.networkError()) {
        if (!steps.sleep(RetryIntervalMs))
            return std::nullopt;
        // The first load is not counted as a retry, so the prompt comes in the 121st round, after
        // 121 waits and 120 failed retries.
        if (prompt && failedRetries >= RetriesBeforePrompt) {
            prompt = false;
            steps.prompt();
        }
        loaded = steps.load(info);
        ++failedRetries;
    }
    if (!loaded)
        return std::nullopt;
    return info;
}

} // namespace SettingsReload
