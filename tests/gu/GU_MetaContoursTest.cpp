#include "gu/meta/GU_MetaContours.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMetaBall.h"
#include "gu/cache/GU_TessCache.h"
#include "tests/gu/GuMetaBall.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {


// Every point of out is used by exactly one vertex.
void expectEachPointOnce(const GU_Detail &out)
{
    std::set<const GEO_Point *> seen;
    unsigned vertices = 0;
    for (unsigned i = 0; i < out.numPrimitives(); i++) {
        const GEO_Primitive *p = out.primitive(i);
        for (unsigned k = 0; k < unsigned(p->getVertexCount()); k++) {
            EXPECT_TRUE(seen.insert(p->getVertex(k).getPt()).second);
            vertices++;
        }
    }
    EXPECT_EQ(vertices, out.numPoints());
}

} // namespace

TEST(GU_MetaContoursTest, OneBallGivesOneCirclePerCrossingPlane)
{
    // Weight 2 with the "wyvill" kernel: the surface is the sphere of
    // radius 0.5 (k(0.25) = 0.5). Four planes across z at -0.8, -0.4, 0
    // and 0.4: the first misses, the others cut circles of radius 0.3,
    // 0.5 and 0.3.
    GU_Detail src, out;
    gumeta::ball(src, 0, 0, 0);
    ASSERT_EQ(GU_MetaContours::build(out, src, 4, 2, 5, nullptr, nullptr), 3);
    ASSERT_EQ(out.numPrimitives(), 3u);
    expectEachPointOnce(out);
    const float heights[3] = {-0.4f, 0, 0.4f}, radii[3] = {0.3f, 0.5f, 0.3f};
    for (unsigned i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        auto *poly = dynamic_cast<const GEO_PrimPoly *>(out.primitive(i));
        ASSERT_NE(poly, nullptr);
        EXPECT_TRUE(poly->isClosed());
        EXPECT_GE(poly->getVertexCount(), 16u);
        for (unsigned k = 0; k < unsigned(poly->getVertexCount()); k++) {
            const UT_Vector4 &p = poly->getVertex(k).getPt()->getPos();
            EXPECT_NEAR(p.z(), heights[i], 1e-5);
            EXPECT_NEAR(std::hypot(p.x(), p.y()), radii[i], 0.01);
        }
    }

    // No planes, and a single cell that cannot see the surface: nothing.
    GU_Detail none;
    EXPECT_EQ(GU_MetaContours::build(none, src, 0, 2, 5, nullptr, nullptr), 0);
    EXPECT_EQ(GU_MetaContours::build(none, src, 3, 2, 1, nullptr, nullptr), 0);
    EXPECT_EQ(none.numPoints(), 0u);
}

TEST(GU_MetaContoursTest, MeetingFieldsMergeIntoOneOutline)
{
    GU_Detail src, out;
    gumeta::ball(src, -0.6f, 0, 0);
    gumeta::ball(src, 0.6f, 0, 0);
    // Planes at z = -0.75, -0.25 and 0.25. On the last two the field
    // between the balls is 4 k(0.4225) > 1: one outline round both; the
    // first misses.
    ASSERT_EQ(GU_MetaContours::build(out, src, 3, 2, 6, nullptr, nullptr), 2);
    expectEachPointOnce(out);
    for (unsigned i = 0; i < 2; i++) {
        auto *poly = dynamic_cast<const GEO_PrimPoly *>(out.primitive(i));
        ASSERT_NE(poly, nullptr);
        EXPECT_TRUE(poly->isClosed());
        float xmin = 9, xmax = -9;
        for (unsigned k = 0; k < unsigned(poly->getVertexCount()); k++) {
            float x = poly->getVertex(k).getPt()->getPos().x();
            xmin = std::min(xmin, x);
            xmax = std::max(xmax, x);
        }
        EXPECT_LT(xmin, -0.9f);
        EXPECT_GT(xmax, 0.9f);
    }

    // Apart, they give two outlines; slicing across x cuts each ball.
    GU_Detail apart, slicesX;
    gumeta::ball(apart, -2, 0, 0);
    gumeta::ball(apart, 2, 0, 0);
    EXPECT_EQ(GU_MetaContours::build(slicesX, apart, 3, 1, 6, nullptr, nullptr), 4);
    // Only the group's metaballs are traced.
    GU_Detail one;
    auto *grp = static_cast<GB_PrimitiveGroup *>(apart.primitiveGroups().newGroup("left", 0));
    grp->add(apart.primitive(0));
    EXPECT_EQ(GU_MetaContours::build(one, apart, 3, 1, 6, grp, nullptr), 2);
    for (unsigned i = 0; i < one.numPoints(); i++)
        EXPECT_LT(one.point(i)->getPos().x(), 0);
}

TEST(GU_MetaContoursTest, NewPointsCarryBlendedAttributes)
{
    GU_Detail src, out;
    float zero[3] = {0, 0, 0};
    int cd = src.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    ASSERT_GE(cd, 0);
    gumeta::ball(src, 0, 0, 0);
    float *c = src.point(0)->getData().floatAt(cd);
    c[0] = 1;
    c[1] = 0.5f;
    ASSERT_EQ(GU_MetaContours::build(out, src, 3, 2, 5, nullptr, nullptr), 2);
    int outCd = out.findAttribute("Cd", 12, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
    ASSERT_GE(outCd, 0);
    ASSERT_GT(out.numPoints(), 0u);
    for (unsigned i = 0; i < out.numPoints(); i++) {
        // On the outline the density is 1: the colour comes through whole.
        const float *v = out.point(i)->getData().floatAt(outCd);
        EXPECT_NEAR(v[0], 1, 0.02);
        EXPECT_NEAR(v[1], 0.5f, 0.01);
        EXPECT_EQ(v[2], 0);
    }
}

TEST(GU_MetaContoursTest, ContributionsWithinTheToleranceAreLeftOut)
{
    // A second ball over the first, so faint that its density never leaves
    // the +-1e-5 band (weight 1e-6): its colour, however large, must not
    // reach the outline, which the first ball alone shapes and colours.
    GU_Detail src, out;
    float zero[3] = {0, 0, 0};
    int cd = src.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    ASSERT_GE(cd, 0);
    gumeta::ball(src, 0, 0, 0);
    ASSERT_NE(gumeta::ball(src, 0, 0, 0, 1, 1e-6f), nullptr);
    src.point(0)->getData().floatAt(cd)[0] = 1;
    src.point(1)->getData().floatAt(cd)[1] = 1e5f;
    ASSERT_EQ(GU_MetaContours::build(out, src, 3, 2, 5, nullptr, nullptr), 2);
    int outCd = out.findAttribute("Cd", 12, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
    ASSERT_GE(outCd, 0);
    ASSERT_GT(out.numPoints(), 0u);
    for (unsigned i = 0; i < out.numPoints(); i++) {
        SCOPED_TRACE(i);
        const float *v = out.point(i)->getData().floatAt(outCd);
        EXPECT_NEAR(v[0], 1, 0.02);
        EXPECT_EQ(v[1], 0);
    }
}

// The outlines and the polygonised surface blend the metaballs' floats
// alike: each new point (and each vertex of the surface) holds the sum over
// the balls of density times value. The densities come from the kernel's
// formula: weight 2 times ((17/9 - 4/9 r) r - 22/9) r + 1 of the squared
// distance r, 0 beyond the unit radius.
TEST(GU_MetaContoursTest, OutlinesAndSurfaceBlendAlike)
{
    const float centres[2] = {-0.6f, 0.6f}, values[2] = {1, 5};
    GU_Detail src;
    float zero = 0;
    int qw = src.addAttribute("qw", sizeof(float), GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
    int vw = src.addAttribute("vw", sizeof(float), GB_ATTRIB_FLOAT, &zero, GEO_VERTEX_DICT);
    ASSERT_GE(qw, 0);
    ASSERT_GE(vw, 0);
    for (int i = 0; i < 2; i++) {
        ASSERT_NE(gumeta::ball(src, centres[i], 0, 0), nullptr);
        *src.primitive(unsigned(i))->getVertex(0).getPt()->getData().floatAt(qw) = values[i];
        *src.primitive(unsigned(i))->getVertex(0).getData().floatAt(vw) = values[i];
    }
    auto expected = [&](const UT_Vector4 &p) {
        double sum = 0;
        for (int i = 0; i < 2; i++) {
            double dx = p.x() - centres[i], r = dx * dx + double(p.y()) * p.y() +
                                                double(p.z()) * p.z();
            double k = r > 1 ? 0 : ((17.0 / 9 - 4.0 / 9 * r) * r - 22.0 / 9) * r + 1;
            double d = 2 * k;
            if (d <= -1e-5 || d >= 1e-5)
                sum += d * values[i];
        }
        return sum;
    };

    GU_Detail outlines, surface;
    ASSERT_GT(GU_MetaContours::build(outlines, src, 5, 2, 6, nullptr, nullptr), 0);
    ASSERT_TRUE(surface.polygonizeMetaballs(&src, 1.0f, nullptr, nullptr));
    struct Road {
        const char *what;
        const GU_Detail &out;
    } roads[] = {{"outlines", outlines}, {"surface", surface}};
    for (const Road &road : roads) {
        SCOPED_TRACE(road.what);
        int oq = road.out.findAttribute("qw", sizeof(float), GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        ASSERT_GE(oq, 0);
        ASSERT_GT(road.out.numPoints(), 0u);
        // Near the middle both balls count; at the far ends only one.
        double lo = 1e9, hi = -1e9;
        for (unsigned i = 0; i < road.out.numPoints(); i++) {
            const GEO_Point *pt = road.out.point(i);
            const double e = expected(pt->getPos());
            EXPECT_NEAR(*pt->getData().floatAt(oq), e, 1e-4 * std::max(1.0, std::fabs(e)));
            lo = std::min(lo, e);
            hi = std::max(hi, e);
        }
        EXPECT_LT(lo, 1.5);
        EXPECT_GT(hi, 4.5);
    }
    int ov = surface.findAttribute("vw", sizeof(float), GB_ATTRIB_FLOAT, GEO_VERTEX_DICT);
    ASSERT_GE(ov, 0);
    for (unsigned i = 0; i < surface.numPrimitives(); i++) {
        const GEO_Primitive *p = surface.primitive(i);
        for (unsigned k = 0; k < unsigned(p->getVertexCount()); k++) {
            const GEO_Vertex &v = p->getVertex(k);
            const double e = expected(v.getPt()->getPos());
            EXPECT_NEAR(*v.getData().floatAt(ov), e, 1e-4 * std::max(1.0, std::fabs(e)));
        }
    }
}

TEST(GU_MetaContoursTest, WireCacheDrawsOutlines)
{
    GU_Detail d;
    gumeta::ball(d, 0, 0, 0);
    gumeta::ball(d, 0, 0, 5);
    GU_CacheRequest req;
    req.lod = 0.2f; // 6 planes per cluster
    d.tesselate(req, GU_TessCache::MODE_WIRE, -1);
    GU_Detail &wire = d.getMetaCache()->detail();
    // Planes at (2k - 1)/7 - 1 for k = 1..6 across each ball's box: those
    // at -2/7, 0 and 2/7 fall within the radius of 0.5.
    EXPECT_EQ(wire.numPrimitives(), 6u);
    expectEachPointOnce(wire);
    EXPECT_EQ(d.primitiveGroups().UT_LinkList::entries(), 0);
}

// Every outline, vertex by vertex and in the order made, against a tracing
// written from the algorithm's description (tests/gu/meta_contours_ref.py):
// the quadtree's order, the case table (saddles included where fields
// meet), the shared crossings, the open list's order and the plane axes of
// each slicing axis.
TEST(GU_MetaContoursTest, OutlinesMatchAnIndependentTracing)
{
    struct Ball {
        float x, y, z, r, w;
    };
    struct Case {
        const char *what;
        std::vector<Ball> balls;
        int axis, slices, depth;
    } cases[] = {
        {"one ball", {{0, 0, 0, 1, 2}}, 2, 4, 5},
        {"meeting", {{-0.6f, 0, 0, 1, 2}, {0.6f, 0, 0, 1, 2}}, 2, 3, 6},
        // Outlines pass diagonally through cells of case 6, and of case 9.
        {"case 6",
         {{-0.03f, -0.4f, 0, 0.96f, 2.12f}, {-0.78f, -0.04f, 0, 0.5f, 2.56f},
          {0.59f, 0.65f, 0, 0.52f, 2.51f}},
         2, 3, 5},
        {"case 9",
         {{-0.06f, -0.65f, 0, 0.62f, 2.76f}, {0.34f, 0.59f, 0, 0.58f, 1.66f},
          {-0.19f, -0.01f, 0, 0.86f, 1.95f}},
         2, 3, 5},
        {"apart across y", {{-2, 0, 0, 1, 2}, {2, 0, 0, 1, 2}}, 1, 3, 6},
        {"across x", {{0.3f, -0.2f, 0.1f, 0.7f, 3}, {0.1f, 0.5f, -0.3f, 0.5f, 2.5f}}, 0, 5, 4},
        {"depth 2", {{0, 0, 0, 1, 8}}, 2, 2, 2},
    };
    std::ostringstream in;
    in.precision(9);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail src, out;
        for (const Ball &b : c.balls)
            ASSERT_NE(gumeta::ball(src, b.x, b.y, b.z, b.r, b.w), nullptr);
        ASSERT_GT(GU_MetaContours::build(out, src, c.slices, c.axis, c.depth, nullptr, nullptr),
                  0);
        in << "case " << c.axis << " " << c.slices << " " << c.depth << "\n";
        for (const Ball &b : c.balls)
            in << "ball " << b.x << " " << b.y << " " << b.z << " " << b.r << " " << b.w << "\n";
        for (unsigned i = 0; i < out.numPrimitives(); i++) {
            auto *poly = dynamic_cast<const GEO_PrimPoly *>(out.primitive(i));
            ASSERT_NE(poly, nullptr);
            in << "poly " << (poly->isClosed() ? 1 : 0) << " " << poly->getVertexCount();
            for (unsigned k = 0; k < unsigned(poly->getVertexCount()); k++) {
                const UT_Vector4 &p = poly->getVertex(k).getPt()->getPos();
                in << " " << p.x() << " " << p.y() << " " << p.z();
            }
            in << "\n";
        }
        in << "end\n";
    }
    kvtest::ScratchDir scratch;
    ASSERT_TRUE(kvtest::writeFile(scratch.file("in.txt"), in.str()));
    const int status = kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                          "/tests/gu/meta_contours_ref.py' '" +
                                          scratch.file("in.txt") + "' '" +
                                          scratch.file("out.txt") + "'");
    std::string report;
    ASSERT_TRUE(kvtest::readFile(scratch.file("out.txt"), report));
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report, "ok");
}
