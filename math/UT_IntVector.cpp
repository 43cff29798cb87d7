#include "math/UT_IntVector.h"

#include <new>

UT_IntVector::UT_IntVector(int low, int high)
    : myLow(low), myHigh(high), myBlock(nullptr), myBase(nullptr)
{
    // The range plus a spare slot in front; an empty range keeps just the
    // spare slot. Sizes are computed in 64 bits and bounded.
    long long n = (long long)high - (long long)low + 2;
    if (n < 1)
        n = 1;
    if (n <= (1LL << 31))
        myBlock = new (std::nothrow) int[n];
    if (!myBlock)
    {
        // Out of memory: an empty vector with no storage.
        myLow = 1;
        myHigh = 0;
        return;
    }
    myBase = myBlock + 1 - (long long)low;
}

UT_IntVector::~UT_IntVector() { delete[] myBlock; }

void UT_IntVector::zero()
{
    for (int i = myLow; i <= myHigh; i++)
        myBase[i] = 0;
}

void UT_IntVector::rebase(int newLow)
{
    long long shift = (long long)newLow - myLow;
    myBase -= shift;
    myHigh = int(myHigh + shift);
    myLow = newLow;
}
