// Forward differencing of spline spans. For an order and a parameter step
// in each of two directions the matrix turns the rates of change at the
// start of a span (or patch) into its forward differences for that step;
// every further sample then costs additions only. The differences live
// on the evaluating thread's stack (at most 11 x 11 of them), so one
// computed matrix serves several threads at once; compute changes it.
#pragma once

#include "geo/GB_Attribute.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

#include <algorithm>
#include <cstring>

class GB_BasisMatrix {
public:
    enum { MAX_ORDER = 11 };

    GB_BasisMatrix(int orderU = 0, float stepU = 0, int orderV = 0, float stepV = 0);
    virtual ~GB_BasisMatrix() {}

    // Brings the matrices up to date; a direction whose order and step
    // equal the stored ones is not rebuilt; a V order of 0 or below leaves
    // the V matrix as it is. The orders and steps given are stored either
    // way.
    void compute(int orderU, float stepU, int orderV = 0, float stepV = 0);

    int orderU() const { return myOrderU; }
    int orderV() const { return myOrderV; }
    float stepU() const { return myStepU; }
    float stepV() const { return myStepV; }
    float matrixU(int k, int j) const { return myU[k][j]; }
    float matrixV(int k, int j) const { return myV[k][j]; }

    // The forward-difference coefficient k!·S(j, k)/j! (S: Stirling numbers
    // of the second kind).
    static float coefficient(int k, int j);

    // Writes count points (at least one) of a span with the U order into
    // out[first ..]: coefficients holds the order's vectors of three floats
    // (the first point, then the rates of change with respect to the
    // parameter).
    void forwardDifference(int count, int first, const float *coefficients,
                           UT_Vector3 *out) const;

    // n samples (at least one: n below 2 writes out[start] only) of a curve
    // span from the U order's rates of change at its first sample, into
    // out[start ..].
    void evalCurve(int n, int start, const UT_Vector4 *rates, UT_Vector4 *out) const;
    // The same, also stepping the listed float attribute values of the
    // rates' value blocks (size bytes each) into outAttribs[start ..].
    void evalCurveAttribs(int n, int start, const UT_Vector4 *rates, UT_Vector4 *out,
                          const GB_AttributeData *rateAttribs, GB_AttributeData *outAttribs,
                          const GB_AttribOffsetList &offsets, int size) const;
    // evalCurve with value blocks: rate(i, offset) answers the U order's
    // i-th rate of change of the listed float at offset, and sample s's
    // block (values[s]) gets size bytes of base (zeros when base has no
    // values), then its listed floats stepped as the positions are (blocks
    // without values are left alone). The differences of FLOAT_BATCH
    // floats at a time live on the stack.
    enum { FLOAT_BATCH = 32 };
    template <typename Rate>
    void evalCurveValues(int n, const UT_Vector4 *rates, UT_Vector4 *out,
                         const GB_AttribOffsetList &offsets, Rate rate, GB_AttributeData *values,
                         const GB_AttributeData &base, int size) const
    {
        const int p = myOrderU < 1 ? 1 : myOrderU;
        const int count = n < 1 ? 1 : n;
        UT_Vector4 pd[MAX_ORDER];
        startCurve(p, rates, pd);
        float d[MAX_ORDER][FLOAT_BATCH];
        int first = 0;
        do {
            const int m = std::min(int(FLOAT_BATCH), offsets.entries() - first);
            const int *off = offsets.data() + first;
            // The first batch also steps the positions and lays down the
            // bytes outside the list.
            const GB_AttributeData *from = first ? nullptr : &base;
            for (int i = 0; i < p; i++)
                for (int f = 0; f < m; f++)
                    d[i][f] = rate(i, off[f]);
            startFloats(p, m, d);
            if (!first)
                out[0] = pd[0];
            storeFloats(values[0], from, size, off, m, d[0]);
            for (int s = 1; s < count; s++) {
                if (!first) {
                    for (int j = 1; j < p; j++)
                        pd[j - 1] += pd[j];
                    out[s] = pd[0];
                }
                for (int j = 1; j < p; j++)
                    for (int f = 0; f < m; f++)
                        d[j - 1][f] += d[j][f];
                storeFloats(values[s], from, size, off, m, d[0]);
            }
            first += FLOAT_BATCH;
        } while (first < offsets.entries());
    }
    // nu x nv samples of a patch from its mixed rates of change
    // (rates[k * 11 + l]: order k in U, l in V); sample (a, b) goes to
    // out[(row0 + a) * rowStride + col0 + b].
    void evalSurface(int nu, int nv, int row0, int col0, int rowStride,
                     const UT_Vector4 *rates, UT_Vector4 *out) const;
    void evalSurfaceAttribs(int nu, int nv, int row0, int col0, int rowStride,
                            const UT_Vector4 *rates, UT_Vector4 *out,
                            const GB_AttributeData *rateAttribs, GB_AttributeData *outAttribs,
                            const GB_AttribOffsetList &offsets, int size) const;

    // The names the curve and surface code steps with.
    void stepCurve(unsigned count, unsigned pos, const UT_Vector4 *rates, UT_Vector4 *out) const
    {
        evalCurve(int(count), int(pos), rates, out);
    }
    void stepCurveWithAttributes(unsigned count, unsigned pos, const UT_Vector4 *rates,
                                 UT_Vector4 *out, const GB_AttributeData *attribRates,
                                 GB_AttributeData *outAttribs, const GB_AttribOffsetList &attribs,
                                 unsigned attribSize) const
    {
        evalCurveAttribs(int(count), int(pos), rates, out, attribRates, outAttribs, attribs,
                         int(attribSize));
    }
    void stepSurface(unsigned uCount, unsigned vCount, unsigned row0, unsigned col0,
                     unsigned stride, const UT_Vector4 *rates, UT_Vector4 *out) const
    {
        evalSurface(int(uCount), int(vCount), int(row0), int(col0), int(stride), rates, out);
    }
    void stepSurfaceWithAttributes(unsigned uCount, unsigned vCount, unsigned row0,
                                   unsigned col0, unsigned stride, const UT_Vector4 *rates,
                                   UT_Vector4 *out, const GB_AttributeData *attribRates,
                                   GB_AttributeData *outAttribs,
                                   const GB_AttribOffsetList &attribs, unsigned attribSize) const
    {
        evalSurfaceAttribs(int(uCount), int(vCount), int(row0), int(col0), int(stride), rates,
                           out, attribRates, outAttribs, attribs, int(attribSize));
    }

private:
    // The start differences pd[0 .. p-1] of a curve span of order p from
    // its rates of change at its first sample.
    void startCurve(int p, const UT_Vector4 *rates, UT_Vector4 *pd) const;
    // The start differences d[j * 11 + i] (order i in U, j in V) of a
    // patch of orders p and q.
    void startSurface(int p, int q, const UT_Vector4 *rates, UT_Vector4 *d) const;
    // Turns the rates d[0 .. p-1] of m floats into their start differences
    // for the U order, in place.
    void startFloats(int p, int m, float d[][FLOAT_BATCH]) const;
    // Stores size bytes of base (zeros when it has no values; nothing
    // without a base), then m floats at the offsets, into a block (nothing
    // for a block without values).
    static void storeFloats(GB_AttributeData &block, const GB_AttributeData *base, int size,
                            const int *offsets, int m, const float *v)
    {
        char *to = block.data();
        if (!to)
            return;
        if (base && size > 0) {
            if (base->data())
                std::memmove(to, base->data(), size_t(size));
            else
                std::memset(to, 0, size_t(size));
        }
        for (int f = 0; f < m; f++)
            *block.floatAt(offsets[f]) = v[f];
    }
    static void rebuild(float m[MAX_ORDER][MAX_ORDER], int order, float step);

    int myOrderU;
    int myOrderV;
    float myStepU;
    float myStepV;
    float myU[MAX_ORDER][MAX_ORDER];
    float myV[MAX_ORDER][MAX_ORDER];
};
