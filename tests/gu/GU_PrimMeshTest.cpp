#include "gu/GU_PrimMesh.h"

#include "geo/GB_Attribute.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPart.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_Cap.h"
#include "gu/GU_PrimSphere.h"
#include "gu/GU_PrimTube.h"
#include "gu/gen/GU_SuperQuadParms.h"
#include "gu/gen/GU_TorusParms.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_ConvertParms.h"
#include "util/UT_BitArray.h"
#include "tests/gu/GuPollWatch.h"
#include "util/UT_Interrupt.h"
#include "util/UT_LinkList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <pthread.h>
#include <string>
#include <vector>

namespace {

class GU_PrimMeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gutest::stopWatchingPolls();
    }
    void TearDown() override { gutest::stopWatchingPolls(); }
};

// A rows x cols mesh with point (r, c) at (c, r, z(r, c)).
GU_PrimMesh *
gridMesh(GU_Detail &d, int rows, int cols, int type = GEO_HULL_QUAD, int wrapU = 0,
         int wrapV = 0, float (*z)(int, int) = nullptr)
{
    GU_PrimMesh *m = GU_PrimMesh::build(&d, rows, cols, type, wrapU, wrapV, 1);
    if (!m)
        return nullptr;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            (*m)(unsigned(r), unsigned(c))
                .getPt()
                ->setPos(UT_Vector4(float(c), float(r), z ? z(r, c) : 0.0f, 1));
    return m;
}

// The grid positions (as "r,c" of the points' x, y) of a polygon.
std::string
corners(const GEO_Primitive *p)
{
    std::string s;
    for (int i = 0; i < p->getVertexCount(); i++) {
        const UT_Vector4 &q = p->getVertex(unsigned(i)).getPos();
        s += (i ? " " : "") + std::to_string(int(q.y())) + "," + std::to_string(int(q.x()));
    }
    return s;
}

// The largest coordinate difference between two surfaces at the same unit
// parameters.
float
gridShapeGap(const GEO_Primitive *a, const GEO_Primitive *b)
{
    float worst = 0;
    for (int i = 0; i <= 10; i++)
        for (int j = 0; j <= 10; j++) {
            UT_Vector4 p, q;
            a->evaluate(p, float(i) / 10, float(j) / 10, 0, 0);
            b->evaluate(q, float(i) / 10, float(j) / 10, 0, 0);
            for (int k = 0; k < 3; k++)
                worst = std::max(worst, std::fabs(p[k] - q[k]));
        }
    return worst;
}

} // namespace

TEST_F(GU_PrimMeshTest, BuildMakesRowMajorPointsAndSetsWraps)
{
    GU_Detail d;
    GU_PrimMesh *m = GU_PrimMesh::build(&d, 3, 4, GEO_HULL_TRI, 1, 0, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getNumRows(), 3u);
    EXPECT_EQ(m->getNumCols(), 4u);
    EXPECT_TRUE(m->isWrappedU());
    EXPECT_FALSE(m->isWrappedV());
    EXPECT_EQ(m->getConnectivity(), GEO_HULL_TRI);
    ASSERT_EQ(d.numPoints(), 12u);
    for (unsigned r = 0; r < 3; r++)
        for (unsigned c = 0; c < 4; c++)
            EXPECT_EQ((*m)(r, c).getPt(), d.point(r * 4 + c));

    GU_PrimMesh *bare = GU_PrimMesh::build(&d, 2, 2, GEO_HULL_QUAD, 0, 1, 0);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(d.numPoints(), 12u);
    EXPECT_EQ((*bare)(1, 1).getPt(), nullptr);
    EXPECT_EQ(GU_PrimMesh::build(&d, -1, 2, GEO_HULL_QUAD, 0, 0, 1), nullptr);
    EXPECT_EQ(d.numPrimitives(), 2u);
}

TEST_F(GU_PrimMeshTest, LargeGridsPollAndAnInterruptLeavesNothing)
{
    struct Case {
        int rows, cols, polls;
    } cases[] = {{49, 49, 0}, {50, 2, 1}, {2, 300, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
        GU_Detail d;
        gutest::watchPolls(0);
        ASSERT_NE(GU_PrimMesh::build(&d, c.rows, c.cols, GEO_HULL_QUAD, 0, 0, 1, UTgetInterrupt()),
                  nullptr);
        EXPECT_EQ(gutest::polls(), c.polls);
    }
    // Stopped at the second poll: no mesh folded onto one point remains,
    // and the detail is as it was.
    GU_Detail d;
    gridMesh(d, 2, 2);
    gutest::watchPolls(2);
    EXPECT_EQ(GU_PrimMesh::build(&d, 60, 60, GEO_HULL_QUAD, 0, 0, 1, UTgetInterrupt()), nullptr);
    EXPECT_EQ(d.numPrimitives(), 1u);
    EXPECT_EQ(d.numPoints(), 4u);
}

TEST_F(GU_PrimMeshTest, ThreeByThreeConvertsToPolygonsByStyle)
{
    struct Case {
        int style;
        std::vector<std::string> polys;
    } cases[] = {
        {GEO_HULL_ROWS, {"0,0 0,1 0,2", "1,0 1,1 1,2", "2,0 2,1 2,2"}},
        {GEO_HULL_COLS, {"0,0 1,0 2,0", "0,1 1,1 2,1", "0,2 1,2 2,2"}},
        {GEO_HULL_ROWCOL,
         {"0,0 0,1 0,2", "1,0 1,1 1,2", "2,0 2,1 2,2", "0,0 1,0 2,0", "0,1 1,1 2,1",
          "0,2 1,2 2,2"}},
        {GEO_HULL_QUAD, {"0,0 0,1 1,1 1,0", "0,1 0,2 1,2 1,1", "1,0 1,1 2,1 2,0",
                         "1,1 1,2 2,2 2,1"}},
        {GEO_HULL_TRI,
         {"0,0 0,1 1,1", "0,0 1,1 1,0", "0,1 0,2 1,2", "0,1 1,2 1,1", "1,0 1,1 2,1",
          "1,0 2,1 2,0", "1,1 1,2 2,2", "1,1 2,2 2,1"}},
        // Quads (0, 1) and (1, 0) take the other diagonal.
        {GEO_HULL_ALTTRI,
         {"0,0 0,1 1,1", "0,0 1,1 1,0", "0,1 0,2 1,1", "0,2 1,2 1,1", "1,0 1,1 2,0",
          "1,1 2,1 2,0", "1,1 1,2 2,2", "1,1 2,2 2,1"}},
    };
    for (const Case &c : cases) {
        for (int replace : {0, 1}) {
            SCOPED_TRACE("style " + std::to_string(c.style) + " replace " +
                         std::to_string(replace));
            GU_Detail d;
            GU_PrimMesh *m = gridMesh(d, 3, 3);
            GU_ConvertParms parms;
            parms.toType = GEOPRIMPOLY;
            parms.surfaceType = c.style;
            GEO_Primitive *first = replace ? m->convert(parms, nullptr) : m->convertNew(parms);
            ASSERT_NE(first, nullptr);
            // convert removes the mesh; convertNew keeps it and drops its
            // working copy.
            unsigned base = replace ? 0 : 1;
            ASSERT_EQ(d.numPrimitives(), base + c.polys.size());
            EXPECT_EQ(d.primitive(base), first);
            EXPECT_EQ(d.numPoints(), replace ? 9u : 18u);
            for (size_t i = 0; i < c.polys.size(); i++) {
                auto *p = static_cast<GEO_PrimPoly *>(d.primitive(base + unsigned(i)));
                ASSERT_EQ(p->getTypeId(), unsigned(GEOPRIMPOLY));
                EXPECT_EQ(corners(p), c.polys[i]) << "polygon " << i;
                bool wire = c.style <= GEO_HULL_ROWCOL;
                EXPECT_EQ(p->isClosed() != 0, !wire);
            }
        }
    }
}

TEST_F(GU_PrimMeshTest, ConversionEdgesKeepTheMesh)
{
    GU_Detail d;
    GU_PrimMesh *m = gridMesh(d, 3, 3);
    GU_ConvertParms parms;
    parms.toType = GEOPRIMMESH;
    parms.surfaceType = GEO_HULL_TRI;
    EXPECT_EQ(m->convert(parms, nullptr), m);
    EXPECT_EQ(m->getConnectivity(), GEO_HULL_TRI);
    EXPECT_EQ(d.numPrimitives(), 1u);

    // A style outside 0..5 makes nothing and convert keeps the mesh.
    parms.toType = GEOPRIMPOLY;
    parms.surfaceType = 9;
    EXPECT_EQ(m->convert(parms, nullptr), nullptr);
    EXPECT_EQ(d.numPrimitives(), 1u);
    EXPECT_EQ(d.numPoints(), 9u);

    // A copy as a mesh has its own points.
    parms.toType = GEOPRIMMESH;
    parms.surfaceType = GEO_HULL_ROWS;
    auto *copy = dynamic_cast<GU_PrimMesh *>(m->convertNew(parms));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getConnectivity(), GEO_HULL_ROWS);
    EXPECT_NE((*copy)(0, 0).getPt(), (*m)(0, 0).getPt());
    EXPECT_EQ(d.numPoints(), 18u);

    // A wrapped mesh made open takes a closing column equal to column 0.
    GU_PrimMesh *w = gridMesh(d, 2, 4, GEO_HULL_QUAD, 1, 0);
    auto *h = dynamic_cast<GU_PrimMesh *>(w->convertToHull(GEOPRIMMESH, 2, 2, 1, 1));
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->isWrappedU());
    ASSERT_EQ(h->getNumCols(), 5u);
    for (unsigned r = 0; r < 2; r++)
        EXPECT_EQ((*h)(r, 4).getPos().x(), (*h)(r, 0).getPos().x());
    EXPECT_EQ(w->convertToHull(GEOPRIMMESH, 1, 2, 1, 1), nullptr);
}

TEST_F(GU_PrimMeshTest, NormalsOnlyForSurfaceTypes)
{
    for (int type = 0; type <= 5; type++) {
        SCOPED_TRACE("type " + std::to_string(type));
        GU_Detail d;
        const float zero[3] = {0, 0, 0};
        int off = d.addAttribute("N", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
        gridMesh(d, 3, 3, type);
        GUprimitive(d.primitive(0))->accumulateNormal(off);
        // Counter-clockwise seen from +z (rows go up in y): -z normals, as a
        // polygon with that winding and the whole hull's normal have; the
        // centre point collects four unit quads.
        const float *n = d.point(4)->getData().floatAt(off);
        bool surface = type >= GEO_HULL_TRI;
        EXPECT_FLOAT_EQ(n[2], surface ? -4.0f : 0.0f);
        EXPECT_FLOAT_EQ(d.point(0)->getData().floatAt(off)[2], surface ? -1.0f : 0.0f);
        if (surface) {
            const UT_Vector3 hull = d.primitive(0)->computeNormal();
            EXPECT_FLOAT_EQ(hull.z(), -1.0f);
        }
    }
}

// Point normals of meshes, alone, after polygons and before a primitive
// whose normals only the points' own values can take (a particle system:
// the detail's normals are then summed in the points for every primitive),
// wrapped or not: each point's normal is the sum of the unit Newell
// normals of the grid quads around it made unit length, as worked here in
// double from the quads' corners; and every way of summing gives the same
// floats.
namespace {

float meshBump(int r, int c)
{
    return 0.4f * std::sin(0.9f * float(c)) * std::cos(0.6f * float(r)) + 0.05f * float(r * c % 3);
}

// The normals of rows x cols mesh m by the rule, in double.
std::vector<double> meshNormalsByRule(const GU_PrimMesh &m, unsigned rows, unsigned cols,
                                      int wrapU, int wrapV)
{
    std::vector<double> sums(size_t(rows) * cols * 3, 0.0);
    auto at = [&](unsigned r, unsigned c) { return m(r, c).getPt(); };
    for (unsigned r = 0; r + 1 < rows + unsigned(wrapV); r++)
        for (unsigned c = 0; c + 1 < cols + unsigned(wrapU); c++) {
            const GEO_Point *q[4] = {at(r, c), at(r, (c + 1) % cols),
                                     at((r + 1) % rows, (c + 1) % cols), at((r + 1) % rows, c)};
            double n[3] = {0, 0, 0};
            for (int i = 0; i < 4; i++) {
                const UT_Vector4 &a = q[i]->getPos(), &b = q[(i + 1) % 4]->getPos();
                n[0] += (double(a.z()) + b.z()) * (double(b.y()) - a.y());
                n[1] += (double(a.x()) + b.x()) * (double(b.z()) - a.z());
                n[2] += (double(a.y()) + b.y()) * (double(b.x()) - a.x());
            }
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (const GEO_Point *p : q)
                for (int k = 0; k < 3; k++)
                    sums[size_t(p->getNum()) * 3 + size_t(k)] += n[k] / len;
        }
    for (size_t i = 0; i < sums.size(); i += 3) {
        const double len =
            std::sqrt(sums[i] * sums[i] + sums[i + 1] * sums[i + 1] + sums[i + 2] * sums[i + 2]);
        for (int k = 0; k < 3; k++)
            sums[i + size_t(k)] /= len;
    }
    return sums;
}

} // namespace

TEST_F(GU_PrimMeshTest, PointNormalsOfMeshesAreTheSummedQuadNormalsOnEveryPath)
{
    const struct Case {
        const char *name;
        int wrapU, wrapV;
        bool polygonFirst;
    } cases[] = {{"open", 0, 0, false},
                 {"wrapped in u", 1, 0, false},
                 {"wrapped both ways", 1, 1, false},
                 {"after a polygon", 0, 1, true}};
    const unsigned rows = 7, cols = 9;
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        // The same points in both details; the second ends with a particle
        // system of its own point.
        GU_Detail alone, withParticles;
        GU_Detail *details[2] = {&alone, &withParticles};
        GU_PrimMesh *meshes[2] = {nullptr, nullptr};
        for (int k = 0; k < 2; k++) {
            GU_Detail &d = *details[k];
            GEO_PrimPoly *poly = nullptr;
            if (tc.polygonFirst)
                poly = GU_PrimPoly::build(&d, 3, 0, 0);
            meshes[k] = gridMesh(d, int(rows), int(cols), GEO_HULL_QUAD, tc.wrapU, tc.wrapV,
                                 meshBump);
            ASSERT_NE(meshes[k], nullptr);
            if (poly) {
                // A triangle over three points of the mesh.
                const unsigned corner[3] = {0, 1, cols};
                for (unsigned v = 0; v < 3; v++)
                    poly->getVertex(v).setPt(
                        (*meshes[k])(corner[v] / cols, corner[v] % cols).getPt());
            }
            if (k == 1) {
                ASSERT_NE(GU_PrimPart::build(&d, 1), nullptr);
            }
        }
        const int offA = alone.computeNormals(1, nullptr, nullptr);
        const int offB = withParticles.computeNormals(1, nullptr, nullptr);
        ASSERT_GE(offA, 0);
        ASSERT_GE(offB, 0);
        // The triangle's normal joins the sums of its points: only the
        // paths are compared there.
        const std::vector<double> want =
            meshNormalsByRule(*meshes[0], rows, cols, tc.wrapU, tc.wrapV);
        for (unsigned i = 0; i < rows * cols; i++) {
            const float *a = alone.point(i)->getData().floatAt(offA);
            const float *b = withParticles.point(i)->getData().floatAt(offB);
            for (int k = 0; k < 3; k++) {
                EXPECT_EQ(a[k], b[k]) << "point " << i << " component " << k;
                if (!tc.polygonFirst) {
                    EXPECT_NEAR(a[k], want[size_t(i) * 3 + size_t(k)], 2e-6)
                        << "point " << i << " component " << k;
                }
            }
        }
    }
}

// The closed shapes the generators make are lit from outside: the point
// normals computed from their winding point away from the solid. The
// reference "inside" of each point is the centre for the sphere, super-quadric
// and tube, and the nearest point of the ring for the torus (ring about y).
TEST_F(GU_PrimMeshTest, GeneratedSurfacesHaveOutwardNormals)
{
    enum Shape { SPHERE_MESH, SPHERE_POLY, TUBE_MESH, TORUS_MESH, SQUAD_MESH };
    const struct {
        const char *name;
        Shape shape;
    } cases[] = {{"sphere mesh", SPHERE_MESH},
                 {"sphere polygons", SPHERE_POLY},
                 {"tube mesh", TUBE_MESH},
                 {"torus mesh", TORUS_MESH},
                 {"super-quadric mesh", SQUAD_MESH}};
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        GU_Detail d;
        GEO_Primitive *made = nullptr;
        if (tc.shape == SPHERE_MESH || tc.shape == SPHERE_POLY) {
            GU_SphereParms parms;
            parms.detail = &d;
            parms.frequency = 2;
            made = GU_PrimSphere::build(parms, tc.shape == SPHERE_MESH ? GEOPRIMMESH
                                                                       : GEOPRIMPOLY);
        } else if (tc.shape == TUBE_MESH) {
            GU_TubeParms parms;
            parms.detail = &d;
            made = GU_PrimTube::build(parms, GU_CapParms(), GEOPRIMMESH);
        } else if (tc.shape == TORUS_MESH) {
            GU_TorusParms parms;
            parms.majorRadius = 1.0f;
            parms.minorRadius = 0.3f;
            made = d.torus(GEOPRIMMESH, parms);
        } else {
            GU_SuperQuadParms parms;
            parms.expXY = parms.expZ = 0.5f;
            made = d.superQuad(parms);
        }
        ASSERT_NE(made, nullptr);
        const int off = d.computeNormals(0, nullptr, nullptr);
        ASSERT_GE(off, 0);
        ASSERT_GT(d.numPoints(), 0u);
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            const float *n = d.point(i)->getData().floatAt(off);
            float ref[3] = {0, 0, 0};
            if (tc.shape == TORUS_MESH) {
                const float l = std::sqrt(p.x() * p.x() + p.z() * p.z());
                ref[0] = p.x() / l;
                ref[2] = p.z() / l;
            } else if (tc.shape == TUBE_MESH) {
                ref[1] = p.y();
            }
            const float out[3] = {p.x() - ref[0], p.y() - ref[1], p.z() - ref[2]};
            const float len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
            const float cosine = (n[0] * out[0] + n[1] * out[1] + n[2] * out[2]) / len;
            EXPECT_GT(cosine, 0.5f) << "point " << i;
        }
    }
}

TEST_F(GU_PrimMeshTest, RayThroughAFoldedMeshCountsBothLayers)
{
    // Two rows of quads: z = 0 at rows 0-1, then folded back over at z = 2.
    GU_Detail d;
    GU_PrimMesh *m = GU_PrimMesh::build(&d, 4, 2, GEO_HULL_QUAD, 0, 0, 1);
    const float pos[4][2][3] = {{{0, 0, 0}, {1, 0, 0}},
                                {{0, 1, 0}, {1, 1, 0}},
                                {{0, 1, 2}, {1, 1, 2}},
                                {{0, 0, 2}, {1, 0, 2}}};
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 2; c++)
            (*m)(r, c).getPt()->setPos(UT_Vector4(pos[r][c][0], pos[r][c][1], pos[r][c][2], 1));
    float t = -1, u = -1, v = -1;
    UT_Vector3 p, n;
    int hits = m->intersectRay(UT_Vector3(0.25f, 0.75f, 5), UT_Vector3(0, 0, -1), 100, 0, &t, &p,
                               &n, 0, &u, &v);
    EXPECT_EQ(hits, 2);
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_NEAR(p.z(), 2.0f, 1e-6);
    EXPECT_NEAR(std::fabs(n.z()), 1.0f, 1e-6);
    // The nearer quad is row 2; its local v runs from y = 1 down to y = 0.
    EXPECT_NEAR(u, 0.25f, 1e-5);
    EXPECT_NEAR(v, 2.25f, 1e-5);
    // tmax short of the far layer leaves one; all output pointers may be
    // null.
    EXPECT_EQ(m->intersectRay(UT_Vector3(0.25f, 0.75f, 5), UT_Vector3(0, 0, -1), 4, 0, nullptr,
                              nullptr, nullptr),
              1);
    EXPECT_EQ(m->intersectRay(UT_Vector3(3, 3, 5), UT_Vector3(0, 0, -1), 100, 0, nullptr,
                              nullptr, nullptr),
              0);
}

TEST_F(GU_PrimMeshTest, BoundaryTestFindsRaysGrazingOpenSides)
{
    GU_Detail d;
    GU_PrimMesh *m = gridMesh(d, 3, 3);
    float t = 0, u = -1, v = -1;
    // Passes 0.01 beside the last column (x = 2) at y = 1.5.
    UT_Vector3 org(2.01f, 1.5f, 5), dir(0, 0, -1);
    EXPECT_EQ(m->intersectRay(org, dir, 100, 0.05f, &t, nullptr, nullptr, 0, &u, &v), 0);
    EXPECT_EQ(m->intersectRay(org, dir, 100, 0.05f, &t, nullptr, nullptr, 1, &u, &v), 1);
    // The side's column goes to u and the place along it to v, as for a
    // hit on a quad (u = column + local u): swapped, the pair would name
    // another place of the mesh than the edge the ray passed.
    EXPECT_FLOAT_EQ(u, 2.0f);
    EXPECT_NEAR(v, 1.5f, 1e-5);
    EXPECT_EQ(m->intersectRay(org, dir, 100, 0.001f, &t, nullptr, nullptr, 1, &u, &v), 0);
}

TEST_F(GU_PrimMeshTest, ExtractPieceAndIsoparms)
{
    GU_Detail d;
    GU_PrimMesh *m = gridMesh(d, 3, 4);
    unsigned before = d.numPoints();
    // Rows 1..2, columns 1..3, new points along column 1 only.
    GU_PrimMesh *piece = m->extractPieceMesh(1, 1, 2, 3, 0x8);
    ASSERT_NE(piece, nullptr);
    ASSERT_EQ(piece->getNumRows(), 2u);
    ASSERT_EQ(piece->getNumCols(), 3u);
    for (unsigned r = 0; r < 2; r++)
        for (unsigned c = 0; c < 3; c++) {
            const GEO_Point *src = (*m)(r + 1, c + 1).getPt();
            const GEO_Point *got = (*piece)(r, c).getPt();
            EXPECT_EQ(got->getPos().x(), src->getPos().x());
            EXPECT_EQ(got->getPos().y(), src->getPos().y());
            EXPECT_EQ(got == src, c != 0) << r << "," << c;
        }
    // Only the two seam copies are new. The piece's grid is made without
    // points of its own: points made only to be replaced at once would stay
    // in the detail as stray points at the origin that no vertex uses, and
    // would show up in the output geometry.
    EXPECT_EQ(d.numPoints(), before + 2);
    EXPECT_EQ(m->extractPieceMesh(1, 1, 1, 3, 0), nullptr);

    GEO_PrimPoly *iso = m->isoparmU(0.5f, nullptr);
    ASSERT_NE(iso, nullptr);
    ASSERT_EQ(iso->getVertexCount(), 3);
    for (unsigned i = 0; i < 3; i++) {
        EXPECT_NEAR(iso->getVertex(i).getPos().x(), 1.5f, 1e-5);
        EXPECT_NEAR(iso->getVertex(i).getPos().y(), float(i), 1e-5);
    }
    GU_Detail other;
    GEO_PrimPoly *isoV = m->isoparmV(0.25f, &other);
    ASSERT_NE(isoV, nullptr);
    EXPECT_EQ(other.numPrimitives(), 1u);
    ASSERT_EQ(isoV->getVertexCount(), 4);
    EXPECT_NEAR(isoV->getVertex(3).getPos().y(), 0.5f, 1e-5);
}

TEST_F(GU_PrimMeshTest, OpenExtractAndCut)
{
    // A U-wrapped 2 x 4 mesh opened at column 2: that column comes first,
    // and a closing column with its own points repeats it.
    {
        GU_Detail d;
        GU_PrimMesh *m = gridMesh(d, 2, 4, GEO_HULL_QUAD, 1, 0);
        m->openAtU(0.5f);   // unit 0.5 of 4 wrapped columns = column 2
        EXPECT_FALSE(m->isWrappedU());
        ASSERT_EQ(m->getNumCols(), 5u);
        const float want[5] = {2, 3, 0, 1, 2};
        for (unsigned c = 0; c < 5; c++)
            EXPECT_EQ((*m)(0, c).getPos().x(), want[c]) << c;
        EXPECT_NE((*m)(1, 4).getPt(), (*m)(1, 0).getPt());
        // Open directions are left alone.
        m->openAtV(0.5f);
        EXPECT_EQ(m->getNumRows(), 2u);
    }
    // Columns between unit 0.25 and 0.75 of an open 2 x 5 mesh: 1 .. 3.
    {
        GU_Detail d;
        GU_PrimMesh *m = gridMesh(d, 2, 5);
        int i1 = -1, i2 = -1;
        EXPECT_EQ(m->extractU(0.25f, 0.75f, &i1, &i2, 0), nullptr);
        EXPECT_EQ(i1, 1);
        EXPECT_EQ(i2, 3);
        GU_PrimMesh *piece = m->extractU(0.25f, 0.75f, &i1, &i2, 1);
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->getNumCols(), 3u);
        EXPECT_EQ(piece->getNumRows(), 2u);
        EXPECT_EQ((*piece)(1, 0).getPos().x(), 1.0f);
        EXPECT_NE((*piece)(1, 0).getPt(), (*m)(1, 1).getPt());
        // A fraction inserts a row.
        int j1 = -1, j2 = 1;
        EXPECT_EQ(m->extractV(0.5f, 1.0f, &j1, &j2, 1), nullptr);   // one row only
        EXPECT_EQ(j1, 1);
        EXPECT_EQ(m->getNumRows(), 3u);
        EXPECT_FLOAT_EQ((*m)(1, 2).getPos().y(), 0.5f);
    }
    // Cut along the middle row: two 2 x 3 pieces with new points on the
    // seam; the mesh stays for the caller.
    {
        GU_Detail d;
        GU_PrimMesh *m = gridMesh(d, 3, 3);
        UT_LinkList edges;
        edges.append(new GEO_Edge((*m)(1, 0).getPt(), (*m)(1, 1).getPt()));
        edges.append(new GEO_Edge((*m)(1, 1).getPt(), (*m)(1, 2).getPt()));
        UT_BitArray used(2);
        used.setAll(1);
        EXPECT_EQ(m->cutAlongEdges(edges, used), -2);
        ASSERT_EQ(d.numPrimitives(), 3u);
        auto *a = dynamic_cast<GU_PrimMesh *>(d.primitive(1));
        auto *b = dynamic_cast<GU_PrimMesh *>(d.primitive(2));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->getNumRows(), 2u);
        EXPECT_EQ(b->getNumRows(), 2u);
        EXPECT_NE((*a)(1, 1).getPt(), (*b)(0, 1).getPt());
        EXPECT_EQ((*a)(1, 1).getPos().y(), (*b)(0, 1).getPos().y());
        EXPECT_EQ((*a)(0, 0).getPt(), (*m)(0, 0).getPt());

        UT_LinkList none;
        EXPECT_EQ(m->cutAlongEdges(none, used), 0);
    }
}

TEST_F(GU_PrimMeshTest, SplineHullsRepresentTheMeshExactly)
{
    struct Case {
        unsigned type;
        int orderU, orderV, wrapU, openU, openV;
        unsigned rows, cols; // of the hull
        int wrapped;         // the hull's U wrap
    } cases[] = {
        {GEOPRIMNURBSURF, 4, 3, 0, 1, 1, 5, 10, 0},
        {GEOPRIMBEZSURF, 4, 3, 0, 1, 1, 5, 10, 0},
        {GEOPRIMNURBSURF, 2, 2, 0, 1, 1, 3, 4, 0},
        // A wrapped mesh kept closed, and opened with a repeated column.
        {GEOPRIMNURBSURF, 4, 2, 1, 0, 1, 3, 12, 1},
        {GEOPRIMBEZSURF, 3, 2, 1, 1, 1, 3, 9, 0},
        {GEOPRIMBEZSURF, 2, 2, 1, 0, 1, 3, 4, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " orders " << c.orderU << " "
                                          << c.orderV << " wrapU " << c.wrapU << " openU "
                                          << c.openU);
        GU_Detail d;
        GU_PrimMesh *m = gridMesh(d, 3, 4, GEO_HULL_QUAD, c.wrapU, 0, [](int r, int k) {
            return float((r * 7 + k * 3) % 5) * 0.5f;
        });
        ASSERT_NE(m, nullptr);
        auto *h = dynamic_cast<GEO_SplineSurface *>(
            m->convertToHull(c.type, c.orderU, c.orderV, c.openU, c.openV));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->getTypeId(), c.type);
        EXPECT_EQ(h->getNumRows(), c.rows);
        EXPECT_EQ(h->getNumCols(), c.cols);
        EXPECT_EQ(h->isWrappedU(), c.wrapped);
        EXPECT_FALSE(h->isDegenerate());
        EXPECT_EQ(h->getConnectivity(), GEO_HULL_QUAD);
        // The same surface: bilinear between the mesh points, met at the
        // same unit parameters.
        float worst = 0;
        for (int i = 0; i <= 24; i++)
            for (int j = 0; j <= 12; j++) {
                float u = float(i) / 24, v = float(j) / 12;
                UT_Vector4 a, b;
                m->evaluate(a, u, v, 0, 0);
                h->evaluate(b, u, v, 0, 0);
                for (int k = 0; k < 3; k++)
                    worst = std::max(worst, std::fabs(a[k] - b[k]));
            }
        EXPECT_LT(worst, 1e-5f);
    }
}

TEST_F(GU_PrimMeshTest, ConvertsToSplineSurfacesOnItsGrid)
{
    GU_Detail d;
    GU_PrimMesh *m = gridMesh(d, 4, 7);
    GU_ConvertParms parms;
    parms.toType = GEOPRIMBEZSURF;
    parms.orderU = 4;
    parms.orderV = 4;
    parms.surfaceType = GEO_HULL_ROWCOL;
    auto *b = dynamic_cast<GEO_SplineSurface *>(m->convertNew(parms));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getTypeId(), unsigned(GEOPRIMBEZSURF));
    EXPECT_EQ(b->getVOrder(), 4);
    EXPECT_EQ(b->getConnectivity(), GEO_HULL_ROWCOL);
    EXPECT_EQ(b->getUBasis()->knots(), (std::vector<float>{0, 0.5f, 1}));
    for (unsigned r = 0; r < 4; r++)
        for (unsigned k = 0; k < 7; k++) {
            EXPECT_NE((*b)(r, k).getPt(), (*m)(r, k).getPt());
            EXPECT_EQ((*b)(r, k).getPos(), (*m)(r, k).getPos());
        }
    // An order above the rows is built at the row count, then raised.
    parms.orderV = 6;
    auto *raised = dynamic_cast<GEO_SplineSurface *>(m->convertNew(parms));
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->getVOrder(), 6);
    EXPECT_EQ(raised->getNumRows(), 6u);
    EXPECT_LT(gridShapeGap(raised, b), 1e-5f);
    // Linear NURB in place: the mesh goes, its points serve the surface.
    parms.toType = GEOPRIMNURBSURF;
    parms.linear = 1;
    parms.orderU = 2;
    parms.orderV = 2;
    GEO_Point *corner = (*m)(3, 6).getPt();
    auto *n = dynamic_cast<GEO_SplineSurface *>(m->convert(parms, nullptr));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getUOrder(), 2);
    EXPECT_EQ((*n)(3, 6).getPt(), corner);
    EXPECT_EQ(d.numPrimitives(), 3u);
    // Six columns do not suit an open Bezier surface of order 3.
    GU_PrimMesh *m2 = gridMesh(d, 3, 6);
    parms.toType = GEOPRIMBEZSURF;
    parms.linear = 0;
    parms.orderU = 3;
    parms.orderV = 3;
    EXPECT_EQ(m2->convertNew(parms), nullptr);
}

TEST_F(GU_PrimMeshTest, AnInterruptedSurfaceConversionStopsWhereItWas)
{
    // A 2 x 300 grid polls before vertices 0, 256 and 512, i.e. before
    // (0, 0), (0, 256) and (1, 212). Sharing the mesh's points, every vertex
    // from the first column of the row in hand on takes the point of the
    // vertex in hand; with new points the rest keep the points they were
    // built with (at the origin).
    struct Case {
        const char *what;
        int stopAt, replace;
        unsigned row, col; // the vertex in hand at the stop
    } cases[] = {
        {"shared, second poll", 2, 1, 0, 256},
        {"shared, third poll", 3, 1, 1, 212},
        {"new points, second poll", 2, 0, 0, 256},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_PrimMesh *m = gridMesh(d, 2, 300);
        ASSERT_NE(m, nullptr);
        GU_ConvertParms parms;
        parms.toType = GEOPRIMNURBSURF;
        parms.linear = 1;
        parms.interrupt = UTgetInterrupt();
        gutest::watchPolls(c.stopAt);
        auto *s = dynamic_cast<GEO_SplineSurface *>(m->convertMesh(parms, c.replace));
        gutest::stopWatchingPolls();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->getNumRows(), 2u);
        ASSERT_EQ(s->getNumCols(), 300u);
        const unsigned stop = c.row * 300 + c.col;
        for (unsigned r = 0; r < 2; r++)
            for (unsigned k = 0; k < 300; k++) {
                const GEO_Point *got = (*s)(r, k).getPt();
                ASSERT_NE(got, nullptr);
                const unsigned at = r * 300 + k;
                if (c.replace) {
                    const GEO_Point *want =
                        r < c.row ? (*m)(r, k).getPt() : (*m)(c.row, c.col).getPt();
                    EXPECT_EQ(got, want) << r << "," << k;
                } else {
                    EXPECT_NE(got, (*m)(r, k).getPt());
                    const float x = at < stop ? float(k) : 0.0f;
                    EXPECT_EQ(got->getPos().x(), x) << r << "," << k;
                }
            }
    }
}

TEST_F(GU_PrimMeshTest, AnOpenMeshMadeWrappedKeepsItsLastColumn)
{
    // Closing an open 4-column mesh adds the span from column 3 back to
    // column 0: 4 spans of 3 control points. Counting only the mesh's 3
    // spans would end the closing span at column 2 and drop column 3.
    GU_Detail d;
    GU_PrimMesh *m = gridMesh(d, 3, 4, GEO_HULL_QUAD, 0, 0, [](int r, int k) {
        return float((r * 7 + k * 3) % 5) * 0.5f;
    });
    ASSERT_NE(m, nullptr);
    for (unsigned type : {unsigned(GEOPRIMBEZSURF), unsigned(GEOPRIMNURBSURF)}) {
        SCOPED_TRACE(type);
        auto *h = dynamic_cast<GEO_SplineSurface *>(m->convertToHull(type, 4, 2, 0, 1));
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(h->isWrappedU());
        ASSERT_EQ(h->getNumCols(), 12u);
        ASSERT_EQ(h->getNumRows(), 3u);
        for (unsigned r = 0; r < 3; r++)
            for (unsigned k = 0; k < 4; k++)
                EXPECT_EQ(h->getVertex(r * 12 + k * 3).getPos(), (*m)(r, k).getPos())
                    << r << "," << k;
        // The closing span runs straight from column 3 to column 0.
        const UT_Vector4 a = (*m)(1, 3).getPos(), b = (*m)(1, 0).getPos();
        EXPECT_NEAR(h->getVertex(12 + 10).getPos().z(), (2 * a.z() + b.z()) / 3, 1e-6);
    }
}

TEST_F(GU_PrimMeshTest, SpanControlPointsTakeTheElevationTablesWeights)
{
    // One mesh span each way made a bicubic Bezier patch: the k-th inner
    // control point of a span is row k of the table that raises an order-2
    // basis by two degrees, applied to the span's ends. Those weights are
    // C(2, k) / C(3, k) and C(2, k - 1) / C(3, k) in floats (2/3 is twice
    // the float 1/3, one unit above 1 - 1/3), for positions and for float
    // point values alike.
    float coeff[11 * 11] = {};
    ASSERT_EQ(GB_BezierBasis(0.0f, 1.0f, 2, 2).degreeElevationCoeffs(2, coeff), 0);
    const float third = 1.0f / 3.0f;
    EXPECT_EQ(coeff[11 + 0], 2.0f * third);
    EXPECT_NE(coeff[11 + 0], 1.0f - third);

    GU_Detail d;
    const float zero[1] = {0};
    int off = d.addAttribute("f", 4, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    GU_PrimMesh *m = GU_PrimMesh::build(&d, 2, 2, GEO_HULL_QUAD, 0, 0, 1);
    ASSERT_NE(m, nullptr);
    // Corners (r, c): x falls from 1 to 0 across the columns, y from 1 to 0
    // across the rows; f follows x.
    for (unsigned r = 0; r < 2; r++)
        for (unsigned c = 0; c < 2; c++) {
            GEO_Point *p = (*m)(r, c).getPt();
            p->setPos(UT_Vector4(float(1 - c), float(1 - r), 0, 1));
            *p->getData().floatAt(off) = float(1 - c);
        }
    auto *h = dynamic_cast<GEO_Hull *>(m->convertToHull(GEOPRIMBEZSURF, 4, 4, 1, 1));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->getNumRows(), 4u);
    ASSERT_EQ(h->getNumCols(), 4u);
    // The U pass along mesh rows 0 and 1 (hull rows 0 and 3), then the V
    // pass between hull rows 0 and 3, each weighing its two ends by the
    // table's row k.
    auto weigh = [&](unsigned k, float a, float b) {
        return k == 0 ? a : k == 3 ? b : coeff[k * 11 + 0] * a + coeff[k * 11 + 1] * b;
    };
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 4; c++) {
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
            const float xu = weigh(c, 1.0f, 0.0f);
            const float x = weigh(r, xu, xu);
            const float y = weigh(r, weigh(c, 1.0f, 1.0f), weigh(c, 0.0f, 0.0f));
            const GEO_Point *p = (*h)(r, c).getPt();
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->getPos().x(), x);
            EXPECT_EQ(p->getPos().y(), y);
            EXPECT_EQ(p->getPos().w(), weigh(r, weigh(c, 1.0f, 1.0f), weigh(c, 1.0f, 1.0f)));
            EXPECT_EQ(*p->getData().floatAt(off), x);
        }
}

TEST_F(GU_PrimMeshTest, AQuadWithACollapsedSideIsHitAsItsTriangle)
{
    // Corners (0, 0) and (0, 1) meet: the quad is the triangle of its other
    // three corners. Corners 0, 1, 2 alone would then span no area, and a
    // ray through the middle of the face would miss it.
    GU_Detail d;
    GU_PrimMesh *m = GU_PrimMesh::build(&d, 2, 2, GEO_HULL_QUAD, 0, 0, 1);
    ASSERT_NE(m, nullptr);
    const float pos[2][2][2] = {{{0.5f, 0}, {0.5f, 0}}, {{0, 1}, {1, 1}}};
    for (unsigned r = 0; r < 2; r++)
        for (unsigned c = 0; c < 2; c++)
            (*m)(r, c).getPt()->setPos(UT_Vector4(pos[r][c][0], pos[r][c][1], 0, 1));
    float t = -1;
    EXPECT_EQ(m->intersectRay(UT_Vector3(0.5f, 0.6f, 3), UT_Vector3(0, 0, -1), 100, 0, &t,
                              nullptr, nullptr),
              1);
    EXPECT_FLOAT_EQ(t, 3.0f);
    // Outside the triangle, inside the quad's bounding square: no hit.
    EXPECT_EQ(m->intersectRay(UT_Vector3(0.1f, 0.1f, 3), UT_Vector3(0, 0, -1), 100, 0, nullptr,
                              nullptr, nullptr),
              0);
}

// A cut along every row of a tall mesh: each line found leaves the rows
// after it to cut next. They are cut in a loop, so even a small stack holds
// a cut of many thousand lines (one call a line would not fit); and the
// edges are found in one walk over the mesh, where a walk for each of them
// made this cut take half a minute.
TEST_F(GU_PrimMeshTest, CutAlongEveryRowNeedsNoDeepStack)
{
    struct Run {
        GU_Detail d;
        GU_PrimMesh *m = nullptr;
        UT_LinkList edges;
        int answer = 1;
    } run;
    const int rows = 200000;
    run.m = gridMesh(run.d, rows, 2);
    ASSERT_NE(run.m, nullptr);
    for (int r = 1; r + 1 < rows; r++)
        run.edges.append(new GEO_Edge((*run.m)(unsigned(r), 0).getPt(),
                                      (*run.m)(unsigned(r), 1).getPt()));
    auto body = [](void *arg) -> void * {
        Run &r = *static_cast<Run *>(arg);
        UT_BitArray used(rows - 2);
        r.answer = r.m->cutAlongEdges(r.edges, used);
        return nullptr;
    };
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, body, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // Split: the answer of a cut that made pieces.
    EXPECT_EQ(run.answer, -2);
}

// The cut's loop holds for every direction a run of lines can take: a wide
// mesh cut along every column, and tall meshes wrapped along their rows
// (the first line found turns the seam to it, the rest is cut in the
// loop), each on a small stack. 20000 lines: a call a line would need
// some megabytes of stack.
TEST_F(GU_PrimMeshTest, CutAlongManyLinesOfEveryDirectionNeedsNoDeepStack)
{
    const int many = 20000;
    struct Case {
        const char *what;
        int rows, cols, wrapU, wrapV;
        bool byColumns; // cut every column (else every row)
    };
    const Case cases[] = {
        {"every column of a wide mesh", 2, many, 0, 0, true},
        {"every row of a tall mesh wrapped across its rows", many, 2, 0, 1, false},
        {"every column of a wide mesh wrapped across its columns", 2, many, 1, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct Run {
            GU_Detail d;
            GU_PrimMesh *m = nullptr;
            UT_LinkList edges;
            int count = 0;
            int answer = 1;
        } run;
        run.m = gridMesh(run.d, c.rows, c.cols, GEO_HULL_QUAD, c.wrapU, c.wrapV);
        ASSERT_NE(run.m, nullptr);
        GU_PrimMesh &m = *run.m;
        if (c.byColumns) {
            const int from = c.wrapU ? 0 : 1, to = c.wrapU ? c.cols : c.cols - 1;
            for (int k = from; k < to; k++, run.count++)
                run.edges.append(new GEO_Edge(m(0, unsigned(k)).getPt(), m(1, unsigned(k)).getPt()));
        } else {
            const int from = c.wrapV ? 0 : 1, to = c.wrapV ? c.rows : c.rows - 1;
            for (int k = from; k < to; k++, run.count++)
                run.edges.append(new GEO_Edge(m(unsigned(k), 0).getPt(), m(unsigned(k), 1).getPt()));
        }
        auto body = [](void *arg) -> void * {
            Run &r = *static_cast<Run *>(arg);
            UT_BitArray used(r.count);
            r.answer = r.m->cutAlongEdges(r.edges, used);
            return nullptr;
        };
        pthread_attr_t attr;
        ASSERT_EQ(pthread_attr_init(&attr), 0);
        ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attr, body, &run), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attr);
        // Split: the answer of a cut that made pieces.
        EXPECT_EQ(run.answer, -2);
    }
}
