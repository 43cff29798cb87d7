// The NURB surface of the utility detail: the geometry surface with the
// spline-surface utility part (caches, normals, ray queries, conversion
// entry points) as its second base. It adds the builder, the exact
// conversion to Bezier form, re-basing and the unwrapping done before a
// conversion.
#pragma once

#include "geo/GEO_GridParams.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/GU_RowMatrix.h"

class GB_AttribOffsetList;
class GB_PointGroup;
class GB_PrimitiveGroup;
class GU_Detail;
class GU_PrimBezierMesh;
class UT_Interrupt;
class UT_MatrixF;
class UT_VectorF;

// Sets the wrap flags of a spline surface's grid without touching its bases
// (the surface's own wrap and open reshape the bases and need them).
void GUsetGridWraps(GEO_Hull *hull, int wrapU, int wrapV);
// The unwrapping before a conversion shared by both spline surfaces (see
// GU_PrimNURBMesh::unwrapForConversion).
void GUunwrapForConversion(GEO_Hull &hull, unsigned flags);
// The end of a conversion between the two spline surfaces: made takes the
// parameters' surface type and is raised to their orders, and with
// keepGroups joins every group of src. made (of either class) is returned.
GEO_Primitive *GUfinishSurfaceConversion(const GEO_Primitive &src, GEO_Primitive *made,
                                         const GU_ConvertParms &parms);
// Converts the working copy of a re-basing to type with the given orders
// (the copy is replaced); when that fails the copy is deleted with its
// points. The new primitive, or null.
GEO_Primitive *GUconvertBasisCopy(GEO_Primitive *copy, unsigned type, int uOrder, int vOrder);
// The working copy of a re-basing of either spline surface: a copy of src
// raised to uOrder and vOrder, each direction closed (open 0) or opened
// keeping its shape on new points (open set). Null for a type other than
// the two spline surfaces, an order below src's own or above the largest,
// or a failed raise (the copy then goes with its points).
GEO_SplineSurface *GUrebasingCopy(GEO_SplineSurface &src, unsigned type, int uOrder, int vOrder,
                                  int openU, int openV);
// Fills piece's grid from src's: along u (alongU) piece's columns are src's
// from column first on, coming round past the last one (along v rows),
// the other direction line for line.
void GUcopyPieceLines(GEO_Hull &piece, const GEO_Hull &src, int alongU, int first);
// The detail an isoparm curve of surf goes into: detail, or surf's own when
// detail is null; null when that is not a utility detail. own tells whether
// it is surf's own detail.
GU_Detail *GUisoparmDetail(const GEO_Primitive &surf, GU_Detail *detail, int &own);
// An empty isoparm curve of surf along u (alongU) or v in detail (see
// GUisoparmDetail): build(detail, vertexCount, wrapped) makes it, then it
// takes the direction's basis b and, in surf's own detail, surf's
// primitive values. Null without a detail, a basis or a built curve.
template <typename Curve, typename Build>
Curve *
GUisoparmCurve(GEO_SplineSurface &surf, int alongU, const GB_Basis *b, GU_Detail *detail,
               Build build)
{
    int own = 0;
    GU_Detail *gdp = GUisoparmDetail(surf, detail, own);
    if (!gdp || !b)
        return nullptr;
    Curve *c = build(gdp, int(alongU ? surf.getNumCols() : surf.getNumRows()),
                     alongU ? surf.isWrappedU() : surf.isWrappedV());
    if (!c)
        return nullptr;
    c->getBasis()->copy(*b);
    if (own)
        c->copyAttributes(surf);
    return c;
}

class GU_PrimNURBMesh : public GEO_PrimNURBMesh, public GU_SplineSurface {
public:
    // Adds one to the utility detail's count of metaball-like primitives
    // (which counts spline surfaces too); the destructor takes it off.
    explicit GU_PrimNURBMesh(GEO_Detail *owner);
    ~GU_PrimNURBMesh() override;

    using GU_SplineSurface::notify;

    // Appends a NURB surface of rows x cols control vertices (each on a new
    // point with appendPoints) with uniform knots from 0 in steps of 1 in each
    // direction. A direction with n vertices and order k has n + k knots
    // when open, n + 2k - 1 when wrapped and n + k + 1 when wrapped and
    // end-interpolated. Null, with nothing left in the detail (neither the
    // primitive nor its points), for an order outside 2..11, a grid
    // outside the detail's element limit or a count the basis refuses.
    static GU_PrimNURBMesh *build(GU_Detail *detail, int rows, int cols, int uOrder, int vOrder,
                                  int wrapU = 0, int wrapV = 0, int endInterpU = 1,
                                  int endInterpV = 1, int surfaceType = 4, int appendPoints = 1,
                                  UT_Interrupt *interrupt = nullptr);
    // Sizes the grid and installs the two uniform bases; 0, or -1. A
    // failure after the grid was sized leaves the grid as it is.
    int initSurface(int rows, int cols, int uOrder, int vOrder, int wrapU, int wrapV,
                    int endInterpU, int endInterpV, int surfaceType, int appendPoints,
                    UT_Interrupt *interrupt = nullptr);

    // -- GEO_Primitive / GU_Primitive -------------------------------------------
    GEO_PrimitiveInterface *castToGUPrimitive() override { return this; }
    GEO_Primitive *getPrimitive() override { return this; }
    // The geometry layer's change hook: every cache of the surface is dirty.
    void notify() override { GU_SplineSurface::notify(GU_CACHE_ALL); }
    // To a Bezier surface (toType including the Bezier bit) through
    // toBezier, given the parameters' surface type and raised to their
    // orders, joining the source's groups with keepGroups; other targets
    // take the shared spline-surface conversion.
    GEO_Primitive *convertNew(GU_ConvertParms &parms) override;

    // -- GEO_Hull
    // ----------------------------------------------------------------- The
    // surface point at breakpoint (uIndex, vIndex); -1, with pos left as it was,
    // for an index outside the breakpoints.
    int evaluateBreakpoint(int uIndex, int vIndex, UT_Vector4 &pos) const override;

    // -- The NURB surface's own
    // --------------------------------------------------- The same shape as a
    // Bezier surface: a clamped copy on points of its own (clamping frees points
    // into pointGroup) gets every breakpoint to multiplicity order - 1, and the
    // new surface takes its vertices and points. The copy then goes into
    // primitiveGroup (the caller deletes it) or is deleted at once keeping its
    // points. Null when it cannot be made.
    GU_PrimBezierMesh *toBezier(GB_PointGroup *pointGroup, GB_PrimitiveGroup *primitiveGroup);
    // A changed copy: type GEOPRIMNURBSURF or GEOPRIMBEZSURF, orders raised
    // to uOrder and vOrder (never lowered), each direction closed (open 0)
    // or opened keeping its shape (open set), end interpolation switched as
    // asked (a Bezier target is always end-interpolated), then converted to
    // the type. Null for another type, a lower order or a failed step.
    GEO_Primitive *convertBasis(unsigned type, int uOrder, int vOrder, int openU, int openV,
                                int endInterpU, int endInterpV) override;
    // Flag bits of unwrapForConversion.
    enum : unsigned {
        GU_UNWRAP_KEEP_U = 0x1,
        GU_UNWRAP_KEEP_V = 0x2,
        GU_UNWRAP_SEAM_ROW = 0x10,
        GU_UNWRAP_SEAM_COL = 0x20,
        GU_UNWRAP_NONE = 0x100
    };
    // Prepares the surface for a conversion to a type without wraps: bit 0 keeps
    // U closed, bit 1 keeps V closed; otherwise a closed direction is opened, and
    // with bit 5 (U) or bit 4 (V) a last line is appended on line 0's points with
    // its vertex values. Bit 8 does nothing at all. Always 0.
    int unwrapForConversion(unsigned flags);
    // An empty NURB curve matching the U (V) direction: as many vertices as
    // columns (rows), the same order, closure and knots, built in detail
    // (null: the surface's own, which also copies the primitive values).
    GU_PrimNURBCurve *makeUCurve(int appendPoints, GU_Detail *detail) override;
    GU_PrimNURBCurve *makeVCurve(int appendPoints, GU_Detail *detail) override;
    // The piece between U knots u0 and u1. A negative *k0 (*k1) first
    // inserts u0 (u1) to full multiplicity and reports the index of its
    // first knot (from index 1, or -1). With create, a new open,
    // end-interpolated surface on points of its own over the columns
    // between; else, or when an index is missing, null (the inserted knots
    // stay).
    GU_PrimNURBMesh *cutU(float u0, float u1, int *k0, int *k1, int create) override;
    GU_PrimNURBMesh *cutV(float v0, float v1, int *k0, int *k1, int create) override;
    // Opens a surface closed in U (V) at u (v), keeping its shape; open
    // surfaces are left alone.
    void openAtU(float u) override;
    void openAtV(float v) override;

private:
    // toBezier of an open surface with clamped knots: the textbook
    // decomposition of every line on homogeneous values (position and
    // float attributes) into the points of the new surface.
    GU_PrimBezierMesh *directBezier();
    // The shared bodies of the U and V forms.
    GU_PrimNURBCurve *makeCurve(int alongU, int appendPoints, GU_Detail *detail);
    GU_PrimNURBMesh *cut(int alongU, float x0, float x1, int *k0, int *k1, int create);
    // The ends of a piece inserted to full multiplicity (see cutU), and the
    // knots of the piece over the lines *k0 - 1 .. *k1 + order - 2 in
    // piece: false when there is no such piece.
    bool cutEnds(int alongU, float x0, float x1, int *k0, int *k1, GB_NURBBasis &piece);
    void openAt(int alongU, float x);
    // Inserts x to full multiplicity carrying the detail's float vertex
    // (else point) values; 0 or -1.
    int insertFull(int alongU, float x);
    // insertFull at x0, then at x1, in one pass over the grid.
    int insertFullPair(int alongU, float x0, float x1);

public:
    // -- Interpolation, knot reduction and approximation --------------------
    // (gu/spline/GU_NURBSurfaceInterp.cpp, GU_NURBSurfaceReduce.cpp,
    // GU_NURBSurfaceFit.cpp; the rules are those of gu/spline/GU_NURBSurfaceFitting.h)
    // The surface through every point of the grid (rows along V); 0 done, 1
    // refused or not solved, 2 interrupted (the surface unchanged then).
    int interpolate(const GEO_PointGrid &grid, int uOrder, int vOrder, int wrapU, int wrapV,
                    int surfaceType, int paramMethodU, int paramMethodV, int averageKnotsU,
                    int averageKnotsV, const UT_VectorF *uParams, const UT_VectorF *vParams,
                    UT_Interrupt *interrupt);
    // The same with one more control vertex at each end of an open direction
    // of 4 or more points and vanishing second rates there (orders 4 and up).
    int interpolateCubicEnds(const GEO_PointGrid &grid, int uOrder, int vOrder, int wrapU,
                             int wrapV, int surfaceType, int paramMethodU, int paramMethodV,
                             int averageKnotsU, int averageKnotsV, const UT_VectorF *uParams,
                             const UT_VectorF *vParams, UT_Interrupt *interrupt);
    int reduceKnots(const UT_VectorF &uParams, const UT_VectorF &vParams, UT_MatrixF &errors,
                    float tolerance, int minRemoveU, int minRemoveV, GB_PointGroup *pointGroup,
                    UT_Interrupt *interrupt);
    int reduceKnotsOnce(int direction, int maxRows, int maxCols, const UT_VectorF &uParams,
                        const UT_VectorF &vParams, UT_MatrixF &errors, float tolerance,
                        GB_PointGroup *pointGroup, int *lastColumn, int *lastRow,
                        UT_Interrupt *interrupt);
    int reduceKnotsTo(int direction, int maxRows, int maxCols, const UT_VectorF &uParams,
                      const UT_VectorF &vParams, UT_MatrixF &errors, float tolerance,
                      GB_PointGroup *pointGroup, int *lastColumn, int *lastRow,
                      int *breakpointCount, UT_Interrupt *interrupt);
    int removeKnotUnshared(int direction, int r, int s, float tolerance,
                           GB_PointGroup *pointGroup, int unsharePoints, UT_Interrupt *interrupt);
    // Few control vertices within tolerance of the grid; 0 done, 1 refused
    // or a solve failed, 2 interrupted.
    int approximate(const GEO_PointGrid &grid, int uOrder, int vOrder, int wrapU, int wrapV,
                    int surfaceType, float tolerance, float smoothing, int uRaiseMode,
                    int vRaiseMode, UT_Interrupt *interrupt);
    // -- Breakpoint editing --
    // (GU_NURBSurfaceEdit.cpp) With even orders of at least 4 in both
    // directions the breakpoint pairs (uBreaks[i], vBreaks[i]) move (or
    // are transformed) and the surface is solved to pass through every
    // breakpoint, so the others stay; in a closed direction the first
    // breakpoint and its repeat move together. Other orders use the
    // geometry layer's solve, and so does a move whose refit cannot be
    // made (a singular line, or a surface over the work bound). Rewritten
    // points go into group. 0, or -1 for a bad pair or when the solve
    // fails too (the surface is then unchanged).
    int translateBreakpointsEvenOrder(const std::vector<int> &uBreaks,
                                      const std::vector<int> &vBreaks, const UT_Vector3 &delta,
                                      GB_PointGroup *group) override;
    int transformBreakpointsEvenOrder(const std::vector<int> &uBreaks,
                                      const std::vector<int> &vBreaks, const UT_Matrix4 &xform,
                                      GB_PointGroup *group) override;
    // The grid of the surface's breakpoints: one row per V breakpoint, one
    // entry per U breakpoint (a closed direction's last repeating its
    // first), each a position with w 1. 0, or -1 without bases.
    int sampleBreakpoints(GU_RowMatrix &grid) const;
    // Solves the control points so the surface passes through grid (as
    // sampleBreakpoints lays it out) at its breakpoints: every grid row as
    // a line in U, then every column of that result as a line in V, each
    // keeping the current surface's rates at its ends and repeated knots.
    // Rewritten points go into movedPoints. 0, or -1 when the orders are
    // odd or below 4, the grid does not match the breakpoints, a line is
    // singular or the lines' dense solves together would pass
    // GU_BREAKPOINT_FIT_MAX_WORK (nothing then changes).
    int fitToBreakpoints(GU_RowMatrix &grid, GB_PointGroup *movedPoints);
    // -- Edge deletion --------------------------------------------------------
public:
    // Cuts the surface along the hull edges of the list, as deleting them
    // from an edge selection does: a whole row (column) of edges splits the
    // surface there, every edge between two rows (columns) removes that
    // band. The pieces are new surfaces on the surface's points (new points
    // along a cut line on one side), a closed direction first opened where
    // its closing edges are; the surface itself is left for the caller. -2
    // when pieces were cut, 0 when nothing was cut and every listed edge of
    // the grid was used, -1 otherwise; out's bits of listed edges no cut
    // used are cleared. The answer follows the meshes' cut: -2 tells the
    // caller to delete the surface, which the cut surfaces replace. Answering -2
    // only when as many edges as vertices are marked would leave the whole
    // surface beside the surfaces cut from it after every cut.
    int deleteEdges(const class UT_LinkList &edges, class UT_BitArray &out);
    // Removes the rows and columns whose vertices all lie on points of group
    // (the selected points; this geometry keeps selections as point groups,
    // so a null group selects nothing). The bits of selection above the
    // low nine are handed to the hull's removal with the wrap bits. -2 when
    // every vertex is selected (the caller deletes the surface), 0 when
    // nothing is selected or lines were removed, -1 when nothing could go:
    // no whole line selected, or a removal that would leave fewer lines
    // than the order, in which case nothing changes. After a removal group
    // keeps only the selected points the surface no longer uses.
    int deleteSelectedHullLines(int selection, class GB_Group *group);
    // Point deletion: the hull's whole-line rule, refused (-1, nothing
    // changed) where the bases could not follow the removal.
    int deletePointGroupRefs(const GB_PointGroup &points) override;
    // A new open surface over rows r1..r2 and columns c1..c2 (cut flag bits
    // 0x4/0x8/0x10/0x20: new points along row r1, column c1, row r2, column
    // c2), of the same orders where the counts allow (lower otherwise); the
    // knots of the range with their ends clamped.
    void extractPiece(int r1, int c1, int r2, int c2, unsigned flags) override;
    // The most arithmetic a refit may take: the sum over its lines of the
    // control count cubed. Counts come from synth geometry, and a refit of
    // thousands of controls a line would hold the cook for hours.
    static constexpr double GU_BREAKPOINT_FIT_MAX_WORK = 1 << 28;
};
