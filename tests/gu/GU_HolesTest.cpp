// Hole bridging and unholing beyond the square cases: bridged outlines
// keep the area shapely gives the outline with its holes
// (tests/gu/holes_ref.py), sets of mixed face types are bridged as Bezier
// curves of one order, and a bridged closed Bezier outline unholes back
// into its outline and holes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimPoly.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Interrupt.h"

namespace {

using Ring = std::vector<std::pair<float, float>>;

GEO_Face *
holeRing(GU_Detail &d, const Ring &r, unsigned type = GEOPRIMPOLY, int order = 2)
{
    GEO_Face *f = nullptr;
    // Bezier rings run straight: each corner fills a whole segment.
    const int per = type == GEOPRIMBEZCURVE ? order - 1 : 1;
    const int n = int(r.size()) * per;
    if (type == GEOPRIMBEZCURVE)
        f = GU_PrimBezierCurve::build(&d, n, order, 1, 0);
    else
        f = GU_PrimPoly::build(&d, n, 0, 0);
    for (size_t i = 0; i < r.size(); i++) {
        GEO_Point *p = d.appendPoint();
        p->setPos(UT_Vector4(r[i].first, r[i].second, 0, 1));
        for (int k = 0; k < per; k++)
            f->getVertex(unsigned(int(i) * per + k)).setPt(p);
    }
    return f;
}

// The shoelace area of a face's control polygon on xy.
double
holeShoelace(const GEO_Primitive *p)
{
    double a = 0;
    const int n = p->getVertexCount();
    for (int i = 0; i < n; i++) {
        const UT_Vector4 &u = p->getVertex(unsigned(i)).getPos();
        const UT_Vector4 &v = p->getVertex(unsigned((i + 1) % n)).getPos();
        a += double(u.x()) * v.y() - double(v.x()) * u.y();
    }
    return std::fabs(0.5 * a);
}

Ring
holeCircle(float cx, float cy, float r, int n, bool cw)
{
    Ring out;
    for (int i = 0; i < n; i++) {
        const double t = 2 * 3.14159265358979 * i / n * (cw ? -1 : 1);
        out.push_back({float(cx + r * std::cos(t)), float(cy + r * std::sin(t))});
    }
    return out;
}

TEST(GU_HolesTest, BridgedAreaMatchesShapely)
{
    struct Case {
        const char *name;
        Ring outer;
        std::vector<Ring> holes;
    } cases[] = {
        {"square_in_square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{{1, 1}, {3, 1}, {3, 3}, {1, 3}}}},
        {"off_centre_hexagon", holeCircle(0, 0, 10, 6, false), {holeCircle(2, 1, 3, 6, true)}},
        {"three_holes_both_windings",
         {{0, 0}, {20, 0}, {20, 10}, {0, 10}},
         {holeCircle(4, 5, 2, 9, false), holeCircle(10, 5, 2.5f, 7, true),
          {{14, 2}, {18, 3}, {17, 8}, {15, 7}}}},
    };
    std::ostringstream in;
    for (const Case &c : cases) {
        in << "case " << c.name << "\nouter";
        for (auto &p : c.outer)
            in << " " << p.first << " " << p.second;
        for (const Ring &h : c.holes) {
            in << "\nhole";
            for (auto &p : h)
                in << " " << p.first << " " << p.second;
        }
        in << "\n";
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("holes.txt"), in.str()));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/holes_ref.py' '" + dir.file("holes.txt") + "'",
                                 &out),
              0);
    std::map<std::string, double> ref;
    std::istringstream rs(out);
    std::string name;
    double area;
    while (rs >> name >> area)
        ref[name] = area;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        holeRing(d, c.outer);
        for (const Ring &h : c.holes)
            holeRing(d, h);
        d.buildBridges(0.001f, 1, 0, nullptr, UTgetInterrupt());
        ASSERT_EQ(d.numPrimitives(), 1u);
        const GEO_Primitive *p = d.primitive(0);
        size_t n = c.outer.size();
        for (const Ring &h : c.holes)
            n += h.size() + 2;
        EXPECT_EQ(size_t(p->getVertexCount()), n);
        ASSERT_EQ(ref.count(c.name), 1u);
        EXPECT_NEAR(holeShoelace(p), ref[c.name], 1e-4 * ref[c.name]);
    }
}

// A set mixing a polygon outline with Bezier holes of orders 3 and 4 is
// bridged as one Bezier curve of order 4; unholing it gives back one
// outline and two holes, as closed curves of that order.
TEST(GU_HolesTest, MixedTypesBridgeAsBezierAndUnholeBack)
{
    struct Case {
        const char *what;
        unsigned outerType;
        int outerOrder;
        unsigned holeType[2];
        int holeOrder[2];
        int order; // of the result
    } cases[] = {
        {"Bezier outline and holes of one order", GEOPRIMBEZCURVE, 4,
         {GEOPRIMBEZCURVE, GEOPRIMBEZCURVE}, {4, 4}, 4},
        {"polygon outline, Bezier holes of orders 3 and 4", GEOPRIMPOLY, 2,
         {GEOPRIMBEZCURVE, GEOPRIMBEZCURVE}, {3, 4}, 4},
        {"Bezier outline, polygon hole", GEOPRIMBEZCURVE, 3, {GEOPRIMPOLY, GEOPRIMBEZCURVE},
         {2, 3}, 3},
    };
    const Ring outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Ring holes[2] = {{{1, 1}, {3, 1}, {3, 3}, {1, 3}}, {{6, 6}, {6, 8}, {8, 8}, {8, 6}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        holeRing(d, outer, c.outerType, c.outerOrder);
        for (int h = 0; h < 2; h++)
            holeRing(d, holes[h], c.holeType[h], c.holeOrder[h]);
        d.buildBridges(0.001f, 1, 0, nullptr, UTgetInterrupt());
        ASSERT_EQ(d.numPrimitives(), 1u);
        auto *bridged = dynamic_cast<GEO_Curve *>(d.primitive(0));
        ASSERT_NE(bridged, nullptr);
        EXPECT_EQ(bridged->getTypeId(), unsigned(GEOPRIMBEZCURVE));
        ASSERT_NE(bridged->getBasis(), nullptr);
        EXPECT_EQ(bridged->getBasis()->getOrder(), c.order);
        const int d1 = c.order - 1;
        EXPECT_EQ(bridged->getVertexCount(), 3 * 4 * d1 + 2 * 2 * d1);
        EXPECT_TRUE(bridged->getBasis()->checkValid(bridged->getVertexCount(),
                                                    bridged->getBasis()->getLength(), 1));
        // The breakpoints trace the outline with its holes.
        double area = 0;
        {
            GU_Detail poly;
            std::vector<GEO_Point *> pts;
            for (int v = 0; v < bridged->getVertexCount(); v += d1) {
                GEO_Point *p = poly.appendPoint();
                p->setPos(bridged->getVertex(unsigned(v)).getPos());
                pts.push_back(p);
            }
            GEO_PrimPoly *pp = GU_PrimPoly::build(&poly, int(pts.size()), 0, 0);
            for (size_t k = 0; k < pts.size(); k++)
                pp->getVertex(unsigned(k)).setPt(pts[k]);
            area = holeShoelace(pp);
        }
        EXPECT_NEAR(area, 100 - 4 - 4, 1e-4);

        d.unHole(nullptr, UTgetInterrupt());
        ASSERT_EQ(d.numPrimitives(), 3u);
        std::vector<double> areas;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            auto *curve = dynamic_cast<GEO_Curve *>(d.primitive(i));
            ASSERT_NE(curve, nullptr);
            EXPECT_EQ(curve->getTypeId(), unsigned(GEOPRIMBEZCURVE));
            EXPECT_TRUE(curve->isClosed());
            EXPECT_EQ(curve->getBasis()->getOrder(), c.order);
            EXPECT_EQ(curve->getVertexCount(), 4 * d1);
            areas.push_back(holeShoelace(curve));
        }
        std::sort(areas.begin(), areas.end());
        EXPECT_NEAR(areas[0], 4, 1e-4);
        EXPECT_NEAR(areas[1], 4, 1e-4);
        EXPECT_NEAR(areas[2], 100, 1e-4);
    }
}

// The operations opened on the interrupt the bridging is given, outermost
// first.
std::vector<std::string> &holeLabels()
{
    static std::vector<std::string> labels;
    return labels;
}

void holeRecord(UT_Interrupt *, int code, const char *label)
{
    if ((code == UT_INTERRUPT_START || code == UT_INTERRUPT_PUSH) && label)
        holeLabels().push_back(label);
}

// A square outline with a square hole becomes one polygon: the outline up
// to its bridge vertex, the hole from its closest vertex against the
// outline's winding, that hole vertex again, the outline's bridge vertex
// again, the rest of the outline. The closest pair is searched from the
// last vertices, a later pair only winning when strictly closer, so the
// bridge runs from (0,4); worked by hand for a hole of either winding. The
// tree is built in its own operation inside the bridging's.
TEST(GU_HolesTest, SquareHoleSplicesAfterTheClosestPairAgainstTheWinding)
{
    struct Case {
        const char *what;
        Ring hole;
    } cases[] = {
        {"hole winding as the outline", {{1, 1}, {3, 1}, {3, 3}, {1, 3}}},
        {"hole winding the other way", {{1, 1}, {1, 3}, {3, 3}, {3, 1}}},
    };
    const Ring expect = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 3},
                         {3, 3}, {3, 1}, {1, 1}, {1, 3}, {0, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        holeRing(d, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
        holeRing(d, c.hole);
        UT_Interrupt own;
        own.setEnabled(1, 0);
        own.setCallback(holeRecord);
        holeLabels().clear();
        d.buildBridges(0.001f, 1, 0, nullptr, &own);
        own.setCallback(nullptr);
        EXPECT_EQ(holeLabels(), (std::vector<std::string>{"Building bridges", "Building Holes"}));
        ASSERT_EQ(d.numPrimitives(), 1u);
        const GEO_Primitive *p = d.primitive(0);
        ASSERT_EQ(size_t(p->getVertexCount()), expect.size());
        for (size_t v = 0; v < expect.size(); v++) {
            SCOPED_TRACE(v);
            const UT_Vector4 &q = p->getVertex(unsigned(v)).getPos();
            EXPECT_EQ(q.x(), expect[v].first);
            EXPECT_EQ(q.y(), expect[v].second);
        }
        EXPECT_EQ(d.numPoints(), 8u);
    }
}

// Two holes share the outline's vertex (5, 0) as their closest: the nearer
// hole takes it, and the second bridge goes to the closest pair left once
// both ends of the first bridge are used, here a corner of the first hole
// (worked by hand: 1.1^2 + 0.1^2 beats every pair without a used point).
TEST(GU_HolesTest, SecondHoleBridgesToTheClosestUnusedPoint)
{
    GU_Detail d;
    holeRing(d, {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}});
    holeRing(d, {{3.5f, 0.5f}, {4.5f, 0.5f}, {4.5f, 1.5f}, {3.5f, 1.5f}});
    holeRing(d, {{5.6f, 0.6f}, {6.6f, 0.6f}, {6.6f, 1.6f}, {5.6f, 1.6f}});
    d.buildBridges(0.001f, 1, 0, nullptr, UTgetInterrupt());
    ASSERT_EQ(d.numPrimitives(), 1u);
    const Ring expect = {{0, 0},       {5, 0},       {4.5f, 0.5f}, {3.5f, 0.5f}, {3.5f, 1.5f},
                         {4.5f, 1.5f}, {5.6f, 1.6f}, {6.6f, 1.6f}, {6.6f, 0.6f}, {5.6f, 0.6f},
                         {5.6f, 1.6f}, {4.5f, 1.5f}, {4.5f, 0.5f}, {5, 0},       {10, 0},
                         {10, 10},     {0, 10}};
    const GEO_Primitive *p = d.primitive(0);
    ASSERT_EQ(size_t(p->getVertexCount()), expect.size());
    for (size_t v = 0; v < expect.size(); v++) {
        SCOPED_TRACE(v);
        const UT_Vector4 &q = p->getVertex(unsigned(v)).getPos();
        EXPECT_EQ(q.x(), expect[v].first);
        EXPECT_EQ(q.y(), expect[v].second);
    }
    EXPECT_EQ(d.numPoints(), 13u);
}

// The tree reads the faces' normals from the primitive attribute "N" when
// the detail has one: a square inside a square of the same plane is no
// hole when its "N" stands at right angles to the outline's (beyond the
// angle tolerance), and is one when "N" agrees with the plane. An "N" of
// no length names no plane and leaves the face its own normal.
TEST(GU_HolesTest, PrimitiveNormalsDecideTheNesting)
{
    struct Case {
        const char *what;
        UT_Vector3 holeN;
        unsigned prims;
    } cases[] = {
        {"N along the plane's normal", UT_Vector3(0, 0, -1), 1},
        {"N at right angles", UT_Vector3(1, 0, 0), 2},
        {"N of no length", UT_Vector3(0, 0, 0), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_Face *outer = holeRing(d, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
        GEO_Face *hole = holeRing(d, {{1, 1}, {3, 1}, {3, 3}, {1, 3}});
        const int n = d.addNormalAttribute(GEO_PRIMITIVE_DICT);
        ASSERT_GE(n, 0);
        const UT_Vector3 outerN(0, 0, -1);
        for (int k = 0; k < 3; k++) {
            outer->getData().floatAt(n)[k] = outerN[k];
            hole->getData().floatAt(n)[k] = c.holeN[k];
        }
        d.buildBridges(0.001f, 1, 0, nullptr, UTgetInterrupt());
        EXPECT_EQ(d.numPrimitives(), c.prims);
    }
}

// Unholing takes the curves in list order, and a split curve's pieces
// take its place in that order: the piece between the bridge's two runs
// (the hole) first, then the rest (the outline); so two bridged outlines
// give back hole and outline of the first, then those of the second.
TEST(GU_HolesTest, UnholingKeepsTheCurvesInListOrder)
{
    GU_Detail d;
    for (float x : {0.0f, 20.0f}) {
        holeRing(d, {{x, 0}, {x + 10, 0}, {x + 10, 10}, {x, 10}}, GEOPRIMBEZCURVE, 4);
        holeRing(d, {{x + 1, 1}, {x + 3, 1}, {x + 3, 3}, {x + 1, 3}}, GEOPRIMBEZCURVE, 4);
    }
    d.buildBridges(0.001f, 1, 0, nullptr, UTgetInterrupt());
    ASSERT_EQ(d.numPrimitives(), 2u);
    d.unHole(nullptr, UTgetInterrupt());
    ASSERT_EQ(d.numPrimitives(), 4u);
    const struct {
        double area;
        float left;
    } expect[] = {{4, 1}, {100, 0}, {4, 21}, {100, 20}};
    for (unsigned i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const GEO_Primitive *p = d.primitive(i);
        EXPECT_NEAR(holeShoelace(p), expect[i].area, 1e-4);
        float left = 1e9f;
        for (int v = 0; v < p->getVertexCount(); v++)
            left = std::min(left, p->getVertex(unsigned(v)).getPos().x());
        EXPECT_EQ(left, expect[i].left);
    }
}

} // namespace
