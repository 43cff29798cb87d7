// The key tables of the spline ops: n keys of one value type (float,
// vector or vector4) and a guard repeating the last key, with the
// interpolation of one scheme.
#pragma once

#include "qel/QEL_Types.h"

#include <algorithm>
#include <memory>
#include <vector>

class QEL_SplineKeys {
public:
    // Any type other than vector4 and vector holds floats; fewer than one
    // key make one.
    QEL_SplineKeys(int valueType, int n);
    virtual ~QEL_SplineKeys() = default;

    // Key k (0 .. n, n the guard) from the element of a QEL value of the
    // source type, converted to the table's type; key n - 1 also sets the
    // guard.
    void setKey(int k, int sourceType, const void *values, int element);
    // The curve at t: as many floats as the value type has.
    virtual void evaluate(float t, float *out) const = 0;

    void setMark(int k, int v)
    {
        if (k >= 0 && k <= myCount)
            myMarks[(size_t)k] = v;
    }
    int getMark(int k) const { return k >= 0 && k <= myCount ? myMarks[(size_t)k] : 0; }
    int getCount() const { return myCount; }
    int getType() const { return myType; }
    // Key k, the index clamped to 0 .. n.
    const float *keyAt(int k) const
    {
        return &myKeys[(size_t)std::min(std::max(k, 0), myCount) * 4];
    }

protected:
    void blend(float *out, const float *const *keys, const float *w, int count) const;
    void copyKey(float *out, int k) const;

    std::vector<float> myKeys; // four floats per key
    std::vector<int> myMarks;
    int myType;
    int myCount;
    int myComps = 1;
    float myScale;
};

// Kinds: 0 linear, 1 cardinal, 2 linear with positions, 3 cardinal with
// positions (keys alternating with their positions).
std::unique_ptr<QEL_SplineKeys> QELmakeSplineKeys(int kind, int valueType, int n);
// The number of spline tables that placed instructions own.
int QELsplineCount();
