// Consolidation: the clusters of the sweep (plain and transitive) against
// a Python transcription and scipy's box-distance pairs joined by
// union-find, fusing that keeps positions and averages only float values,
// the two normal averages, inline vertices and unique points.
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "tests/gu/GQ_TestMeshes.h"
#include "tests/support/KvTestSupport.h"

namespace {

using gqtest::addPoints;
using gqtest::poly;

typedef std::vector<std::vector<int>> Clusters;

// An open polygon through every point in list order: the fusing removes
// the points no primitive uses, and this keeps every survivor in use.
void
useAllPoints(GU_Detail &d, const std::vector<GEO_Point *> &pts)
{
    std::vector<int> idx;
    for (size_t i = 0; i < pts.size(); i++)
        idx.push_back(int(i));
    if (!idx.empty())
        poly(d, pts, idx, false);
}

// Records every cluster's members (by number) into the Clusters at data.
int
recordCluster(GU_Detail *, GEO_Point *const *members, int size, GEO_PointRefTable *, int,
              void *data)
{
    std::vector<int> c;
    for (int i = 0; i < size; i++)
        c.push_back(members[i]->getNum());
    static_cast<Clusters *>(data)->push_back(c);
    return size;
}

Clusters
parseClusters(const std::string &text)
{
    Clusters out;
    std::istringstream cs(text);
    std::string one;
    while (std::getline(cs, one, ';')) {
        std::istringstream is(one);
        std::vector<int> c;
        int v;
        while (is >> v)
            c.push_back(v);
        out.push_back(c);
    }
    return out;
}

// consolidate_ref.py over the detail's points: its lines by their first
// word.
std::map<std::string, Clusters>
reference(const GU_Detail &d, float dist)
{
    std::ostringstream in;
    in.precision(9);
    in << "dist " << dist << "\n";
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        in << "point " << p.x() << " " << p.y() << " " << p.z() << "\n";
    }
    std::map<std::string, Clusters> refs;
    kvtest::ScratchDir dir;
    std::string out;
    if (!kvtest::writeFile(dir.file("cons.txt"), in.str()) ||
        kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/gu/consolidate_ref.py' '" + dir.file("cons.txt") + "'",
                           &out) != 0)
        return refs;
    std::istringstream rs(out);
    std::string line;
    while (std::getline(rs, line)) {
        const size_t sp = line.find(' ');
        refs[line.substr(0, sp)] = parseClusters(sp == std::string::npos ? "" : line.substr(sp + 1));
    }
    return refs;
}

Clusters
clusters(GU_Detail &d, float dist, int transitive)
{
    Clusters out;
    d.clusterPoints(recordCluster, dist, nullptr, transitive, -1, &out, nullptr);
    return out;
}

// Whether every cluster lies within one of the components.
bool
withinComponents(const Clusters &clusters, const Clusters &components)
{
    for (const auto &c : clusters) {
        bool inOne = false;
        for (const auto &comp : components)
            inOne = inOne || std::all_of(c.begin(), c.end(), [&](int v) {
                        return std::find(comp.begin(), comp.end(), v) != comp.end();
                    });
        if (!inOne)
            return false;
    }
    return true;
}

TEST(GU_ConsolidateTest, ClustersMatchTheSweepAndScipy)
{
    struct Case {
        const char *name;
        std::vector<UT_Vector3> pos;
        float dist;
    } cases[] = {
        // Box distance: about 1.56 apart in space, yet close.
        {"diagonal", {{0, 0, 0}, {0.9f, 0.9f, 0.9f}}, 1.0f},
        {"line of three", {{0, 0, 0}, {0.8f, 0, 0}, {1.6f, 0, 0}}, 1.0f},
        {"line reversed", {{1.6f, 0, 0}, {0.8f, 0, 0}, {0, 0, 0}}, 1.0f},
        {"y primary", {{0, 3, 0}, {0.2f, 0, 0}, {0, 0.7f, 0}, {0.1f, 1.4f, 0}}, 0.75f},
        {"all apart", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, 1.0f},
        {"coincident", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {5, 1, 1}}, 0.0f},
        // The chain runs back along x: (0.9, 0.9) joins the seed, and
        // (0.5, 1.8), before it in the order, is not searched from it.
        {"chain running back", {{0, 0, 0}, {0.9f, 0.9f, 0}, {0.5f, 1.8f, 0}, {3, 0, 0}}, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        addPoints(d, c.pos);
        auto refs = reference(d, c.dist);
        ASSERT_EQ(refs.size(), 4u);
        EXPECT_EQ(clusters(d, c.dist, 0), refs["plain"]);
        EXPECT_EQ(clusters(d, c.dist, 1), refs["transitive"]);
        EXPECT_TRUE(withinComponents(clusters(d, c.dist, 1), refs["components"]));
    }
    // The three on a line: {A, B} and {C} plainly, one cluster
    // transitively. Along y the chain (0, 0), (0.9, 0.9), (0.5, 1.8) is
    // one cluster too; spread along x by a far point, (0.5, 1.8) comes
    // before (0.9, 0.9) in the order and stays alone.
    GU_Detail line;
    addPoints(line, {{0, 0, 0}, {0.8f, 0, 0}, {1.6f, 0, 0}});
    EXPECT_EQ(clusters(line, 1.0f, 0), (Clusters{{0, 1}, {2}}));
    EXPECT_EQ(clusters(line, 1.0f, 1), (Clusters{{0, 1, 2}}));
    GU_Detail back;
    addPoints(back, {{0, 0, 0}, {0.9f, 0.9f, 0}, {0.5f, 1.8f, 0}});
    EXPECT_EQ(clusters(back, 1.0f, 0), (Clusters{{0, 1}, {2}}));
    EXPECT_EQ(clusters(back, 1.0f, 1), (Clusters{{0, 1, 2}}));
    GU_Detail spread;
    addPoints(spread, {{0, 0, 0}, {0.9f, 0.9f, 0}, {0.5f, 1.8f, 0}, {3, 0, 0}});
    EXPECT_EQ(clusters(spread, 1.0f, 1), (Clusters{{0, 1}, {2}, {3}}));
}

TEST(GU_ConsolidateTest, ScatteredPointsMatchTheTranscription)
{
    // 300 points on a lattice of 1/8 in a flat slab, so that no coordinate
    // difference lies on the distance and columns share their x.
    GU_Detail d;
    std::vector<UT_Vector3> pos;
    unsigned s = 99;
    auto next = [&s](int n) {
        s = s * 1664525u + 1013904223u;
        return int((s >> 8) % unsigned(n));
    };
    for (int i = 0; i < 300; i++)
        pos.emplace_back(next(40) * 0.125f, next(40) * 0.125f, next(3) * 0.125f);
    addPoints(d, pos);
    auto refs = reference(d, 0.3f);
    ASSERT_EQ(refs.size(), 4u);
    EXPECT_EQ(clusters(d, 0.3f, 0), refs["plain"]);
    EXPECT_EQ(clusters(d, 0.3f, 1), refs["transitive"]);
    EXPECT_TRUE(withinComponents(refs["transitive"], refs["components"]));
    EXPECT_LT(refs["plain"].size(), 300u);

    // Spread far apart for their distance: the cells are found through
    // the hash, not the array.
    GU_Detail sparse;
    std::vector<UT_Vector3> far;
    for (int i = 0; i < 200; i++)
        far.emplace_back(next(4000) * 0.125f, next(4000) * 0.125f, next(4000) * 0.125f);
    for (int i = 0; i < 100; i++)
        far.emplace_back(far[size_t(i)].x() + 0.25f, far[size_t(i)].y(),
                         far[size_t(i)].z() - 0.125f);
    addPoints(sparse, far);
    auto sparseRefs = reference(sparse, 0.3f);
    ASSERT_EQ(sparseRefs.size(), 4u);
    EXPECT_EQ(clusters(sparse, 0.3f, 0), sparseRefs["plain"]);
    EXPECT_EQ(clusters(sparse, 0.3f, 1), sparseRefs["transitive"]);
    EXPECT_LE(sparseRefs["plain"].size(), 200u);

    // Fast fusing: the survivor is the first point of each cluster in the
    // sorted order, and every survivor keeps its position.
    std::vector<UT_Vector3> expect;
    for (const auto &c : refs["fast"])
        expect.push_back(pos[size_t(c[0])]);
    GU_Detail f;
    useAllPoints(f, addPoints(f, pos));
    EXPECT_EQ(f.fastConsolidatePoints(0.3f, nullptr, 0, nullptr), 300);
    ASSERT_EQ(f.numPoints(), expect.size());
    std::vector<std::vector<float>> got, want;
    for (unsigned i = 0; i < f.numPoints(); i++)
        got.push_back({f.point(i)->getPos().x(), f.point(i)->getPos().y(),
                       f.point(i)->getPos().z()});
    for (const UT_Vector3 &p : expect)
        want.push_back({p.x(), p.y(), p.z()});
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

// Fast fusing of a cloud threaded by one polyline, against the
// transcription's clusters: the survivors (each cluster's first point in
// the sorted order) stay in their list order, whether the close points are
// found through the array of cells or the hash, and whether every point is
// given as an ordered group (filled backwards) or none is.
TEST(GU_ConsolidateTest, FastFusingKeepsTheSurvivorsInListOrder)
{
    unsigned s = 7;
    auto next = [&s](int n) {
        s = s * 1664525u + 1013904223u;
        return int((s >> 8) % unsigned(n));
    };
    std::vector<UT_Vector3> dense, sparse;
    // Columns on a lattice of 1/8 share their x, so ties in the sort
    // abound.
    for (int i = 0; i < 700; i++)
        dense.emplace_back(next(30) * 0.125f, next(30) * 0.125f, next(2) * 0.125f);
    for (int i = 0; i < 300; i++)
        sparse.emplace_back(next(4000) * 0.125f, next(4000) * 0.125f, next(4000) * 0.125f);
    for (int i = 0; i < 150; i++)
        sparse.emplace_back(sparse[size_t(i)].x(), sparse[size_t(i)].y() + 0.25f,
                            sparse[size_t(i)].z());
    struct Case {
        const char *name;
        const std::vector<UT_Vector3> &pos;
        bool orderedGroup;
    } cases[] = {
        {"cells in an array", dense, false},
        {"cells in an array, group", dense, true},
        {"cells hashed", sparse, false},
        {"cells hashed, group", sparse, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        auto pts = addPoints(d, c.pos);
        useAllPoints(d, pts);
        auto refs = reference(d, 0.3f);
        ASSERT_EQ(refs.size(), 4u);
        std::vector<int> survivors;
        for (const auto &cluster : refs["fast"])
            survivors.push_back(cluster[0]);
        std::sort(survivors.begin(), survivors.end());
        ASSERT_LT(survivors.size(), c.pos.size());
        GB_PointGroup *g = nullptr;
        if (c.orderedGroup) {
            g = d.pointGroups().newGroup("all");
            g->setOrdered(1);
            for (size_t i = pts.size(); i-- > 0;)
                g->add(pts[i]);
        }
        EXPECT_EQ(d.fastConsolidatePoints(0.3f, g, 0, nullptr), int(c.pos.size()));
        ASSERT_EQ(d.numPoints(), survivors.size());
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector3 &want = c.pos[size_t(survivors[i])];
            const UT_Vector4 &got = d.point(i)->getPos();
            EXPECT_EQ(d.point(i)->getNum(), int(i));
            EXPECT_TRUE(got.x() == want.x() && got.y() == want.y() && got.z() == want.z())
                << "point " << i;
        }
    }
}

TEST(GU_ConsolidateTest, FusingKeepsPositionsAndAveragesFloats)
{
    struct Case {
        const char *name;
        bool fast;
        bool withPolygons;
    } cases[] = {
        {"fuse", false, true},
        {"fast", true, true},
        {"fuse cloud", false, false},
        {"fast cloud", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        float zero = 0;
        int izero = 0;
        const int val = d.addAttribute("val", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
        const int id = d.addAttribute("id", 4, GB_ATTRIB_INT, &izero, GEO_POINT_DICT);
        // Points 0 and 1 are close; 2 and 3 stand apart; 4 is used by no
        // primitive and close to nothing.
        auto p = addPoints(d, {{0.9f, 0.9f, 0.9f}, {0, 0, 0}, {5, 0, 0}, {5, 3, 0}, {9, 9, 9}});
        const float vals[] = {2, 4, 6, 8, 10};
        for (int i = 0; i < 5; i++) {
            *p[size_t(i)]->getData().floatAt(val) = vals[i];
            *p[size_t(i)]->getData().intAt(id) = 10 + i;
        }
        if (c.withPolygons) {
            poly(d, p, {0, 2, 3});
            poly(d, p, {1, 3, 2});
        }
        const int n = c.fast ? d.fastConsolidatePoints(1.0f, nullptr, 1, nullptr)
                             : d.consolidatePoints(1.0f, nullptr, 0, 1, nullptr);
        EXPECT_EQ(n, c.fast ? 5 : 2);
        const int mark = d.findAttribute("_unique_", 4, GB_ATTRIB_INT, GEO_POINT_DICT);
        ASSERT_GE(mark, 0);
        if (!c.withPolygons) {
            // No primitive uses any point: none is left.
            EXPECT_EQ(d.numPoints(), 0u);
            continue;
        }
        // The fused point and the unused point 4 are gone.
        ASSERT_EQ(d.numPoints(), 3u);
        // Sorted along x, point 1 (x 0) comes first: the fast survivor. The
        // plain survivor is the lowest-numbered, point 0.
        const GEO_Point *keep = d.point(0);
        const float x = c.fast ? 0.0f : 0.9f;
        EXPECT_FLOAT_EQ(keep->getPos().x(), x);
        EXPECT_FLOAT_EQ(*keep->getData().floatAt(val), 3.0f);
        EXPECT_EQ(*keep->getData().intAt(id), c.fast ? 11 : 10);
        EXPECT_EQ(*d.point(2)->getData().intAt(id), 13);
        EXPECT_EQ(*keep->getData().intAt(mark), 1);
        EXPECT_EQ(*d.point(1)->getData().intAt(mark), 0);
        ASSERT_EQ(d.numPrimitives(), 2u);
        EXPECT_EQ(d.primitive(0)->getVertex(0).getPt(), keep);
        EXPECT_EQ(d.primitive(1)->getVertex(0).getPt(), keep);
        // Marked fusing then marked unique points: the fused vertices get
        // points of their own again, on the survivor's position.
        d.uniquePoints(nullptr, 1, nullptr);
        EXPECT_LT(d.findAttribute("_unique_", 4, GB_ATTRIB_INT, GEO_POINT_DICT), 0);
        EXPECT_EQ(d.numPoints(), 4u);
    }
}

TEST(GU_ConsolidateTest, NormalAverages)
{
    GU_Detail d;
    float up[3] = {0, 0, 1};
    const int n = d.addAttribute("N", 12, GB_ATTRIB_VECTOR, up, GEO_POINT_DICT);
    ASSERT_EQ(d.findNormalAttribute(GEO_POINT_DICT), n);
    auto p = addPoints(d, {{0, 0, 0}, {0.5f, 0, 0}, {3, 0, 0}});
    const float normals[3][3] = {{0, 0, 2}, {0, 2, 0}, {0, 0, 5}};
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++)
            p[size_t(i)]->getData().floatAt(n)[k] = normals[i][k];
    auto normal = [&](int i) {
        const float *v = d.point(unsigned(i))->getData().floatAt(n);
        return std::vector<float>{v[0], v[1], v[2]};
    };
    // The slow one: the plain mean, not renormalised; nothing fused.
    EXPECT_EQ(d.consolidatePointNormals(1.0f, nullptr, 0, nullptr), 2);
    EXPECT_EQ(d.numPoints(), 3u);
    EXPECT_EQ(normal(0), (std::vector<float>{0, 1, 1}));
    EXPECT_EQ(normal(1), (std::vector<float>{0, 1, 1}));
    EXPECT_EQ(normal(2), (std::vector<float>{0, 0, 5}));
    // The fast one: summed, made unit, copied; every point's normal is
    // normalised. One point folded into another's cluster.
    EXPECT_EQ(d.consolidateNormals(1.0f, nullptr, nullptr), 1);
    const float r = float(1 / std::sqrt(2.0));
    EXPECT_NEAR(normal(0)[1], r, 1e-6f);
    EXPECT_NEAR(normal(0)[2], r, 1e-6f);
    EXPECT_EQ(normal(1), normal(0));
    EXPECT_EQ(normal(2), (std::vector<float>{0, 0, 1}));

    // Without normals neither does anything.
    GU_Detail bare;
    addPoints(bare, {{0, 0, 0}, {0.1f, 0, 0}});
    EXPECT_EQ(bare.consolidatePointNormals(1.0f, nullptr, 1, nullptr), 0);
    EXPECT_EQ(bare.consolidateNormals(1.0f, nullptr, nullptr), 0);
}

TEST(GU_ConsolidateTest, InlineVertices)
{
    struct Case {
        const char *name;
        std::vector<UT_Vector3> pos;
        bool closed;
        int left;
    } cases[] = {
        {"square with a mid-edge vertex", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}},
         true, 4},
        {"proper triangle", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, true, 3},
        {"flat triangle", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, true, 2},
        {"open polyline", {{0, 0, 0}, {1, 0.0005f, 0}, {2, 0, 0}, {2, 3, 0}}, false, 3},
        {"beyond the tolerance", {{0, 0, 0}, {1, 0.01f, 0}, {2, 0, 0}, {2, 3, 0}}, true, 4},
        {"doubling back", {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 3, 0}}, true, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        auto p = addPoints(d, c.pos);
        std::vector<int> idx;
        for (size_t i = 0; i < c.pos.size(); i++)
            idx.push_back(int(i));
        poly(d, p, idx, c.closed);
        d.removeInlinePoints(0.001f, nullptr);
        EXPECT_EQ(d.primitive(0)->getVertexCount(), c.left);
    }
}

TEST(GU_ConsolidateTest, UniquePointsOfACube)
{
    GU_Detail d;
    d.boxPolygons(-1, 1, -1, 1, -1, 1, 1, 0);
    ASSERT_EQ(d.numPoints(), 8u);
    GU_Detail one;
    one.boxPolygons(-1, 1, -1, 1, -1, 1, 1, 0);
    d.uniquePoints(nullptr, 0, nullptr);
    EXPECT_EQ(d.numPoints(), 24u);
    // One face's four corners, each shared by three faces.
    one.uniquePrimitivePoints(one.primitive(0));
    EXPECT_EQ(one.numPoints(), 16u);
    EXPECT_EQ(one.pointGroups().find("__gu_unique_prim__"), nullptr);
    // Fusing brings the cube back to eight.
    EXPECT_EQ(d.consolidatePoints(0.001f, nullptr, 1, 0, nullptr), 24);
    EXPECT_EQ(d.numPoints(), 8u);
}

// Closeness is the test of the float differences: two points whose
// difference rounds to the distance are close, even when one lies just
// below a multiple of the distance and the other just past the next one.
// Here x = 0.99999994 and x = 2 differ by 1 once rounded to a float; the
// third point, far along y, makes y the sort axis and keeps x's low end
// at 0.
TEST(GU_ConsolidateTest, PointsAtTheDistanceAcrossAWholeStep)
{
    for (int mode = 0; mode < 3; mode++) {
        SCOPED_TRACE(mode);
        GU_Detail d;
        addPoints(d, {{0, 100, 0}, {0.99999994f, 0, 0}, {2, 0, 0}});
        volatile float b = 0.99999994f, c = 2.0f;
        ASSERT_EQ(c - b, 1.0f);
        Clusters got;
        if (mode < 2) {
            d.clusterPoints(recordCluster, 1.0f, nullptr, mode, -1, &got, nullptr);
            EXPECT_EQ(got, (Clusters{{1, 2}, {0}}));
        } else {
            // The fast search: one point folded into the other's cluster.
            float up[3] = {0, 0, 1};
            d.addAttribute("N", 12, GB_ATTRIB_VECTOR, up, GEO_POINT_DICT);
            EXPECT_EQ(d.consolidateNormals(1.0f, nullptr, nullptr), 1);
        }
    }
}

TEST(GU_ConsolidateTest, EmptyAndNonFiniteInputs)
{
    struct Case {
        const char *name;
        std::vector<UT_Vector3> pos;
        float dist;
        unsigned left;
    } cases[] = {
        {"no points", {}, 1.0f, 0},
        {"nan distance", {{0, 0, 0}, {0, 0, 0}}, NAN, 2},
        {"negative distance", {{0, 0, 0}, {0, 0, 0}}, -1.0f, 2},
        {"infinite distance", {{0, 0, 0}, {1e30f, -1e30f, 5}}, INFINITY, 1},
        {"nan point", {{NAN, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0.5f, 2},
        {"infinite point", {{INFINITY, 0, 0}, {INFINITY, 0, 0}, {1, 0, 0}}, 0.5f, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int mode = 0; mode < 3; mode++) {
            SCOPED_TRACE(mode);
            GU_Detail d;
            useAllPoints(d, addPoints(d, c.pos));
            if (mode == 2)
                d.fastConsolidatePoints(c.dist, nullptr, 0, nullptr);
            else
                d.consolidatePoints(c.dist, nullptr, mode, 0, nullptr);
            EXPECT_EQ(d.numPoints(), c.left);
        }
    }
    // An empty group changes nothing.
    GU_Detail d;
    addPoints(d, {{0, 0, 0}, {0, 0, 0}});
    GB_PointGroup *g = d.pointGroups().newGroup("none");
    EXPECT_EQ(d.consolidatePoints(1.0f, g, 0, 0, nullptr), 0);
    EXPECT_EQ(d.fastConsolidatePoints(1.0f, g, 0, nullptr), 0);
    EXPECT_EQ(d.numPoints(), 2u);
}

} // namespace
