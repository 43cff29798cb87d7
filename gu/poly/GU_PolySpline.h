// Smooth polygons from faces: a face's vertices are read as the control
// points of a piecewise spline (Bezier kinds, quadratic Bezier, uniform
// B-spline, Cardinal or linear), every span is sampled at a fixed number
// of divisions, and the result may be resampled evenly along its length or
// along one axis.
#pragma once

#include "math/UT_Vector4.h"

class GB_AttribOffsetList;
class GEO_Face;
class GEO_PrimPoly;
class GEO_Vertex;
class GU_Detail;
class UT_Interrupt;

// Spline kinds (the operator's menu order).
enum GU_PolySplineBasis {
    GU_SPLINE_BEZIER = 0,
    GU_SPLINE_SPECIAL_BEZIER = 1,
    GU_SPLINE_SMOOTH_BEZIER = 2,
    GU_SPLINE_QUADRATIC = 3,
    GU_SPLINE_BSPLINE = 4,
    GU_SPLINE_CARDINAL = 5,
    GU_SPLINE_LINEAR = 6
};
static_assert(GU_SPLINE_BEZIER == 0 && GU_SPLINE_LINEAR == 6, "spline kinds keep the menu order");

// Division methods: standard samples only, or evenly along the length or
// one axis.
enum GU_PolySplineDivision {
    GU_SPLINE_DIVIDE_STANDARD = 0,
    GU_SPLINE_DIVIDE_LENGTH = 1,
    GU_SPLINE_DIVIDE_X = 2,
    GU_SPLINE_DIVIDE_Y = 3,
    GU_SPLINE_DIVIDE_Z = 4
};
static_assert(GU_SPLINE_DIVIDE_STANDARD == 0 && GU_SPLINE_DIVIDE_Z == 4,
              "division methods keep the menu order");

// The most points one spline or resampled polygon may get. Division counts
// come from synth parameters, so counts are checked before anything is
// made; a face that would pass it is left as it is.
enum : long long { GU_SPLINE_MAX_POINTS = 1LL << 22 };
// The most times the first or last vertex may count as control points.
enum : int { GU_SPLINE_MAX_END_COUNT = 1 << 16 };

class GU_PolySplineParms {
public:
    int basis = GU_SPLINE_BEZIER;
    int divisionMethod = GU_SPLINE_DIVIDE_STANDARD;
    int closure = 2;          // 0 open, 1 closed, 2 as the source face
    int sampleDivisions = 10; // samples per span
    int outputDivisions = 10;
    float segmentLength = 0.5f;
    int firstCount = 1;       // times the first vertex counts as a control point
    int lastCount = 1;
    float inverseTension = 1.0f;
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};

// The control point sequence of one face: the first and the last vertex
// repeated as the record asks.
class GU_PolySplineCVs {
public:
    GU_PolySplineCVs(GEO_Face *face, const GU_PolySplineParms &parms);
    virtual ~GU_PolySplineCVs() {}

    virtual int size() const;
    // The face vertex of control point k (an index past the end wraps to
    // the start once); null for none.
    GEO_Vertex *vertex(int k) const;
    GEO_Face *face() const { return myFace; }
    bool closed() const { return myClosed; }

private:
    GEO_Face *myFace;
    int myFirst;
    int myLast;
    int myCount;
    bool myClosed;
};

// The slots of the current span.
struct GU_PolySplineSpan {
    GEO_Vertex *p[4] = {nullptr, nullptr, nullptr, nullptr};
};

// Fills the span starting at i; 0 when it is accepted, 1 when the walk
// must stop. closing is set (never cleared) when the span closes the curve.
int GUpolySplineNextSegment(const GU_PolySplineParms &parms, const GU_PolySplineCVs &cvs, int i,
                            int &closing, GU_PolySplineSpan &span);
// The builders, one per basis: the spline polygon of the face's control
// sequence with new points, its spans sampled at the record's divisions
// and its float attributes blended from the listed offsets. Null when no
// span is accepted or the count would pass GU_SPLINE_MAX_POINTS or the
// memory budget. Only the last two set refused: a face they stop is left
// as it is, while a face without a spline is replaced by nothing.
// refused may be null.
using GU_PolySplineBuilder = GEO_PrimPoly *(const GU_PolySplineCVs &cvs, GU_Detail *gdp,
                                            const GU_PolySplineParms &parms,
                                            const GB_AttribOffsetList &vertexAttribs,
                                            const GB_AttribOffsetList &pointAttribs,
                                            bool *refused);
GU_PolySplineBuilder GUpolySplineBezier, GUpolySplineSpecialBezier, GUpolySplineSmoothBezier,
    GUpolySplineQuadratic, GUpolySplineBSpline, GUpolySplineCardinal, GUpolySplineLinear;
// The builder of the record's basis; null for a basis outside the seven.
GEO_PrimPoly *GUpolySplineBuild(const GU_PolySplineCVs &cvs, GU_Detail *gdp,
                                const GU_PolySplineParms &parms,
                                const GB_AttribOffsetList &vertexAttribs,
                                const GB_AttribOffsetList &pointAttribs,
                                bool *refused = nullptr);
// The polygon of count new points, closed as the record and the source say;
// null for a count below 1.
GEO_PrimPoly *GUpolySplineNewPoly(const GU_PolySplineParms &parms, GU_Detail *gdp, int count,
                                  int sourceClosed);

// What a sampler blends a sample's float attributes from: the span's two
// blend vertices (their points for the point attributes) and the offsets
// of the floats to blend. Without lists or vertices nothing is blended.
struct GU_PolySplineBlend {
    const GEO_Vertex *from = nullptr;
    const GEO_Vertex *to = nullptr;
    const GB_AttribOffsetList *vertexAttribs = nullptr;
    const GB_AttribOffsetList *pointAttribs = nullptr;
};

// The samplers: sample m (0 to divisions, or divisions - 1 with closing
// set) of the segment at t = m / divisions goes, with w 1, to the point of
// vertex first + m of poly, its attributes blended by t.
void GUpolySplineHermite(const UT_Vector4 &P0, const UT_Vector4 &P1, const UT_Vector4 &T0,
                         const UT_Vector4 &T1, float divisions, GEO_PrimPoly *poly, int first,
                         int closing, const GU_PolySplineBlend &blend);
void GUpolySplineQuadraticSamples(const UT_Vector4 &P0, const UT_Vector4 &P1,
                                  const UT_Vector4 &P2, float divisions, GEO_PrimPoly *poly,
                                  int first, int closing, const GU_PolySplineBlend &blend);
void GUpolySplineLinearSamples(const UT_Vector4 &P0, const UT_Vector4 &P1, float divisions,
                               GEO_PrimPoly *poly, int first, int closing,
                               const GU_PolySplineBlend &blend);
// An evenly spaced polygon made from poly; null with the standard method,
// when no point would result or the count would pass GU_SPLINE_MAX_POINTS.
GEO_PrimPoly *GUpolySplineResample(const GU_PolySplineParms &parms, GU_Detail *gdp,
                                   const GEO_PrimPoly *poly);
// The Hermite form at t of end points p0, p1 and end tangents t0, t1 (all
// four components).
UT_Vector4 GUpolySplineHermiteAt(const UT_Vector4 &p0, const UT_Vector4 &p1,
                                 const UT_Vector4 &t0, const UT_Vector4 &t1, float t);
