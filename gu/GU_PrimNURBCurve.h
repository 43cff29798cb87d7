// The NURB curve of the utility detail: the geometry curve with the curve
// interface as its second base. It adds the builder, conversion to Bezier
// form and to compatible faces, piece extraction, reopening at a
// parameter, piecewise-linear reparameterisation, picking, the local cubic
// interpolation and the deletion of hull edges.
#pragma once

#include "geo/GEO_PrimNURBCurve.h"
#include "gu/GU_Curve.h"
#include "gu/GU_NURBCurveFitting.h"

#include <functional>

class UT_Interrupt;

class GEO_PrimBezierCurve;
class UT_BitArray;
class UT_IntArray;
class UT_PtrArray;
class UT_VectorF;

class GU_PrimNURBCurve : public GEO_PrimNURBCurve, public GU_Curve {
public:
    explicit GU_PrimNURBCurve(GEO_Detail *owner);
    ~GU_PrimNURBCurve() override;

private:
    int localCubic(const UT_MatrixF &P, GEO_Point *const *points, int order, int closed,
                    int corners);
    // Rotates a closed curve to start at u and clamps it there; 1 when
    // done, 0 when the curve is open or u was not found.
    int rotateStart(float u);
    // Clamps the knots at the start and/or end of the valid interval; knots
    // inside it still on the end value move halfway to the next one.
    void clampKnotEnds(int start, int end);

public:
    using GEO_PrimNURBCurve::notify;
    using GEO_PrimNURBCurve::raiseOrder;
    using GEO_PrimNURBCurve::extract;
    using GEO_PrimNURBCurve::reparameterize;
    using GEO_PrimNURBCurve::computeNormal;

    // Appends a NURB curve of nvertices vertices (each on a new point with
    // appendPoints) and uniform knots, end-interpolated with interpEnds;
    // null, with nothing left in the detail, for an order outside 2..11 or
    // a failed build.
    static GU_PrimNURBCurve *build(GU_Detail *gdp, int nvertices, int order, int closed,
                                   int interpEnds, int appendPoints);
    // Sizes this curve and installs the uniform basis; 0, or -1.
    int create(int nvertices, int order, int closed, int interpEnds, int appendPoints);

    // -- GEO_Primitive / GU_Primitive -------------------------------------------
    GEO_PrimitiveInterface *castToGUPrimitive() override { return this; }
    GEO_Primitive *getPrimitive() override { return this; }
    GEO_Primitive *convertNew(GU_ConvertParms &parms) override;
    int intersectRay(const UT_Vector3 &org, const UT_Vector3 &dir, float tmax, float tol,
                     float *dist, UT_Vector3 *pos, UT_Vector3 *nml, int accurate = 0,
                     float *u = nullptr, float *v = nullptr, int ignored = 0) override;

    // -- GU_Curve ---------------------------------------------------------------
    GEO_Primitive *convertToFace(unsigned type, int order, int open, int interpEnds,
                                 int resampleRational) override;
    // Inserts u1 / u2 (order - 1 copies) where *knot1 / *knot2 are negative
    // and reports the index of the first knot there; with make, a new
    // open, end-interpolated curve over the knots between.
    GU_Curve *extract(float u1, float u2, int *knot1, int *knot2, int make) override;
    void setStartParameter(float u) override;
    int raiseCurveOrder(int order, const GB_AttribOffsetList *list) override;
    int getVertexSpanRange(int vertex, int &first, int &last) const override;

    // -- The NURB curve's own ---------------------------------------------------
    // A Bezier curve of the same shape (every span its own segment) on the
    // points of a clamped copy; the copy goes to deleteGroup, or is deleted
    // at once keeping its points. Null when it cannot be made.
    GEO_PrimBezierCurve *convertToBezier(GB_PointGroup *freedPoints,
                                         GB_PrimitiveGroup *deleteGroup);
    // setStartParameter without opening: the closed curve now interpolates
    // the point at u.
    void rotateToParameter(float u);
    // Maps the knots piecewise linearly from the parameters from[i] to
    // to[i]; a map that is not linear first inserts every from[i] so that
    // the shape survives. 0, or -1 (nothing changed) for fewer than two
    // entries, lists of different lengths, an interval that does not
    // increase in both lists or a tolerance that is not finite.
    int reparameterize(const UT_VectorF &from, const UT_VectorF &to, float tol);
    // The position at breakpoint index (the display cache's sample while
    // it is current). 0, or -1 for an index outside the breakpoints.
    int evaluateBreakpoint(int index, UT_Vector4 &out);
    GEO_PrimPoly *buildGrevillePolygon(GU_Detail *gdp) const
    {
        return GU_Curve::buildGrevillePolygon(gdp);
    }

    // Rebuilds the curve as a chain of cubic pieces through the points (at
    // least four), each piece set by its two end points and their Akima
    // tangents: double interior knots (triple at corners when corners is
    // set), then raised to order and closed when asked. The point form
    // carries the float point attributes.
    // Answers 1 when the curve was rebuilt, 0 when there was nothing to
    // fit (fewer than four points, a null point, too many).
    int interpLocal(const UT_PtrArray &points, int order, int closed, int corners);
    int interpLocalPositions(const std::vector<UT_Vector4> &positions, int order, int closed,
                              int corners);

    // Removes the hull edges whose bits are set (edge i from vertex i to
    // i + 1; a closed curve's last edge closes it). Selected ends are cut
    // away in place (0); stretches between selected edges become new
    // curves and -2 tells the caller to delete this one (also when every
    // edge is selected). A stretch shorter than order - 1 edges refuses the
    // whole operation: the marks turn negative and 0 is returned.
    int deleteEdges(const UT_BitArray &edges, UT_IntArray *marks);

    // -- Fitting and editing ------------------------------------------------
    // (gu/spline/GU_NURBCurveSolve.cpp, GU_NURBCurveInterp.cpp,
    // GU_NURBCurveReduce.cpp, GU_NURBCurveFit.cpp, GU_NURBCurveEdit.cpp)

    // Control points for a basis whose knots the caller has set: row i of
    // values is met at params(i) (with the rate order rates[i] for
    // interpConstrained; endRates asks for zero higher rates at the two
    // ends), one column at a time. ctrl receives as many rows as values
    // and the same columns, and is written only on success. 1 solved, 0
    // failed (singular or non-converged system, a parameter outside the
    // basis, an order outside 2..11, a dense system above
    // GU_CURVE_DENSE_MAX_ROWS rows).
    static int interpGlobal(const UT_MatrixF &values, const UT_VectorF &params,
                            GB_NURBBasis &basis, UT_MatrixF &ctrl, int endRates);
    static int interpConstrained(const UT_MatrixF &values, const UT_VectorF &params,
                                 GB_NURBBasis &basis, UT_MatrixF &ctrl, const UT_IntArray &rates);
    // A position and a first rate (and a second rate) at every point:
    // params holds each point's parameter two (three) times. More than 100
    // points are refused.
    static int interpWithSlopes(const UT_MatrixF &points, const UT_MatrixF &slopes,
                                const UT_VectorF &params, GB_NURBBasis &basis, UT_MatrixF &ctrl);
    static int interpWithSecondRates(const UT_MatrixF &points, const UT_MatrixF &slopes,
                                     const UT_MatrixF &secondRates, const UT_VectorF &params,
                                     GB_NURBBasis &basis, UT_MatrixF &ctrl);

    // Rebuild the curve through the points (existing points of the detail,
    // carrying their float point attributes; or bare positions; or value
    // matrices with slopes). paramType 0 uniform, 2 centripetal, other
    // chord length; params (when given) replace it. 1 done; 0 refused or
    // failed, and the curve is then unchanged.
    int interpolate(const UT_PtrArray &points, int order, int closed, int paramType,
                    int averageKnots, const UT_VectorF *params);
    int interpolatePositions(const GU_PositionArray &positions, int order, int closed,
                             int paramType, int averageKnots, const UT_VectorF *params);
    int interpolateSlopes(const UT_MatrixF &points, const UT_MatrixF &slopes, int order,
                          int closed, int paramType, int averageKnots);
    int interpolateSecondRates(const UT_MatrixF &points, const UT_MatrixF &slopes,
                               const UT_MatrixF &secondRates, int order, int closed,
                               int paramType, int averageKnots);
    // Interpolation whose rates of order 2 and up vanish at both ends (the
    // natural spline for order 4); closed requests interpolate instead.
    int interpolateNatural(const UT_PtrArray &points, int order, int closed, int paramType,
                           const UT_VectorF *params);
    int interpolateNaturalPositions(const GU_PositionArray &positions, int order,
                                    int closed, int paramType, const UT_VectorF *params);

    // Removes knot index knot (multiplicity multiplicity, 0: counted) up to
    // count times within tol (negative: unconditionally), the freed points
    // into freedPoints; with uniquePoints the interior control points are
    // first given points of their own, so that no other primitive moves.
    // The number of copies removed.
    using GEO_PrimNURBCurve::removeKnot;
    int removeKnot(int knot, int count, int multiplicity, float tol, GB_PointGroup *freedPoints,
                   int uniquePoints);
    // Removes knots while the error bounds it charges to the data points at
    // params (ascending; errors accumulates them over the same indices)
    // stay within tol; the first minRemove removals are made whatever they
    // cost. Freed points go to freedPoints, or are deleted at the end when
    // no other primitive uses them. The number of knots removed, or -1 for
    // a closed curve or bad input (nothing changes then). Every removal
    // rewrites the knots and the break records, so a curve of many knots
    // takes a time that grows with their square: interrupt (when given)
    // is polled before each removal, and a stop keeps the removals made.
    int reduceKnots(const UT_VectorF &params, UT_VectorF &errors, float tol, int minRemove,
                    GB_PointGroup *freedPoints, UT_Interrupt *interrupt = nullptr);
    // The range records after basis function removed went for knot index
    // knot of multiplicity multiplicity; only the first count are visited.
    static void updateRanges(GB_NURBBasis *basis, const UT_VectorF &params, GU_NURBRange *ranges,
                             int count, int removed, int knot, int multiplicity);

    // Least-squares control points for the curve's basis (already set for
    // newLast + 1 control points of the given order) through data at
    // params, with smooth weighting the differences of neighbouring
    // control points; starts from the current control points, or from the
    // polygon of vertices 0..oldLast resampled. Vertices above oldLast get
    // new points; errors receives each data point's distance from the new
    // curve. 1 done (a solve that stops above its tolerance still writes
    // its last iterate); 0 for bad input or a solve whose answer is not a
    // finite number, and the curve is then unchanged.
    int fit(const GU_PositionArray &data, const UT_VectorF *coords, int order, int oldLast,
            int newLast, UT_VectorF *solution, const UT_VectorF &params, UT_VectorF &errors,
            float smooth);
    // Replaces the curve by one of the requested order within tol of the
    // data (x, y, z, w), with few control points: the polyline through the
    // data, reduced and refitted one order at a time (keepMultiplicity
    // raises only the end multiplicities, else every knot's), its ends
    // snapped onto the first and last data points, closed when asked. 1
    // done (a refit that fails stops the raising with the last good
    // curve; a result farther than tol from a data point goes back to the
    // last curve within it, raised to the order reached); 0 for refused
    // input (fewer than two points, an order above 11, values that are not
    // finite), the curve then unchanged. interrupt (when given) is polled
    // by the reductions; once it says stop, the curve the last completed
    // step left is raised to order, its ends snapped and closed as asked.
    int approxGlobal(const GU_PositionArray &data, int order, int closed, float tol, float smooth,
                     int keepMultiplicity, UT_Interrupt *interrupt = nullptr);

    // Moves (transforms) the curve points at the listed breakpoints and
    // re-interpolates the curve with its own knots, keeping the rates at
    // its ends and at repeated knots; odd orders and orders below 4 use the
    // geometry layer's own moves. Rewritten points go into changedPoints.
    // 0 done; -1 for a bad index or a singular system (nothing changes).
    using GEO_PrimNURBCurve::transformBreakpoints;
    int translateBreakpoints(const UT_IntArray &breakpoints, const UT_Vector3 &delta,
                             GB_PointGroup *changedPoints);
    int transformBreakpoints(const UT_IntArray &breakpoints, const UT_Matrix4 &xform,
                             GB_PointGroup *changedPoints);
    // The re-interpolation through one position per breakpoint (a closed
    // curve's last one repeating the first); 0 or -1.
    static int refitBreakpoints(GU_PrimNURBCurve *curve, const GU_PositionArray &positions,
                                GB_PointGroup *changedPoints);
    // The points of prim's vertices moved by xform (w kept), each once
    // when changedPoints is given (points already in it are skipped) and
    // then added to it; shared with the surfaces.
    static void transformVertexPoints(GEO_Primitive &prim, const UT_Matrix4 &xform,
                                      GB_PointGroup *changedPoints);
    // The refit of one line, shared with the surfaces: controls receives
    // vertexCount rows (x, y, z) of a line with basis's knots that passes
    // through positions (one per breakpoint, homogeneous for a rational
    // line; a closed line's last repeats its first) and keeps the rates
    // rateAt (u, rate) gives of the current line at its ends and at
    // repeated knots. Orders must be even and at least 4. 1 solved, 0
    // refused or singular (controls then unwritten).
    static int interpBreakpoints(const GU_PositionArray &positions, GB_NURBBasis &basis,
                                 int closed, int vertexCount,
                                 const std::function<UT_Vector4(float, int)> &rateAt,
                                 UT_MatrixF &controls);
    // The rate-th rate of the homogeneous curve (x, y, z times w, and w)
    // at u; zero outside the basis.
    static void evaluateRate(UT_Vector4 &out, const GU_PrimNURBCurve *curve, float u, int rate);
    // The rate-th rate of the curve's weight function at u.
    static float weightRate(const GU_PrimNURBCurve *curve, float u, int rate);

    // Changes the curve's positions (rate 0) and first or second rates at
    // params by the rows of deltas (x, y, z) with the least movement of
    // the control points that reach them. 1 done, 0 refused (mismatched
    // lists, more constraints than control points, a singular system).
    int modifyByConstraints(const UT_VectorF &params, const UT_IntArray &rates,
                            const UT_MatrixF &deltas);
    // solve = Aᵀ (A Aᵀ)⁻¹ over the control points cvs (ascending) that
    // reach the parameters; 1 or 0.
    int setupConstraints(const UT_VectorF &params, const UT_IntArray &rates, UT_MatrixF &solve,
                         UT_IntArray &cvs);
    int applyConstraints(const UT_MatrixF &deltas, const UT_VectorF &params,
                         const UT_IntArray &rates, const UT_IntArray &cvs,
                         const UT_MatrixF &solve);
};
