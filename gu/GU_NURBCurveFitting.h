// Types and limits shared by the fitting and editing members of the NURB
// curve (the block "Fitting and editing" of GU_PrimNURBCurve).
#pragma once

#include "geo/GB_Basis.h"
#include "math/UT_Vector4.h"
#include "util/UT_ValArray.h"

#include <functional>
#include <memory>
#include <vector>

class GB_NURBBasis;
class GB_PointGroup;
class GB_PrimitiveGroup;
class GU_PrimBezierCurve;
class UT_IntArray;
#include "math/UT_MatrixFwd.h"
class UT_MatrixF;
class UT_PtrArray;
class UT_Vector3;
class UT_VectorF;

// Point counts and orders come from synth geometry: a dense system is
// refused above this many rows (2048² floats are 16 MB and a cubic
// decomposition of about 3·10⁹ steps), and the slope solvers above this
// many points.
enum : int {
    GU_CURVE_DENSE_MAX_ROWS = 2048,
    GU_CURVE_SLOPE_MAX_POINTS = 100,
    GU_CURVE_SPARSE_MIN_ROWS = 101   // from here plain interpolation goes sparse
};

// The data range of one basis function during a knot reduction: the first
// and last data index inside its support; first -1 once it was removed.
struct GU_NURBRange {
    int first = 0;
    int last = -1;
};

// One distinct knot value during a knot reduction: the bound of the error
// its removal causes (GU_NURB_BREAK_KEEP for the ends and refused knots,
// GU_NURB_BREAK_GONE once removed) and its multiplicity.
struct GU_NURBBreak {
    float error = 0;
    int multiplicity = 1;
};
constexpr float GU_NURB_BREAK_KEEP = 1e30f;
constexpr float GU_NURB_BREAK_GONE = -1.0f;

using GU_PositionArray = UT_ValArray<UT_Vector4>;

class GB_AttribOffsetList;
class GEO_PrimNURBCurve;

// Raises the curve to order keeping its shape and carrying the chosen
// attributes; -1 when it could not (the curve is then unchanged).
int GUraiseCurveOrder(GEO_PrimNURBCurve &curve, int order);

// The interpolation basis of N control points of order k: periodic (N +
// 2k - 1 knots) when closed, else end-interpolated (N + k), its knots from
// the parameters t by averaging or uniformly; null when the basis does not
// accept N and the closure.
std::unique_ptr<GB_NURBBasis> GUinterpolationBasis(int N, int k, int closed, int averageKnots,
                                                   const UT_VectorF &t);
// The order of a closed interpolation through N points: an even count
// takes an even order (3 becomes 4, other odd orders drop by one).
int GUclosedInterpolationOrder(int N, int k, int closed);
// The distance by which removing knot r (multiplicity s) once would move a
// line of n control points (x, y, z; point(i) gives point i) of the basis
// b, read from the points the removal reaches into scratch; the keep mark
// GU_NURB_BREAK_KEEP when the knot cannot be removed.
float GUknotRemovalBound(const GB_NURBBasis &b, int n, int r, int s,
                         const std::function<const UT_Vector4 &(int)> &point,
                         std::vector<float> &scratch);
// The distance by which removing one knot moves a line of control points
// at data parameters, measured from the line's curve before and after the
// removal (the curve and surface knot reductions charge it to their data
// points). start() takes the basis, the knot r (multiplicity s) of a line
// of n control points and the ascending data parameters t[0 .. count);
// only t[first() .. last()] lie inside the knots the removal reaches.
// line() then writes the line's deviation at each of them (last() -
// first() + 1 values), reading the control points the removal reaches
// through point(i) (x, y, z; the curve is taken as polynomial).
// Measuring replaces a charge of one basis function times the removal
// bound, which under-states the move (at order 3 by up to 0.25)
// and so let data points end farther from the result than the tolerance.
class GU_KnotRemovalDeviation {
public:
    // False when the knot cannot be removed.
    bool start(const GB_NURBBasis &b, int n, int r, int s, const float *t, int count);
    int first() const { return myFirst; }
    int last() const { return myLast; }
    // False when the removal formulas fail for this line.
    bool line(const std::function<UT_Vector4(int)> &point, float *out);

private:
    std::vector<float> myWindow;     // the knots of the control points reached
    std::vector<float> myOldValues;  // the basis functions before, k per datum
    std::vector<float> myNewValues;  // and after
    std::vector<int> myOldFirst;     // the first function of each datum before
    std::vector<int> myNewFirst;     // and after
    std::vector<float> myP, myQ;     // the reached control points before and after
    GB_KnotRemovalScratch myRemoval; // the removal's working storage
    int myOrder = 0, myR = 0, myS = 0, myLo = 0, myCount = 0;
    int myFirst = 0, myLast = -1;
};
// One more copy of every distinct knot value (knots within 1e-5 are one
// value): the knot vector of the next order with the same continuity.
void GUrepeatEveryKnot(std::vector<float> &knots);
