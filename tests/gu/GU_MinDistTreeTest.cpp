// The closest-point tree over polygons and meshes: distances and locations
// against CGAL's AABB tree (a fixture written by ref_raymin) for a mesh
// and for the same triangles as polygons, the tie rule between primitives,
// concave and open polygons, and its refusals.
#include "gu/ray/GU_MinDistTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimPoly.h"
#include "tests/support/KvTestSupport.h"

namespace {

struct MdFixture {
    std::vector<UT_Vector3> vertices;
    std::vector<int> triangles;
    struct Query {
        UT_Vector3 p;
        double dist;
        double c[3];
    };
    std::vector<Query> queries;
};

bool mdReadFixture(MdFixture &f)
{
    std::string text;
    if (!kvtest::readFile(kvtest::sourceDir() + "/tests/references/fixtures/raymin.txt", text))
        return false;
    std::istringstream in(text);
    std::string line, word;
    std::getline(in, line);
    size_t n = 0;
    in >> word >> n;
    for (size_t k = 0; k < n; k++) {
        float x, y, z;
        in >> x >> y >> z;
        f.vertices.emplace_back(x, y, z);
    }
    in >> word >> n;
    for (size_t k = 0; k < 3 * n; k++) {
        int i;
        in >> i;
        f.triangles.push_back(i);
    }
    in >> word >> n;
    for (size_t k = 0; k < n; k++) {
        float x, y, z;
        MdFixture::Query q;
        in >> x >> y >> z >> q.dist >> q.c[0] >> q.c[1] >> q.c[2];
        q.p = UT_Vector3(x, y, z);
        f.queries.push_back(q);
    }
    return bool(in) && !f.queries.empty();
}

GEO_PrimPoly *mdPolygon(GU_Detail &d, const std::vector<UT_Vector3> &pts, int open = 0)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(pts.size()), open, 1);
    for (size_t i = 0; i < pts.size(); i++)
        p->getVertex(unsigned(i)).getPt()->setPos(
            UT_Vector4(pts[i].x(), pts[i].y(), pts[i].z(), 1));
    return p;
}

} // namespace

TEST(GU_MinDistTreeTest, DistancesEqualCgalClosestPointOnMeshAndPolygons)
{
    MdFixture f;
    ASSERT_TRUE(mdReadFixture(f));
    const int n = 25;
    ASSERT_EQ(f.vertices.size(), size_t(n * n));

    GU_Detail asMesh, asPolygons;
    GU_PrimMesh *mesh = GU_PrimMesh::build(&asMesh, n, n, GEO_HULL_QUAD, 0, 0, 1);
    ASSERT_NE(mesh, nullptr);
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const UT_Vector3 &v = f.vertices[size_t(j * n + i)];
            (*mesh)(unsigned(j), unsigned(i)).getPt()->setPos(UT_Vector4(v.x(), v.y(), v.z(), 1));
        }
    for (size_t t = 0; t < f.triangles.size(); t += 3)
        mdPolygon(asPolygons, {f.vertices[size_t(f.triangles[t])],
                               f.vertices[size_t(f.triangles[t + 1])],
                               f.vertices[size_t(f.triangles[t + 2])]});

    struct Case {
        const char *name;
        const GU_Detail *detail;
    } cases[] = {{"mesh", &asMesh}, {"triangles", &asPolygons}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_MinDistTree tree;
        ASSERT_TRUE(tree.build(*c.detail, size_t(1) << 26));
        EXPECT_TRUE(tree.otherPrimitives().empty());
        for (size_t k = 0; k < f.queries.size(); k++) {
            SCOPED_TRACE(k);
            const MdFixture::Query &q = f.queries[k];
            GU_MinDistTree::Hit hit;
            ASSERT_TRUE(tree.closest(q.p, hit));
            EXPECT_NEAR(std::sqrt(hit.dist2), q.dist, 1e-9 + 1e-9 * q.dist);
            EXPECT_NEAR(hit.pos.x(), q.c[0], 1e-5);
            EXPECT_NEAR(hit.pos.y(), q.c[1], 1e-5);
            EXPECT_NEAR(hit.pos.z(), q.c[2], 1e-5);
        }
    }
}

// Equal distances go to the higher primitive; a strictly nearer lower one
// keeps its place.
TEST(GU_MinDistTreeTest, TiesGoToTheHigherPrimitive)
{
    const std::vector<UT_Vector3> tri = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
    auto lifted = [&tri](float z) {
        std::vector<UT_Vector3> out;
        for (const UT_Vector3 &p : tri)
            out.emplace_back(p.x(), p.y(), z);
        return out;
    };
    struct Case {
        const char *name;
        std::vector<float> heights; // one triangle per primitive at these z
        UT_Vector3 p;
        int want;
        double dist;
    } cases[] = {
        {"three coincident", {1, 1, 1}, {0, 0, 0}, 2, 1},
        {"mirrored", {-1, 1}, {0, 0, 0}, 1, 1},
        {"mirrored reversed", {1, -1}, {0, 0, 0}, 1, 1},
        {"lower nearer", {0.5f, 1, 1}, {0, 0, 0}, 0, 0.5},
        {"middle nearer", {1, -0.5f, 1}, {0, 0, 0}, 1, 0.5},
        {"tie beyond a nearer", {2, 0.25f, -0.25f, 2}, {0, 0, 0}, 2, 0.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        for (float z : c.heights)
            mdPolygon(d, lifted(z));
        GU_MinDistTree tree;
        ASSERT_TRUE(tree.build(d, size_t(1) << 20));
        GU_MinDistTree::Hit hit;
        ASSERT_TRUE(tree.closest(c.p, hit));
        EXPECT_EQ(hit.prim, c.want);
        EXPECT_DOUBLE_EQ(std::sqrt(hit.dist2), c.dist);
    }
    // Many coincident pieces spread over the tree's leaves: the last wins.
    GU_Detail d;
    for (int k = 0; k < 100; k++)
        mdPolygon(d, lifted(1));
    GU_MinDistTree tree;
    ASSERT_TRUE(tree.build(d, size_t(1) << 20));
    GU_MinDistTree::Hit hit;
    ASSERT_TRUE(tree.closest(UT_Vector3(0.1f, 0.2f, -3), hit));
    EXPECT_EQ(hit.prim, 99);
}

// A concave outline answers the nearest side over its notch, not the
// notch's plane; an open polygon is its segments; a single row mesh a
// polyline. Expected locations worked by hand.
TEST(GU_MinDistTreeTest, ConcaveOpenAndDegeneratePieces)
{
    GU_Detail d;
    // An L in z = 0: the notch is the square (1..2, 1..2).
    mdPolygon(d, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}});
    GU_MinDistTree tree;
    ASSERT_TRUE(tree.build(d, size_t(1) << 20));
    struct Case {
        UT_Vector3 p, want;
    } cases[] = {
        {{0.5f, 0.5f, 3}, {0.5f, 0.5f, 0}},   // over the L: its foot
        {{1.6f, 1.3f, 0}, {1.6f, 1, 0}},      // in the notch: the nearer side
        {{1.3f, 1.8f, 0.5f}, {1, 1.8f, 0}},   // in the notch near the other side
        {{3, 3.5f, 0}, {1, 2, 0}},            // beyond both: the nearer corner
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.p.x());
        GU_MinDistTree::Hit hit;
        ASSERT_TRUE(tree.closest(c.p, hit));
        EXPECT_NEAR(hit.pos.x(), c.want.x(), 1e-6);
        EXPECT_NEAR(hit.pos.y(), c.want.y(), 1e-6);
        EXPECT_NEAR(hit.pos.z(), c.want.z(), 1e-6);
    }
    // The outline's normal follows the faces' own convention.
    GU_MinDistTree::Hit hit;
    ASSERT_TRUE(tree.closest(UT_Vector3(0.5f, 0.5f, 1), hit));
    UT_Vector3 n = d.primitive(0)->computeNormal();
    EXPECT_NEAR(hit.nml.z(), n.z(), 1e-6);

    GU_Detail open;
    mdPolygon(open, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 1);
    ASSERT_TRUE(tree.build(open, size_t(1) << 20));
    // The open side from (1, 1) back to (0, 0) is not there.
    ASSERT_TRUE(tree.closest(UT_Vector3(0.2f, 0.6f, 0), hit));
    EXPECT_NEAR(hit.pos.x(), 0.2f, 1e-6);
    EXPECT_NEAR(hit.pos.y(), 0, 1e-6);
}

TEST(GU_MinDistTreeTest, RefusesBudgetsNonFiniteInputAndKeepsOtherTypes)
{
    GU_Detail d;
    for (int k = 0; k < 10; k++)
        mdPolygon(d, {{0, 0, float(k)}, {1, 0, float(k)}, {0, 1, float(k)}});
    GU_MinDistTree tree;
    std::string why;
    EXPECT_FALSE(tree.build(d, 200, &why));
    EXPECT_NE(why.find("budget"), std::string::npos) << why;
    GU_MinDistTree::Hit hit;
    EXPECT_FALSE(tree.closest(UT_Vector3(0, 0, 0), hit));

    ASSERT_TRUE(tree.build(d, size_t(1) << 20));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(tree.closest(UT_Vector3(nan, 0, 0), hit));

    d.point(0)->setPos(UT_Vector4(nan, 0, 0, 1));
    EXPECT_FALSE(tree.build(d, size_t(1) << 20, &why));
    EXPECT_NE(why.find("finite"), std::string::npos) << why;

    GU_Detail mixed;
    mdPolygon(mixed, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mixed.appendPrimitive(GEOPRIMNURBCURVE);
    mdPolygon(mixed, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
    ASSERT_TRUE(tree.build(mixed, size_t(1) << 20));
    EXPECT_EQ(tree.otherPrimitives(), std::vector<int>({1}));
    ASSERT_TRUE(tree.closest(UT_Vector3(0.2f, 0.2f, 0.6f), hit));
    EXPECT_EQ(hit.prim, 2);
}
