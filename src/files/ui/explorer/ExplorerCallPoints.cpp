/*
 * Provides one process-wide set of hooks; reset() assigns an empty set in place, so references
 * from current() stay valid.
 */
#include "files/ui/explorer/ExplorerCallPoints.h"

ExplorerCallPoints &ExplorerCallPoints::current()
{
    static ExplorerCallPoints points;
    return points;
}

void ExplorerCallPoints::reset()
{
    current() = ExplorerCallPoints {};
}
