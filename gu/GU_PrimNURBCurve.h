// The NURB curve of the utility detail: the geometry curve with the curve
// interface as its second base. It adds the builder, conversion to Bezier
// form and to compatible faces, piece extraction, reopening at a
// parameter, piecewise-linear reparameterisation, picking, the local cubic
// interpolation and the deletion of hull edges.
#pragma once

#include "geo/GEO_PrimNURBCurve.h"
#include "gu/GU_Curve.h"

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
    void localCubic(const UT_MatrixF &P, GEO_Point *const *points, int order, int closed,
                    int corners);
    // Inserts u (order - 1 copies) carrying the chosen attribute values.
    void insertAt(float u, const GB_AttribOffsetList *list);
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
    GU_Primitive *castToGUPrimitive() override { return this; }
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
    void interpLocal(const UT_PtrArray &points, int order, int closed, int corners);
    void interpLocalPositions(const std::vector<UT_Vector4> &positions, int order, int closed,
                              int corners);

    // Removes the hull edges whose bits are set (edge i from vertex i to
    // i + 1; a closed curve's last edge closes it). Selected ends are cut
    // away in place (0); stretches between selected edges become new
    // curves and -2 tells the caller to delete this one (also when every
    // edge is selected). A stretch shorter than order - 1 edges refuses the
    // whole operation: the marks turn negative and 0 is returned.
    int deleteEdges(const UT_BitArray &edges, UT_IntArray *marks);

};
