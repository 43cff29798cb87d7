// Patch meshes over hulls and over grids of faces: the grid recovered from
// shared points, the sizes of the sampled meshes, their points against a
// numpy bicubic, and what happens to the sources when a patch fails or is
// stopped.
#include "gu/poly/GU_PolyPatch.h"

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimPoly.h"
#include "tests/gu/GuPollWatch.h"
#include "tests/sop/PatchRef.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

class GU_PolyPatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gutest::stopWatchingPolls();
        UTgetErrorManager()->clearErrors();
    }
    void TearDown() override
    {
        gutest::stopWatchingPolls();
        UTgetErrorManager()->clearErrors();
    }
};

void
patchPoints(GU_Detail &d, int n)
{
    for (int i = 0; i < n; i++)
        d.appendPoint()->setPos(UT_Vector4(float(i), float(i % 3), 0, 1));
}

GEO_PrimPoly *
patchFace(GU_Detail &d, const std::vector<int> &pts, bool closed)
{
    auto *poly = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
    for (int p : pts)
        poly->appendVertex(d.point(unsigned(p)));
    if (closed)
        poly->close();
    return poly;
}

// Quadrilaterals over rows x cols points numbered row by row; wrapped in U
// the last column joins the first, wrapped in V the last row the first.
void
patchQuadGrid(GU_Detail &d, int rows, int cols, bool wrapU, bool wrapV = false)
{
    patchPoints(d, rows * cols);
    const int quads = wrapU ? cols : cols - 1;
    const int bands = wrapV ? rows : rows - 1;
    for (int r = 0; r < bands; r++)
        for (int c = 0; c < quads; c++) {
            const int c1 = (c + 1) % cols, r1 = (r + 1) % rows;
            patchFace(d, {r * cols + c, r * cols + c1, r1 * cols + c1, r1 * cols + c}, true);
        }
}

// The same cells, each split along its diagonal from its first corner into
// two triangles.
void
patchTriangleGrid(GU_Detail &d, int rows, int cols, bool wrapU, bool wrapV)
{
    patchPoints(d, rows * cols);
    const int cells = wrapU ? cols : cols - 1;
    const int bands = wrapV ? rows : rows - 1;
    for (int r = 0; r < bands; r++)
        for (int c = 0; c < cells; c++) {
            const int r1 = (r + 1) % rows, c1 = (c + 1) % cols;
            const int a = r * cols + c, b = r * cols + c1, e = r1 * cols + c1, f = r1 * cols + c;
            patchFace(d, {a, b, e}, true);
            patchFace(d, {a, e, f}, true);
        }
}

// A grid of rows x cols points numbered row by row, closed in both
// directions, cell after cell: quadrilaterals, or each cell split along
// its diagonal from its first corner into two triangles.
void
patchTorus(GU_Detail &d, int rows, int cols, bool triangles)
{
    patchPoints(d, rows * cols);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            const int r1 = (r + 1) % rows, c1 = (c + 1) % cols;
            const int a = r * cols + c, b = r * cols + c1, e = r1 * cols + c1, f = r1 * cols + c;
            if (triangles) {
                patchFace(d, {a, b, e}, true);
                patchFace(d, {a, e, f}, true);
            } else {
                patchFace(d, {a, b, e, f}, true);
            }
        }
}

// A rows x cols torus of triangles whose diagonals alternate: cells with
// an even row + column are split from their first corner, the others from
// their second, so the points are used by eight and four triangles in
// turn.
void
patchAlternatingTorus(GU_Detail &d, int rows, int cols)
{
    patchPoints(d, rows * cols);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            const int r1 = (r + 1) % rows, c1 = (c + 1) % cols;
            const int a = r * cols + c, b = r * cols + c1, e = r1 * cols + c1, f = r1 * cols + c;
            if ((r + c) % 2 == 0) {
                patchFace(d, {a, b, e}, true);
                patchFace(d, {a, e, f}, true);
            } else {
                patchFace(d, {a, b, f}, true);
                patchFace(d, {b, e, f}, true);
            }
        }
}

// Polylines over 3 x 4 points numbered row by row: the rows (open) and the
// columns (closed), rows first or columns first.
void
patchRowsAndColumns(GU_Detail &d, bool rowsFirst)
{
    patchPoints(d, 12);
    for (int pass = 0; pass < 2; pass++) {
        if ((pass == 0) == rowsFirst) {
            for (int r = 0; r < 3; r++)
                patchFace(d, {4 * r, 4 * r + 1, 4 * r + 2, 4 * r + 3}, false);
        } else {
            for (int c = 0; c < 4; c++)
                patchFace(d, {c, c + 4, c + 8}, true);
        }
    }
}

GB_PrimitiveGroup *
patchAll(GU_Detail &d)
{
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("all", 0);
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        g->add(d.primitive(i));
    return g;
}

// A rows x cols mesh with its own points at gently varying positions.
GU_PrimMesh *
patchNet(GU_Detail &d, int rows, int cols, int wrapU = 0, int type = 4)
{
    GU_PrimMesh *m = GU_PrimMesh::build(&d, rows, cols, type, wrapU, 0, 1);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            (*m)(unsigned(r), unsigned(c))
                .getPt()
                ->setPos(UT_Vector4(float(c) + 0.1f * float(r * r), float(r),
                                    std::sin(float(r + 2 * c)), 1));
    return m;
}

TEST_F(GU_PolyPatchTest, MeshFromFacesInfersRowsColumnsAndWraps)
{
    struct Case {
        const char *name;
        std::function<void(GU_Detail &)> make;
        bool made;
        unsigned rows, cols;
        int type, wrapU, wrapV;
    };
    const Case cases[] = {
        {"3 x 4 quads over 4 x 5 points", [](GU_Detail &d) { patchQuadGrid(d, 4, 5, false); }, true,
         4, 5, 4, 0, 0},
        {"three 5-point polylines",
         [](GU_Detail &d) {
             patchPoints(d, 15);
             for (int f = 0; f < 3; f++)
                 patchFace(d, {5 * f, 5 * f + 1, 5 * f + 2, 5 * f + 3, 5 * f + 4}, false);
         },
         true, 3, 5, 0, 0, 0},
        {"three 5-point polylines, the first closed",
         [](GU_Detail &d) {
             patchPoints(d, 15);
             for (int f = 0; f < 3; f++)
                 patchFace(d, {5 * f, 5 * f + 1, 5 * f + 2, 5 * f + 3, 5 * f + 4}, f == 0);
         },
         true, 3, 5, 0, 1, 0},
        // The second polyline starts at point 1: the polylines are columns.
        {"three 4-point polylines across the numbering",
         [](GU_Detail &d) {
             patchPoints(d, 12);
             for (int f = 0; f < 3; f++)
                 patchFace(d, {f, f + 3, f + 6, f + 9}, f == 0);
         },
         true, 4, 3, 1, 0, 1},
        // Every point on two polylines; the first runs 0, 1, 2, 3 and gives
        // the columns, the closed column through point 0 the V wrap.
        {"rows then columns of polylines", [](GU_Detail &d) { patchRowsAndColumns(d, true); },
         true, 3, 4, 2, 0, 1},
        // The first polyline (0, 4, 8) is not the points in order: the
        // columns are one more than the place of the next row's point,
        // found on the cross line (the row 0, 1, 2, 3) as 1, so 2 columns
        // of 6 rows; the first polyline's closing wraps V.
        {"columns then rows of polylines", [](GU_Detail &d) { patchRowsAndColumns(d, false); },
         true, 6, 2, 2, 0, 1},
        // Point 0 is in eight triangles, point 1 in four: alternating, both
        // wraps; the next row's point 4 (from the second triangle through
        // point 0) gives 4 columns.
        {"a torus of alternating triangles",
         [](GU_Detail &d) { patchAlternatingTorus(d, 4, 4); }, true, 4, 4, 5, 1, 1},
        {"one hexagon",
         [](GU_Detail &d) {
             patchPoints(d, 6);
             patchFace(d, {0, 1, 2, 3, 4, 5}, true);
         },
         true, 1, 6, 4, 0, 0},
        {"a tube of quads", [](GU_Detail &d) { patchQuadGrid(d, 3, 6, true); }, true, 3, 6, 4, 1, 0},
        {"a torus of quads", [](GU_Detail &d) { patchTorus(d, 4, 5, false); }, true, 4, 5, 4, 1,
         1},
        // Closed across the rows: point 0 is in two quads, point 1 in four;
        // the next point in two (point 4, the end of the first row) gives
        // 5 columns, and the rows wrap.
        {"quads closed across the rows",
         [](GU_Detail &d) { patchQuadGrid(d, 4, 5, false, true); }, true, 4, 5, 4, 0, 1},
        // Triangles closed across the rows: point 0 in three, point 1 in
        // six, V wrap. The next row's point comes from the triangle through
        // point 0 that the reference list holds just before the first face
        // (the list runs from the last primitive to the first): 0, 6, 5
        // gives point 5, 5 columns without an added 1.
        {"triangles closed across the rows",
         [](GU_Detail &d) { patchTriangleGrid(d, 4, 5, false, true); }, true, 4, 5, 3, 0, 1},
        // Closed around the columns: points 0 and 1 in three triangles each,
        // U wrap.
        {"triangles closed around the columns",
         [](GU_Detail &d) { patchTriangleGrid(d, 4, 5, true, false); }, true, 4, 5, 3, 1, 0},
        // Every point in six triangles: the next row's point comes from the
        // first other triangle through point 0, the one below it.
        {"a torus of triangles", [](GU_Detail &d) { patchTorus(d, 4, 5, true); }, true, 4, 5, 3,
         1, 1},
        {"triangles whose first point has no second triangle",
         [](GU_Detail &d) {
             patchPoints(d, 4);
             patchFace(d, {0, 1, 2}, true);
             patchFace(d, {1, 3, 2}, true);
         },
         false, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        c.make(d);
        const unsigned before = d.numPrimitives();
        GU_PrimMesh *m = d.meshFromFaces(patchAll(d), 0);
        ASSERT_EQ(m != nullptr, c.made);
        if (!m) {
            EXPECT_EQ(d.numPrimitives(), before);
            continue;
        }
        EXPECT_EQ(m->getNumRows(), c.rows);
        EXPECT_EQ(m->getNumCols(), c.cols);
        EXPECT_EQ(m->getConnectivity(), c.type);
        EXPECT_EQ(m->isWrappedU(), c.wrapU);
        EXPECT_EQ(m->isWrappedV(), c.wrapV);
        // The mesh runs over the same points in number order.
        for (unsigned r = 0; r < c.rows; r++)
            for (unsigned k = 0; k < c.cols; k++)
                EXPECT_EQ((*m)(r, k).getPt()->getNum(), int(r * c.cols + k));
    }
}

TEST_F(GU_PolyPatchTest, OutputSizesFollowDivisionsClampsAndWraps)
{
    struct Case {
        const char *name;
        int rows, cols, wrapU;
        int closeU, clamp;
        unsigned outRows, outCols;
        int outWrapU;
    };
    const Case cases[] = {
        {"4 x 4 open, clamps off", 4, 4, 0, 2, 0, 5, 5, 0},
        {"2 x 2 clamped as the mesh is", 2, 2, 0, 2, 2, 5, 5, 0},
        {"4 x 6 wrapped in U", 4, 6, 1, 1, 0, 5, 24, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        patchNet(d, c.rows, c.cols, c.wrapU);
        GU_PolyPatchParms parms;
        parms.closeU = c.closeU;
        parms.firstUClamp = parms.lastUClamp = parms.firstVClamp = parms.lastVClamp = c.clamp;
        ASSERT_EQ(d.polyPatch(parms, nullptr), GU_PATCH_DONE);
        ASSERT_EQ(d.numPrimitives(), 1u);
        auto *m = dynamic_cast<GU_PrimMesh *>(d.primitive(0));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getNumRows(), c.outRows);
        EXPECT_EQ(m->getNumCols(), c.outCols);
        EXPECT_EQ(m->isWrappedU(), c.outWrapU);
        // The source and its points are gone.
        EXPECT_EQ(d.numPoints(), c.outRows * c.outCols);
    }
}

TEST_F(GU_PolyPatchTest, PointsEqualANumpyBicubic)
{
    struct Case {
        const char *name;
        int basis, wrapU, clamp, du, dv;
    };
    const Case cases[] = {
        {"Cardinal, clamped", 0, 0, 1, 4, 3},
        {"B-spline, clamped", 1, 0, 1, 3, 2},
        {"Cardinal, wrapped in U, open rows", 0, 1, 0, 2, 5},
        {"B-spline, wrapped in U", 1, 1, 1, 5, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GU_PrimMesh *src = patchNet(d, 5, 6, c.wrapU);
        GU_PolyPatchParms parms;
        parms.basis = c.basis;
        parms.closeU = c.wrapU;
        parms.firstUClamp = parms.lastUClamp = parms.firstVClamp = parms.lastVClamp = c.clamp;
        parms.divisionsU = c.du;
        parms.divisionsV = c.dv;
        soptest::RefRows ref;
        ASSERT_TRUE(soptest::runPatchRef(
            soptest::patchRecord("p", *src, c.basis, c.wrapU, 0, c.clamp, c.clamp, c.du, c.dv),
            ref));
        ASSERT_EQ(d.polyPatch(parms, nullptr), GU_PATCH_DONE);
        soptest::expectMeshEquals(*static_cast<GU_PrimMesh *>(d.primitive(0)), ref["p"], 2e-5);
    }
}

TEST_F(GU_PolyPatchTest, CardinalPassesThroughTheInnerPointsAndBSplineDoesNot)
{
    for (int basis : {0, 1}) {
        SCOPED_TRACE(basis);
        GU_Detail d;
        GU_PrimMesh *src = patchNet(d, 5, 5);
        GU_PolyPatchParms parms;
        parms.basis = basis;
        GU_PolyPatch patch(&d, src, parms);
        ASSERT_TRUE(patch.isValid());
        GU_PrimMesh *out = patch.getMesh();
        ASSERT_NE(out, nullptr);
        // Clamped ends: cell corner (r, c) lies on control point (r, c).
        int on = 0;
        for (unsigned r = 0; r < 5; r++)
            for (unsigned c = 0; c < 5; c++) {
                const UT_Vector4 a = (*out)(r * 4, c * 4).getPos(), b = (*src)(r, c).getPos();
                on += std::fabs(a.x() - b.x()) < 1e-5f && std::fabs(a.y() - b.y()) < 1e-5f &&
                      std::fabs(a.z() - b.z()) < 1e-5f;
            }
        if (basis == 0)
            EXPECT_EQ(on, 25);
        else
            EXPECT_LT(on, 25);
    }
}

// A source too small to patch fails the call; the meshes already made
// stay and every source goes, the failed one and those not reached too,
// each with the points only it used.
TEST_F(GU_PolyPatchTest, AFailedPatchKeepsTheMeshesMadeAndDropsEverySource)
{
    GU_Detail d;
    patchNet(d, 4, 4);
    patchNet(d, 2, 2);
    patchNet(d, 4, 4);
    GU_PolyPatchParms parms;
    parms.firstUClamp = parms.lastUClamp = parms.firstVClamp = parms.lastVClamp = 0;
    EXPECT_EQ(d.polyPatch(parms, nullptr), GU_PATCH_FAILED);
    // Only the first source's patch is left: an unclamped 4 x 4 net gives
    // (4 - 3) * 4 + 1 = 5 rows and columns.
    ASSERT_EQ(d.numPrimitives(), 1u);
    EXPECT_EQ(static_cast<GU_PrimMesh *>(d.primitive(0))->getNumRows(), 5u);
    EXPECT_EQ(d.numPoints(), 25u);
    // The working groups are gone.
    EXPECT_EQ(d.primitiveGroups().find("__gu_polypatchgroup__"), nullptr);
    EXPECT_EQ(d.primitiveGroups().find("__gu_polypatchfacegroup__"), nullptr);
    EXPECT_EQ(d.primitiveGroups().find("__gu_polypatchoutgroup__"), nullptr);
}

// Faces that form no grid (two triangles sharing an edge give no next row
// point, so no column count) fail the call, but the hulls, patched before
// the faces' mesh would be, keep their meshes. Deleting the faces without
// a mesh in their place and answering 1 would lose them silently while
// reporting success: the faces stay and the call answers 0, which the
// operator reports as its input needing more rows or columns.
TEST_F(GU_PolyPatchTest, FacesWithoutAGridFailAfterTheHullsArePatched)
{
    GU_Detail d;
    patchNet(d, 4, 4);
    const int base = int(d.numPoints());
    patchPoints(d, 4);
    patchFace(d, {base, base + 1, base + 2}, true);
    patchFace(d, {base + 1, base + 3, base + 2}, true);
    GU_PolyPatchParms parms;
    EXPECT_EQ(d.polyPatch(parms, nullptr), GU_PATCH_FAILED);
    // The clamped 4 x 4 net is 6 x 6: (6 - 3) * 4 + 1 = 13 rows and columns.
    int meshes = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        if (d.primitive(i)->getTypeId() == unsigned(GEOPRIMMESH)) {
            meshes++;
            EXPECT_EQ(static_cast<GU_PrimMesh *>(d.primitive(i))->getNumRows(), 13u);
            EXPECT_EQ(static_cast<GU_PrimMesh *>(d.primitive(i))->getNumCols(), 13u);
        }
    EXPECT_EQ(meshes, 1);
    int faces = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        faces += d.primitive(i)->getTypeId() == unsigned(GEOPRIMPOLY);
    EXPECT_EQ(faces, 2);
}

// A stop while the used points are gathered gives no mesh. A stop while
// the mesh's vertices are pointed at the points gives none either: the
// vertices not yet set would be on no point, and a mesh with such vertices
// crashes whatever reads its positions, so it is taken away again.
TEST_F(GU_PolyPatchTest, AStoppedMeshFromFacesLeavesNoMesh)
{
    const struct {
        const char *name;
        int stopAt;
        bool made;
    } cases[] = {
        {"stopped gathering the points", 1, false},
        {"stopped setting the vertices", 2, false},
        {"not stopped", 3, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        patchQuadGrid(d, 4, 5, false);
        const unsigned before = d.numPrimitives();
        GB_PrimitiveGroup *all = patchAll(d);
        gutest::watchPolls(c.stopAt);
        GU_PrimMesh *m = d.meshFromFaces(all, UTgetInterrupt());
        // 20 points and 20 vertices: one poll each before the first.
        if (c.made) {
            EXPECT_EQ(gutest::polls(), 2);
        }
        gutest::stopWatchingPolls();
        EXPECT_EQ(m != nullptr, c.made);
        EXPECT_EQ(d.numPrimitives(), before + (c.made ? 1 : 0));
    }
}

// A stop ends the call as stopped (GU_PATCH_INTERRUPTED), not as the 0 of
// a source too small to patch: answering 0 would make the operator report
// that its input needs more rows or columns when the user only stopped the
// cook. The source goes as after any failure (here the stop comes while
// the output mesh is made, and a mesh whose vertices are not all on points
// yet is taken away too).
TEST_F(GU_PolyPatchTest, AStoppedPatchSaysSoAndDropsItsSource)
{
    GU_Detail d;
    patchNet(d, 6, 6);
    GU_PolyPatchParms parms;
    parms.divisionsU = parms.divisionsV = 20;
    parms.interrupt = UTgetInterrupt();
    gutest::watchPolls(2);
    EXPECT_EQ(d.polyPatch(parms, nullptr), GU_PATCH_INTERRUPTED);
    gutest::stopWatchingPolls();
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        EXPECT_NE(static_cast<GU_PrimMesh *>(d.primitive(i))->getNumRows(), 6u);
}

TEST_F(GU_PolyPatchTest, FacesArePatchedThroughTheirMeshAndReplaced)
{
    GU_Detail d;
    patchQuadGrid(d, 4, 5, false);
    GU_PolyPatchParms parms;
    parms.outputPolygons = 1;
    ASSERT_EQ(d.polyPatch(parms, nullptr), GU_PATCH_DONE);
    // 4 x 5 clamped net: (4-1)*4+1 by (5-1)*4+1 points, as quadrilaterals.
    EXPECT_EQ(d.numPoints(), 13u * 17u);
    EXPECT_EQ(d.numPrimitives(), 12u * 16u);
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        ASSERT_EQ(d.primitive(i)->getTypeId(), unsigned(GEOPRIMPOLY));
}

TEST_F(GU_PolyPatchTest, InheritedConnectivitySplitsEachMeshByItsOwn)
{
    GU_Detail d;
    patchNet(d, 4, 4, 0, GEO_HULL_ROWS);
    patchNet(d, 4, 4, 0, GEO_HULL_COLS);
    GU_PolyPatchParms parms;
    parms.connectivity = GU_PATCH_INHERIT_CONNECTIVITY;
    parms.outputPolygons = 1;
    parms.divisionsU = 2;
    parms.divisionsV = 3;
    ASSERT_EQ(d.polyPatch(parms, nullptr), GU_PATCH_DONE);
    // 10 rows of 7 points, then 7 columns of 10 points.
    std::vector<int> sizes;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        sizes.push_back(d.primitive(i)->getVertexCount());
    std::vector<int> expected(10, 7);
    expected.insert(expected.end(), 7, 10);
    EXPECT_EQ(sizes, expected);
}

// Divisions come from synth parameters: 2^30 by 2^30 as asked would be a
// huge allocation and overflow the counts, so the patch is refused first.
TEST_F(GU_PolyPatchTest, DivisionsPastTheVertexLimitAreRefused)
{
    GU_Detail d;
    patchNet(d, 4, 4);
    GU_PolyPatchParms parms;
    parms.divisionsU = parms.divisionsV = 1 << 30;
    EXPECT_EQ(d.polyPatch(parms, nullptr), GU_PATCH_TOO_LARGE);
    // Refused before any point was made; the source goes as after any
    // failure.
    EXPECT_EQ(d.numPrimitives(), 0u);
    EXPECT_EQ(d.numPoints(), 0u);
}

} // namespace

namespace {

// Point attributes are not carried by the bicubic but blended bilinearly
// between the four inner points of each window.
TEST_F(GU_PolyPatchTest, PointAttributesBlendTheInnerPointsBilinearly)
{
    GU_Detail d;
    GU_PrimMesh *src = patchNet(d, 4, 4);
    const float zero = 0.0f;
    const int off = d.addAttribute("val", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
    ASSERT_GE(off, 0);
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 4; c++)
            (*src)(r, c).getPt()->getData().floatAt(off)[0] = float(10 * r + c);
    GU_PolyPatchParms parms;
    parms.firstUClamp = parms.lastUClamp = parms.firstVClamp = parms.lastVClamp = 0;
    parms.divisionsU = parms.divisionsV = 4;
    ASSERT_EQ(d.polyPatch(parms, nullptr), GU_PATCH_DONE);
    ASSERT_EQ(d.numPrimitives(), 1u);
    const auto *m = static_cast<GU_PrimMesh *>(d.primitive(0));
    ASSERT_EQ(m->getNumRows(), 5u);
    const int got = d.findAttribute("val", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
    ASSERT_GE(got, 0);
    // Inner points (1,1) 11, (1,2) 12, (2,1) 21, (2,2) 22.
    for (unsigned r = 0; r <= 4; r++)
        for (unsigned c = 0; c <= 4; c++) {
            const float u = float(c) / 4, v = float(r) / 4;
            const float want = (1 - u) * (1 - v) * 11 + u * (1 - v) * 12 + (1 - u) * v * 21 +
                               u * v * 22;
            EXPECT_NEAR((*m)(r, c).getPt()->getData().floatAt(got)[0], want, 1e-5)
                << r << " " << c;
        }
}

} // namespace

// A stop while the output is being sampled ends the build with the mesh
// sampled so far left in the detail (its points all exist, those not yet
// sampled at the origin); the source goes as after any failure.
TEST_F(GU_PolyPatchTest, AStopWhileSamplingLeavesThePartlySampledMesh)
{
    GU_PolyPatchParms parms;
    parms.divisionsU = parms.divisionsV = 20;
    parms.interrupt = UTgetInterrupt();
    // A 6 x 6 clamped net is 8 x 8: (8 - 3) * 20 + 1 = 101 rows and columns,
    // 10201 samples, polled before every 512th: 20 polls while sampling.
    int total = 0;
    {
        GU_Detail d;
        patchNet(d, 6, 6);
        total = gutest::pollsOf(0, [&](UT_Interrupt *) { d.polyPatch(parms, nullptr); });
    }
    ASSERT_GE(total, 20);
    GU_Detail d;
    patchNet(d, 6, 6);
    // The sampling polls are the last ones of the call: stopping at the
    // last stops before sample 9728 (19 * 512).
    int result = 0;
    gutest::pollsOf(total, [&](UT_Interrupt *) { result = d.polyPatch(parms, nullptr); });
    EXPECT_EQ(result, GU_PATCH_INTERRUPTED);
    ASSERT_EQ(d.numPrimitives(), 1u);
    auto *mesh = static_cast<GU_PrimMesh *>(d.primitive(0));
    EXPECT_EQ(mesh->getNumRows(), 101u);
    EXPECT_EQ(mesh->getNumCols(), 101u);
    EXPECT_EQ(d.numPoints(), 101u * 101u);
    // Samples run column cell c, row cell r, then i, then j. The first four
    // column cells take 4 * 20 * 101 = 8080 samples; in the last one each
    // of the first four row cells takes 21 * 20 = 420, so sample 9728 is
    // the 388th of row cell 3: i = 19, j = 8, mesh row 68, column 99.
    // Before it the point is sampled, from it on the points are still at
    // the origin; the corner at row 0 of the last column (sampled) is the
    // source's control point at row 0, column 5: (5, 0, sin 10).
    auto at = [&](unsigned r, unsigned c) { return (*mesh)(r, c).getPt()->getPos(); };
    auto atOrigin = [](const UT_Vector4 &p) {
        return p.x() == 0.0f && p.y() == 0.0f && p.z() == 0.0f;
    };
    struct Case {
        unsigned row, col;
        bool sampled;
    } cases[] = {
        {67, 99, true}, {68, 99, false}, {79, 80, true},
        {80, 80, false}, {100, 100, false}, {0, 100, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << k.row << " " << k.col);
        EXPECT_EQ(!atOrigin(at(k.row, k.col)), k.sampled);
    }
    EXPECT_NEAR(at(0, 100).x(), 5.0f, 1e-5f);
    EXPECT_NEAR(at(0, 100).y(), 0.0f, 1e-5f);
    EXPECT_NEAR(at(0, 100).z(), std::sin(10.0f), 1e-5f);
}
