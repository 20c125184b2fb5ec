#include "Shared/Setting/StorageInfo.h"

bool StorageInfo::orderedBefore(const StorageInfo &other) const
{
    // Availability first; an unavailable drive waiting for its unlock still leads.
    if (available != other.available)
        return needLogin || available;
    if (items.isEmpty() != other.items.isEmpty())
        return !items.isEmpty();
    // Equal types: the receiver orders second, so the answer is never "equal".
    return type < other.type;
}
