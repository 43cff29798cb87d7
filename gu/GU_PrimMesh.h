// The polygon mesh of the utility detail: a rows x columns grid of vertices
// with the builder, conversion to polygons and other meshes, per-quad
// normals, the ray test, piece extraction and isoparametric curves.
#pragma once

#include "geo/GEO_PrimMesh.h"
#include "gu/GU_Primitive.h"

#include <vector>

class GEO_PrimPoly;
class UT_BitArray;
class UT_LinkList;
class GU_Detail;
class UT_Interrupt;

// The largest vertex grid a mesh builder accepts (rows x columns). Grids
// come from synth parameters, so the count is bounded before anything is
// allocated.
enum : long long { GU_MESH_MAX_VERTICES = 1LL << 22 };

// The polygons a rows x cols grid (wrapped in U across the columns, in V
// across the rows) becomes for a connectivity style, in the order the mesh
// conversion makes them: whole rows, whole columns, or per grid quad one
// quad or two triangles. make(n, open, rows, cols) gets each polygon's n
// grid positions and answers false to stop; false when stopped.
template <typename Make>
bool
GUforEachGridPolygon(unsigned R, unsigned C, int wu, int wv, int style, Make &&make)
{
    if (style == GEO_HULL_ROWS || style == GEO_HULL_ROWCOL) {
        std::vector<unsigned> rr(C), cc(C);
        for (unsigned c = 0; c < C; c++)
            cc[c] = c;
        for (unsigned r = 0; r < R; r++) {
            rr.assign(C, r);
            if (!make(int(C), !wu, rr.data(), cc.data()))
                return false;
        }
    }
    if (style == GEO_HULL_COLS || style == GEO_HULL_ROWCOL) {
        std::vector<unsigned> rr(R), cc(R);
        for (unsigned r = 0; r < R; r++)
            rr[r] = r;
        for (unsigned c = 0; c < C; c++) {
            cc.assign(R, c);
            if (!make(int(R), !wv, rr.data(), cc.data()))
                return false;
        }
    }
    if (style >= GEO_HULL_TRI && R >= 2 && C >= 2) {
        unsigned quadsU = C - 1 + unsigned(wu ? 1 : 0), quadsV = R - 1 + unsigned(wv ? 1 : 0);
        for (unsigned r = 0; r < quadsV; r++) {
            unsigned r1 = (r + 1) % R;
            for (unsigned c = 0; c < quadsU; c++) {
                unsigned c1 = (c + 1) % C;
                if (style == GEO_HULL_QUAD) {
                    const unsigned qr[4] = {r, r, r1, r1}, qc[4] = {c, c1, c1, c};
                    if (!make(4, 0, qr, qc))
                        return false;
                } else if (style == GEO_HULL_ALTTRI && ((r + c) & 1u)) {
                    const unsigned ar[3] = {r, r, r1}, ac[3] = {c, c1, c};
                    const unsigned br[3] = {r, r1, r1}, bc[3] = {c1, c1, c};
                    if (!make(3, 0, ar, ac) || !make(3, 0, br, bc))
                        return false;
                } else {
                    const unsigned ar[3] = {r, r, r1}, ac[3] = {c, c1, c1};
                    const unsigned br[3] = {r, r1, r1}, bc[3] = {c, c1, c};
                    if (!make(3, 0, ar, ac) || !make(3, 0, br, bc))
                        return false;
                }
            }
        }
    }
    return true;
}

class GU_PrimMesh : public GEO_PrimMesh, public GU_Primitive {
public:
    explicit GU_PrimMesh(GEO_Detail *owner) : GEO_PrimMesh(owner) {}
    ~GU_PrimMesh() override {}

    using GEO_PrimMesh::notify;

    // Appends a mesh to gdp and builds its grid; null when the grid could
    // not be made (nothing is then left in gdp). A grid of 50 or more rows
    // or columns polls interrupt while it makes points (null: no polls).
    static GU_PrimMesh *build(GU_Detail *gdp, int rows, int cols, int surfaceType, int wrapU,
                              int wrapV, int appendPoints, UT_Interrupt *interrupt = nullptr);
    // Sizes the grid, sets wraps and connectivity and, with appendPoints,
    // gives every vertex its own new point (row-major). 1, or 0 when the
    // grid cannot be sized or the point loop was interrupted: the mesh is
    // then deleted with the points it made.
    int buildGrid(int rows, int cols, int surfaceType, int wrapU, int wrapV, int appendPoints,
                  UT_Interrupt *interrupt = nullptr);

    // -- GU_Primitive --------------------------------------------------------
    GEO_PrimitiveInterface *castToGUPrimitive() override { return this; }
    GEO_Primitive *convert(GU_ConvertParms &parms, GB_PointGroup *deletePoints) override;
    GEO_Primitive *convertNew(GU_ConvertParms &parms) override;
    GEO_Primitive *getPrimitive() override { return this; }
    void accumulateNormal(int offset) override;
    int intersectRay(const UT_Vector3 &org, const UT_Vector3 &dir, float tmax, float tol,
                     float *dist, UT_Vector3 *pos, UT_Vector3 *nml, int boundary = 0,
                     float *u = nullptr, float *v = nullptr, int = 0) override;
    GU_RayIntersect *getRayIntersector(int *created) override;

    // The shared body of convert (replace 1: the result uses the mesh's
    // points) and convertNew (replace 0: new points). Polygons (0x1),
    // meshes (0x10) and spline surfaces (0x20, 0x40).
    GEO_Primitive *convertMesh(GU_ConvertParms &parms, int replace);
    // The hull of type (mesh, NURB or Bezier surface) that represents the
    // mesh exactly, each direction wrapped or opened (a repeated last line)
    // as asked; null for another type or orders below 2.
    GEO_Primitive *convertToHull(unsigned type, int orderU, int orderV, int openU, int openV);
    // The mesh's grid as the control points of a NURB or Bezier surface of
    // the asked orders (2 with linear, else at most the line counts), on
    // the mesh's points (replace) or new ones. Null when it cannot be built.
    GEO_Primitive *convertToSplineSurface(GU_ConvertParms &parms, int replace);
    // The spline hull of convertToHull: every mesh span one polynomial
    // piece of the orders, its inner control points on the straight line.
    GEO_Primitive *convertToSplineHull(unsigned type, int orderU, int orderV, int openU,
                                       int openV);
    // Fills the hull's control points inside the spans by degree
    // elevation of the linear spans: the k-th of a span of degree d weighs
    // its ends by row k of an order-2 basis's elevation table (about
    // (1 - k/d) P0 + (k/d) P1), positions and float point values alike.
    void fillSpanControlPoints(GEO_Hull *hull, int degreeU, int degreeV);

    // The normal of grid quad (r, c): the negated Newell sum of its corners
    // made unit length (unless tiny or unit), added to the points'
    // three floats at offset when offset >= 0.
    UT_Vector3 addQuadNormal(unsigned r, unsigned c, int offset);
    // What accumulateNormal adds, added by point number into sums (three
    // floats a point, points numbered count and above left out) instead
    // of into the points' values: the same sums in the same order.
    void accumulateNormalInto(float *sums, unsigned count) const;

    // One grid quad against the ray: 1 with t and the unit normal on a hit
    // with 0 <= t < tmax.
    int intersectQuad(unsigned r, unsigned c, const UT_Vector3 &org, const UT_Vector3 &dir,
                      float tmax, float &t, UT_Vector3 &nml) const;
    // The local (u, v) of p within grid quad (r, c) by inverse bilinear
    // interpolation; 1 when found.
    int quadParameters(unsigned r, unsigned c, const UT_Vector3 &p, const UT_Vector3 &nml,
                       float &u, float &v) const;
    // The open sides' edges near the ray within tol; 1 on a hit.
    int intersectBoundary(const UT_Vector3 &org, const UT_Vector3 &dir, float tmax, float tol,
                          float *dist, UT_Vector3 *pos, float *u, float *v) const;

    // A new mesh of rows r1..r2 and columns c1..c2 (flag bits: 0x1/0x2
    // wrapped in U/V, 0x4 new points along row r1, 0x8 along column c1,
    // 0x10 along row r2, 0x20 along column c2); null when empty.
    GU_PrimMesh *extractPieceMesh(int r1, int c1, int r2, int c2, unsigned flags);
    void extractPiece(int r1, int c1, int r2, int c2, unsigned flags) override
    {
        extractPieceMesh(r1, c1, r2, c2, flags);
    }

    // A polygon through the mesh at unit u (across the rows) or unit v
    // (across the columns), in dst or, when null, in the mesh's detail with
    // the primitive attributes; null on failure.
    GEO_PrimPoly *isoparmU(float u, GU_Detail *dst);
    GEO_PrimPoly *isoparmV(float v, GU_Detail *dst);

    // Opens a U (V) wrapped mesh at unit u (v): the column (row) there is
    // found or inserted, made the first, and repeated with copied points as
    // the closing last one. Nothing for an open direction.
    void openAtU(float u);
    void openAtV(float v);
    // The columns (rows) between unit a and b as a new open mesh with new
    // points. A negative *i1 (*i2) is replaced by the index found or
    // inserted at a (b); without make only the indices are found (null).
    GU_PrimMesh *extractU(float a, float b, int *i1, int *i2, int make);
    GU_PrimMesh *extractV(float a, float b, int *i1, int *i2, int make);

    // Cuts the mesh into pieces along the grid edges of the list (new
    // meshes through extractPiece; the mesh itself stays for the caller);
    // out's bits of listed edges that no cut used are cleared. -2 when
    // pieces were cut, -1 when nothing was cut and some listed edge went
    // unused, else 0.
    int cutAlongEdges(const UT_LinkList &edges, UT_BitArray &out, unsigned flags = 0);

private:
    // The unit normal of grid quad (r, c) and its four points; false (n
    // zero) when a corner has no point.
    bool quadUnitNormal(unsigned r, unsigned c, GEO_Point *pts[4], UT_Vector3 &n) const;
    // The grid quads that carry a normal, false for none (a surface type
    // without faces, fewer than two rows or columns).
    bool quadCounts(unsigned &quadsU, unsigned &quadsV) const;

    GEO_PrimPoly *isoparm(int alongRows, float t, GU_Detail *dst);
    GEO_Primitive *convertToPolygons(GU_ConvertParms &parms, int replace);
    int indexAt(int alongU, float t);
    void openAt(int alongU, float t);
    GU_PrimMesh *extract(int alongU, float a, float b, int *i1, int *i2, int make);
};
