#pragma once

#include <QtGlobal>
#include <chrono>

// The bounds of every network wait of the reader link, and of what one listing may hold. Tests
// shorten them.
namespace NetworkLimits {

using Milliseconds = std::chrono::milliseconds;

// A folder listing gives up this long after its request was sent (10 s).
Milliseconds listingTimeout();
// A download or upload fails once this long passed in which fewer than minimumTransferBytes()
// moved (60 s).
Milliseconds transferStallTimeout();
// What a transfer must move within transferStallTimeout() to go on: 64 KiB in 60 s, the same rate
// for a shortened window unless set.
qint64 minimumTransferBytes();
// Every other request fails this long after it started (30 s).
Milliseconds requestTimeout();
// A clean-up sent to a peer that just let a transfer time out waits no longer than this (2 s): the
// transfer's bound already went on that peer's silence.
Milliseconds cleanupGrace();
// One listing holds at most this many entries (1,000,000) ...
qint64 listingEntryLimit();
// ... and this many bytes of decoded reply (256 MiB).
qint64 listingByteLimit();

void setListingTimeout(Milliseconds value);
void setTransferStallTimeout(Milliseconds value);
void setMinimumTransferBytes(qint64 value);
void setRequestTimeout(Milliseconds value);
void setCleanupGrace(Milliseconds value);
void setListingEntryLimit(qint64 value);
void setListingByteLimit(qint64 value);
// Back to the defaults above.
void reset();

} // namespace NetworkLimits
