#pragma once

#include <chrono>

// The bounds of every network wait of the reader link. Tests shorten them.
namespace NetworkLimits {

using Milliseconds = std::chrono::milliseconds;

// A folder listing gives up this long after its request was sent (10 s).
Milliseconds listingTimeout();
// A download or upload fails after this long without progress (60 s).
Milliseconds transferStallTimeout();
// Every other request fails after this long without progress (30 s).
Milliseconds requestTimeout();

void setListingTimeout(Milliseconds value);
void setTransferStallTimeout(Milliseconds value);
void setRequestTimeout(Milliseconds value);
// Back to the defaults above.
void reset();

} // namespace NetworkLimits
