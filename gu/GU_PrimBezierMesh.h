// The Bezier surface of the utility detail: the geometry surface with the
// spline-surface utility part (caches, normals, ray queries, conversion
// entry points) as its second base. It adds the builder, the exact
// conversion to NURB form, re-basing, the split into single patches and
// the unwrapping done before a conversion.
#pragma once

#include "geo/GEO_PrimBezierMesh.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimSplineSurface.h"

class GB_PrimitiveGroup;
class GU_Detail;
class GU_PrimNURBMesh;

class GU_PrimBezierMesh : public GEO_PrimBezierMesh, public GU_SplineSurface {
public:
    // Adds one to the utility detail's count of metaball-like primitives
    // (which counts spline surfaces too); the destructor takes it off.
    explicit GU_PrimBezierMesh(GEO_Detail *owner);
    ~GU_PrimBezierMesh() override;

    using GU_SplineSurface::notify;

    // Appends a Bezier surface of rows x cols control vertices (each on a
    // new point with appendPoints) with breakpoints 0, 1, 2, ... in each
    // direction. A direction of order k >= 3 needs n = 1 (open) or 0
    // (wrapped) modulo k - 1 vertices; order 2 needs two vertices unless
    // wrapped. Order 0 builds a linear basis; a negative order counts as
    // linear and its basis is a cubic one (one cubic span). Null, with
    // nothing left in the detail, for order 1 or above 11, a grid outside
    // the detail's element limit or a count that does not fit.
    static GU_PrimBezierMesh *build(GU_Detail *detail, int rows, int cols, int uOrder, int vOrder,
                                    int wrapU = 0, int wrapV = 0, int surfaceType = 4,
                                    int appendPoints = 1, UT_Interrupt *interrupt = nullptr);
    // Checks the counts, sizes the grid and installs the breakpoints; 0, or
    // -1 (order 1, orders above 11 and counts that do not fit change
    // nothing).
    int initSurface(int rows, int cols, int uOrder, int vOrder, int wrapU, int wrapV,
                    int surfaceType, int appendPoints, UT_Interrupt *interrupt = nullptr);
    // The number of breakpoints a direction of n vertices and order k gets
    // (closed: wrapped), or -1 when the count does not fit.
    static int breakpointCount(int n, int k, int closed);

    // -- GEO_Primitive / GU_Primitive -------------------------------------------
    GEO_PrimitiveInterface *castToGUPrimitive() override { return this; }
    GEO_Primitive *getPrimitive() override { return this; }
    // The geometry layer's change hook: every cache of the surface is dirty.
    void notify() override { GU_SplineSurface::notify(GU_CACHE_ALL); }
    // To a NURB surface (toType including the NURB bit) through toNURB,
    // given the parameters' surface type and raised to their orders,
    // joining the source's groups with keepGroups; other targets take the
    // shared spline-surface conversion.
    GEO_Primitive *convertNew(GU_ConvertParms &parms) override;

    // -- The Bezier surface's own
    // ------------------------------------------------- The same shape as an
    // end-interpolated NURB surface on points of its own: every interior
    // breakpoint a knot of multiplicity order - 1. Null when the NURB surface
    // cannot be built.
    GU_PrimNURBMesh *toNURB();
    // A changed copy: type GEOPRIMNURBSURF or GEOPRIMBEZSURF, orders raised
    // to uOrder and vOrder (never lowered), each direction closed (open 0)
    // or opened keeping its shape with a last line repeating line 0 on new
    // points (open set), then converted to the type. The end-interpolation
    // arguments are not read. Null for another type, a lower order or a
    // failed step.
    GEO_Primitive *convertBasis(unsigned type, int uOrder, int vOrder, int openU, int openV,
                                int endInterpU, int endInterpV) override;
    // As GU_PrimNURBMesh::unwrapForConversion; a Bezier surface opened
    // without a seam line also loses the closing span's interior lines, so
    // that its counts stay whole.
    int unwrapForConversion(unsigned flags);
    // An empty Bezier curve matching the U (V) direction: as many vertices
    // as columns (rows), the same order, closure and breakpoints, built in
    // detail (null: the surface's own, which also copies the primitive
    // values).
    GU_PrimBezierCurve *makeUCurve(int appendPoints, GU_Detail *detail) override;
    GU_PrimBezierCurve *makeVCurve(int appendPoints, GU_Detail *detail) override;
    // The piece between parameters u0 and u1. A negative *k0 (*k1) first
    // makes u0 (u1) a breakpoint and reports its column (row) index,
    // breakpoint index times (order - 1), or -1. With create, a new open
    // surface on points of its own over the columns between; else, or when
    // an index is missing, null (the inserted breakpoints stay).
    GU_PrimBezierMesh *cutU(float u0, float u1, int *k0, int *k1, int create) override;
    GU_PrimBezierMesh *cutV(float v0, float v1, int *k0, int *k1, int create) override;
    // Opens a surface closed in U (V) at u (v), keeping its shape: u
    // becomes the first breakpoint and the last one, a period later. Open
    // surfaces are left alone.
    void openAtU(float u) override;
    void openAtV(float v) override;
    // One surface of order x order control vertices per patch (a closed
    // direction of one span stays closed, with one line fewer), on points
    // of its own carrying the point and vertex values, joining group. With
    // force 0 a surface of a single patch makes nothing. The number made,
    // or -1 when a patch could not be built (the patches made stay).
    int splitIntoPatches(int force, int appendPoints, GB_PrimitiveGroup *group);

private:
    // The shared bodies of the U and V forms.
    GU_PrimBezierCurve *makeCurve(int alongU, int appendPoints, GU_Detail *detail);
    GU_PrimBezierMesh *cut(int alongU, float x0, float x1, int *k0, int *k1, int create);
    void openAt(int alongU, float x);
    // Makes x a breakpoint (carrying the detail's float vertex, else
    // point, values) and answers its line index, or -1.
    int breakpointLine(int alongU, float x);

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
    // used are cleared. -2 tells the caller to delete the surface the
    // cut surfaces replace (see GU_PrimNURBMesh::deleteEdges).
    int deleteEdges(const class UT_LinkList &edges, class UT_BitArray &out);
    // Removes the rows and columns whose vertices all lie on points of group
    // (the selected points; this geometry keeps selections as point groups,
    // so a null group selects nothing). The bits of selection above the
    // low nine are handed to the hull's removal with the wrap bits. -2 when
    // every vertex is selected (the caller deletes the surface), 0 when
    // nothing is selected or lines were removed, -1 when nothing could go:
    // no whole line selected, or a removal that would leave fewer lines
    // than the order or lines outside whole spans, in which case nothing changes. After a removal group
    // keeps only the selected points the surface no longer uses.
    int deleteSelectedHullLines(int selection, class GB_Group *group);
    // Point deletion: the hull's whole-line rule, refused (-1, nothing
    // changed) where the bases could not follow the removal.
    int deletePointGroupRefs(const GB_PointGroup &points) override;
    // A new open surface over rows r1..r2 and columns c1..c2 (cut flag bits
    // 0x4/0x8/0x10/0x20: new points along row r1, column c1, row r2, column
    // c2): a range of whole spans keeps its order and its shape, another
    // takes the highest order whose spans it fills.
    void extractPiece(int r1, int c1, int r2, int c2, unsigned flags) override;
};
