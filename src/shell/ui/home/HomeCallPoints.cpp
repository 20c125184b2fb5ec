/*
 * Keeps one shared set of hooks, which reset() empties in place.
 */
#include "shell/ui/home/HomeCallPoints.h"

HomeCallPoints &HomeCallPoints::current()
{
    static HomeCallPoints points;
    return points;
}

void HomeCallPoints::reset()
{
    current() = HomeCallPoints {};
}
