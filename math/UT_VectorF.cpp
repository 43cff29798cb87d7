#include "math/UT_VectorF.h"

#include <cmath>
#include <new>

namespace {

// Floats in the block for the range low..high: the range plus the spare
// slot in front. An empty range keeps just the spare slot. Computed in 64
// bits so that extreme bounds cannot overflow.
long long blockSizeFor(int low, int high)
{
    long long n = (long long)high - (long long)low + 2;
    return n < 1 ? 1 : n;
}

// Largest block we try to allocate; anything larger is refused as a
// request no caller can mean.
const long long theMaxBlock = 1LL << 31;

} // namespace

UT_VectorF::UT_VectorF(int low, int high)
    : myLow(1), myHigh(0), myOwned(0), myBlock(nullptr), myBlockSize(0),
      myBase(nullptr)
{
    init(low, high);
}

UT_VectorF::UT_VectorF(const UT_VectorF &v)
    : myLow(1), myHigh(0), myOwned(0), myBlock(nullptr), myBlockSize(0),
      myBase(nullptr)
{
    if (init(v.myLow, v.myHigh))
    {
        for (int i = myLow; i <= myHigh; i++)
            myBase[i] = v.myBase[i];
    }
}

UT_VectorF::~UT_VectorF() { freeBlock(); }

bool UT_VectorF::holdsInBlock(const float *p) const
{
    return myOwned && p >= myBlock && p < myBlock + myBlockSize;
}

void UT_VectorF::freeBlock()
{
    if (myOwned)
        delete[] myBlock;
    myBlock = nullptr;
    myBlockSize = 0;
    myOwned = 0;
}

float *UT_VectorF::init(int low, int high)
{
    long long n = blockSizeFor(low, high);
    if (!(myOwned && n <= myBlockSize))
    {
        freeBlock();
        float *block = n <= theMaxBlock ? new (std::nothrow) float[n]
                                        : nullptr;
        if (!block)
        {
            // Out of memory: an empty vector with no storage.
            myLow = 1;
            myHigh = 0;
            myBase = nullptr;
            return nullptr;
        }
        myBlock = block;
        myBlockSize = int(n);
        myOwned = 1;
    }
    myLow = low;
    myHigh = high;
    // Element low is the block's second float.
    myBase = myBlock + 1 - (long long)low;
    return myBase;
}

void UT_VectorF::subVector(const UT_VectorF &v, int low, int high)
{
    float *base = v.myBase + ((long long)low - 1);
    // A view of this vector's own storage, directly or through another
    // view of it, keeps the block alive (freeing it would leave the view
    // dangling); the block is still released with the vector.
    if (!holdsInBlock(base + 1))
        freeBlock();
    myBase = base;
    myLow = 1;
    myHigh = high - low + 1;
}

void UT_VectorF::wrap(float *data, int low, int high)
{
    // Storage inside this vector's own block stays owned, as in subVector.
    if (!holdsInBlock(data))
        freeBlock();
    myBase = data - (long long)low;
    myLow = low;
    myHigh = high;
}

void UT_VectorF::rebase(int newLow)
{
    long long shift = (long long)newLow - myLow;
    myBase -= shift;
    myHigh = int(myHigh + shift);
    myLow = newLow;
}

void UT_VectorF::zero()
{
    for (int i = myLow; i <= myHigh; i++)
        myBase[i] = 0.0f;
}

double UT_VectorF::norm(int type) const
{
    if (myLow > myHigh)
        return 0.0;
    if (type == 0)
    {
        double m = std::fabs(myBase[myLow]);
        for (int i = myLow + 1; i <= myHigh; i++)
        {
            double a = std::fabs(myBase[i]);
            if (a > m)
                m = a;
        }
        return m;
    }
    if (type == 1)
    {
        double sum = 0.0;
        for (int i = myLow; i <= myHigh; i++)
            sum += std::fabs(myBase[i]);
        return sum;
    }
    return std::sqrt(norm2());
}

double UT_VectorF::norm2() const
{
    double sum = 0.0;
    for (int i = myLow; i <= myHigh; i++)
        sum += double(myBase[i]) * myBase[i];
    return sum;
}

void UT_VectorF::negate()
{
    for (int i = myLow; i <= myHigh; i++)
        myBase[i] = -myBase[i];
}

void UT_VectorF::subtractFrom(const UT_VectorF &w)
{
    for (int i = myLow; i <= myHigh; i++)
        myBase[i] = w.myBase[i] - myBase[i];
}

void UT_VectorF::addScaled(float s, const UT_VectorF &w)
{
    for (int i = myLow; i <= myHigh; i++)
        myBase[i] = float(myBase[i] + double(s) * w.myBase[i]);
}

void UT_VectorF::scaleAndAdd(float s, const UT_VectorF &w)
{
    for (int i = myLow; i <= myHigh; i++)
        myBase[i] = float(double(s) * myBase[i] + w.myBase[i]);
}

UT_VectorF &UT_VectorF::operator=(const UT_VectorF &w)
{
    if (this != &w)
    {
        for (int i = myLow; i <= myHigh; i++)
            myBase[i] = w.myBase[i];
    }
    return *this;
}

UT_VectorF &UT_VectorF::operator+=(const UT_VectorF &w)
{
    for (int i = myLow; i <= myHigh; i++)
        myBase[i] += w.myBase[i];
    return *this;
}

UT_VectorF &UT_VectorF::operator-=(const UT_VectorF &w)
{
    for (int i = myLow; i <= myHigh; i++)
        myBase[i] -= w.myBase[i];
    return *this;
}

UT_VectorF &UT_VectorF::operator*=(float s)
{
    for (int i = myLow; i <= myHigh; i++)
        myBase[i] *= s;
    return *this;
}

UT_VectorF &UT_VectorF::operator/=(float s)
{
    return *this *= 1.0f / s;
}

double UTdot(const UT_VectorF &a, const UT_VectorF &b)
{
    double sum = 0.0;
    for (int i = a.getLow(); i <= a.getHigh(); i++)
        sum += double(a(i)) * b(i);
    return sum;
}
