// The Bezier curve of the utility detail: the geometry curve with the curve
// interface as its second base. It adds the builder, picking, conversion to
// NURB form and to compatible faces, piece extraction, reopening at a
// parameter, the local cubic interpolation and the deletion of hull edges.
#pragma once

#include "geo/GEO_PrimBezierCurve.h"
#include "gu/GU_Curve.h"
#include "gu/GU_NURBCurveFitting.h"

class GU_Detail;
class GU_PrimNURBCurve;
class UT_BitArray;
class UT_IntArray;
class UT_PtrArray;

class GU_PrimBezierCurve : public GEO_PrimBezierCurve, public GU_Curve {
public:
    explicit GU_PrimBezierCurve(GEO_Detail *owner);
    ~GU_PrimBezierCurve() override;

    using GEO_PrimBezierCurve::notify;
    using GEO_PrimBezierCurve::raiseOrder;
    using GEO_PrimBezierCurve::extract;
    using GEO_PrimBezierCurve::computeNormal;

    // Appends a curve of nvertices control vertices (each on a new point
    // with appendPoints) with breakpoints 0, 1, 2, ... Above order 2 the
    // count must be 1 (open) or 0 (closed) modulo order - 1; otherwise, or
    // for an order outside 2..11, nothing is left in the detail and null
    // is returned.
    static GU_PrimBezierCurve *build(GU_Detail *detail, int nvertices, int order, int closed,
                                     int appendPoints);
    // Sizes this curve and installs the breakpoints; 0, or -1.
    int create(int nvertices, int order, int closed, int appendPoints);

    // -- GEO_Primitive / GU_Primitive -------------------------------------------
    GEO_PrimitiveInterface *castToGUPrimitive() override { return this; }
    GEO_Primitive *getPrimitive() override { return this; }
    // Exactly the NURB type converts to NURB form; every other target,
    // masks with more bits included, takes the shared conversion.
    GEO_Primitive *convertNew(GU_ConvertParms &parms) override;
    int intersectRay(const UT_Vector3 &org, const UT_Vector3 &dir, float tmax, float tol,
                     float *dist, UT_Vector3 *pos, UT_Vector3 *nml, int accurate = 0,
                     float *u = nullptr, float *v = nullptr, int ignored = 0) override;

    // -- GU_Curve ---------------------------------------------------------------
    GEO_Primitive *convertToFace(unsigned type, int order, int open, int interpEnds,
                                 int resampleRational) override;
    // Inserts breakpoints at u1 / u2 where *first / *last are negative and
    // reports the vertex index there (breakpoint index x (order - 1));
    // with make, a new open curve over the vertices between.
    GU_Curve *extract(float u1, float u2, int *first, int *last, int make) override;
    void setStartParameter(float u) override;
    int raiseCurveOrder(int order, const GB_AttribOffsetList *list) override;
    int getVertexSpanRange(int vertex, int &first, int &last) const override;

    // -- The Bezier curve's own -------------------------------------------------
    // A NURB curve of the same shape: clamped knots with the breakpoints
    // order - 1 times; null when it cannot be made.
    GU_PrimNURBCurve *convertToNURB();
    GEO_PrimPoly *buildGrevillePolygon(GU_Detail *gdp) const
    {
        return GU_Curve::buildGrevillePolygon(gdp);
    }

    // Rebuilds the curve as cubic segments through the points (at least
    // four), one per gap, each set by its end points and their Akima
    // tangents (two-sided at corners when corners is set); breakpoints
    // 0..n, then raised to order and closed when asked. The point form
    // blends the float point attributes onto the inner control points.
    // Answers 1 when the curve was rebuilt, 0 when there was nothing to
    // fit (fewer than four points, a null point, too many).
    int interpLocal(const UT_PtrArray &points, int order, int closed, int corners);
    int interpLocalPositions(const std::vector<UT_Vector4> &positions, int order, int closed,
                              int corners);

    // Removes the whole spans whose hull edges are all set (edge i from
    // vertex i to i + 1; a closed curve's last edge closes it), cutting the
    // curve into pieces. A span only partly set is kept and its edges'
    // marks turn negative. -2 when every edge is set (nothing changes: the
    // caller deletes the curve), else 0.
    int deleteEdges(const UT_BitArray &edges, UT_IntArray *marks);

private:
    // A closed curve becomes open keeping its shape: vertex 0 is repeated
    // as a new last vertex on a point of its own.
    void openKeepingShape();
    int localCubic(const UT_MatrixF &P, GEO_Point *const *points, int order, int closed,
                    int corners);
    // Breakpoints first .. first + spans of src become this curve's.
    void takeBreakpoints(const GB_Basis &src, int first, int spans);
};
