// The NURB curve: a spline curve whose knots and order live in a NURB
// basis. With n vertices and order k an open curve has n + k knots, a
// closed end-interpolated one n + k + 1 and a closed periodic one
// n + 2k - 1; a closed curve indexes its control vertices modulo n.
//
// The operations go by other names elsewhere; here is how they map:
//   insertKnot(u [, list])            (one argument, order - 1 copies) is
//                                      refine(u [, list]) here;
//   refine(u [, list], count)         is insertKnot(u, count);
//   removalBound                      is knotRemovalError;
//   translateBreakpoints / transformBreakpoints(..., refit, group)
//                                     are moveBreakpoints /
//                                      transformBreakpoints(..., useAlternate,
//                                      movedPoints);
//   vertexBreakpointRange             is getVertexBreakpointRange;
//   evaluateBreakRange                is evaluateSamples;
//   checkRational                     is updateRational.
#pragma once

#include "geo/GEO_Curve.h"
#include "math/UT_Matrix4.h"

#include <vector>

class GB_PrimitiveGroup;

class GEO_PrimNURBCurve : public GEO_Curve {
public:
    explicit GEO_PrimNURBCurve(GEO_Detail *owner);
    ~GEO_PrimNURBCurve() override {}

    unsigned getTypeId() const override { return GEOPRIMNURBCURVE; }
    GB_Basis *newBasis() const override;

    // -- Topology ---------------------------------------------------------------
    // 0 when no vertex uses the point; else 3 below two vertices, 1 with
    // more vertices than the order, 2 otherwise.
    int testPointDeletion(const GB_Element *pt) const override;
    void reverse() override;
    unsigned insertVertex(GEO_Point *pt, unsigned where) override;
    unsigned appendVertex(GEO_Point *pt) override;
    int deleteVertex(unsigned i) override;
    using GEO_Face::deleteVertex;
    // A closed curve becomes an open one tracing the same shape: 1 vertex
    // (end-interpolated) or order - 1 vertices repeat the first ones, on
    // the same points or (newPoint) on copies. -1 when it was open.
    int unwrap(int newPoint = 0) override;
    // Rotates the vertices (and the knots of a closed curve) by offset.
    int shift(int offset) override;
    int shift(int offset, int keepDomain);
    using GEO_Face::close;
    using GEO_Face::open;
    void close() override { close(0, 1); }
    void open() override { open(0); }
    // Closes: rounded wraps the knots (unclamping first when asked);
    // otherwise the ends are clamped and order - 2 vertices bridge the
    // gap on the straight segment.
    void close(int rounded, int unclampFirst);
    void open(int unroll);
    int getEndInterpolation() const;
    void toggleEndInterpolation();
    // Knot-index and breakpoint-index ranges in which a control vertex
    // acts; 0, or -1 for a bad index.
    int getVertexKnotRange(int vertex, int &first, int &last) const;
    int getVertexBreakpointRange(int vertex, int &first, int &last) const override;
    // Knots from the control points: 0 uniform, 1 chord length, 2
    // centripetal; other kinds do nothing.
    void reparameterize(int kind);
    // Re-evaluates the nodes that a moved control vertex affects.
    int pointChanged(int vertex) override;
    GD_Primitive *buildTrimCurve(GD_Detail *trim, int copyPositions) const override;
    int getVertexPosition(int i, UT_Vector4 &out) const override;

    // -- Evaluation ---------------------------------------------------------------
    int computeBasisRates(float u, float *table, int &first, int du, int hint) const override;
    int computeBasis(float u, float *values, int &first, int du, int hint) const override;
    // Evenly spaced samples (forward differenced inside knot spans when
    // there are enough of them); the last one exactly at u1.
    int evaluateUniform(float u0, float u1, int count, UT_Vector4 *out, int du) const override;
    int evaluateUniformWithAttributes(float u0, float u1, int count, UT_Vector4 *out,
                                      GB_AttributeData *values, const GB_AttribOffsetList &list,
                                      int du) const override;
    // divisions + 1 samples per non-empty knot span from knot index
    // startKnot to endKnot, plus the end point unless a closed curve is
    // sampled to its end; the number written, or -1.
    int evaluateSamples(int startKnot, int endKnot, int divisions, UT_Vector4 *out,
                        int du = 0) const override;
    int evaluateSamplesWithAttributes(int startKnot, int endKnot, int divisions,
                                      UT_Vector4 *out, GB_AttributeData *values,
                                      const GB_AttribOffsetList &list, int du = 0) const override;
    // The position at breakpoint index; -1 for an index outside the
    // breakpoints.
    int evaluateBreakpoint(int index, UT_Vector4 &out) const;
    // Newton steps on u towards the curve point nearest to point; open
    // curves stay in their range, closed ones come round.
    void findParameter(const UT_Vector4 &point, float &u, float eps1, float eps2,
                       int maxIterations) const;

    // -- Knot insertion, clamping and shared knots -------------------------------------
    // Inserts u up to times times (at most to multiplicity degree); the
    // span of the first new control vertex plus one, or -1 for a u outside
    // the valid range (nothing changes then).
    int insertKnot(float u, int times);
    int insertKnotWithAttributes(float u, const GB_AttribOffsetList &list, int times);
    // The knot u order - 1 times.
    int refine(float u) override;
    int refine(float u, const GB_AttribOffsetList &list) override;
    // One knot at u.
    int insertVertexAtReal(float u) override;
    int insertVertexAtRealWithAttributes(float u, const GB_AttribOffsetList &list) override;
    // Grows to count vertices (-count: that many more) by inserting knots
    // in the middle of the widest spans between the two knot indices (-1:
    // the valid range). 0 or -1.
    int refineToCount(int count, int startKnot = -1, int endKnot = -1) override;
    // End interpolation without changing the shape; the vertices cut off
    // an open curve have their points put in removed, or deleted when no
    // group is given and nothing else uses them. -1 without a basis.
    int clamp(GB_PointGroup *removed = nullptr);
    // Free end knots (a third of the opposite end span apart) without
    // changing the shape.
    void unclamp();
    // Inserts every knot of target this curve lacks; -1 for another order
    // or a valid range beyond the target's.
    int insertKnotsOf(const GB_NURBBasis &target);
    // Gives every NURB curve of the group one knot vector; every curve is
    // checked before any is refined. 0 or -1.
    static int makeCompatible(GEO_Detail &detail, const GB_PrimitiveGroup *group);

    // -- Knot removal and order raising -------------------------------------------------
    // Removes knot r (the last of its run; multiplicity s, 0: counted) up
    // to count times while every removal moves the curve by at most
    // tolerance (-1: no test); the removed vertices' points go into
    // removed, or are deleted when no group is given and nothing else uses
    // them. The number of copies removed.
    int removeKnot(int r, int count, int s, float tolerance, GB_PointGroup *removed = nullptr);
    int removeKnotWithAttributes(int r, const GB_AttribOffsetList &list, int count, int s,
                                 float tolerance, GB_PointGroup *removed = nullptr);
    // The distance by which removing knot r once would move the curve; -1
    // for a bad index.
    float knotRemovalError(int r, int s) const;
    // Raises the order (at most 11) keeping the shape; -1 when it would not
    // rise or the knots hold fewer than two values (nothing changes then).
    int raiseOrder(int order);
    int raiseOrderWithAttributes(int order, const GB_AttribOffsetList &list);

    // The part over [u0, u1] as a new open, end-interpolated curve of the
    // detail on points of its own; null for an empty, reversed or
    // out-of-range interval.
    GEO_PrimNURBCurve *extract(float u0, float u1) const;

    // -- Reshaping -----------------------------------------------------------------------
    // Moves the curve point at u by delta. sharpness (0 .. 1) inserts a knot
    // degree * sharpness times so that one control point alone moves;
    // otherwise the two control points around u share the move by bias
    // (below 0: by their Greville abscissae). The first control point moved,
    // or -1 for a u outside knot(1) .. knot(count - 2) or a basis weight too
    // small to divide by (nothing moves then).
    int translateAt(float u, const UT_Vector3 &delta, const GB_AttribOffsetList *list,
                    float sharpness) override
    {
        return translateAt(u, delta, list, sharpness, -1.0f);
    }
    int translateAt(float u, const UT_Vector3 &delta, const GB_AttribOffsetList *list,
                    float sharpness, float bias) override;
    // Joins the open NURB curve other (same order) after this open curve.
    // The slot's bias is the blend weight of the seam and cut the share of
    // the two end spans given to the blend; adjustBasis lets the knots
    // follow (and an unblended join of curves above order 2 unclamp both
    // ends first). 0, or -1 when the curves cannot be joined.
    using GEO_Face::attach;
    int attach(GEO_Face *other, int blend, float bias, float cut,
               GB_PointGroup *leftovers) override
    {
        return attach(other, blend, bias, cut, 1, leftovers);
    }
    int attach(GEO_Face *other, int blend, float weight, float cut, int adjustBasis,
               GB_PointGroup *leftovers);
    // Moves the curve points at the breakpoints indices by delta: the
    // whole curve when every breakpoint is named, the end control points of
    // a two-breakpoint end-interpolated curve, else through the solve below
    // (useAlternate with an even order above 3 takes the alternate form).
    // Moved points go into movedPoints. 0, or -1 for a bad index or a
    // singular system (nothing moves then).
    int moveBreakpoints(const std::vector<int> &indices, const UT_Vector3 &delta,
                        int useAlternate, GB_PointGroup *movedPoints);
    int moveBreakpointsAlternate(const std::vector<int> &indices, const UT_Vector3 &delta,
                                 GB_PointGroup *movedPoints);
    // Always the solve: every named breakpoint moves by delta, with no
    // whole-curve or end-point shortcut.
    int moveBreakpointsDirect(const std::vector<int> &indices, const UT_Vector3 &delta,
                              GB_PointGroup *movedPoints);
    // Moves the curve points at the breakpoints to C x xform (row vectors);
    // a closed curve named at as many breakpoints as it has vertices has
    // every control point transformed instead.
    int transformBreakpoints(const std::vector<int> &indices, const UT_Matrix4 &xform,
                             int useAlternate, GB_PointGroup *movedPoints);
    int transformBreakpointsAlternate(const std::vector<int> &indices, const UT_Matrix4 &xform,
                                      GB_PointGroup *movedPoints);
    // One control point per breakpoint (the nearest by Greville abscissa,
    // kept distinct) moves so that the curve point at each breakpoint moves
    // by its own offset: a square system of basis weights. 0, or -1 for bad
    // indices or a singular system ("Cannot solve!" on the error stream).
    int solveBreakpointOffsets(const std::vector<int> &indices,
                               const std::vector<UT_Vector3> &offsets,
                               GB_PointGroup *movedPoints);

    GB_NURBBasis *nurb() const;

private:
    const GB_AttribOffsetList *chooseAttributes(GB_AttribOffsetList &vertexList,
                                                GB_AttribOffsetList &pointList) const;
    int insertKnotAt(float u, const GB_AttribOffsetList *list, int times);
    int canTakeKnotsOf(const GB_NURBBasis &target) const;
    // The control values of vertices first .. last (all by default),
    // homogeneous when rational, with the listed values after the position;
    // and back into vertices from .. to, P holding vertex base first.
    void loadValues(const GB_AttribOffsetList *list, std::vector<float> &P, int &width,
                    int first = 0, int last = -1) const;
    void storeValues(const GB_AttribOffsetList *list, const std::vector<float> &P, int width,
                     int from, int to, int base = 0);
    int removeKnotAt(int r, const GB_AttribOffsetList *list, int count, int s, float tolerance,
                     GB_PointGroup *removed);
    int raiseOrderWith(int order, const GB_AttribOffsetList *list);
};
