// Forward differencing of spline spans. For an order and a parameter step
// in each of two directions the matrix turns the rates of change at the
// start of a span (or patch) into its forward differences for that step;
// every further sample then costs additions only.
#pragma once

#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

class GB_AttributeData;
class GB_AttribOffsetList;

class GB_BasisMatrix {
public:
    enum { MAX_ORDER = 11 };

    GB_BasisMatrix(int orderU = 0, float stepU = 0, int orderV = 0, float stepV = 0);
    virtual ~GB_BasisMatrix() {}

    // Brings the matrices up to date; a direction whose order and step
    // equal the stored ones is not rebuilt; a V order of 0 or below leaves
    // V as it is.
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
    static void rebuild(float m[MAX_ORDER][MAX_ORDER], int order, float step);

    int myOrderU;
    int myOrderV;
    float myStepU;
    float myStepV;
    float myU[MAX_ORDER][MAX_ORDER];
    float myV[MAX_ORDER][MAX_ORDER];
};
