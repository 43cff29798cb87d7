#include "gu/meta/GU_Polygonizer.h"

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

UT_Vector3 pos(const GEO_Point *p) { return UT_Vector3(p->getPos().x(), p->getPos().y(), p->getPos().z()); }

// Every directed edge of a closed, consistently wound surface appears once,
// and its reverse once.
void expectClosedAndConsistent(const GU_Detail &d)
{
    std::map<std::pair<const GEO_Point *, const GEO_Point *>, int> edges;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        int n = p->getVertexCount();
        ASSERT_GE(n, 3);
        for (int k = 0; k < n; k++)
            edges[{p->getVertex(unsigned(k)).getPt(), p->getVertex(unsigned((k + 1) % n)).getPt()}]++;
    }
    for (const auto &e : edges) {
        EXPECT_EQ(e.second, 1);
        auto rev = edges.find({e.first.second, e.first.first});
        ASSERT_NE(rev, edges.end());
        EXPECT_EQ(rev->second, 1);
    }
}

} // namespace

TEST(GU_PolygonizerTest, SphereIsClosedOnTheSurfaceAndWindsTowardsTheCentre)
{
    GU_Detail d;
    UT_BoundingBox box(-1.5f, -1.5f, -1.5f, 1.5f, 1.5f, 1.5f);
    GEO_Primitive *first = d.polygonize(
        [](const UT_Vector3 &p) { return float(p.dot(p) - 1); }, box, 12, 13, 14, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, d.primitive(0));
    expectClosedAndConsistent(d);
    for (unsigned i = 0; i < d.numPoints(); i++)
        EXPECT_NEAR(pos(d.point(i)).length(), 1.0, 2e-3);
    // The inside (positive) region is outside the sphere: right-hand
    // normals point to the centre.
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        UT_Vector3 a = pos(p->getVertex(0).getPt()), b = pos(p->getVertex(1).getPt()),
                   c = pos(p->getVertex(2).getPt());
        UT_Vector3 n = cross(b - a, c - a);
        EXPECT_LT(n.dot(a + b + c), 0.0) << "polygon " << i;
    }
}

TEST(GU_PolygonizerTest, NoCrossingMakesNothingAndSmallCountsBecomeThree)
{
    struct Case {
        const char *what;
        float value;
    } cases[] = {{"positive everywhere", 1.0f}, {"negative everywhere", -1.0f},
                 {"zero counts as outside", 0.0f}, {"nan counts as outside", std::nanf("")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        float v = c.value;
        EXPECT_EQ(d.polygonize([v](const UT_Vector3 &) { return v; },
                               UT_BoundingBox(0, 0, 0, 1, 1, 1), 4, 4, 4, nullptr),
                  nullptr);
        EXPECT_EQ(d.numPoints(), 0u);
    }
    GU_Polygonizer p;
    p.setFunctions([](const UT_Vector3 &) { return -1.0f; });
    GU_Detail d;
    p.polygonize(&d, UT_BoundingBox(0, 0, 0, 1, 1, 1), 1, 2, 5, nullptr);
    EXPECT_EQ(p.divisionsX(), 3);
    EXPECT_EQ(p.divisionsY(), 3);
    EXPECT_EQ(p.divisionsZ(), 5);
}

TEST(GU_PolygonizerTest, SingleInsideCornerGivesOneTriangleOnItsThreeEdges)
{
    // Only the sample at the origin is inside: one triangle (x, y, z
    // crossings of that corner), the rest of the grid far outside.
    GU_Detail d;
    d.polygonize([](const UT_Vector3 &p) { return 0.5f - (p.x() + p.y() + p.z()); },
                 UT_BoundingBox(0, 0, 0, 3, 3, 3), 3, 3, 3, nullptr);
    ASSERT_EQ(d.numPrimitives(), 1u);
    ASSERT_EQ(d.primitive(0)->getVertexCount(), 3);
    UT_Vector3 x = pos(d.primitive(0)->getVertex(0).getPt());
    UT_Vector3 y = pos(d.primitive(0)->getVertex(1).getPt());
    UT_Vector3 z = pos(d.primitive(0)->getVertex(2).getPt());
    EXPECT_NEAR(x.x(), 0.5, 1e-4);
    EXPECT_NEAR(y.y(), 0.5, 1e-4);
    EXPECT_NEAR(z.z(), 0.5, 1e-4);
}

TEST(GU_PolygonizerTest, CrossingsBesideUndefinedValuesStayOnTheirEdges)
{
    // Inside where x < 0.4; not a number elsewhere (outside), and at the
    // crossings' search points there too: every crossing is found by
    // halving, finite, and lies at the edge of the defined region. False
    // position alone cannot be used here: with a not-a-number end value
    // its step is not a number, and the crossing point would be made at
    // (nan, y, z), corrupting the surface.
    struct Case {
        const char *what;
        float limit;
    } cases[] = {{"inside then undefined", 0.4f}, {"undefined at a sample", 0.5f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        const float limit = c.limit;
        d.polygonize([limit](const UT_Vector3 &p) { return p.x() < limit ? 1.0f : std::nanf(""); },
                     UT_BoundingBox(0, 0, 0, 1, 1, 1), 4, 4, 4, nullptr);
        ASSERT_GT(d.numPoints(), 0u);
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector3 p = pos(d.point(i));
            ASSERT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()));
            EXPECT_NEAR(p.x(), limit, 2e-4);
        }
    }
}

namespace {

const int NO_EULER = -1000;

struct LatticeCase {
    const char *what;
    std::function<double(double, double, double)> field;
    UT_BoundingBox box;
    int n[3];
    int euler; // points - edges + polygons of the closed surface, or
               // NO_EULER when not known
    bool saddles; // some cell face has its inside corners on a diagonal
};

// A gyroid cut by the unit ball: a closed surface of many handles, with
// saddles where cell faces have their inside corners on a diagonal.
double gyroidBall(double x, double y, double z)
{
    const double g = std::sin(3 * x) * std::cos(3 * y) + std::sin(3 * y) * std::cos(3 * z) +
                     std::sin(3 * z) * std::cos(3 * x);
    return std::min(g, 1 - (x * x + y * y + z * z));
}

} // namespace

// The surface checked against the lattice the test computes itself: one
// point on every edge whose ends differ in sign and on no other, each used
// by one vertex of every cell around its edge, a closed and consistently
// wound surface whose Euler characteristic is the shape's, and faces with
// diagonal corners present where the shape has saddles.
TEST(GU_PolygonizerTest, CrossingsAndCellsMatchTheLatticeSigns)
{
    const LatticeCase cases[] = {
        {"sphere",
         [](double x, double y, double z) { return x * x + y * y + z * z - 1; },
         UT_BoundingBox(-1.2f, -1.2f, -1.2f, 1.2f, 1.2f, 1.2f), {40, 40, 40}, 2, false},
        {"torus",
         [](double x, double y, double z) {
             const double q = std::sqrt(x * x + y * y) - 0.7;
             return 0.09 - (q * q + z * z);
         },
         UT_BoundingBox(-1.1f, -1.1f, -0.5f, 1.1f, 1.1f, 0.5f), {33, 31, 17}, 0, false},
        {"gyroid in a ball", gyroidBall, UT_BoundingBox(-1.2f, -1.2f, -1.2f, 1.2f, 1.2f, 1.2f),
         {23, 22, 21}, NO_EULER, true},
    };
    for (const LatticeCase &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        d.polygonize([&c](const UT_Vector3 &p) { return float(c.field(p.x(), p.y(), p.z())); },
                     c.box, c.n[0], c.n[1], c.n[2], nullptr);
        const double lo[3] = {c.box.xmin, c.box.ymin, c.box.zmin};
        const double step[3] = {(c.box.xmax - c.box.xmin) / c.n[0],
                                (c.box.ymax - c.box.ymin) / c.n[1],
                                (c.box.zmax - c.box.zmin) / c.n[2]};
        auto inside = [&](int i, int j, int k) {
            const double v =
                c.field(lo[0] + i * step[0], lo[1] + j * step[1], lo[2] + k * step[2]);
            return v > 0;
        };
        // Each crossing edge by its low sample and axis, with the number of
        // cells around it inside the box.
        std::map<std::array<int, 4>, int> crossing;
        bool saddle = false;
        struct Saddle {
            std::array<int, 3> low;
            int a, b;
            bool lowInside;
            double centre;
        };
        std::vector<Saddle> saddles;
        for (int k = 0; k <= c.n[2]; k++)
            for (int j = 0; j <= c.n[1]; j++)
                for (int i = 0; i <= c.n[0]; i++) {
                    const int at[3] = {i, j, k};
                    for (int a = 0; a < 3; a++) {
                        if (at[a] == c.n[a])
                            continue;
                        int to[3] = {i, j, k};
                        to[a]++;
                        if (inside(i, j, k) == inside(to[0], to[1], to[2]))
                            continue;
                        int cells = 1;
                        for (int b = 0; b < 3; b++)
                            if (b != a)
                                cells *= (at[b] > 0) + (at[b] < c.n[b]);
                        crossing[{i, j, k, a}] = cells;
                    }
                    // The faces across each pair of axes from this sample.
                    for (int a = 0; a < 3; a++) {
                        const int b = (a + 1) % 3;
                        if (at[a] == c.n[a] || at[b] == c.n[b])
                            continue;
                        int p1[3] = {i, j, k}, p2[3] = {i, j, k}, p3[3] = {i, j, k};
                        p1[a]++;
                        p2[a]++;
                        p2[b]++;
                        p3[b]++;
                        const bool q0 = inside(i, j, k), q1 = inside(p1[0], p1[1], p1[2]),
                                   q2 = inside(p2[0], p2[1], p2[2]),
                                   q3 = inside(p3[0], p3[1], p3[2]);
                        if (q0 == q2 && q1 == q3 && q0 != q1) {
                            saddle = true;
                            int centre[3] = {i, j, k};
                            double at3[3];
                            for (int e = 0; e < 3; e++)
                                at3[e] = lo[e] + centre[e] * step[e];
                            at3[a] += 0.5 * step[a];
                            at3[b] += 0.5 * step[b];
                            saddles.push_back({{i, j, k}, a, b, q0,
                                               c.field(at3[0], at3[1], at3[2])});
                        }
                    }
                }
        EXPECT_EQ(saddle, c.saddles);
        ASSERT_EQ(d.numPoints(), crossing.size());
        // Each point on its edge, found by its lattice coordinates.
        std::map<const GEO_Point *, int> expectedUses;
        std::map<std::array<int, 4>, const GEO_Point *> pointOf;
        std::map<std::array<int, 4>, int> found;
        for (unsigned p = 0; p < d.numPoints(); p++) {
            const UT_Vector3 q = pos(d.point(p));
            double g[3] = {(q.x() - lo[0]) / step[0], (q.y() - lo[1]) / step[1],
                           (q.z() - lo[2]) / step[2]};
            int off = -1;
            std::array<int, 4> key{};
            for (int a = 0; a < 3; a++) {
                const double r = std::round(g[a]);
                if (std::abs(g[a] - r) > 1e-3) {
                    EXPECT_EQ(off, -1) << "point " << p << " off two lattice lines";
                    off = a;
                    key[a] = int(std::floor(g[a]));
                } else {
                    key[a] = int(r);
                }
            }
            ASSERT_NE(off, -1) << "point " << p << " on a sample";
            key[3] = off;
            auto e = crossing.find(key);
            ASSERT_NE(e, crossing.end()) << "point " << p << " on an edge without a crossing";
            EXPECT_EQ(found[key]++, 0) << "point " << p << " repeats a crossing";
            pointOf[key] = d.point(p);
            expectedUses[d.point(p)] = e->second;
            EXPECT_NEAR(c.field(q.x(), q.y(), q.z()), 0.0, 1e-3) << "point " << p;
        }
        std::map<const GEO_Point *, int> uses;
        std::map<std::pair<const GEO_Point *, const GEO_Point *>, int> edges;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *prim = d.primitive(i);
            const int n = prim->getVertexCount();
            for (int k = 0; k < n; k++) {
                const GEO_Point *a = prim->getVertex(unsigned(k)).getPt(),
                                *b = prim->getVertex(unsigned((k + 1) % n)).getPt();
                uses[a]++;
                edges[{std::min(a, b), std::max(a, b)}]++;
            }
        }
        for (const auto &u : expectedUses)
            EXPECT_EQ(uses[u.first], u.second);
        // On a face with diagonal inside corners, an inside centre joins
        // the inside corners: the surface cuts off each outside corner,
        // joining the crossings on its two edges; otherwise each inside
        // corner is cut off.
        for (const Saddle &f : saddles) {
            if (std::abs(f.centre) < 1e-4)
                continue;
            std::array<int, 4> e0{f.low[0], f.low[1], f.low[2], f.a}; // q0 - q1
            std::array<int, 4> e3{f.low[0], f.low[1], f.low[2], f.b}; // q0 - q3
            std::array<int, 4> e1 = e3, e2 = e0; // q1 - q2, q3 - q2
            e1[f.a]++;
            e2[f.b]++;
            const bool cutQ0 = (f.centre > 0) != f.lowInside;
            auto joined = [&](const std::array<int, 4> &u, const std::array<int, 4> &v) {
                const GEO_Point *pu = pointOf[u], *pv = pointOf[v];
                return edges.count({std::min(pu, pv), std::max(pu, pv)}) > 0;
            };
            EXPECT_EQ(joined(e0, e3), cutQ0);
            EXPECT_EQ(joined(e1, e2), cutQ0);
            EXPECT_EQ(joined(e0, e1), !cutQ0);
            EXPECT_EQ(joined(e3, e2), !cutQ0);
        }
        expectClosedAndConsistent(d);
        if (c.euler != NO_EULER) {
            EXPECT_EQ(int(d.numPoints()) - int(edges.size()) + int(d.numPrimitives()), c.euler);
        }
    }
}

// The whole output, point by point and polygon by polygon in the order
// made, against the sweep written out step by step in single precision
// (tests/gu/polygonizer_ref.py): grid by repeated addition, false position
// with its tolerances, the face and segment tables, the centre test and
// the chaining.
TEST(GU_PolygonizerTest, OutputMatchesTheSweepStepByStep)
{
    struct Case {
        const char *name;
        GU_Polygonizer::FieldFunction field;
        UT_BoundingBox box;
        int n[3];
    } cases[] = {
        {"sphere",
         [](const UT_Vector3 &p) { return p.x() * p.x() + p.y() * p.y() + p.z() * p.z() - 1.0f; },
         UT_BoundingBox(-1.3f, -1.2f, -1.15f, 1.1f, 1.25f, 1.3f), {5, 6, 7}},
        {"saddle",
         [](const UT_Vector3 &p) {
             return 4.0f * (p.x() * p.y()) + 0.5f * (p.z() * p.z()) + 0.15f * p.z() - 0.02f;
         },
         UT_BoundingBox(-1, -1, -1, 1, 1, 1), {7, 5, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gu/polygonizer_ref.py' " + c.name,
                                     &out),
                  0);
        std::vector<UT_Vector3> points;
        std::vector<std::vector<unsigned>> polys;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream w(line);
            std::string tag;
            w >> tag;
            if (tag == "P") {
                float x, y, z;
                w >> x >> y >> z;
                points.emplace_back(x, y, z);
            } else if (tag == "F") {
                polys.emplace_back();
                unsigned k;
                while (w >> k)
                    polys.back().push_back(k);
            }
        }
        ASSERT_FALSE(polys.empty());
        GU_Detail d;
        d.polygonize(c.field, c.box, c.n[0], c.n[1], c.n[2], nullptr);
        ASSERT_EQ(d.numPoints(), points.size());
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector3 p = pos(d.point(i));
            for (int a = 0; a < 3; a++)
                ASSERT_NEAR(p[a], points[i][a], 1e-6) << "point " << i << " axis " << a;
        }
        ASSERT_EQ(d.numPrimitives(), polys.size());
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *prim = d.primitive(i);
            std::vector<unsigned> got;
            for (int k = 0; k < prim->getVertexCount(); k++)
                got.push_back(unsigned(prim->getVertex(unsigned(k)).getPt()->getNum()));
            EXPECT_EQ(got, polys[i]) << "polygon " << i;
        }
    }
}
