// Growable array of 32-bit floats; grows 5 slots at a time, a large one
// by half its capacity. Entries compare equal when neither is less than or
// greater than the other, so a NaN equals everything. The operations are
// those of UT_NumArray (UT_NumArray.h), with one more sort.
#pragma once

#include "util/UT_NumArray.h"

class UT_FloatArray : public UT_NumArray<float> {
public:
    using UT_NumArray<float>::UT_NumArray;

    // Sorts with values closer than 1e-5 counting as equal.
    void sortAscending();
};
