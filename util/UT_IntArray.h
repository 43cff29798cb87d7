// Growable array of 32-bit integers; grows 5 slots at a time, a large
// one by half its capacity. The operations are those of UT_NumArray
// (UT_NumArray.h).
#pragma once

#include "util/UT_NumArray.h"

class UT_IntArray : public UT_NumArray<int> {
public:
    using UT_NumArray<int>::UT_NumArray;
};
