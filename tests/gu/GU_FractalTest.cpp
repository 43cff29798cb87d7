// Fractal subdivision: counts of one quadrilateral and an open polyline,
// the fixed boundary, positions against tests/gu/fractal_ref.py (the
// algorithm transcribed on glibc's drand48 through ctypes), the bound on
// the midpoint table (GU error 50) and hulls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/gen/GU_Fractal.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimSphere.h"
#include "gu/GU_PrimPoly.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Rand.h"

namespace {

GEO_PrimPoly *
fractalPoly(GU_Detail &d, const std::vector<int> &pts, int open)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(pts.size()), open, 0);
    for (size_t i = 0; i < pts.size(); i++)
        p->getVertex(unsigned(i)).setPt(d.point(unsigned(pts[i])));
    return p;
}

void
fractalPoints(GU_Detail &d, const std::vector<std::vector<float>> &xyz)
{
    for (const auto &p : xyz)
        d.appendPoint()->setPos(UT_Vector4(p[0], p[1], p[2], 1));
}

// The unit quadrilateral in the z = 0 plane.
void
fractalQuad(GU_Detail &d)
{
    fractalPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    fractalPoly(d, {0, 1, 2, 3}, 0);
}

bool
fractalError(int code)
{
    return UTgetErrorManager()->findError("GU", code) >= 0;
}

TEST(GU_FractalTest, QuadrilateralAtOneDivision)
{
    struct Case {
        const char *what;
        int fixed;
        int movedMidpoints; // of the 5, those off the z = 0 plane
    } cases[] = {{"free boundary", 0, 5}, {"fixed boundary", 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        fractalQuad(d);
        d.fractalize(7, 0.6f, 1, 1, c.fixed, 0, 0, 0, 1, nullptr, UTgetInterrupt());
        ASSERT_EQ(d.numPrimitives(), 8u);
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *p = d.primitive(i);
            EXPECT_EQ(p->getTypeId(), unsigned(GEOPRIMPOLY));
            EXPECT_EQ(p->getVertexCount(), 3);
        }
        ASSERT_EQ(d.numPoints(), 9u);
        int moved = 0, onEdges = 0;
        for (unsigned i = 4; i < 9; i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            if (p.z() != 0)
                moved++;
            // A boundary midpoint sits in the middle of a side.
            const bool side = (p.x() == 0.5f && (p.y() == 0 || p.y() == 1)) ||
                              (p.y() == 0.5f && (p.x() == 0 || p.x() == 1));
            onEdges += side && p.z() == 0;
            // Every midpoint keeps the average of its ends in x and y.
            EXPECT_TRUE(p.x() == 0.5f || p.x() == 0 || p.x() == 1) << p.x();
        }
        EXPECT_EQ(moved, c.movedMidpoints);
        EXPECT_EQ(onEdges, c.fixed ? 4 : 0);
        EXPECT_EQ(d.primitiveGroups().find("_polyFractalGroup1_"), nullptr);
        EXPECT_EQ(d.primitiveGroups().find("_oldPolys"), nullptr);
    }
}

TEST(GU_FractalTest, OpenPolylineDoublesItsSegments)
{
    for (int divs : {1, 2, 3}) {
        SCOPED_TRACE(divs);
        GU_Detail d;
        fractalPoints(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
        fractalPoly(d, {0, 1, 2}, 1);
        d.fractalize(1, 0.6f, 1, divs, 0, 0, 0, 1, 0, nullptr, UTgetInterrupt());
        ASSERT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(d.primitive(0)->getVertexCount(), 2 * (1 << divs) + 1);
        EXPECT_EQ(d.numPoints(), unsigned(2 * (1 << divs) + 1));
    }
}

// Triangles and an open polyline against the transcription. The second
// shape has triangles that use point 0 twice: the midpoint table marks an
// empty entry by two zero point numbers, so the edge from point 0 to
// itself never finds its midpoint there and gets a new one at every visit.
TEST(GU_FractalTest, PositionsMatchTheTranscriptionOnDrand48)
{
    struct Case {
        int seed;
        float smooth, scale;
        int divs, fixed;
        float dir[3];
    } cases[] = {
        {1, 0.6f, 1, 1, 0, {0, 0, 1}},
        {5, 0, 2, 3, 0, {0, 0, 3}},
        {9, 1, 0.5f, 3, 1, {1, 1, 0}},
        {-4, 2, 1, 2, 1, {0, 0, 0}},
        // A direction whose squared length passes the float range still
        // has its unit length: (0.6, 0.8, 0).
        {3, 0.5f, 1, 2, 0, {3e19f, 4e19f, 0}},
    };
    struct Shape {
        const char *what;
        std::vector<std::vector<int>> tris;
        std::vector<int> open;
    } shapes[] = {
        {"two triangles and a polyline", {{0, 1, 2}, {0, 2, 3}}, {4, 5, 6}},
        {"triangles on point 0 twice", {{0, 0, 1}, {2, 0, 0}, {1, 2, 3}}, {4, 5, 6}},
    };
    const std::vector<std::vector<float>> xyz = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                 {3, 0, 0}, {4, 1, 0}, {5, 0, 1}};
    for (const Shape &shape : shapes)
    for (const Case &c : cases) {
        SCOPED_TRACE(shape.what);
        SCOPED_TRACE(c.seed);
        GU_Detail d;
        fractalPoints(d, xyz);
        for (const auto &t : shape.tris)
            fractalPoly(d, t, 0);
        fractalPoly(d, shape.open, 1);
        std::ostringstream in;
        in << "parms " << c.seed << " " << c.smooth << " " << c.scale << " " << c.divs << " "
           << c.fixed << " " << c.dir[0] << " " << c.dir[1] << " " << c.dir[2] << "\n";
        for (const auto &p : xyz)
            in << "pt " << p[0] << " " << p[1] << " " << p[2] << "\n";
        for (const auto &t : shape.tris)
            in << "tri " << t[0] << " " << t[1] << " " << t[2] << "\n";
        in << "open";
        for (int v : shape.open)
            in << " " << v;
        in << "\n";
        kvtest::ScratchDir dir;
        ASSERT_TRUE(kvtest::writeFile(dir.file("in.txt"), in.str()));
        std::string out;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gu/fractal_ref.py' '" + dir.file("in.txt") +
                                         "'",
                                     &out),
                  0);
        d.fractalize(c.seed, c.smooth, c.scale, c.divs, c.fixed, 0, c.dir[0], c.dir[1],
                     c.dir[2], nullptr, UTgetInterrupt());
        std::istringstream ref(out);
        std::string word;
        unsigned pt = 0, tri = 0;
        std::vector<std::vector<int>> tris;
        std::vector<int> open;
        while (ref >> word) {
            if (word == "pt") {
                float v[4];
                ref >> v[0] >> v[1] >> v[2] >> v[3];
                ASSERT_LT(pt, d.numPoints());
                const UT_Vector4 &p = d.point(pt)->getPos();
                for (int k = 0; k < 4; k++)
                    EXPECT_NEAR(p(unsigned(k)), v[k], 2e-6f) << "point " << pt << " axis " << k;
                pt++;
            } else if (word == "tri") {
                int a, b, cc;
                ref >> a >> b >> cc;
                tris.push_back({a, b, cc});
            } else {
                std::string rest;
                std::getline(ref, rest);
                std::istringstream r(rest);
                for (int v; r >> v;)
                    open.push_back(v);
            }
        }
        EXPECT_EQ(pt, d.numPoints());
        // The open polyline stays first; the triangles follow in record
        // order.
        ASSERT_EQ(d.numPrimitives(), tris.size() + 1);
        const GEO_Primitive *line = d.primitive(0);
        ASSERT_EQ(size_t(line->getVertexCount()), open.size());
        for (size_t k = 0; k < open.size(); k++)
            EXPECT_EQ(line->getVertex(unsigned(k)).getPt()->getNum(), unsigned(open[k]));
        for (const auto &t : tris) {
            const GEO_Primitive *p = d.primitive(1 + tri++);
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(p->getVertex(unsigned(k)).getPt()->getNum(), unsigned(t[size_t(k)]));
        }
    }
}

// 3 * 4^d * triangles + 1 midpoint entries at most 5,000,000; past the
// bound the polygons stay triangulated and undisplaced. Open polylines
// (2^d points per segment) and hulls (rows and columns doubling every
// pass) are refused at the same bound, a departure: unbounded, a division
// count from a synth asks for 2^40 points of a single segment and the run
// would exhaust memory instead of reporting the error.
TEST(GU_FractalTest, TooFineRunsReportErrorFifty)
{
    struct Case {
        const char *what;
        int triangles; // a strip of that many triangles
        int divisions;
        bool error;
    } cases[] = {
        {"2 triangles at 9: 1572865 entries", 2, 9, false},
        {"2 triangles at 10: 6291457 entries", 2, 10, true},
        {"400 triangles at 6: 4915201 entries", 400, 6, false},
        {"407 triangles at 6: 5001217 entries", 407, 6, true},
        {"huge division count", 1, 1000000000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        for (int i = 0; i <= c.triangles + 1; i++)
            d.appendPoint()->setPos(UT_Vector4(float(i / 2), float(i % 2), 0, 1));
        for (int i = 0; i < c.triangles; i++)
            fractalPoly(d, (i & 1) ? std::vector<int>{i, i + 2, i + 1} : std::vector<int>{i, i + 1, i + 2}, 0);
        if (c.error) {
            d.fractalize(1, 0.6f, 1, c.divisions, 0, 0, 0, 0, 1, nullptr, UTgetInterrupt());
            EXPECT_TRUE(fractalError(GU_ERR_FRACTAL_MEMORY));
            EXPECT_EQ(d.numPrimitives(), unsigned(c.triangles));
            EXPECT_EQ(d.numPoints(), unsigned(c.triangles + 2));
        } else {
            // Only the size is checked here: the run itself is not made.
            const double entries = std::pow(4.0, c.divisions) * c.triangles * 3 + 1;
            EXPECT_LE(entries, double(GU_FRACTAL_MAX_ENTRIES));
        }
    }
    struct Other {
        const char *what;
        bool mesh;
        int divisions;
    } others[] = {{"open polyline", false, 40}, {"mesh", true, 40}};
    for (const Other &o : others) {
        SCOPED_TRACE(o.what);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        if (o.mesh) {
            GU_PrimMesh::build(&d, 3, 3, 1, 0, 0, 1);
        } else {
            fractalPoints(d, {{0, 0, 0}, {1, 0, 0}});
            fractalPoly(d, {0, 1}, 1);
        }
        const unsigned points = d.numPoints();
        d.fractalize(1, 0.6f, 1, o.divisions, 0, 0, 0, 0, 1, nullptr, UTgetInterrupt());
        EXPECT_TRUE(fractalError(GU_ERR_FRACTAL_MEMORY));
        EXPECT_EQ(d.numPoints(), points);
    }
}

// A group that also holds primitives that are neither polygons nor hulls:
// they are left as they are. Departure: copying the whole group into the
// primitives to be replaced would delete a sphere or a curve of the group
// with the source polygons, though nothing was made in their place.
TEST(GU_FractalTest, GroupMembersThatAreNotPolygonsStay)
{
    GU_Detail d;
    fractalQuad(d);
    GU_SphereParms sp;
    sp.detail = &d;
    ASSERT_NE(GU_PrimSphere::build(sp, GEOPRIMSPHERE), nullptr);
    ASSERT_NE(GU_PrimNURBCurve::build(&d, 4, 4, 0, 1, 1), nullptr);
    GB_PrimitiveGroup *all = d.primitiveGroups().newGroup("all");
    ASSERT_NE(all, nullptr);
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        all->add(d.primitive(i));
    d.fractalize(7, 0.6f, 1, 1, 0, 0, 0, 0, 1, all, UTgetInterrupt());
    int polys = 0, spheres = 0, curves = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const unsigned type = d.primitive(i)->getTypeId();
        polys += type == unsigned(GEOPRIMPOLY);
        spheres += type == unsigned(GEOPRIMSPHERE);
        curves += type == unsigned(GEOPRIMNURBCURVE);
    }
    EXPECT_EQ(polys, 8);
    EXPECT_EQ(spheres, 1);
    EXPECT_EQ(curves, 1);
    EXPECT_EQ(d.primitiveGroups().find("_polyFractalGroup1_"), nullptr);
    EXPECT_EQ(d.primitiveGroups().find("_oldPolys"), nullptr);
}

TEST(GU_FractalTest, MeshPassesDoubleRowsAndColumns)
{
    struct Case {
        int fixed;
        int moved; // points off the plane
    } cases[] = {{0, 25 - 9}, {1, 8}}; // fixed: the new points off the border
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixed);
        GU_Detail d;
        auto *mesh = static_cast<GEO_Hull *>(GU_PrimMesh::build(&d, 3, 3, 1, 0, 0, 1));
        ASSERT_NE(mesh, nullptr);
        for (unsigned r = 0; r < 3; r++)
            for (unsigned k = 0; k < 3; k++)
                (*mesh)(r, k).getPt()->setPos(UT_Vector4(float(k), float(r), 0, 1));
        d.fractalize(3, 0, 1, 1, c.fixed, 0, 0, 0, 1, nullptr, UTgetInterrupt());
        ASSERT_EQ(mesh->getNumRows(), 5u);
        ASSERT_EQ(mesh->getNumCols(), 5u);
        int moved = 0;
        for (unsigned i = 0; i < d.numPoints(); i++)
            moved += d.point(i)->getPos().z() != 0;
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(d.pointGroups().find("_hullPointFractal_"), nullptr);
    }
}

// The displacement of a hull's points follows the random sequence from
// the seed: without a fixed boundary the new points in point order, with
// one the inner points row by row (rows 1 and 3 in columns 1 to 3, then row
// 2 in columns 1 and 3 of the 5 by 5 mesh), each moving by (2r - 1) times
// the pass's scale along the direction (scale 1, smoothness 0: the pass's
// scale is 1).
TEST(GU_FractalTest, HullPointsMoveInTheOrderOfTheRandomSequence)
{
    for (int fixed : {0, 1}) {
        SCOPED_TRACE(fixed);
        GU_Detail d;
        auto *mesh = static_cast<GEO_Hull *>(GU_PrimMesh::build(&d, 3, 3, 1, 0, 0, 1));
        ASSERT_NE(mesh, nullptr);
        for (unsigned r = 0; r < 3; r++)
            for (unsigned k = 0; k < 3; k++)
                (*mesh)(r, k).getPt()->setPos(UT_Vector4(float(k), float(r), 0, 1));
        const unsigned before = d.numPoints();
        d.fractalize(11, 0, 1, 1, fixed, 0, 0, 0, 2, nullptr, UTgetInterrupt());
        ASSERT_EQ(mesh->getNumRows(), 5u);
        ASSERT_EQ(mesh->getNumCols(), 5u);
        std::vector<const GEO_Point *> order;
        if (!fixed) {
            for (unsigned i = before; i < d.numPoints(); i++)
                order.push_back(d.point(i));
        } else {
            for (unsigned r = 1; r < 4; r += 2)
                for (unsigned c = 1; c <= 3; c++)
                    order.push_back((*mesh)(r, c).getPt());
            for (unsigned c = 1; c < 4; c += 2)
                order.push_back((*mesh)(2, c).getPt());
        }
        UTsrand48(11);
        for (size_t k = 0; k < order.size(); k++) {
            const float want = float(2.0 * UTdrand48() - 1.0);
            EXPECT_NEAR(order[k]->getPos().z(), want, 1e-6f) << k;
        }
        // Every other point stays in the plane.
        unsigned moved = 0;
        for (unsigned i = 0; i < d.numPoints(); i++)
            moved += d.point(i)->getPos().z() != 0;
        EXPECT_EQ(moved, unsigned(order.size()));
    }
}

} // namespace

namespace {

// Along the point normals: every midpoint moves from its edge's middle
// along the sum of its ends' normals (normalised over four components, so
// the weight moves too); "N" is computed for the run and removed again
// unless the detail had it, in which case it is recomputed.
TEST(GU_FractalTest, AlongPointNormals)
{
    for (bool hadNormals : {false, true}) {
        SCOPED_TRACE(hadNormals);
        GU_Detail d;
        d.boxPolygons(-1, 1, -1, 1, -1, 1, 1, 0);
        if (hadNormals)
            d.computeNormals(0, nullptr, nullptr);
        // The normals the run uses: the detail's own, or those of its
        // triangulation.
        GU_Detail before;
        before.copy(d, 0);
        if (!hadNormals) {
            before.convex(3, nullptr, UTgetInterrupt());
            before.computeNormals(0, nullptr, nullptr);
        }
        const int nOff = before.findNormalAttribute(GEO_POINT_DICT);
        ASSERT_GE(nOff, 0);
        d.fractalize(2, 0, 1, 1, 0, 1, 0, 0, 1, nullptr, UTgetInterrupt());
        EXPECT_EQ(d.findNormalAttribute(GEO_POINT_DICT) >= 0, hadNormals);
        ASSERT_EQ(d.numPrimitives(), 12u * 4u);
        // The corners keep their places; each new point lies off its
        // edge's middle along the corners' normal sum.
        for (unsigned i = 0; i < before.numPoints(); i++)
            EXPECT_EQ(d.point(i)->getPos(), before.point(i)->getPos());
        int checked = 0;
        for (unsigned i = before.numPoints(); i < d.numPoints(); i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            // The two corners whose middle is nearest in x, y, z.
            double best = 1e30;
            for (unsigned a = 0; a < before.numPoints(); a++)
                for (unsigned b = a + 1; b < before.numPoints(); b++) {
                    const UT_Vector4 &pa = before.point(a)->getPos(), &pb = before.point(b)->getPos();
                    const float *na = before.point(a)->getData().floatAt(nOff);
                    const float *nb = before.point(b)->getData().floatAt(nOff);
                    UT_Vector3 dir(na[0] + nb[0], na[1] + nb[1], na[2] + nb[2]);
                    UT_Vector3 off(p.x() - 0.5f * (pa.x() + pb.x()), p.y() - 0.5f * (pa.y() + pb.y()),
                                   p.z() - 0.5f * (pa.z() + pb.z()));
                    // Distance of off from the line along dir.
                    const double l2 = dir.length2();
                    const double t = l2 > 0 ? dot(off, dir) / l2 : 0;
                    UT_Vector3 r(off.x() - float(t) * dir.x(), off.y() - float(t) * dir.y(),
                                 off.z() - float(t) * dir.z());
                    best = std::min(best, double(r.length2()));
                }
            EXPECT_LT(best, 1e-10) << "point " << i;
            EXPECT_NE(p.w(), 1.0f) << "point " << i;
            checked++;
        }
        // 12 edges and 6 face diagonals.
        EXPECT_EQ(checked, 18);
    }
}

} // namespace
