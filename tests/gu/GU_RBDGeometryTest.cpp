// Rigid-body collision geometry and contact query. Reference answers come
// from tests/gu/rbd_ref.py (numpy), run by the tests, and from the fixture
// tests/references/fixtures/rbd.txt that tests/references/ref_rbd.cpp
// writes with FCL (box overlaps) and CGAL (triangle intersections).
#include "gu/deform/GU_RBDGeometry.h"

#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSphere.h"
#include "math/UT_Matrix4.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Contact {
    UT_Vector3 point, normal, dirA, dirB;
    int kind, opposed, second;
};

void collect(const UT_Vector3 *p, const UT_Vector3 *n, const UT_Vector3 *a, const UT_Vector3 *b,
             int kind, int opposed, int second, void *data)
{
    static_cast<std::vector<Contact> *>(data)->push_back({*p, *n, *a, *b, kind, opposed, second});
}

UT_Matrix3 identity3()
{
    UT_Matrix3 m;
    m.identity();
    return m;
}

// Appends one triangle on new points.
void addTriangle(GU_Detail &d, const UT_Vector3 &a, const UT_Vector3 &b, const UT_Vector3 &c)
{
    GEO_PrimPoly *poly = GU_PrimPoly::build(&d, 3, 0, 1);
    const UT_Vector3 *p[3] = {&a, &b, &c};
    for (unsigned i = 0; i < 3; i++)
        poly->getVertex(i).getPt()->setPos(UT_Vector4(p[i]->x(), p[i]->y(), p[i]->z(), 1));
}

GU_RBDTriangle triangle(const UT_Vector3 &a, const UT_Vector3 &b, const UT_Vector3 &c)
{
    GU_RBDTriangle t{a, b, c, UT_Vector3(0, 0, 0)};
    t.computeNormal();
    return t;
}

// A sphere primitive placed by m.
void addSphere(GU_Detail &d, const UT_Matrix4 &m)
{
    GU_SphereParms parms;
    parms.detail = &d;
    parms.transform = m;
    ASSERT_NE(GU_PrimSphere::build(parms, GEOPRIMSPHERE), nullptr);
}

UT_Matrix4 scaleAt(float sx, float sy, float sz, const UT_Vector3 &at)
{
    UT_Matrix4 m;
    m.identity();
    m = m.scale(sx, sy, sz);
    m *= UT_Matrix4::rotationMat(2, 0.4f);
    m.translate(at.x(), at.y(), at.z());
    return m;
}

std::string line(const char *tag, const std::vector<UT_Vector3> &pts)
{
    std::ostringstream s;
    s.precision(9);
    s << tag;
    for (const UT_Vector3 &p : pts)
        s << ' ' << p.x() << ' ' << p.y() << ' ' << p.z();
    return s.str() + "\n";
}

// Runs rbd_ref.py over the case lines; the numbers of each answer line.
std::vector<std::vector<double>> reference(const std::string &cases)
{
    std::vector<std::vector<double>> out;
    kvtest::ScratchDir dir;
    if (!kvtest::writeFile(dir.file("in.txt"), cases))
        return out;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() + "/tests/gu/rbd_ref.py' '" +
                           dir.file("in.txt") + "' '" + dir.file("out.txt") + "'") != 0)
        return out;
    std::string text;
    kvtest::readFile(dir.file("out.txt"), text);
    std::istringstream lines(text);
    std::string l;
    while (std::getline(lines, l)) {
        std::istringstream words(l);
        std::string tag;
        words >> tag;
        std::vector<double> v;
        double x;
        while (words >> x)
            v.push_back(x);
        out.push_back(v);
    }
    return out;
}

void expectNear(const UT_Vector3 &a, const double *b, float tol)
{
    EXPECT_NEAR(a.x(), b[0], tol);
    EXPECT_NEAR(a.y(), b[1], tol);
    EXPECT_NEAR(a.z(), b[2], tol);
}

float dotv(const UT_Vector3 &a, const UT_Vector3 &b) { return float(a.dot(b)); }

class GU_RBDGeometryTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        UT_Interrupt *intr = UTgetInterrupt();
        intr->setCallback(nullptr);
        intr->setEnabled(0, 0);
    }
};

int thePollsLeft = 0;
void interruptLater(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && --thePollsLeft <= 0)
        me->interrupt(0);
}

} // namespace

// -- Building ---------------------------------------------------------------

// Newell's sums over p0->p1, p1->p2, p2->p0, made unit length only when
// their squared length is above the smallest normal float; values worked
// by hand from the three sums.
TEST_F(GU_RBDGeometryTest, TriangleNormalIsNewellsSumsNormalised)
{
    struct Case {
        const char *name;
        UT_Vector3 p0, p1, p2;
        UT_Vector3 want;
    } cases[] = {
        // (p2 - p0) x (p1 - p0) for the counter-clockwise unit triangle.
        {"unit triangle", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {"reversed winding", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        // Sums (0, 0, -6) scaled to unit length.
        {"scaled legs", {0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, -1}},
        // Sums (6, 0, -6): the plane z = x, off the origin.
        {"slanted", {1, 5, 1}, {3, 5, 3}, {1, 8, 1}, {0.70710678f, 0, -0.70710678f}},
        {"all corners equal", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {0, 0, 0}},
        {"collinear", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_RBDTriangle t{c.p0, c.p1, c.p2, UT_Vector3(9, 9, 9)};
        t.computeNormal();
        EXPECT_NEAR(t.n.x(), c.want.x(), 1e-6f);
        EXPECT_NEAR(t.n.y(), c.want.y(), 1e-6f);
        EXPECT_NEAR(t.n.z(), c.want.z(), 1e-6f);
    }

    // Legs of 1e-20 give the sum n.z = -1e-40, whose square is below the
    // smallest normal float: the sums are kept as they are.
    GU_RBDTriangle tiny{UT_Vector3(0, 0, 0), UT_Vector3(1e-20f, 0, 0), UT_Vector3(0, 1e-20f, 0),
                        UT_Vector3(0, 0, 0)};
    tiny.computeNormal();
    EXPECT_EQ(tiny.n.x(), 0.0f);
    EXPECT_EQ(tiny.n.y(), 0.0f);
    EXPECT_LT(tiny.n.z(), 0.0f);
    EXPECT_GT(tiny.n.z(), -1e-39f);
}

// Corners move by p·m + t (row vectors), the normal by n·m alone, and the
// normal is not made unit length again.
TEST_F(GU_RBDGeometryTest, TriangleTransformIsRowVectorTimesMatrix)
{
    GU_RBDTriangle t{UT_Vector3(1, 0, 0), UT_Vector3(0, 2, 0), UT_Vector3(0, 0, 3),
                     UT_Vector3(1, 0, 0)};
    // Rows (0 1 0), (-1 0 0), (0 0 1): x goes to y, y to -x.
    UT_Matrix3 quarter;
    quarter.identity();
    quarter(0, 0) = 0;
    quarter(0, 1) = 1;
    quarter(1, 0) = -1;
    quarter(1, 1) = 0;
    UT_Matrix3 twice;
    twice.identity();
    for (int i = 0; i < 3; i++)
        twice(i, i) = 2;
    struct Case {
        const char *name;
        UT_Matrix3 m;
        UT_Vector3 t;
        UT_Vector3 p0, p1, p2, n;
    } cases[] = {
        {"identity and translation", identity3(), {5, 6, 7}, {6, 6, 7}, {5, 8, 7}, {5, 6, 10},
         {1, 0, 0}},
        {"quarter turn", quarter, {0, 0, 1}, {0, 1, 1}, {-2, 0, 1}, {0, 0, 4}, {0, 1, 0}},
        {"uniform scale", twice, {0, 0, 0}, {2, 0, 0}, {0, 4, 0}, {0, 0, 6}, {2, 0, 0}},
    };
    auto expectVec = [](const UT_Vector3 &got, const UT_Vector3 &want) {
        EXPECT_FLOAT_EQ(got.x(), want.x());
        EXPECT_FLOAT_EQ(got.y(), want.y());
        EXPECT_FLOAT_EQ(got.z(), want.z());
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_RBDTriangle moved = t;
        moved.transform(c.m, c.t);
        expectVec(moved.p0, c.p0);
        expectVec(moved.p1, c.p1);
        expectVec(moved.p2, c.p2);
        expectVec(moved.n, c.n);
    }
}

TEST_F(GU_RBDGeometryTest, UniformSpheresBecomeOneSphereNode)
{
    const UT_Vector3 at(1, 2, 3);
    struct Case {
        const char *name;
        float sx, sy, sz;
        bool sphere;
    } cases[] = {
        {"scaled by 2 with a rotation", 2, 2, 2, true},
        // A mirror decomposes into negative scales: the size is |r|.
        {"mirrored", -2, -2, -2, true},
        {"not uniform by 2e-5", 1, 1, 1.00002f, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        addSphere(d, scaleAt(c.sx, c.sy, c.sz, at));
        GU_RBDGeometry g;
        g.build(d, 1.0f);
        ASSERT_NE(g.root(), nullptr);
        if (!c.sphere) {
            EXPECT_FALSE(g.root()->isSphere());
            EXPECT_GT(g.count(), 8);
            continue;
        }
        const GU_RBDNode &r = *g.root();
        EXPECT_TRUE(r.isSphere());
        EXPECT_EQ(g.count(), 0);
        EXPECT_EQ(g.triangles(), nullptr);
        EXPECT_NEAR(r.halfSize.x(), 2.0f, 1e-5f);
        EXPECT_NEAR(r.halfSize.y(), 2.0f, 1e-5f);
        EXPECT_NEAR(r.halfSize.z(), 2.0f, 1e-5f);
        EXPECT_NEAR(r.radius, std::sqrt(12.0f), 1e-5f);
        EXPECT_EQ(r.center, at);
        EXPECT_EQ(r.rot, identity3());
    }
    // Two spheres, or a sphere beside a polygon, are triangulated.
    GU_Detail two;
    addSphere(two, scaleAt(1, 1, 1, at));
    addSphere(two, scaleAt(1, 1, 1, UT_Vector3(5, 0, 0)));
    GU_RBDGeometry g;
    g.build(two, 1.0f);
    ASSERT_NE(g.root(), nullptr);
    EXPECT_FALSE(g.root()->isSphere());
    // Building a sphere after a triangle body leaves no triangles behind.
    GU_Detail one;
    addSphere(one, scaleAt(1, 1, 1, at));
    g.build(one, 1.0f);
    EXPECT_TRUE(g.root()->isSphere());
    EXPECT_EQ(g.triangles(), nullptr);
}

// Departs from keeping one triangle per primitive on purpose: a triangle
// without area has the zero normal, so its leaf box gets the singular frame
// (edge, n x edge, n) = (edge, 0, 0), whose transpose is no inverse, and every
// box test and plane distance against it is wrong; a corner that is not
// finite (content from outside) poisons every box above it. Such triangles
// can touch nothing, so leaving them out changes no contact.
TEST_F(GU_RBDGeometryTest, TrianglesWithoutAreaOrFinitePositionsAreLeftOut)
{
    GU_Detail d;
    addTriangle(d, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    addTriangle(d, {0, 0, 0}, {1, 1, 1}, {2, 2, 2});        // collinear
    addTriangle(d, {3, 3, 3}, {3, 3, 3}, {3, 3, 3});        // one point
    addTriangle(d, {0, 0, 0}, {NAN, 0, 0}, {0, 1, 0});      // not finite
    addTriangle(d, {0, 0, 0}, {INFINITY, 0, 0}, {0, 1, 0}); // not finite
    GEO_PrimPoly *two = GU_PrimPoly::build(&d, 2, 0, 1);    // two vertices
    two->getVertex(1).getPt()->setPos(UT_Vector4(1, 0, 0, 1));
    GU_RBDGeometry g;
    g.build(d, 1.0f);
    ASSERT_NE(g.root(), nullptr);
    ASSERT_EQ(g.count(), 1);
    EXPECT_EQ(g.nodeCount(), 1u);
    const GU_RBDTriangle &t = g.triangles()[0];
    EXPECT_EQ(t.n, UT_Vector3(0, 0, -1));
    // Only degenerate triangles: nothing to build.
    GU_Detail flat;
    addTriangle(flat, {0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    g.build(flat, 1.0f);
    EXPECT_EQ(g.root(), nullptr);
    EXPECT_EQ(g.count(), 0);
    g.build(GU_Detail(), 1.0f);
    EXPECT_EQ(g.root(), nullptr);
}

TEST_F(GU_RBDGeometryTest, TreeAxesAreThePrincipalAxesOfTheCorners)
{
    // Twelve triangles on a twisted spiral; the root's axes and extents
    // against numpy's eigh, each axis matched up to sign and order.
    GU_Detail d;
    std::vector<UT_Vector3> corners;
    for (int t = 0; t < 12; t++) {
        UT_Vector3 p[3];
        for (int k = 0; k < 3; k++) {
            const float i = float(3 * t + k);
            p[k] = UT_Vector3(3 * std::cos(0.7f * i), 1.5f * std::sin(1.3f * i) + 0.2f * i,
                              0.5f * std::cos(2.1f * i));
            corners.push_back(p[k]);
        }
        addTriangle(d, p[0], p[1], p[2]);
    }
    GU_RBDGeometry g;
    g.build(d, 1.0f);
    ASSERT_NE(g.root(), nullptr);
    ASSERT_EQ(g.count(), 12);
    EXPECT_EQ(g.nodeCount(), 23u);
    const std::vector<std::vector<double>> ref = reference(line("axes", corners));
    ASSERT_EQ(ref.size(), 1u);
    ASSERT_EQ(ref[0].size(), 12u);
    const GU_RBDNode &r = *g.root();
    std::set<int> matched;
    for (int c = 0; c < 3; c++) {
        SCOPED_TRACE(c);
        const UT_Vector3 axis(r.rot(0, c), r.rot(1, c), r.rot(2, c));
        int best = -1;
        for (int e = 0; e < 3; e++) {
            const UT_Vector3 v{float(ref[0][3 * e]), float(ref[0][3 * e + 1]),
                               float(ref[0][3 * e + 2])};
            if (std::fabs(dotv(axis, v)) > 1 - 1e-4f)
                best = e;
        }
        ASSERT_GE(best, 0);
        matched.insert(best);
        EXPECT_NEAR(r.halfSize[c], ref[0][9 + best], 1e-4);
    }
    EXPECT_EQ(matched.size(), 3u);

    // Every subtree covers one contiguous range of the array, child0's
    // range first, and every leaf box contains its triangle.
    struct Walk {
        const GU_RBDTriangle *base;
        int next = 0;
        void visit(const GU_RBDNode *n)
        {
            if (n->isLeaf()) {
                EXPECT_EQ(n->triangle - base, next);
                next++;
                return;
            }
            visit(n->child0);
            visit(n->child1);
        }
    } walk{g.triangles()};
    walk.visit(g.root());
    EXPECT_EQ(walk.next, 12);
}

TEST_F(GU_RBDGeometryTest, BoxAxesComeFromSinglePrecisionSums)
{
    // A flat body far from the origin: its corners' mean and covariance
    // are summed in single precision, so the root's axes are those of the
    // covariance the float sums give (numpy, corner by corner in float32),
    // not those of exact sums, which lie some 2e-5 radians away here.
    GU_Detail d;
    std::vector<std::vector<UT_Vector3>> tris;
    const UT_Vector3 far(3.0e4f, -2.0e4f, 4.0e4f);
    for (int t = 0; t < 2000; t++) {
        std::vector<UT_Vector3> p;
        for (int k = 0; k < 3; k++) {
            const float i = float(3 * t + k);
            p.push_back(far + UT_Vector3(std::cos(0.37f * i) * (1 + 0.1f * std::sin(i)),
                                         0.9f * std::sin(0.61f * i), 0.05f * std::cos(1.7f * i)));
        }
        addTriangle(d, p[0], p[1], p[2]);
        tris.push_back(p);
    }
    GU_RBDGeometry g;
    g.build(d, 1.0f);
    ASSERT_NE(g.root(), nullptr);
    ASSERT_EQ(g.count(), 2000);
    // Triangle i is primitive i: the sums run in primitive order.
    std::vector<UT_Vector3> corners;
    for (const std::vector<UT_Vector3> &t : tris)
        corners.insert(corners.end(), t.begin(), t.end());
    const std::vector<std::vector<double>> ref = reference(line("axes32", corners));
    ASSERT_EQ(ref.size(), 1u);
    ASSERT_EQ(ref[0].size(), 9u);
    const GU_RBDNode &r = *g.root();
    for (int c = 0; c < 3; c++) {
        SCOPED_TRACE(c);
        const UT_Vector3 axis(r.rot(0, c), r.rot(1, c), r.rot(2, c));
        double off = 1.0;
        for (int e = 0; e < 3; e++) {
            const UT_Vector3 v{float(ref[0][3 * e]), float(ref[0][3 * e + 1]),
                               float(ref[0][3 * e + 2])};
            UT_Vector3 x = cross(axis, v);
            off = std::min(off, std::sqrt(double(x.length2())));
        }
        EXPECT_LT(off, 1e-6);
    }
}

TEST_F(GU_RBDGeometryTest, TreeShapesOfSmallBodies)
{
    // One triangle: a leaf with its own frame (longest edge, N x edge, N).
    GU_Detail one;
    addTriangle(one, {0, 0, 0}, {4, 0, 0}, {0, 1, 0});
    GU_RBDGeometry g;
    g.build(one, 1.0f);
    ASSERT_NE(g.root(), nullptr);
    const GU_RBDNode &leaf = *g.root();
    EXPECT_TRUE(leaf.isLeaf());
    EXPECT_EQ(leaf.triangle, g.triangles());
    EXPECT_NEAR(std::fabs(leaf.rot(0, 0)), 4 / std::sqrt(17.0f), 1e-6f);
    EXPECT_NEAR(leaf.rot(2, 2), -1.0f, 1e-6f);
    EXPECT_NEAR(leaf.halfSize.z(), 0.0f, 1e-6f);

    // Three triangles: child0 gets two, child1 one; the lower centroids
    // along the longest axis go first.
    GU_Detail three;
    for (float x : {8.0f, 0.0f, 4.0f})
        addTriangle(three, {x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0});
    g.build(three, 1.0f);
    ASSERT_NE(g.root(), nullptr);
    const GU_RBDNode &r = *g.root();
    ASSERT_FALSE(r.isLeaf());
    ASSERT_FALSE(r.child0->isLeaf());
    EXPECT_TRUE(r.child1->isLeaf());
    EXPECT_EQ(r.child1->triangle->p0.x(), 8.0f);
}

TEST_F(GU_RBDGeometryTest, JacobiLeavesTheEigenvectorsInItsOwnOrder)
{
    // The columns come in the order the rotations leave them, not sorted
    // by eigenvalue. Expected matrices from tests/gu/rbd_jacobi_ref.py, a
    // float32 transcription of the routine's steps.
    struct Case {
        float m[9], v[9];
    } cases[] = {
        {{2, 1, 0, 1, 2, 0, 0, 0, 3},
         {0.7071068f, 0.7071068f, 0, -0.7071068f, 0.7071068f, 0, 0, 0, 1}},
        {{4, 1, 2, 1, 3, 0.5f, 2, 0.5f, 1},
         {0.8164966f, -0.3651484f, -0.4472136f, 0.4082483f, 0.9128709f, 3.526906e-08f,
          0.4082482f, -0.1825742f, 0.8944272f}},
        // Already diagonal: the identity at once, whatever the eigenvalues' order.
        {{1, 0, 0, 0, 5, 0, 0, 0, 2}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.m[0] << " " << c.m[1] << " " << c.m[2]);
        UT_Matrix3 m(c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5], c.m[6], c.m[7], c.m[8]);
        GUjacobiEigenvectors(m);
        for (int i = 0; i < 9; i++)
            EXPECT_NEAR(m(i / 3, i % 3), c.v[i], 2e-6f) << "entry " << i;
    }
}

TEST_F(GU_RBDGeometryTest, CentroidComparisonAlongAnAxisColumn)
{
    // Worked by hand: centroids (1, 2, 0) and (2, 1, 0). The rotated axes
    // have the columns (0, 1, 0), (-1, 0, 0), (0, 0, 1).
    auto tri = [](float x, float y) {
        GU_RBDTriangle t;
        t.p0 = UT_Vector3(x - 1, y, 0);
        t.p1 = UT_Vector3(x + 1, y - 1, 0);
        t.p2 = UT_Vector3(x, y + 1, 0);
        return t;
    };
    const GU_RBDTriangle a = tri(1, 2), b = tri(2, 1);
    UT_Matrix3 id;
    id.identity();
    const UT_Matrix3 rz(0, -1, 0, 1, 0, 0, 0, 0, 1);
    struct Case {
        const UT_Matrix3 *axes;
        int axis, ab, ba;
    } cases[] = {
        {&id, 0, -1, 1}, {&id, 1, 1, -1}, {&id, 2, 0, 0},
        {&rz, 0, 1, -1}, {&rz, 1, 1, -1}, {&rz, 2, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.axes == &id ? "identity" : "rotated") << " axis "
                                          << c.axis);
        EXPECT_EQ(GUrbdCompareCentroids(a, b, *c.axes, c.axis), c.ab);
        EXPECT_EQ(GUrbdCompareCentroids(b, a, *c.axes, c.axis), c.ba);
        EXPECT_EQ(GUrbdCompareCentroids(a, a, *c.axes, c.axis), 0);
    }
}

TEST_F(GU_RBDGeometryTest, ChildBoxesAreStoredRelativeToTheirParent)
{
    // Two triangles in the plane z = 0. Each leaf's frame in the body is
    // worked by hand (longest edge, N x edge, N; the box's mid-point in
    // that frame); the stored leaf must be that frame written in the
    // root's: rot = rootᵀ · axes, center = rootᵀ · (w - root centre).
    GU_Detail d;
    addTriangle(d, {0, 0, 0}, {2, 0, 0}, {0, 1, 0});
    addTriangle(d, {10, 0, 0}, {12, 0, 0}, {10, 1, 0});
    GU_RBDGeometry g;
    g.build(d, 1.0f);
    ASSERT_NE(g.root(), nullptr);
    const GU_RBDNode &root = *g.root();
    ASSERT_FALSE(root.isLeaf());
    // The root's parent is the body itself: its stored frame is its own.
    const UT_Matrix3 &R = root.rot;
    for (const GU_RBDNode *leaf : {root.child0, root.child1}) {
        ASSERT_TRUE(leaf->isLeaf());
        const GU_RBDTriangle &t = *leaf->triangle;
        const float x0 = t.p0.x();
        SCOPED_TRACE(x0);
        // Longest edge p1 - p2 = (2, -1, 0).
        UT_Vector3 a(2, -1, 0);
        a *= 1.0f / std::sqrt(5.0f);
        const UT_Vector3 N = t.n;
        const UT_Vector3 b = cross(N, a);
        const UT_Vector3 cols[3] = {a, b, N};
        // Corners along a, b, N: their box's mid-point, back in the body.
        UT_Vector3 w(0, 0, 0);
        for (int k = 0; k < 3; k++) {
            float lo = 1e30f, hi = -1e30f;
            for (const UT_Vector3 &p : {t.p0, t.p1, t.p2}) {
                const float s = dotv(p, cols[k]);
                lo = std::min(lo, s);
                hi = std::max(hi, s);
            }
            w += cols[k] * (0.5f * (lo + hi));
        }
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++) {
                // (Rᵀ · axes)(i, j) = column i of R dotted with column j of axes.
                const float want = R(0, i) * cols[j].x() + R(1, i) * cols[j].y() +
                                   R(2, i) * cols[j].z();
                EXPECT_NEAR(leaf->rot(i, j), want, 1e-5f) << i << " " << j;
            }
            const UT_Vector3 rel = w - root.center;
            EXPECT_NEAR(leaf->center[i], R(0, i) * rel.x() + R(1, i) * rel.y() + R(2, i) * rel.z(),
                        1e-4f) << i;
        }
    }
    // child0 holds the triangle lying lower along the root's longest axis.
    int k = 0;
    if (root.halfSize.y() > root.halfSize.x())
        k = 1;
    if (root.halfSize.z() > root.halfSize[k])
        k = 2;
    auto along = [&](const GU_RBDTriangle &t) {
        const UT_Vector3 c = (t.p0 + t.p1 + t.p2) * (1.0f / 3);
        return c.x() * R(0, k) + c.y() * R(1, k) + c.z() * R(2, k);
    };
    EXPECT_LT(along(*root.child0->triangle), along(*root.child1->triangle));
}

// Builds the tree of d with the interrupt answering yes at its polls-th
// poll.
void buildInterruptedAt(const GU_Detail &d, int polls, GU_RBDGeometry &g)
{
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    intr->setCallback(interruptLater);
    thePollsLeft = polls;
    ASSERT_TRUE(intr->opStart("test"));
    g.build(d, 1.0f, intr);
    intr->opEnd();
    intr->setCallback(nullptr);
    intr->setEnabled(0, 0);
}

TEST_F(GU_RBDGeometryTest, InterruptedBuildLeavesNothing)
{
    GU_Detail d;
    for (int i = 0; i < 600; i++)
        addTriangle(d, {float(i), 0, 0}, {float(i) + 1, 0, 0}, {float(i), 1, 0});
    for (int polls : {1, 2, 4}) {
        SCOPED_TRACE(polls);
        GU_RBDGeometry g;
        buildInterruptedAt(d, polls, g);
        EXPECT_EQ(g.root(), nullptr);
        EXPECT_EQ(g.count(), 0);
    }

    // Every node of the tree asks the interrupt: a body of three
    // triangles (five nodes) interrupted at any of its polls builds
    // nothing.
    GU_Detail small;
    for (int i = 0; i < 3; i++)
        addTriangle(small, {float(i), 0, 0}, {float(i) + 1, 0, 0}, {float(i), 1, 0});
    for (int polls : {2, 3, 6}) {
        SCOPED_TRACE(polls);
        GU_RBDGeometry g;
        buildInterruptedAt(small, polls, g);
        EXPECT_EQ(g.root(), nullptr);
    }
}

// -- Box overlap ------------------------------------------------------------

TEST_F(GU_RBDGeometryTest, BoxOverlapOfUnitCubesAndSpheres)
{
    GU_RBDNode a, b;
    a.halfSize.assign(0.5f, 0.5f, 0.5f);
    b.halfSize = a.halfSize;
    a.kind = b.kind = GU_RBDNodeKind::TRIANGLE;
    const UT_Matrix3 I = identity3();
    EXPECT_FALSE(GU_RBDGeometry::boxesOverlap(&a, &b, I, UT_Vector3(1.05f, 0, 0), 0.0f));
    EXPECT_TRUE(GU_RBDGeometry::boxesOverlap(&a, &b, I, UT_Vector3(1.05f, 0, 0), 0.1f));
    // Exactly touching boxes are not separated.
    EXPECT_TRUE(GU_RBDGeometry::boxesOverlap(&a, &b, I, UT_Vector3(1.0f, 0, 0), 0.0f));

    // A sphere of radius 2 drops a small box wholly inside it, keeps one
    // straddling its surface.
    GU_RBDNode s;
    s.halfSize.assign(2, 2, 2);
    s.kind = GU_RBDNodeKind::SPHERE;
    b.halfSize.assign(0.25f, 0.25f, 0.25f);
    EXPECT_FALSE(GU_RBDGeometry::boxesOverlap(&s, &b, I, UT_Vector3(0.5f, 0, 0), 0.0f));
    EXPECT_TRUE(GU_RBDGeometry::boxesOverlap(&s, &b, I, UT_Vector3(1.9f, 0, 0), 0.0f));
    EXPECT_FALSE(GU_RBDGeometry::boxesOverlap(&b, &s, I, UT_Vector3(-0.5f, 0, 0), 0.0f));
    // Two spheres are tested as boxes.
    GU_RBDNode s2 = s;
    EXPECT_TRUE(GU_RBDGeometry::boxesOverlap(&s, &s2, I, UT_Vector3(0.1f, 0, 0), 0.0f));
}

// The inside test's bound is the shrunk radius squared: a corner exactly at
// r - tol is not inside, and with tol above r the bound is (tol - r)^2.
TEST_F(GU_RBDGeometryTest, BoxInsideSphereBound)
{
    const UT_Matrix3 I = identity3();
    GU_RBDNode s, x;
    s.kind = GU_RBDNodeKind::SPHERE;
    s.halfSize.assign(2, 2, 2);
    x.kind = GU_RBDNodeKind::TRIANGLE;
    struct Case {
        float half, tx, tol;
        bool inside;
    } cases[] = {
        // Corners at 0.5 and 1.5 from the centre; r - tol = 1.5.
        {0.5f, 1.0f, 0.5f, false},
        {0.5f, 1.0f, 0.25f, true},
        // tol 2.5 above r 2: bound 0.5, corners at 0.2 and 0.6.
        {0.2f, 0.0f, 2.5f, true},
        {0.2f, 0.4f, 2.5f, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.half << " " << c.tx << " " << c.tol);
        x.halfSize.assign(c.half, 0, 0);
        // The box as b (centre T in the sphere's frame) and as a.
        EXPECT_EQ(GUrbdBoxInsideSphere(&s, &x, I, UT_Vector3(c.tx, 0, 0), c.tol), c.inside);
        EXPECT_EQ(GUrbdBoxInsideSphere(&x, &s, I, UT_Vector3(-c.tx, 0, 0), c.tol), c.inside);
    }

    // A turned pair: b's axes x, y, z lie along a's y, z, x (R takes b's
    // coordinates to a's). With the sphere as a its centre in the box's
    // frame is Rᵀ·(-T): T = (1, 0, 0) puts it at (0, 0, -1), 1.118 from
    // both ends of a box along y with half-size 0.5, inside radius 1.3;
    // R·(-T) would put it at (0, -1, 0), 1.5 from the far end.
    // Column j is b's axis j in a's axes: b's x is a's y, y is z, z is x.
    const UT_Matrix3 R(0, 0, 1, 1, 0, 0, 0, 1, 0);
    s.halfSize.assign(1.3f, 1.3f, 1.3f);
    x.halfSize.assign(0, 0.5f, 0);
    EXPECT_TRUE(GUrbdBoxInsideSphere(&s, &x, R, UT_Vector3(1, 0, 0), 0.0f));
    // The same pair with the box as a: the centre is T itself.
    EXPECT_TRUE(GUrbdBoxInsideSphere(&x, &s, I, UT_Vector3(0, 0, -1), 0.0f));
    EXPECT_FALSE(GUrbdBoxInsideSphere(&x, &s, I, UT_Vector3(0, -1, 0), 0.0f));
}

// -- Tree descent -----------------------------------------------------------

// Two hand-made trees of two sphere leaves each, all four leaf pairs
// overlapping: the order in which the leaf pairs reach the leaf test shows
// which node the descent opens. Each pair is told by its contact point, on
// the first leaf's sphere towards the second's centre.
TEST_F(GU_RBDGeometryTest, DescentOpensTheLargerNodeChild0First)
{
    const UT_Matrix3 I = identity3();
    auto leaf = [&](float x, float y) {
        GU_RBDNode n;
        n.rot = I;
        n.center.assign(x, y, 0);
        n.halfSize.assign(0.5f, 0.5f, 0.5f);
        n.radius = std::sqrt(0.75f);
        n.kind = GU_RBDNodeKind::SPHERE;
        return n;
    };
    GU_RBDNode a0 = leaf(-0.3f, 0), a1 = leaf(0.3f, 0), b0 = leaf(0, -0.3f), b1 = leaf(0, 0.3f);
    GU_RBDNode A, B;
    A.rot = B.rot = I;
    A.halfSize.assign(0.8f, 0.5f, 0.5f);
    B.halfSize.assign(0.5f, 0.8f, 0.5f);
    A.child0 = &a0;
    A.child1 = &a1;
    B.child0 = &b0;
    B.child1 = &b1;
    const GU_RBDNode *as[] = {&a0, &a1}, *bs[] = {&b0, &b1};
    auto pairOf = [&](const UT_Vector3 &p) {
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 2; j++) {
                UT_Vector3 d = bs[j]->center - as[i]->center;
                d *= 0.5f / std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
                const UT_Vector3 e = p - (as[i]->center + d);
                if (e.x() * e.x() + e.y() * e.y() + e.z() * e.z() < 1e-8f)
                    return std::to_string(i) + std::to_string(j);
            }
        return std::string("?");
    };
    struct Case {
        const char *name;
        float radiusA, radiusB;
        bool leafA; // a0 alone against B
        std::vector<std::string> pairs;
    } cases[] = {
        // Equal radii open b: all of b.child0's pairs before b.child1's.
        {"equal", 1.0f, 1.0f, false, {"00", "10", "01", "11"}},
        {"b larger", 1.0f, 2.0f, false, {"00", "10", "01", "11"}},
        {"a larger", 2.0f, 1.0f, false, {"00", "01", "10", "11"}},
        // A leaf against an interior node opens the interior one, whatever
        // the radii.
        {"leaf a", 5.0f, 1.0f, true, {"00", "01"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        A.radius = c.radiusA;
        B.radius = c.radiusB;
        a0.radius = c.leafA ? c.radiusA : std::sqrt(0.75f);
        std::vector<Contact> got;
        GU_RBDQuery q(collect, &got);
        q.rot1 = q.rot2 = I;
        q.pos1.assign(0, 0, 0);
        q.pos2.assign(0, 0, 0);
        if (c.leafA)
            GU_RBDGeometry::collideNodes(q, &a0, &B, I, a0.center * -1.0f, 0.0f);
        else
            GU_RBDGeometry::collideNodes(q, &A, &B, I, UT_Vector3(0, 0, 0), 0.0f);
        std::vector<std::string> pairs;
        for (const Contact &k : got)
            pairs.push_back(pairOf(k.point));
        EXPECT_EQ(pairs, c.pairs);
    }
    // Root boxes apart by more than the tolerance: nothing below is visited.
    std::vector<Contact> got;
    GU_RBDQuery q(collect, &got);
    q.rot1 = q.rot2 = I;
    GU_RBDGeometry::collideNodes(q, &A, &B, I, UT_Vector3(2.0f, 0, 0), 0.5f);
    EXPECT_TRUE(got.empty());
}

TEST_F(GU_RBDGeometryTest, RandomBoxPairsOverlapAsFcl)
{
    std::ifstream in(kvtest::sourceDir() + "/tests/references/fixtures/rbd.txt");
    ASSERT_TRUE(in.good());
    std::string l;
    int cases = 0, overlapping = 0;
    while (std::getline(in, l)) {
        std::istringstream w(l);
        std::string tag;
        w >> tag;
        if (tag != "obb")
            continue;
        GU_RBDNode a, b;
        UT_Matrix3 R;
        UT_Vector3 T;
        int expected;
        w >> a.halfSize.x() >> a.halfSize.y() >> a.halfSize.z() >> b.halfSize.x() >>
            b.halfSize.y() >> b.halfSize.z();
        for (int i = 0; i < 9; i++)
            w >> R.data()[i];
        w >> T.x() >> T.y() >> T.z() >> expected;
        ASSERT_FALSE(w.fail());
        a.kind = b.kind = GU_RBDNodeKind::TRIANGLE;
        SCOPED_TRACE(l);
        EXPECT_EQ(GU_RBDGeometry::boxesOverlap(&a, &b, R, T, 0.0f), expected != 0);
        cases++;
        overlapping += expected;
    }
    EXPECT_EQ(cases, 400);
    EXPECT_GT(overlapping, 20);
}

// -- Triangle pair tests -------------------------------------------------------

// The star in each of the three coordinate planes: the crossing test reads
// components i0 and i1 of the corners (x and y of the flat star), and the
// three-dimensional steps work on the corners as they stand.
TEST_F(GU_RBDGeometryTest, OpposedCoplanarStarReportsSixCrossings)
{
    // A points up, B down, in the plane at height 0.5; B's corners run the
    // other way so that the faces point against each other.
    const float s = 0.8660254f;
    const UT_Vector3 flat[6] = {{0, 1, 0.5f},  {-s, -0.5f, 0.5f}, {s, -0.5f, 0.5f},
                                {0, -1, 0.5f}, {-s, 0.5f, 0.5f},  {s, 0.5f, 0.5f}};
    const auto ref = reference(line("star", {flat[0], flat[1], flat[2], flat[3], flat[4], flat[5]}));
    ASSERT_EQ(ref.size(), 1u);
    ASSERT_EQ(ref[0][0], 6.0);
    // Where the flat star's x, y and height go.
    const struct {
        int i0, i1, k;
    } planes[] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
    for (const auto &pl : planes) {
        SCOPED_TRACE(testing::Message() << "plane " << pl.i0 << pl.i1);
        auto place = [&pl](const UT_Vector3 &f) {
            UT_Vector3 v;
            v[pl.i0] = f.x();
            v[pl.i1] = f.y();
            v[pl.k] = f.z();
            return v;
        };
        const GU_RBDTriangle pair[2] = {triangle(place(flat[0]), place(flat[1]), place(flat[2])),
                                        triangle(place(flat[3]), place(flat[4]), place(flat[5]))};
        ASSERT_LT(dotv(pair[0].n, pair[1].n), -0.99f);
        std::vector<Contact> got;
        GU_RBDQuery q(collect, &got);
        int count = 0;
        GUrbdCoplanarEdgeContacts(q, pair, pl.i0, pl.i1, &count, 0.0f);
        EXPECT_EQ(count, 6);
        ASSERT_EQ(got.size(), 6u);
        // The vertex test after it finds nothing: no corner lies inside.
        GUrbdCoplanarVertexContacts(q, pair, pl.i0, pl.i1, &count, 0.0f, 0);
        EXPECT_EQ(got.size(), 6u);
        for (int i = 0; i < 6; i++) {
            SCOPED_TRACE(i);
            const Contact &c = got[size_t(i)];
            const double *r = &ref[0][size_t(1 + 3 * i)];
            const UT_Vector3 want = place(UT_Vector3(float(r[0]), float(r[1]), float(r[2])));
            const double w[3] = {want.x(), want.y(), want.z()};
            expectNear(c.point, w, 1e-5f);
            EXPECT_EQ(c.kind, GU_RBD_EDGE_EDGE);
            EXPECT_EQ(c.opposed, 1);
            EXPECT_EQ(c.second, 0);
            EXPECT_NEAR(dotv(c.normal, pair[1].n), 1.0f, 1e-5f);
            EXPECT_NEAR(c.dirA.length2(), 1.0, 1e-5);
            EXPECT_NEAR(c.dirB.length2(), 1.0, 1e-5);
            // The normal is dirA x dirB, and a normal turned towards B
            // turns dirA with it (dirB keeps B's edge direction, start to
            // end).
            const UT_Vector3 n(c.dirA.y() * c.dirB.z() - c.dirA.z() * c.dirB.y(),
                               c.dirA.z() * c.dirB.x() - c.dirA.x() * c.dirB.z(),
                               c.dirA.x() * c.dirB.y() - c.dirA.y() * c.dirB.x());
            EXPECT_NEAR(dotv(n, c.normal) / std::sqrt(dotv(n, n)), 1.0f, 1e-5f);
        }
    }
}

// Crossings on the closed edges of A (corners (0,0), (2,0), (0,2) in z = 0,
// facing +z) against opposed triangles B, counted by a transcription of the
// crossing rules: edges that meet at their ends cross there, a collinear
// pair never does, and a tolerance of 1 suppresses every report.
TEST_F(GU_RBDGeometryTest, CoplanarEdgeCrossingsAtEndsAndTolerance)
{
    const struct {
        const char *name;
        UT_Vector3 b0, b1, b2;
        float tol;
        std::vector<UT_Vector3> points;
    } cases[] = {
        {"corners meet", {2, 0, 0}, {3, 1, 0}, {3, -1, 0}, 0.0f, {{2, 0, 0}, {2, 0, 0}, {2, 0, 0}}},
        {"corners meet, tol 0.5", {2, 0, 0}, {3, 1, 0}, {3, -1, 0}, 0.5f,
         {{2, 0, 0}, {2, 0, 0}, {2, 0, 0}}},
        {"corners meet, tol 1", {2, 0, 0}, {3, 1, 0}, {3, -1, 0}, 1.0f, {}},
        {"collinear edge", {1, 0, 0}, {3, 0, 0}, {2, -1, 0}, 0.0f, {{1, 0, 0}, {2, 0, 0}}},
        {"inside, no crossing", {0.2f, 0.2f, 0}, {0.2f, 0.3f, 0}, {0.3f, 0.2f, 0}, 0.0f, {}},
    };
    const GU_RBDTriangle a = triangle({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const GU_RBDTriangle pair[2] = {a, triangle(c.b0, c.b1, c.b2)};
        ASSERT_LT(dotv(pair[0].n, pair[1].n), -0.99f);
        std::vector<Contact> got;
        GU_RBDQuery q(collect, &got);
        int count = 0;
        GUrbdCoplanarEdgeContacts(q, pair, 0, 1, &count, c.tol);
        EXPECT_EQ(count, int(c.points.size()));
        ASSERT_EQ(got.size(), c.points.size());
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].point, c.points[i]);
            EXPECT_NEAR(dotv(got[i].normal, pair[1].n), 1.0f, 1e-6f);
            EXPECT_EQ(got[i].kind, GU_RBD_EDGE_EDGE);
        }
    }
}

TEST_F(GU_RBDGeometryTest, CoplanarVertexContacts)
{
    const GU_RBDTriangle big = triangle({-4, -4, 0}, {4, -4, 0}, {0, 4, 0});
    const GU_RBDTriangle small = triangle({-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 1, 0});
    struct Case {
        const char *name;
        GU_RBDTriangle a, b;
        int sameFacing;
        float tol;
        int contacts, second;
    } cases[] = {
        {"small B inside A", big, small, 1, 0.0f, 3, 1},
        {"small A inside B", small, big, 1, 0.0f, 3, 0},
        {"identical, tol above 0", big, big, 1, 1e-3f, 3, 1},
        {"identical, tol 0 (on the edge lines)", big, big, 1, 0.0f, 0, 0},
        {"opposed faces", big, small, 0, 0.0f, 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const GU_RBDTriangle pair[2] = {c.a, c.b};
        std::vector<Contact> got;
        GU_RBDQuery q(collect, &got);
        int count = 0;
        GUrbdCoplanarVertexContacts(q, pair, 0, 1, &count, c.tol, c.sameFacing);
        ASSERT_EQ(int(got.size()), c.contacts);
        EXPECT_EQ(count, c.contacts);
        for (const Contact &k : got) {
            EXPECT_EQ(k.second, c.second);
            EXPECT_EQ(k.opposed, 1 - c.sameFacing);
            EXPECT_EQ(k.normal, c.second ? c.a.n : c.b.n);
            EXPECT_EQ(k.kind, GU_RBD_VERTEX_FACE);
            EXPECT_EQ(k.dirA, UT_Vector3(0, 0, 0));
            EXPECT_EQ(k.dirB, UT_Vector3(0, 0, 0));
        }
    }
}

// Random coplanar pairs in each projection plane, with counts on entry of
// 0, 2 and 6, tolerances from 0 up and either facing: the corners reported
// and the final count are those of tests/gu/coplanar_vertex_ref.py, a
// transcription of the vertex contact rule.
TEST_F(GU_RBDGeometryTest, CoplanarVertexContactsMatchTheTranscription)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coord(-2.0f, 2.0f);
    std::ostringstream in, got;
    in.precision(9);
    got.precision(9);
    const int planes[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
    size_t reported[2] = {0, 0};
    for (int k = 0; k < 400; k++) {
        const int *pl = planes[k % 3];
        const float depth = coord(rng);
        auto corner = [&](float scale, float dx) {
            UT_Vector3 p;
            p(pl[0]) = coord(rng) * scale + dx;
            p(pl[1]) = coord(rng) * scale;
            p(pl[2]) = depth;
            return p;
        };
        // A large triangle, and a smaller one often within it.
        const float scaleB = k % 2 ? 0.3f : 1.0f;
        GU_RBDTriangle pair[2] = {triangle(corner(1, 0), corner(1, 0), corner(1, 0)),
                                  triangle(corner(scaleB, 0), corner(scaleB, 0),
                                           corner(scaleB, 0))};
        const int entry = (k / 3) % 3 == 0 ? 0 : (k / 3) % 3 == 1 ? 2 : 6;
        const float tol = (k % 5) * 0.05f;
        const int same = (k / 2) % 2;
        int count = entry;
        std::vector<Contact> cs;
        GU_RBDQuery q(collect, &cs);
        GUrbdCoplanarVertexContacts(q, pair, pl[0], pl[1], &count, tol, same);
        in << pl[0] << " " << pl[1] << " " << entry << " " << tol << " " << same;
        for (const GU_RBDTriangle &t : pair)
            for (const UT_Vector3 *v : {&t.p0, &t.p1, &t.p2, &t.n})
                in << " " << v->x() << " " << v->y() << " " << v->z();
        in << "\n";
        got << "case " << k << "\n";
        for (const Contact &c : cs) {
            EXPECT_EQ(c.kind, GU_RBD_VERTEX_FACE);
            reported[c.second]++;
            got << c.point.x() << " " << c.point.y() << " " << c.point.z() << " "
                << c.normal.x() << " " << c.normal.y() << " " << c.normal.z() << " "
                << c.opposed << " " << c.second << "\n";
        }
        got << "count " << count << "\n";
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("coplanar.txt"), in.str()));
    std::string want;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/coplanar_vertex_ref.py' '" +
                                     dir.file("coplanar.txt") + "'",
                                 &want),
              0);
    EXPECT_EQ(got.str(), want);
    // Corners of either triangle are reported in numbers.
    EXPECT_GT(reported[0], 30u);
    EXPECT_GT(reported[1], 100u);
}

TEST_F(GU_RBDGeometryTest, CrossingTrianglesAgainstNumpy)
{
    // Each case: the triangles in their bodies' frames, placed by
    // (rot, pos) of the two bodies; the leaf test moves them into the
    // world and reports the two piercing contacts.
    struct Case {
        const char *name;
        UT_Vector3 a[3], b[3];
    } cases[] = {
        {"chained links", {{-1, 0, -1}, {1.2f, 0, -1}, {0.1f, 0, 1}},
         {{0, -1, 0.5f}, {0, 1, 0.5f}, {0, 0.2f, 2}}},
        // A's apex lies exactly on B's plane with the other two corners on
        // either side: with tol 0 it is still a crossing apex.
        {"corner on the other plane", {{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}},
         {{0, -1, 0.5f}, {0, 1, 0.5f}, {0, 0.2f, 2}}},
        {"corner nudged off the plane", {{-1, 0, -1}, {1, 0, -1}, {1e-3f, 0, 1}},
         {{0, -1, 0.5f}, {0, 1, 0.5f}, {0, 0.2f, 2}}},
        {"line along y", {{-1, 1, 0}, {1.2f, 1, 0}, {0.1f, -1, 0}},
         {{0, -0.5f, -1}, {0, -0.5f, 1}, {0, -2, 0.2f}}},
    };
    std::string in;
    for (const Case &c : cases)
        in += line("cross", {c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2]});
    const auto ref = reference(in);
    ASSERT_EQ(ref.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        GU_RBDTriangle tris[2] = {triangle(c.a[0], c.a[1], c.a[2]),
                                  triangle(c.b[0], c.b[1], c.b[2])};
        GU_RBDNode la, lb;
        la.kind = lb.kind = GU_RBDNodeKind::TRIANGLE;
        la.triangle = &tris[0];
        lb.triangle = &tris[1];
        std::vector<Contact> got;
        GU_RBDQuery q(collect, &got);
        GU_RBDGeometry::collideLeaves(q, &la, &lb, 0.0f);
        ASSERT_EQ(got.size(), 2u);
        const double *r = ref[i].data();
        expectNear(got[0].point, r, 1e-5f);
        expectNear(got[0].normal, r + 3, 1e-5f);
        EXPECT_EQ(got[0].second, 0);
        expectNear(got[1].point, r + 6, 1e-5f);
        expectNear(got[1].normal, r + 9, 1e-5f);
        EXPECT_EQ(got[1].second, 1);
        for (const Contact &k : got) {
            EXPECT_EQ(k.kind, GU_RBD_VERTEX_FACE);
            EXPECT_EQ(k.opposed, 0);
        }
    }
}

// The grazing, edge-in-the-plane and shared-end paths of two crossing
// triangles, called directly with the normals (p1 - p0) x (p2 - p0); the
// expected contacts are worked by hand.
// B lies in z = 0; every A is placed so that the line of the two planes is
// the x axis with the parameter s = x.
TEST_F(GU_RBDGeometryTest, CrossingTrianglesGrazeShareEdgesAndEnds)
{
    const float r17 = std::sqrt(17.0f), r5 = std::sqrt(5.0f);
    struct Want {
        UT_Vector3 point, normal, dirA, dirB;
        int kind, opposed, second;
    };
    struct Case {
        const char *name;
        UT_Vector3 a[3], b[3];
        float tol;
        int forceSameFacing; // -1: from the normals
        std::vector<Want> want;
    };
    const UT_Vector3 Z(0, 0, 0);
    const std::vector<Case> cases = {
        // A's corner 1 touches B's plane inside B, the others above it;
        // the faces are opposed.
        {"grazing corner inside the other face",
         {{1, 0, 1}, {0, 0, 0}, {0, 1, 1}},
         {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}},
         0.01f,
         -1,
         {{{0, 0, 0}, {0, 0, 1}, Z, Z, 1, 1, 0}}},
        // The same triangle with its corners turned: the grazing corner is
        // found whichever index it has (0, then 2).
        {"grazing corner 0 inside the other face",
         {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}},
         {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}},
         0.01f,
         -1,
         {{{0, 0, 0}, {0, 0, 1}, Z, Z, 1, 1, 0}}},
        {"grazing corner 2 inside the other face",
         {{0, 1, 1}, {1, 0, 1}, {0, 0, 0}},
         {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}},
         0.01f,
         -1,
         {{{0, 0, 0}, {0, 0, 1}, Z, Z, 1, 1, 0}}},
        // The roles swapped: B's corner 1 grazes A's face; A crosses B's
        // plane. The contact is B's corner with A's normal, marked as B's.
        {"grazing corner of the second triangle",
         {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}},
         {{1, 0, 1}, {0, 0, 0}, {0, 1, 1}},
         0.01f,
         -1,
         {{{0, 0, 0}, {0, 0, 1}, Z, Z, 1, 1, 1}}},
        // The same corner at (1.5, 0, 0), past B's edge x = 1 - y / 2.
        {"grazing corner outside the other face",
         {{2.5f, 0, 1}, {1.5f, 0, 0}, {1.5f, 1, 1}},
         {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}},
         0.01f,
         -1,
         {}},
        // A's edge from corner 0 to corner 1 lies in B's plane (tol 0):
        // P = (1,0,0), D = (-1,0,0), its interval [0, 2]. B's interval is
        // [0, 2] as well: both ends rest on B's face.
        {"edge in the plane, ends on the face",
         {{1, 0, 0}, {-1, 0, 0}, {0, 1, -1}},
         {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}},
         0.0f,
         -1,
         {{{1, 0, 0}, {0, 0, 1}, Z, Z, 1, 1, 0}, {{-1, 0, 0}, {0, 0, 1}, Z, Z, 1, 1, 0}}},
        // B's interval [0.5, 1.5] lies within the edge: two edge contacts.
        {"edge in the plane, edges cross",
         {{1, 0, 0}, {-1, 0, 0}, {0, 1, -1}},
         {{-1, -2, 0}, {1, -2, 0}, {0, 2, 0}},
         0.0f,
         -1,
         {{{0.5f, 0, 0}, {0, 0, 1}, {-1, 0, 0}, UT_Vector3(1, -4, 0) * (1 / r17), 0, 1, 0},
          {{-0.5f, 0, 0}, {0, 0, 1}, {-1, 0, 0}, UT_Vector3(-1, -4, 0) * (1 / r17), 0, 1, 0}}},
        // B's edge from (2,0,0) to (-2,0,0) lies in A's plane too, the
        // faces opposed: with both edges in the planes nothing is reported.
        {"both edges in the planes",
         {{1, 0, 0}, {-1, 0, 0}, {0, 1, -1}},
         {{2, 0, 0}, {-2, 0, 0}, {0, -2, 0}},
         0.0f,
         -1,
         {}},
        {"edge in the plane, faces alike",
         {{-1, 0, 0}, {1, 0, 0}, {0, 1, -1}},
         {{-1, -2, 0}, {1, -2, 0}, {0, 2, 0}},
         0.0f,
         -1,
         {}},
        // A in the plane y = z crosses over [-0.5, 0.5], B over [0.5, 1.5]:
        // they share the end 0.5.
        {"shared end, faces opposed",
         {{-1, -1, -1}, {1, -1, -1}, {0, 1, 1}},
         {{2, -1, 0}, {0, -1, 0}, {1, 1, 0}},
         0.01f,
         -1,
         {{{0.5f, 0, 0},
           {-2.0f / 3, 1.0f / 3, -2.0f / 3},
           UT_Vector3(-1, 2, 2) * (1.0f / 3),
           UT_Vector3(1, 2, 0) * (1 / r5),
           0,
           1,
           0}}},
        {"shared end, faces alike", {{-1, -1, -1}, {1, -1, -1}, {0, 1, 1}},
         {{2, -1, 0}, {0, -1, 0}, {1, 1, 0}}, 0.01f, 1, {}},
        {"intervals apart", {{-1, -1, -1}, {1, -1, -1}, {0, 1, 1}},
         {{2.1f, -1, 0}, {0.1f, -1, 0}, {1.1f, 1, 0}}, 0.01f, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The normals as handed in: (p1 - p0) x (p2 - p0), unit length.
        auto withNormal = [](const UT_Vector3 *p) {
            UT_Vector3 n = cross(p[1] - p[0], p[2] - p[0]);
            n *= float(1.0 / n.length());
            return GU_RBDTriangle{p[0], p[1], p[2], n};
        };
        const GU_RBDTriangle pair[2] = {withNormal(c.a), withNormal(c.b)};
        const GU_RBDTriangle &A = pair[0], &B = pair[1];
        const float planeD[2] = {-dotv(A.n, A.p0), -dotv(B.n, B.p0)};
        const float dist[6] = {dotv(B.n, A.p0) + planeD[1], dotv(B.n, A.p1) + planeD[1],
                               dotv(B.n, A.p2) + planeD[1], dotv(A.n, B.p0) + planeD[0],
                               dotv(A.n, B.p1) + planeD[0], dotv(A.n, B.p2) + planeD[0]};
        const int sameFacing =
            c.forceSameFacing >= 0 ? c.forceSameFacing : (dotv(A.n, B.n) >= -c.tol ? 1 : 0);
        std::vector<Contact> got;
        GU_RBDQuery q(collect, &got);
        int count = 0;
        GUrbdCrossingContacts(q, pair, planeD, dist, &count, c.tol, sameFacing);
        ASSERT_EQ(got.size(), c.want.size());
        EXPECT_EQ(count, int(c.want.size()));
        for (size_t k = 0; k < got.size(); k++) {
            SCOPED_TRACE(k);
            const Want &w = c.want[k];
            const Contact &g = got[k];
            for (auto pr : {std::make_pair(&g.point, &w.point), std::make_pair(&g.normal, &w.normal),
                            std::make_pair(&g.dirA, &w.dirA), std::make_pair(&g.dirB, &w.dirB)})
                for (int i = 0; i < 3; i++)
                    EXPECT_NEAR((*pr.first)[i], (*pr.second)[i], 1e-5f);
            EXPECT_EQ(g.kind, w.kind);
            EXPECT_EQ(g.opposed, w.opposed);
            EXPECT_EQ(g.second, w.second);
        }
    }
}

TEST_F(GU_RBDGeometryTest, LeafPairsByPlacementAndTolerance)
{
    // Unit triangles in z = 0 and z = 0.5 facing each other.
    GU_RBDTriangle tris[2] = {triangle({0, 0, 0}, {0, 1, 0}, {1, 0, 0}),
                              triangle({0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.5f})};
    ASSERT_EQ(tris[0].n, UT_Vector3(0, 0, 1));
    GU_RBDNode la, lb;
    la.kind = lb.kind = GU_RBDNodeKind::TRIANGLE;
    la.triangle = &tris[0];
    lb.triangle = &tris[1];
    // With tol 0.6 the pair counts as coplanar and opposed: the six
    // non-parallel edge pairs meeting at the shared corners cross, and six
    // crossings leave no room for the vertex test.
    struct Case {
        float tol;
        size_t contacts;
    } cases[] = {{0.0f, 0}, {0.6f, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tol);
        std::vector<Contact> got;
        GU_RBDQuery q(collect, &got);
        GU_RBDGeometry::collideLeaves(q, &la, &lb, c.tol);
        ASSERT_EQ(got.size(), c.contacts);
        for (const Contact &k : got) {
            EXPECT_EQ(k.opposed, 1);
            EXPECT_EQ(k.kind, GU_RBD_EDGE_EDGE);
            EXPECT_NEAR(dotv(k.normal, tris[1].n), 1.0f, 1e-6f);
        }
    }
}

// A crossing pair whose faces do not face each other must cross each
// other's plane by more than the tolerance: B stands upright on A (normals
// at right angles, so sameFacing for every tolerance) with its tip depth
// below A's plane. Within the tolerance the pair is dropped before the
// crossing test; deeper, the crossing test reports.
TEST_F(GU_RBDGeometryTest, SameFacingCrossingPairsMustCrossByMoreThanTheTolerance)
{
    struct Case {
        float depth, tol;
        bool contacts;
    } cases[] = {{0.1f, 0.0f, true}, {0.1f, 0.05f, true}, {0.1f, 0.2f, false},
                 {0.3f, 0.2f, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " tol " << c.tol);
        GU_RBDTriangle tris[2] = {triangle({-2, -2, 0}, {0, 2, 0}, {2, -2, 0}),
                                  triangle({0, 0, -c.depth}, {0.5f, 0, 1}, {-0.5f, 0, 1})};
        ASSERT_NEAR(std::fabs(tris[0].n.z()), 1.0f, 1e-6f);
        ASSERT_NEAR(std::fabs(tris[1].n.y()), 1.0f, 1e-6f);
        GU_RBDNode la, lb;
        la.kind = lb.kind = GU_RBDNodeKind::TRIANGLE;
        la.triangle = &tris[0];
        lb.triangle = &tris[1];
        std::vector<Contact> got;
        GU_RBDQuery q(collect, &got);
        GU_RBDGeometry::collideLeaves(q, &la, &lb, c.tol);
        EXPECT_EQ(!got.empty(), c.contacts);
        for (const Contact &k : got)
            EXPECT_EQ(k.opposed, 0);
    }
}

// Coplanar leaves through the leaf test, in the plane x = 1 so that the
// projection plane is (y, z) from A's normal: a small B inside a large A
// gives B's three corners with A's normal whichever way B faces; facing the
// same way the edge routine is skipped and the corners come out with
// opposed 0, facing against each other it runs first (finding nothing, no
// edges cross) and the corners come out with opposed 1.
TEST_F(GU_RBDGeometryTest, CoplanarLeavesReportTheCornersInside)
{
    GU_RBDTriangle tris[3] = {triangle({1, -4, -4}, {1, 4, -4}, {1, 0, 4}),
                              triangle({1, -0.5f, 0}, {1, 0.5f, 0}, {1, 0, 1}),
                              triangle({1, 0.5f, 0}, {1, -0.5f, 0}, {1, 0, 1})};
    ASSERT_EQ(tris[0].n, UT_Vector3(-1, 0, 0));
    ASSERT_EQ(tris[1].n, UT_Vector3(-1, 0, 0));
    ASSERT_EQ(tris[2].n, UT_Vector3(1, 0, 0));
    GU_RBDNode la, lb;
    la.kind = lb.kind = GU_RBDNodeKind::TRIANGLE;
    la.triangle = &tris[0];
    for (int b = 1; b <= 2; b++) {
        SCOPED_TRACE(b == 1 ? "same facing" : "opposed");
        lb.triangle = &tris[b];
        std::vector<Contact> got;
        GU_RBDQuery q(collect, &got);
        GU_RBDGeometry::collideLeaves(q, &la, &lb, 1e-4f);
        ASSERT_EQ(got.size(), 3u);
        const UT_Vector3 *corners[3] = {&tris[b].p0, &tris[b].p1, &tris[b].p2};
        for (size_t k = 0; k < 3; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(got[k].point, *corners[k]);
            EXPECT_EQ(got[k].normal, tris[0].n);
            EXPECT_EQ(got[k].kind, GU_RBD_VERTEX_FACE);
            EXPECT_EQ(got[k].opposed, b == 1 ? 0 : 1);
            EXPECT_EQ(got[k].second, 1);
        }
    }
}

// Coplanar leaves in tilted planes: the pair is projected onto the
// coordinate plane that drops the largest component of A's normal (x for
// (1, 0, 0), else y for (0.6, 0.8, 0), else z, ties included). Projected onto
// a plane that holds the normal, every corner falls on one line, and a small
// B lying beside A (not inside it) would read as inside: the case with B
// apart tells the projection apart, the case with B inside shows the
// corners found.
TEST_F(GU_RBDGeometryTest, CoplanarLeavesProjectAlongTheNormalsLargestComponent)
{
    const float r2 = std::sqrt(2.0f), r6 = std::sqrt(6.0f);
    struct Plane {
        const char *name;
        UT_Vector3 u, v;
    } planes[] = {
        {"normal (0.6, 0.8, 0)", UT_Vector3(-0.8f, 0.6f, 0), UT_Vector3(0, 0, 1)},
        {"normal (0, 0, 1)", UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0)},
        {"normal with equal components",
         UT_Vector3(1 / r2, -1 / r2, 0), UT_Vector3(1 / r6, 1 / r6, -2 / r6)},
    };
    for (const Plane &pl : planes) {
        auto at = [&](float a, float b) { return pl.u * a + pl.v * b; };
        const GU_RBDTriangle A = triangle(at(-4, -4), at(4, -4), at(0, 4));
        for (float shift : {0.0f, 20.0f}) {
            SCOPED_TRACE(testing::Message() << pl.name << (shift ? ", B beside A" : ", B inside A"));
            const GU_RBDTriangle B =
                triangle(at(shift - 0.5f, 0), at(shift + 0.5f, 0), at(shift, 1));
            ASSERT_GT(dotv(A.n, B.n), 0.99f);
            GU_RBDNode la, lb;
            la.kind = lb.kind = GU_RBDNodeKind::TRIANGLE;
            la.triangle = &A;
            lb.triangle = &B;
            std::vector<Contact> got;
            GU_RBDQuery q(collect, &got);
            GU_RBDGeometry::collideLeaves(q, &la, &lb, 1e-4f);
            if (shift) {
                EXPECT_TRUE(got.empty()) << got.size() << " contacts";
                continue;
            }
            ASSERT_EQ(got.size(), 3u);
            const UT_Vector3 *corners[3] = {&B.p0, &B.p1, &B.p2};
            for (size_t k = 0; k < 3; k++) {
                SCOPED_TRACE(k);
                for (int i = 0; i < 3; i++)
                    EXPECT_NEAR(got[k].point[i], (*corners[k])[i], 1e-6f);
                EXPECT_EQ(got[k].kind, GU_RBD_VERTEX_FACE);
                EXPECT_EQ(got[k].opposed, 0);
                EXPECT_EQ(got[k].second, 1);
            }
        }
    }
}

// -- Sphere contacts ------------------------------------------------------------

TEST_F(GU_RBDGeometryTest, SphereBodies)
{
    GU_Detail unit;
    addSphere(unit, scaleAt(1, 1, 1, UT_Vector3(0, 0, 0)));
    GU_RBDGeometry a, b;
    a.build(unit, 1.0f);
    b.build(unit, 1.0f);
    ASSERT_TRUE(a.root() && a.root()->isSphere());
    const UT_Matrix3 I = identity3();
    struct Case {
        const char *name;
        float gap, tol;
        size_t contacts;
        int opposed;
    } cases[] = {
        {"2.05 apart, tol 0.1", 2.05f, 0.1f, 1, 1},
        {"2.05 apart, tol 0", 2.05f, 0.0f, 0, 0},
        {"1.5 apart, passing through", 1.5f, 0.0f, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Contact> got;
        EXPECT_TRUE(a.collide(b, I, I, UT_Vector3(0, 0, 0), UT_Vector3(c.gap, 0, 0), collect, c.tol,
                              &got));
        ASSERT_EQ(got.size(), c.contacts);
        if (!c.contacts)
            continue;
        EXPECT_EQ(got[0].point, UT_Vector3(1, 0, 0));
        EXPECT_EQ(got[0].normal, UT_Vector3(-1, 0, 0));
        EXPECT_EQ(got[0].opposed, c.opposed);
    }

    // A sphere against a large flat triangle body: one face contact at the
    // foot of the perpendicular, pointing from the centre to the plane.
    GU_Detail plate;
    addTriangle(plate, {-10, -10, 0}, {10, -10, 0}, {0, 10, 0});
    GU_RBDGeometry p;
    p.build(plate, 1.0f);
    ASSERT_NE(p.root(), nullptr);
    struct Plate {
        float z, tol;
        size_t contacts;
        int opposed;
    } plates[] = {{0.5f, 0.0f, 1, 0}, {1.05f, 0.1f, 1, 1}, {1.2f, 0.1f, 0, 0}};
    for (const Plate &c : plates) {
        SCOPED_TRACE(c.z);
        std::vector<Contact> got;
        a.collide(p, I, I, UT_Vector3(0, 0, 0), UT_Vector3(0, 0, c.z), collect, c.tol, &got);
        ASSERT_EQ(got.size(), c.contacts);
        if (!c.contacts)
            continue;
        EXPECT_NEAR(got[0].point.z(), c.z, 1e-6f);
        EXPECT_NEAR(got[0].point.x(), 0.0f, 1e-6f);
        EXPECT_EQ(got[0].normal, UT_Vector3(0, 0, 1));
        EXPECT_EQ(got[0].opposed, c.opposed);
        EXPECT_EQ(got[0].second, 1);
    }
}

TEST_F(GU_RBDGeometryTest, SphereAgainstTriangleCases)
{
    // A unit sphere at the origin as the first body, the triangle as the
    // second (so contact points belong to the second body).
    GU_RBDNode sphere;
    sphere.kind = GU_RBDNodeKind::SPHERE;
    sphere.center.assign(0, 0, 0);
    sphere.halfSize.assign(1, 1, 1);
    struct Case {
        const char *name;
        UT_Vector3 p0, p1, p2;
        float tol;
        size_t contacts;
        UT_Vector3 point, normal;
        int opposed;
    } cases[] = {
        {"wholly inside", {0.1f, 0, 0}, {0, 0.1f, 0}, {0, 0, 0.1f}, 0.0f, 0, {}, {}, 0},
        {"far away", {-5, -5, 5}, {5, -5, 5}, {0, 5, 5}, 0.1f, 0, {}, {}, 0},
        {"plane through the sphere", {-5, -5, 0.2f}, {5, -5, 0.2f}, {0, 5, 0.2f}, 0.0f, 1,
         {0, 0, 0.2f}, {0, 0, 1}, 0},
        {"plane within the shell", {-5, -5, 1.05f}, {5, -5, 1.05f}, {0, 5, 1.05f}, 0.1f, 1,
         {0, 0, 1.05f}, {0, 0, 1}, 1},
        {"foot outside, one edge inside", {0.3f, -5, 0.5f}, {0.3f, 5, 0.5f}, {8, 0, 0.5f}, 0.0f,
         1, {0.3f, 0, 0.5f}, {0.3f / std::sqrt(0.34f), 0, 0.5f / std::sqrt(0.34f)}, 0},
        {"corner on the shell", {1, 0, 0}, {3, 0, 0}, {3, 1, 0}, 0.0f, 1, {1, 0, 0}, {1, 0, 0}, 1},
        {"one corner inside", {0.5f, 0, 0}, {3, 0, 0}, {3, 1, 0}, 0.0f, 1, {0.5f, 0, 0},
         {1, 0, 0}, 0},
        // The rules give these two a contact at the centre itself, whose
        // normal (the unit vector between two equal points) is the zero
        // vector. The callback hands on unit normals only, and a contact
        // without a direction cannot be resolved, so neither is reported.
        {"edge through the centre", {-2, 0, 0}, {2, 0, 0}, {0, -3, 0}, 0.0f, 0, {}, {}, 0},
        {"crossing corner at the centre", {0, 0, 0}, {3, 0, 0}, {3, 1, 0}, 0.0f, 0, {}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_RBDTriangle tri = triangle(c.p0, c.p1, c.p2);
        GU_RBDNode leaf;
        leaf.kind = GU_RBDNodeKind::TRIANGLE;
        leaf.triangle = &tri;
        std::vector<Contact> got;
        GU_RBDQuery q(collect, &got);
        GU_RBDGeometry::sphereContacts(q, &sphere, &leaf, c.tol);
        ASSERT_EQ(got.size(), c.contacts);
        if (!c.contacts)
            continue;
        const double point[3] = {c.point.x(), c.point.y(), c.point.z()};
        const double normal[3] = {c.normal.x(), c.normal.y(), c.normal.z()};
        expectNear(got[0].point, point, 1e-6f);
        expectNear(got[0].normal, normal, 1e-6f);
        EXPECT_EQ(got[0].opposed, c.opposed);
        EXPECT_EQ(got[0].second, 1);
        EXPECT_EQ(got[0].kind, GU_RBD_VERTEX_FACE);
    }

    // A small sphere inside a large one: nothing while clear of the shell,
    // one contact pointing from a's centre to b's within tol of it.
    GU_RBDNode big = sphere, small = sphere;
    big.halfSize.assign(2, 2, 2);
    small.halfSize.assign(0.5f, 0.5f, 0.5f);
    for (float x : {0.5f, 1.45f}) {
        SCOPED_TRACE(x);
        small.center.assign(x, 0, 0);
        std::vector<Contact> got;
        GU_RBDQuery q(collect, &got);
        GU_RBDGeometry::sphereSphereContact(q, &big, &small, 0.1f);
        ASSERT_EQ(got.size(), x > 1 ? 1u : 0u);
        if (got.empty())
            continue;
        const double point[3] = {2, 0, 0}, normal[3] = {1, 0, 0};
        expectNear(got[0].point, point, 1e-6f);
        expectNear(got[0].normal, normal, 1e-6f);
        EXPECT_EQ(got[0].opposed, 1);
    }
}

// Random triangles about a sphere (corners inside, on the shell band and
// outside, planes through and beside it, the sphere first or second in
// the pair of turned bodies) and random sphere pairs: the contacts are those of tests/gu/sphere_contacts_ref.py, a transcription
// of the shell, crossing, face, edge and sphere-pair rules.
TEST_F(GU_RBDGeometryTest, SphereContactsMatchTheTranscription)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unitDist(-1.0f, 1.0f);
    std::ostringstream in, got;
    in.precision(9);
    got.precision(9);
    auto write = [&](const std::vector<Contact> &cs, int k) {
        got << "case " << k << "\n";
        for (const Contact &c : cs)
            got << c.point.x() << " " << c.point.y() << " " << c.point.z() << " "
                << c.normal.x() << " " << c.normal.y() << " " << c.normal.z() << " "
                << c.opposed << "\n";
    };
    // A random turn: the matrix of a unit quaternion.
    auto turn = [&](UT_Matrix3 &m) {
        float q[4] = {unitDist(rng), unitDist(rng), unitDist(rng), unitDist(rng)};
        const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (float &v : q)
            v /= l;
        const float w = q[0], x = q[1], y = q[2], z = q[3];
        const float e[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                               {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                               {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                m(i, j) = e[i][j];
    };
    int k = 0;
    // The last 150 cases put the sphere second in the pair and turn and
    // move both bodies: the triangle is placed with the first body, the
    // centre with the second, and the contact points belong to the first
    // body. The transcription places the body-local values itself.
    for (int i = 0; i < 450; i++, k++) {
        const bool placed = i >= 300;
        GU_RBDNode sphere;
        sphere.kind = GU_RBDNodeKind::SPHERE;
        const float r = 0.5f + 1.5f * (unitDist(rng) + 1) * 0.5f;
        const float tol = (unitDist(rng) + 1) * 0.1f;
        sphere.center.assign(unitDist(rng), unitDist(rng), unitDist(rng));
        sphere.halfSize.assign(r, r, r);
        std::vector<Contact> cs;
        GU_RBDQuery q(collect, &cs);
        if (placed) {
            turn(q.rot1);
            turn(q.rot2);
            q.pos1.assign(unitDist(rng), unitDist(rng), unitDist(rng));
            q.pos2.assign(unitDist(rng), unitDist(rng), unitDist(rng));
        }
        const UT_Vector3 world = placed ? sphere.center * q.rot2 + q.pos2 : sphere.center;
        // Corners at distances spread over inside, shell and outside of the
        // placed sphere, taken back into the triangle's body frame (the
        // inverse of a turn is its transpose).
        const float spread = i % 3 == 0 ? 4.0f : 1.6f;
        UT_Vector3 c[3];
        for (UT_Vector3 &p : c) {
            UT_Vector3 dir(unitDist(rng), unitDist(rng), unitDist(rng));
            dir.normalize();
            p = world + dir * (r * spread * (unitDist(rng) + 1) * 0.5f + 0.05f);
            if (placed) {
                const UT_Vector3 at = p - q.pos1;
                const UT_Matrix3 &m = q.rot1;
                p.assign(m(0, 0) * at.x() + m(0, 1) * at.y() + m(0, 2) * at.z(),
                         m(1, 0) * at.x() + m(1, 1) * at.y() + m(1, 2) * at.z(),
                         m(2, 0) * at.x() + m(2, 1) * at.y() + m(2, 2) * at.z());
            }
        }
        GU_RBDTriangle tri = triangle(c[0], c[1], c[2]);
        GU_RBDNode leaf;
        leaf.kind = GU_RBDNodeKind::TRIANGLE;
        leaf.triangle = &tri;
        if (placed)
            GU_RBDGeometry::sphereContacts(q, &leaf, &sphere, tol);
        else
            GU_RBDGeometry::sphereContacts(q, &sphere, &leaf, tol);
        for (const Contact &x : cs) {
            EXPECT_EQ(x.second, placed ? 0 : 1);
            EXPECT_EQ(x.kind, GU_RBD_VERTEX_FACE);
        }
        in << (placed ? "placed " : "tri ") << r << " " << tol;
        for (const UT_Vector3 *v : {&sphere.center, &tri.p0, &tri.p1, &tri.p2, &tri.n})
            in << " " << v->x() << " " << v->y() << " " << v->z();
        if (placed) {
            for (const UT_Matrix3 *m : {&q.rot1, &q.rot2})
                for (int a = 0; a < 3; a++)
                    for (int b = 0; b < 3; b++)
                        in << " " << (*m)(a, b);
            for (const UT_Vector3 *v : {&q.pos1, &q.pos2})
                in << " " << v->x() << " " << v->y() << " " << v->z();
        }
        in << "\n";
        write(cs, k);
    }
    for (int i = 0; i < 200; i++, k++) {
        GU_RBDNode a, b;
        a.kind = b.kind = GU_RBDNodeKind::SPHERE;
        const float ra = 0.2f + (unitDist(rng) + 1), rb = 0.2f + (unitDist(rng) + 1);
        const float tol = (unitDist(rng) + 1) * 0.15f;
        a.center.assign(unitDist(rng), unitDist(rng), unitDist(rng));
        UT_Vector3 dir(unitDist(rng), unitDist(rng), unitDist(rng));
        dir.normalize();
        b.center = a.center + dir * ((ra + rb + 0.3f) * (unitDist(rng) + 1) * 0.5f);
        a.halfSize.assign(ra, ra, ra);
        b.halfSize.assign(rb, rb, rb);
        std::vector<Contact> cs;
        GU_RBDQuery q(collect, &cs);
        GU_RBDGeometry::sphereSphereContact(q, &a, &b, tol);
        in << "pair " << ra << " " << rb << " " << tol;
        for (const UT_Vector3 *v : {&a.center, &b.center})
            in << " " << v->x() << " " << v->y() << " " << v->z();
        in << "\n";
        write(cs, k);
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("spheres.txt"), in.str()));
    std::string want;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/sphere_contacts_ref.py' '" +
                                     dir.file("spheres.txt") + "'",
                                 &want),
              0);
    // Line by line: the same cases and contacts, values within 1e-4.
    std::istringstream g(got.str()), w(want);
    std::string gl, wl;
    int contacts = 0;
    while (true) {
        const bool more = bool(std::getline(g, gl)), wmore = bool(std::getline(w, wl));
        ASSERT_EQ(more, wmore);
        if (!more)
            break;
        SCOPED_TRACE(gl + " | " + wl);
        if (gl.rfind("case", 0) == 0 || wl.rfind("case", 0) == 0) {
            ASSERT_EQ(gl, wl);
            continue;
        }
        contacts++;
        std::istringstream gs(gl), ws(wl);
        for (int v = 0; v < 7; v++) {
            double x = 0, y = 0;
            gs >> x;
            ws >> y;
            EXPECT_NEAR(x, y, 1e-4) << v;
        }
    }
    // The cases reach every kind of contact in numbers.
    EXPECT_GT(contacts, 150);
}

// -- Whole queries -------------------------------------------------------------

TEST_F(GU_RBDGeometryTest, UnitCubesApartTouchOnlyWithinTheTolerance)
{
    GU_Detail cube;
    cube.box(-0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0, 0, 0, 0, 1, 0, UTgetInterrupt());
    GU_RBDGeometry a, b;
    a.build(cube, 1.0f);
    b.build(cube, 1.0f);
    ASSERT_EQ(a.count(), 12);
    const UT_Matrix3 I = identity3();
    std::vector<Contact> got;
    EXPECT_TRUE(a.collide(b, I, I, UT_Vector3(0, 0, 0), UT_Vector3(1.05f, 0, 0), collect, 0.0f, &got));
    EXPECT_TRUE(got.empty());
    a.collide(b, I, I, UT_Vector3(0, 0, 0), UT_Vector3(1.05f, 0, 0), collect, 0.1f, &got);
    // The facing sides give opposed contacts along x; the sides that face
    // the same way lie in one plane within the tolerance and report their
    // corners as well, not opposed.
    ASSERT_FALSE(got.empty());
    int opposed = 0;
    for (const Contact &c : got) {
        EXPECT_GE(c.point.x(), 0.5f - 1e-6f);
        EXPECT_LE(c.point.x(), 0.55f + 1e-6f);
        if (c.opposed) {
            opposed++;
            EXPECT_NEAR(std::fabs(c.normal.x()), 1.0f, 1e-6f);
        }
    }
    EXPECT_GT(opposed, 0);
}

TEST_F(GU_RBDGeometryTest, PlacedSoupsMeetWhereCgalSaysTheyIntersect)
{
    std::ifstream in(kvtest::sourceDir() + "/tests/references/fixtures/rbd.txt");
    ASSERT_TRUE(in.good());
    std::vector<UT_Vector3> soup[2];
    UT_Matrix3 rot[2];
    UT_Vector3 pos[2];
    std::set<std::pair<int, int>> hits;
    std::string l;
    while (std::getline(in, l)) {
        std::istringstream w(l);
        std::string tag;
        w >> tag;
        if (tag == "soup1" || tag == "soup2") {
            for (int k = 0; k < 3; k++) {
                UT_Vector3 p;
                w >> p.x() >> p.y() >> p.z();
                soup[tag[4] - '1'].push_back(p);
            }
        } else if (tag == "place1" || tag == "place2") {
            const int s = tag[5] - '1';
            for (int i = 0; i < 9; i++)
                w >> rot[s].data()[i];
            w >> pos[s].x() >> pos[s].y() >> pos[s].z();
        } else if (tag == "hit") {
            int i, j;
            w >> i >> j;
            hits.insert({i, j});
        }
        ASSERT_FALSE(w.fail()) << l;
    }
    ASSERT_EQ(soup[0].size(), 120u);
    ASSERT_EQ(soup[1].size(), 120u);
    ASSERT_GT(hits.size(), 5u);

    // Pair by pair: a contact exactly where CGAL finds an intersection.
    std::vector<GU_RBDGeometry> single[2];
    for (int s = 0; s < 2; s++) {
        single[s] = std::vector<GU_RBDGeometry>(40);
        for (int t = 0; t < 40; t++) {
            GU_Detail d;
            addTriangle(d, soup[s][size_t(3 * t)], soup[s][size_t(3 * t + 1)],
                        soup[s][size_t(3 * t + 2)]);
            single[s][size_t(t)].build(d, 1.0f);
            ASSERT_NE(single[s][size_t(t)].root(), nullptr);
        }
    }
    for (int i = 0; i < 40; i++)
        for (int j = 0; j < 40; j++) {
            std::vector<Contact> got;
            single[0][size_t(i)].collide(single[1][size_t(j)], rot[0], rot[1], pos[0], pos[1],
                                         collect, 0.0f, &got);
            const bool hit = hits.count({i, j}) != 0;
            EXPECT_EQ(got.size(), hit ? 2u : 0u) << "pair " << i << " " << j;
        }

    // The whole bodies: the descent reaches every touching pair.
    GU_Detail d[2];
    for (int s = 0; s < 2; s++)
        for (int t = 0; t < 40; t++)
            addTriangle(d[s], soup[s][size_t(3 * t)], soup[s][size_t(3 * t + 1)],
                        soup[s][size_t(3 * t + 2)]);
    GU_RBDGeometry a, b;
    a.build(d[0], 1.0f);
    b.build(d[1], 1.0f);
    std::vector<Contact> got;
    ASSERT_TRUE(a.collide(b, rot[0], rot[1], pos[0], pos[1], collect, 0.0f, &got));
    EXPECT_EQ(got.size(), 2 * hits.size());
    for (const Contact &c : got) {
        EXPECT_TRUE(std::isfinite(c.point.x()) && std::isfinite(c.point.y()) &&
                    std::isfinite(c.point.z()));
        EXPECT_NEAR(c.normal.length2(), 1.0, 1e-4);
    }
}

namespace {

struct Nested {
    const GU_RBDGeometry *a, *b;
    int calls = 0;
    int refused = 0;
};

void startAnother(const UT_Vector3 *, const UT_Vector3 *, const UT_Vector3 *, const UT_Vector3 *,
                  int, int, int, void *data)
{
    Nested *n = static_cast<Nested *>(data);
    n->calls++;
    const UT_Matrix3 I = identity3();
    if (!n->a->collide(*n->b, I, I, UT_Vector3(0, 0, 0), UT_Vector3(0, 0, 0), startAnother, 0.0f,
                       data))
        n->refused++;
}

} // namespace

TEST_F(GU_RBDGeometryTest, ACallbackCannotStartAnotherQuery)
{
    GU_Detail unit;
    addSphere(unit, scaleAt(1, 1, 1, UT_Vector3(0, 0, 0)));
    GU_RBDGeometry a, b;
    a.build(unit, 1.0f);
    b.build(unit, 1.0f);
    Nested n{&a, &b};
    const UT_Matrix3 I = identity3();
    EXPECT_TRUE(a.collide(b, I, I, UT_Vector3(0, 0, 0), UT_Vector3(1.5f, 0, 0), startAnother, 0.0f, &n));
    EXPECT_EQ(n.calls, 1);
    EXPECT_EQ(n.refused, 1);
    // Once it has returned, queries run again; a body without a tree takes
    // part in none.
    std::vector<Contact> got;
    EXPECT_TRUE(a.collide(b, I, I, UT_Vector3(0, 0, 0), UT_Vector3(1.5f, 0, 0), collect, 0.0f, &got));
    EXPECT_EQ(got.size(), 1u);
    GU_RBDGeometry empty;
    EXPECT_FALSE(a.collide(empty, I, I, UT_Vector3(0, 0, 0), UT_Vector3(0, 0, 0), collect, 0.0f, &got));
}

TEST_F(GU_RBDGeometryTest, RigidBodyParametersBuildTheCollisionGeometry)
{
    GU_Detail cube;
    cube.box(-0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0, 0, 0, 0, 1, 0, UTgetInterrupt());
    GU_RBDGeometry g;
    float inertia[9];
    UT_Matrix3 inverse;
    EXPECT_EQ(cube.getRBDParameters(&g, inertia, inverse, -1, 1, UTgetInterrupt()), GU_Detail::RBD_OK);
    ASSERT_NE(g.root(), nullptr);
    EXPECT_EQ(g.count(), 12);
    EXPECT_EQ(g.nodeCount(), 23u);
    EXPECT_EQ(g.setupCollision(nullptr, 1, nullptr), 0);
    EXPECT_EQ(g.root(), nullptr);
}
