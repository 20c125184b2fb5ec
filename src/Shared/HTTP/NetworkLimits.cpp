/*
 * Keeps the time and size bounds of the network code in process-wide atomics that start at
 * built-in defaults, so one thread can read a bound while another changes it. The getters load the
 * value at the moment of the call: a change reaches code that asks again, not a bound already
 * fetched. The least a transfer must move is worked out from the stall window unless it was set.
 */
#include "Shared/HTTP/NetworkLimits.h"

#include <atomic>

namespace {

constexpr long long defaultListing = 10000;
constexpr long long defaultTransfer = 60000;
constexpr qint64 defaultMinimumTransfer = 64 * 1024;
constexpr long long defaultRequest = 30000;
constexpr long long defaultGrace = 2000;
constexpr qint64 defaultEntries = 1000000;
constexpr qint64 defaultBytes = qint64(256) * 1024 * 1024;

std::atomic<long long> listing {defaultListing};
std::atomic<long long> transfer {defaultTransfer};
std::atomic<qint64> minimumTransfer {-1}; // -1: the default rate over the transfer window
std::atomic<long long> request {defaultRequest};
std::atomic<long long> grace {defaultGrace};
std::atomic<qint64> entries {defaultEntries};
std::atomic<qint64> bytes {defaultBytes};

} // namespace

namespace NetworkLimits {

Milliseconds listingTimeout()
{
    return Milliseconds(listing.load());
}

Milliseconds transferStallTimeout()
{
    return Milliseconds(transfer.load());
}

qint64 minimumTransferBytes()
{
    const qint64 set = minimumTransfer.load();
    if (set >= 0)
        return set;
    // Multiplied before dividing, to keep the fraction of the rate: a window of 6000 ms gives
    // 65536 * 6000 / 60000 = 6553 bytes. A window of 0 ms would give 0, which is raised to 1.
    return qMax<qint64>(1, defaultMinimumTransfer * transfer.load() / defaultTransfer);
}

Milliseconds requestTimeout()
{
    return Milliseconds(request.load());
}

Milliseconds cleanupGrace()
{
    return Milliseconds(grace.load());
}

qint64 listingEntryLimit()
{
    return entries.load();
}

qint64 listingByteLimit()
{
    return bytes.load();
}

void setListingTimeout(Milliseconds value)
{
    listing = value.count();
}

void setTransferStallTimeout(Milliseconds value)
{
    transfer = value.count();
}

void setMinimumTransferBytes(qint64 value)
{
    minimumTransfer = value;
}

void setRequestTimeout(Milliseconds value)
{
    request = value.count();
}

void setCleanupGrace(Milliseconds value)
{
    grace = value.count();
}

void setListingEntryLimit(qint64 value)
{
    entries = value;
}

void setListingByteLimit(qint64 value)
{
    bytes = value;
}

void reset()
{
    listing = defaultListing;
    transfer = defaultTransfer;
    // Not 64 KiB, so that the amount keeps following a window changed later.
    minimumTransfer = -1;
    request = defaultRequest;
    grace = defaultGrace;
    entries = defaultEntries;
    bytes = defaultBytes;
}

} // namespace NetworkLimits
