/*
 * Reports each stored bound as a double when its flags are nonzero, interface-only ones included,
 * and as unbounded otherwise.
 */
#include "prm/PRM_Range.h"

#include <cmath>

PRM_Range::PRM_Range(int minFlags, float minValue, int maxFlags,
                     float maxValue)
    : myMinFlags(minFlags), myMaxFlags(maxFlags), myMin(minValue),
      myMax(maxValue)
{
}

double
PRM_Range::getMin() const
{
    return myMinFlags ? static_cast<double>(myMin) : -HUGE_VAL;
}

double
PRM_Range::getMax() const
{
    return myMaxFlags ? static_cast<double>(myMax) : HUGE_VAL;
}
