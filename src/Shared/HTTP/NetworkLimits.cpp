#include "Shared/HTTP/NetworkLimits.h"

#include <atomic>

namespace {

constexpr long long defaultListing = 10000;
constexpr long long defaultTransfer = 60000;
constexpr long long defaultRequest = 30000;

std::atomic<long long> listing {defaultListing};
std::atomic<long long> transfer {defaultTransfer};
std::atomic<long long> request {defaultRequest};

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

Milliseconds requestTimeout()
{
    return Milliseconds(request.load());
}

void setListingTimeout(Milliseconds value)
{
    listing = value.count();
}

void setTransferStallTimeout(Milliseconds value)
{
    transfer = value.count();
}

void setRequestTimeout(Milliseconds value)
{
    request = value.count();
}

void reset()
{
    listing = defaultListing;
    transfer = defaultTransfer;
    request = defaultRequest;
}

} // namespace NetworkLimits
