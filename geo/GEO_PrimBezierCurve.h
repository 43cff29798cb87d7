// The Bezier curve: a spline curve whose basis is a chain of Bezier
// segments between breakpoints; segment s uses the control vertices
// d*s .. d*s + d (d the degree), the last of one segment being the first
// of the next.
#pragma once

#include "geo/GEO_Curve.h"
#include "math/UT_Matrix4.h"
#include "util/UT_IntArray.h"

class GB_PointGroup;

class GEO_PrimBezierCurve : public GEO_Curve {
public:
    explicit GEO_PrimBezierCurve(GEO_Detail *owner);

    unsigned getTypeId() const override { return GEOPRIMBEZCURVE; }
    int computeBasisRates(float u, float *table, int &first, int du, int hint) const override;
    int computeBasis(float u, float *values, int &first, int du, int hint) const override;
    GB_Basis *newBasis() const override;
    // The segment's parameter t per unit of u: 1 / the segment's length.
    float rateScale(int span) const override;

    using GEO_Face::close;
    using GEO_Face::open;
    // Closes the curve; with addVertices the closing segment gets its
    // interior control vertices (on the straight line, or continuing the
    // end directions when smooth).
    void close(int addVertices, int smooth);
    // Closing that always adds the closing segment's vertices, on the
    // straight line or continuing the end directions.
    void closeStraight() { close(1, 0); }
    void closeSmooth() { close(1, 1); }
    // Opens the curve; removeClosingVertices drops the closing segment's
    // interior vertices (and their points when no primitive uses them).
    void open(int unwrapInstead, int removeClosingVertices);
    int insertVertexAtRealWithAttributes(float u, const GB_AttribOffsetList &list) override;
    int insertVertexAtReal(float u) override;
    // Raises the order one step at a time up to order (above 11: 11),
    // keeping the shape; the list's values go along. -1 below the current
    // order or on a degenerate curve, else 0.
    int raiseOrder(int order);
    int raiseOrder(int order, const GB_AttribOffsetList &list);
    GEO_PrimBezierCurve *extract(float u0, float u1) const;

    int getVertexPosition(int i, UT_Vector4 &out) const override;

    // -- Bulk evaluation (forward differenced inside the segments) -------------------
    // Evenly spaced samples from u0 (raised to the first breakpoint) to u1,
    // the last one exactly at u1.
    int evaluateUniform(float u0, float u1, int count, UT_Vector4 *out, int du) const override;
    int evaluateUniformWithAttributes(float u0, float u1, int count, UT_Vector4 *out,
                                      GB_AttributeData *values, const GB_AttribOffsetList &list,
                                      int du) const override;
    // Positions from the first breakpoint to the last (du is not read).
    int evaluateWhole(int count, UT_Vector4 *out, int du) const override;
    // divisions + 1 samples per segment from breakpoint index start to end,
    // plus the point at end unless a closed curve is sampled to its last
    // breakpoint; the number written, or -1.
    int evaluateSamples(int start, int end, int divisions, UT_Vector4 *out,
                        int du = 0) const override;
    int evaluateSamplesWithAttributes(int start, int end, int divisions, UT_Vector4 *out,
                                      GB_AttributeData *values, const GB_AttribOffsetList &list,
                                      int du = 0) const override;

    // -- Vertices kept in step with the breakpoints ----------------------------------
    // A vertex inserted (appended) brings a breakpoint when the curve then
    // needs one more; a vertex deleted takes the last breakpoint with it
    // when the curve then needs one fewer (at least two stay).
    unsigned insertVertex(GEO_Point *pt, unsigned where) override;
    unsigned appendVertex(GEO_Point *pt) override;
    using GEO_Face::deleteVertex;
    int deleteVertex(unsigned i) override;
    // 0: pt is not used; 3: the curve has one vertex; 1: one vertex can go
    // and the curve stays whole; 2 otherwise.
    int testPointDeletion(const GB_Element *pt) const override;
    // Opens a closed curve keeping its shape: one vertex repeating vertex 0
    // is appended (on a copy of its point when newPoint is set). A
    // degenerate curve only gets the vertex. -1 for an open valid curve.
    int unwrap(int newPoint = 0) override;
    // With keepMultiplicity set, the segments whose control vertices all
    // use one point are removed (their d vertices after the first); else
    // runs of one point are cut as faces cut them. The vertices deleted.
    int removeRepeatedPoints(int keepMultiplicity = 0) override;

    // -- Breakpoints -------------------------------------------------------------------
    // The control vertex at breakpoint index (index * d); -1 for a negative
    // index or one past the breakpoints.
    int evaluateBreakpoint(int index, UT_Vector4 &out) const;
    // The breakpoint a control vertex lies on (first = last); -1 for a
    // vertex between breakpoints or outside the curve.
    int getVertexBreakpointRange(int vertex, int &first, int &last) const override;
    // Breakpoints from the control polygon, kept on the curve's domain: 0
    // uniform, 1 chord length, 2 centripetal; other kinds do nothing.
    void reparameterize(int kind);
    // Moves the control vertices on the breakpoints by delta (every control
    // vertex when every breakpoint is named) or by xform; a closed curve's
    // first and last breakpoint share vertex 0, moved once. Moved points go
    // into moved when given. 0.
    int translateBreakpoints(const UT_IntArray &indices, const UT_Vector3 &delta,
                             GB_PointGroup *moved);
    int transformBreakpoints(const UT_IntArray &indices, const UT_Matrix4 &xform,
                             GB_PointGroup *moved);
    // Re-evaluates the cached nodes of the segment vertex lies in.
    int pointChanged(int vertex) override;
    // Grows to count vertices (-count: that many more), which must add
    // whole segments: the widest segment between breakpoint indices start
    // and end (-1: all) is split at its middle, once per segment. 0 or -1.
    int refineToCount(int count, int start = -1, int end = -1) override;
    // Moves the curve point at u by delta: a breakpoint's control point
    // (inserting a breakpoint there first when insert > 0), else the two
    // control points around u shared by bias (below 0: by their
    // parameters). The first control point moved, or -1 for a u outside
    // the breakpoints or a blend too small to divide by.
    int translateAt(float u, const UT_Vector3 &delta, const GB_AttribOffsetList *list,
                    float insert) override
    {
        return translateAt(u, delta, list, insert, -1.0f);
    }
    int translateAt(float u, const UT_Vector3 &delta, const GB_AttribOffsetList *list,
                    float insert, float bias) override;
    // Joins the open Bezier curve other (same order) after this open curve:
    // bias is the blend weight of the seam and cut the share of the two end
    // segments given to the blend (0: an unblended join; 1: the seam
    // blended as it is). 0, or -1 when the curves cannot be joined.
    int attach(GEO_Face *other, int blend, float bias, float cut,
               GB_PointGroup *leftovers) override;
    GD_Primitive *buildTrimCurve(GD_Detail *trim, int copyPositions) const override;

protected:
    // The end point of the span samples lies on the segment starting at
    // the end breakpoint (its right-hand rates of change); at the last
    // breakpoint no segment starts and the last one is used.
    int spansEndHint(int endKnot, int) const override { return endKnot; }

private:
    const GB_AttribOffsetList *chooseAttributes(GB_AttribOffsetList &vertexList,
                                                GB_AttribOffsetList &pointList) const;
    int subdivide(float u, const GB_AttribOffsetList *list);
    void raiseOnce(const GB_AttribOffsetList *list);
    const GB_BezierBasis *bez() const;
};
