#include "gu/GU_PrimSphere.h"

#include "../support/KvTestSupport.h"
#include "geo/GB_Attribute.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "tests/gu/GuPollWatch.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class GU_PrimSphereTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gutest::stopWatchingPolls();
    }
    void TearDown() override { gutest::stopWatchingPolls(); }
};

float
radius(const UT_Vector4 &p, const UT_Vector3 &c = UT_Vector3(0, 0, 0), float s = 1)
{
    float x = (p.x() - c.x()) / s, y = (p.y() - c.y()) / s, z = (p.z() - c.z()) / s;
    return std::sqrt(x * x + y * y + z * z);
}

} // namespace

TEST_F(GU_PrimSphereTest, GeodesicCountsByFrequencyAndConsolidation)
{
    struct Case {
        int frequency, consolidate;
        unsigned triangles, points;
    } cases[] = {{1, 1, 20, 12}, {1, 0, 20, 60}, {2, 1, 80, 42},
                 {2, 0, 80, 120}, {0, 1, 20, 12}, {25, 1, 8000, 4002}};
    for (const Case &c : cases) {
        SCOPED_TRACE("frequency " + std::to_string(c.frequency) + " consolidate " +
                     std::to_string(c.consolidate));
        GU_Detail d;
        GU_SphereParms parms;
        parms.detail = &d;
        parms.frequency = c.frequency;
        parms.consolidate = c.consolidate;
        GEO_Primitive *first = GU_PrimSphere::build(parms, GEOPRIMPOLY);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first, d.primitive(0));
        EXPECT_EQ(d.numPrimitives(), c.triangles);
        EXPECT_EQ(d.numPoints(), c.points);
        EXPECT_EQ(d.pointGroups().head(), nullptr);
        float lo = 2, hi = 0;
        for (unsigned i = 0; i < d.numPoints(); i++) {
            lo = std::min(lo, radius(d.point(i)->getPos()));
            hi = std::max(hi, radius(d.point(i)->getPos()));
        }
        EXPECT_NEAR(lo, 1.0f, 1e-6);
        EXPECT_NEAR(hi, 1.0f, 1e-6);
        // Every triangle faces outwards the same way (all clockwise seen
        // from outside, or all counter-clockwise).
        int outward = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            auto *p = static_cast<GEO_PrimPoly *>(d.primitive(i));
            ASSERT_EQ(p->getVertexCount(), 3);
            UT_Vector4 a = p->getVertex(0).getPos(), b = p->getVertex(1).getPos(),
                       e = p->getVertex(2).getPos();
            float ux = b.x() - a.x(), uy = b.y() - a.y(), uz = b.z() - a.z();
            float vx = e.x() - a.x(), vy = e.y() - a.y(), vz = e.z() - a.z();
            float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
            outward += (nx * a.x() + ny * a.y() + nz * a.z()) > 0 ? 1 : -1;
        }
        EXPECT_EQ(std::abs(outward), int(c.triangles));
    }
}

// The unfused geodesic sphere point by point and triangle by triangle
// against a transcription of its construction (tests/gu/geodesic_ref.py):
// the warp of the barycentric weights, the order of each face's points and
// the vertex order of its triangles.
TEST_F(GU_PrimSphereTest, GeodesicPointsAndTrianglesFollowTheConstruction)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    for (int frequency : {1, 2, 5}) {
        SCOPED_TRACE("frequency " + std::to_string(frequency));
        GU_Detail d;
        GU_SphereParms parms;
        parms.detail = &d;
        parms.frequency = frequency;
        parms.consolidate = 0;
        ASSERT_NE(GU_PrimSphere::build(parms, GEOPRIMPOLY), nullptr);
        std::ostringstream out;
        out.precision(9);
        out << "points " << d.numPoints() << "\n";
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            out << p.x() << " " << p.y() << " " << p.z() << "\n";
        }
        out << "triangles " << d.numPrimitives() << "\n";
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *p = d.primitive(i);
            ASSERT_EQ(p->getVertexCount(), 3);
            for (unsigned v = 0; v < 3; v++)
                out << p->getVertex(v).getPt()->getNum() << (v < 2 ? " " : "\n");
        }
        kvtest::ScratchDir dir;
        ASSERT_TRUE(kvtest::writeFile(dir.file("built.txt"), out.str()));
        std::string diff;
        EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gu/geodesic_ref.py' " +
                                         std::to_string(frequency) + " '" +
                                         dir.file("built.txt") + "' 1e-6",
                                     &diff),
                  0)
            << diff;
    }
}

TEST_F(GU_PrimSphereTest, MeshFormAndPlacement)
{
    struct Case {
        int rows, cols, unique;
        unsigned nr, nc, points;
    } cases[] = {{10, 10, 1, 10, 10, 100}, {10, 10, 0, 10, 10, 82}, {1, 1, 1, 2, 2, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols) + " unique " +
                     std::to_string(c.unique));
        GU_Detail d;
        GU_SphereParms parms;
        parms.detail = &d;
        parms.rows = c.rows;
        parms.cols = c.cols;
        parms.uniquePolePoints = c.unique;
        parms.transform.identity();
        parms.transform(0, 0) = parms.transform(1, 1) = parms.transform(2, 2) = 2;
        parms.transform(3, 0) = 5;
        auto *m = dynamic_cast<GU_PrimMesh *>(GU_PrimSphere::build(parms, GEOPRIMMESH));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getNumRows(), c.nr);
        EXPECT_EQ(m->getNumCols(), c.nc);
        EXPECT_TRUE(m->isWrappedU());
        EXPECT_FALSE(m->isWrappedV());
        EXPECT_EQ(d.numPoints(), c.points);
        // Shared poles are the first two points, then the rows between.
        if (!c.unique) {
            EXPECT_EQ((*m)(0, 0).getPt()->getNum(), 0u);
            EXPECT_EQ((*m)(c.nr - 1, 0).getPt()->getNum(), 1u);
            EXPECT_EQ((*m)(1, 0).getPt()->getNum(), 2u);
        }
        for (unsigned i = 0; i < d.numPoints(); i++)
            EXPECT_NEAR(radius(d.point(i)->getPos(), UT_Vector3(5, 0, 0), 2), 1.0f, 1e-5);
        // First row at the +z pole, columns from +x towards +y.
        EXPECT_NEAR((*m)(0, 0).getPos().z(), 2.0f, 1e-5);
        EXPECT_NEAR((*m)(c.nr - 1, 0).getPos().z(), -2.0f, 1e-5);
        if (c.nr > 2) {
            EXPECT_GT((*m)(1, 0).getPos().x(), 5.0f);
            EXPECT_GT((*m)(1, 1).getPos().y(), 0.0f);
        }
    }
}

TEST_F(GU_PrimSphereTest, SpherePrimitiveAndUnknownTypes)
{
    GU_Detail d;
    GU_SphereParms parms;
    parms.detail = &d;
    parms.transform(3, 1) = 4;
    auto *s = dynamic_cast<GU_PrimSphere *>(GU_PrimSphere::build(parms, GEOPRIMSPHERE));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(d.numPoints(), 1u);
    EXPECT_FLOAT_EQ(s->getVertex(0).getPos().y(), 4.0f);

    GEO_Point *centre = d.appendPoint();
    centre->setPos(UT_Vector4(1, 2, 3, 1));
    parms.centrePoint = centre;
    auto *t = dynamic_cast<GU_PrimSphere *>(GU_PrimSphere::build(parms, GEOPRIMSPHERE));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getVertex(0).getPt(), centre);
    EXPECT_FLOAT_EQ(centre->getPos().y(), 2.0f);

    for (int type : {0x2, 0x8, 0x4000}) {
        unsigned prims = d.numPrimitives();
        EXPECT_EQ(GU_PrimSphere::build(parms, type), nullptr);
        EXPECT_EQ(d.numPrimitives(), prims);
    }
}

// The builder's texture step covers only the primitives it made, not the
// whole detail: a projection over the whole detail would overwrite the
// texture coordinates of geometry that was in the detail before the build
// (and take its bounds for the sphere's), destroying data the build was
// never asked to touch.
TEST_F(GU_PrimSphereTest, TextureTouchesOnlyTheNewPrimitives)
{
    for (int type : {GEOPRIMPOLY, GEOPRIMMESH}) {
        SCOPED_TRACE("type " + std::to_string(type));
        GU_Detail d;
        const float marker[3] = {7, 7, 7};
        int uv = d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, marker, GEO_VERTEX_DICT);
        ASSERT_GE(uv, 0);
        GEO_PrimPoly *old = GU_PrimPoly::build(&d, 3, 0, 1);
        for (unsigned i = 0; i < 3; i++)
            old->getVertex(i).getPt()->setPos(UT_Vector4(float(i), 1, 0, 1));
        GU_SphereParms parms;
        parms.detail = &d;
        parms.addTexture = 1;
        ASSERT_NE(GU_PrimSphere::build(parms, type), nullptr);
        for (unsigned i = 0; i < 3; i++)
            EXPECT_EQ(old->getVertex(i).getData().floatAt(uv)[0], 7.0f);
        // Something on the sphere got coordinates in [0, 1].
        GEO_Primitive *first = d.primitive(1);
        float u = first->getVertex(0).getData().floatAt(uv)[0];
        EXPECT_GE(u, 0.0f);
        EXPECT_LE(u, 1.0f);
    }
}

// An interrupted build keeps what its form keeps: the geodesic triangles
// made so far (untransformed, unfused), nothing of a grid of unique points
// whose points were being made (the grid drops its own), the points but not
// the mesh of a shared-pole mesh whose points were being made, a mesh whose
// rows were being placed with the rest unplaced, and a NURB surface as far
// as it was built.
TEST_F(GU_PrimSphereTest, InterruptedBuildsKeepWhatTheirFormKeeps)
{
    // The geodesic build polls before every 256th point or triangle; per
    // face of frequency 4 it makes 15 points, then 16 triangles.
    {
        SCOPED_TRACE("polygons");
        const int stopAt = 3, n = 4;
        const int perFace = (n + 1) * (n + 2) / 2 + n * n;
        const int made = 256 * (stopAt - 1);
        const int faces = made / perFace, inFace = made % perFace;
        const int points = (n + 1) * (n + 2) / 2;
        const unsigned triangles =
            unsigned(faces * n * n + std::max(0, inFace - points));
        GU_Detail d;
        GU_PrimPoly::build(&d, 3, 0, 1);
        gutest::watchPolls(stopAt);
        GU_SphereParms parms;
        parms.detail = &d;
        parms.frequency = n;
        parms.transform(0, 0) = parms.transform(1, 1) = parms.transform(2, 2) = 2;
        parms.interrupt = UTgetInterrupt();
        GEO_Primitive *first = GU_PrimSphere::build(parms, GEOPRIMPOLY);
        EXPECT_EQ(gutest::polls(), stopAt);
        ASSERT_EQ(d.numPrimitives(), 1 + triangles);
        EXPECT_EQ(first, d.primitive(1));
        EXPECT_EQ(d.numPoints(), 3u + unsigned(faces * points + std::min(inFace, points)));
        EXPECT_EQ(d.pointGroups().head(), nullptr);
        for (unsigned i = 3; i < d.numPoints(); i++)
            EXPECT_NEAR(radius(d.point(i)->getPos()), 1.0f, 1e-6);
        gutest::stopWatchingPolls();
    }
    // A mesh with unique poles polls while its 3600 points are made.
    {
        SCOPED_TRACE("mesh while making points");
        // (A grid of 50 rows or more polls while it makes its points.)
        GU_Detail d;
        GU_PrimPoly::build(&d, 3, 0, 1);
        gutest::watchPolls(2);
        GU_SphereParms parms;
        parms.detail = &d;
        parms.rows = parms.cols = 60;
        parms.interrupt = UTgetInterrupt();
        EXPECT_EQ(GU_PrimSphere::build(parms, GEOPRIMMESH), nullptr);
        EXPECT_EQ(gutest::polls(), 2);
        EXPECT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(d.numPoints(), 3u);
        gutest::stopWatchingPolls();
    }
    // Shared poles, stopped while the points between them are made: the
    // mesh goes, the points made so far stay.
    {
        SCOPED_TRACE("mesh with shared poles while making points");
        GU_Detail d;
        GU_PrimPoly::build(&d, 3, 0, 1);
        gutest::watchPolls(2);
        GU_SphereParms parms;
        parms.detail = &d;
        parms.rows = parms.cols = 40;
        parms.uniquePolePoints = 0;
        parms.interrupt = UTgetInterrupt();
        EXPECT_EQ(GU_PrimSphere::build(parms, GEOPRIMMESH), nullptr);
        EXPECT_EQ(gutest::polls(), 2);
        EXPECT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(d.primitive(0)->getTypeId(), unsigned(GEOPRIMPOLY));
        // The two poles and more than one stretch of 256 points between.
        EXPECT_GT(d.numPoints(), 3u + 2u + 256u);
        EXPECT_LT(d.numPoints(), 3u + 2u + 38u * 40u);
        gutest::stopWatchingPolls();
    }
    // Shared poles: 38 rows of 40 points between them, polled at every
    // 256th (6 polls), then once per row while placing: the 9th poll is
    // the third row's.
    {
        SCOPED_TRACE("mesh while placing rows");
        GU_Detail d;
        gutest::watchPolls(9);
        GU_SphereParms parms;
        parms.detail = &d;
        parms.rows = parms.cols = 40;
        parms.uniquePolePoints = 0;
        parms.transform(0, 0) = parms.transform(1, 1) = parms.transform(2, 2) = 2;
        parms.interrupt = UTgetInterrupt();
        auto *m = dynamic_cast<GU_PrimMesh *>(GU_PrimSphere::build(parms, GEOPRIMMESH));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(gutest::polls(), 9);
        EXPECT_EQ(d.numPoints(), 2u + 38u * 40u);
        for (unsigned c = 0; c < 40; c++) {
            EXPECT_NEAR(radius((*m)(0, c).getPos()), 1.0f, 1e-6);
            EXPECT_NEAR(radius((*m)(1, c).getPos()), 1.0f, 1e-6);
            EXPECT_EQ(radius((*m)(2, c).getPos()), 0.0f);
        }
        gutest::stopWatchingPolls();
    }
    // A NURB surface polls before each basis, before its control points
    // and at the end: stopped before the control points, it stays with
    // its points unplaced.
    {
        SCOPED_TRACE("nurbs");
        int total = 0;
        {
            GU_Detail d;
            gutest::watchPolls(0);
            GU_SphereParms parms;
            parms.detail = &d;
            parms.interrupt = UTgetInterrupt();
            ASSERT_NE(GU_PrimSphere::build(parms, GEOPRIMNURBSURF), nullptr);
            total = gutest::polls();
            gutest::stopWatchingPolls();
        }
        ASSERT_GE(total, 4);
        GU_Detail d;
        gutest::watchPolls(total - 1);
        GU_SphereParms parms;
        parms.detail = &d;
        parms.interrupt = UTgetInterrupt();
        GEO_Primitive *s = GU_PrimSphere::build(parms, GEOPRIMNURBSURF);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(d.numPrimitives(), 1u);
        ASSERT_EQ(d.numPoints(), 5u * 8u);
        for (unsigned i = 0; i < d.numPoints(); i++)
            EXPECT_EQ(radius(d.point(i)->getPos()), 0.0f);
        gutest::stopWatchingPolls();
    }
}

// The net must be the one its construction builds, point for point and
// weight for weight (sphere_ref.py's transcription of the quarter circle's
// degree elevation, the quarter meridians, the quarter turns and the
// mirror), and its surface must lie on the unit sphere.
TEST_F(GU_PrimSphereTest, ExactNetIsARationalSphere)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        int oU, oV, rows, cols;
    } cases[] = {{3, 3, 5, 8}, {1, 2, 5, 8}, {4, 3, 5, 12}, {5, 4, 7, 16}};
    for (const Case &c : cases) {
        SCOPED_TRACE("orders " + std::to_string(c.oU) + " " + std::to_string(c.oV));
        std::vector<UT_Vector4> net;
        int rows = 0, cols = 0;
        GU_PrimSphere::exactSphereNet(c.oU, c.oV, net, rows, cols);
        ASSERT_EQ(rows, c.rows);
        ASSERT_EQ(cols, c.cols);
        ASSERT_EQ(net.size(), size_t(rows * cols));
        std::ostringstream out;
        out.precision(9);
        out << rows << " " << cols << " " << std::max(c.oU, 3) << " " << std::max(c.oV, 3)
            << "\n";
        for (const UT_Vector4 &p : net)
            out << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << "\n";
        kvtest::ScratchDir dir;
        ASSERT_TRUE(kvtest::writeFile(dir.file("net.txt"), out.str()));
        std::string dev;
        // 50 x 50 = 2,500 surface points, each at radius 1 within 1e-5.
        EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gu/sphere_ref.py' '" + dir.file("net.txt") +
                                         "' '" + dir.file("pts.txt") + "' 50 1e-5 net",
                                     &dev),
                  0)
            << "largest radius error " << dev;
        std::string pts;
        ASSERT_TRUE(kvtest::readFile(dir.file("pts.txt"), pts));
        EXPECT_EQ(std::count(pts.begin(), pts.end(), '\n'), 2500);
    }
}

// The built NURB and Bezier spheres: their control nets go to the scipy
// evaluation of the exact rational sphere (which checks its radii), and the
// surfaces' own evaluation at the same 2,500 parameters must match it and
// lie on the unit sphere within 1e-5.
TEST_F(GU_PrimSphereTest, SplineFormsAreExactSpheres)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        int type, oU, oV, rows, cols;
    } cases[] = {{GEOPRIMNURBSURF, 3, 3, 5, 8},  {GEOPRIMNURBSURF, 2, 1, 5, 8},
                 {GEOPRIMNURBSURF, 4, 5, 9, 12}, {GEOPRIMBEZSURF, 3, 3, 5, 8},
                 {GEOPRIMBEZSURF, 5, 4, 7, 16}};
    const int n = 50;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type == GEOPRIMNURBSURF ? "NURB" : "Bezier") + " orders " +
                     std::to_string(c.oU) + " " + std::to_string(c.oV));
        GU_Detail d;
        GU_SphereParms parms;
        parms.detail = &d;
        parms.orderU = c.oU;
        parms.orderV = c.oV;
        auto *s = dynamic_cast<GEO_SplineSurface *>(GU_PrimSphere::build(parms, c.type));
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->getTypeId(), unsigned(c.type));
        ASSERT_EQ(int(s->getNumRows()), c.rows);
        ASSERT_EQ(int(s->getNumCols()), c.cols);
        EXPECT_TRUE(s->isWrappedU());
        EXPECT_FALSE(s->isWrappedV());
        EXPECT_TRUE(s->isRational());
        EXPECT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(d.numPoints(), unsigned(c.rows * c.cols));
        std::ostringstream out;
        out.precision(9);
        out << c.rows << " " << c.cols << " " << s->getUOrder() << " " << s->getVOrder()
            << "\n";
        for (int r = 0; r < c.rows; r++)
            for (int k = 0; k < c.cols; k++) {
                const UT_Vector4 &p = (*s)(unsigned(r), unsigned(k)).getPos();
                out << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << "\n";
            }
        kvtest::ScratchDir dir;
        ASSERT_TRUE(kvtest::writeFile(dir.file("net.txt"), out.str()));
        std::string dev;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gu/sphere_ref.py' '" + dir.file("net.txt") +
                                         "' '" + dir.file("pts.txt") + "' " + std::to_string(n) +
                                         " 1e-5 net",
                                     &dev),
                  0)
            << "largest radius error " << dev;
        std::string text;
        ASSERT_TRUE(kvtest::readFile(dir.file("pts.txt"), text));
        std::istringstream ref(text);
        float worstRadius = 0, worstRef = 0;
        for (int iu = 0; iu < n; iu++)
            for (int iv = 0; iv < n; iv++) {
                float u = float(iu) / float(n - 1), v = float(iv) / float(n - 1);
                UT_Vector4 p;
                s->evaluate(p, u, v, 0, 0);
                float x, y, z;
                ASSERT_TRUE(bool(ref >> x >> y >> z));
                worstRadius = std::max(worstRadius, std::fabs(radius(p) - 1.0f));
                worstRef = std::max({worstRef, std::fabs(p.x() - x), std::fabs(p.y() - y),
                                     std::fabs(p.z() - z)});
            }
        EXPECT_LT(worstRadius, 1e-5f);
        EXPECT_LT(worstRef, 1e-5f);
    }
}

TEST_F(GU_PrimSphereTest, SplineFormsArePlacedTexturedAndRefused)
{
    for (int type : {GEOPRIMNURBSURF, GEOPRIMBEZSURF}) {
        SCOPED_TRACE(type == GEOPRIMNURBSURF ? "NURB" : "Bezier");
        GU_Detail d;
        // A triangle already in the detail keeps its texture coordinates.
        const float zero[3] = {0, 0, 0};
        int uv = d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, zero, GEO_VERTEX_DICT);
        GEO_PrimPoly *tri = GU_PrimPoly::build(&d, 3, 0, 1);
        tri->getVertex(0).getData().floatAt(uv)[0] = 7;
        GU_SphereParms parms;
        parms.detail = &d;
        parms.addTexture = 1;
        parms.transform(0, 0) = parms.transform(1, 1) = parms.transform(2, 2) = 2;
        parms.transform(3, 1) = -3;
        auto *s = dynamic_cast<GEO_SplineSurface *>(GU_PrimSphere::build(parms, type));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(tri->getVertex(0).getData().floatAt(uv)[0], 7.0f);
        float lo = 1, hi = 0;
        for (int i = 0; i <= 20; i++)
            for (int j = 0; j <= 20; j++) {
                UT_Vector4 p;
                s->evaluate(p, float(i) / 20, float(j) / 20, 0, 0);
                lo = std::min(lo, radius(p, UT_Vector3(0, -3, 0), 2));
                hi = std::max(hi, radius(p, UT_Vector3(0, -3, 0), 2));
            }
        EXPECT_NEAR(lo, 1.0f, 1e-5);
        EXPECT_NEAR(hi, 1.0f, 1e-5);
        // First row at the +z pole.
        EXPECT_NEAR((*s)(0, 0).getPos().z(), 2.0f, 1e-5);
        // Texture unrolls the surface so that its seam gets vertices of
        // its own: one more column, the shape kept (above), and the seam's
        // two columns on the same points.
        EXPECT_FALSE(s->isWrappedU());
        EXPECT_EQ(int(s->getNumCols()), 9);
        EXPECT_EQ((*s)(2, 0).getPt(), (*s)(2, 8).getPt());
        int tex = d.findTextureAttribute(GEO_VERTEX_DICT, 0);
        ASSERT_GE(tex, 0);
        EXPECT_NEAR((*s)(2, 8).getData().floatAt(tex)[0], 1.0f, 1e-4f);

        // Orders beyond the bases' limit make nothing and leave nothing
        // behind.
        unsigned prims = d.numPrimitives(), points = d.numPoints();
        parms.addTexture = 0;
        parms.orderU = 40;
        EXPECT_EQ(GU_PrimSphere::build(parms, type), nullptr);
        EXPECT_EQ(d.numPrimitives(), prims);
        EXPECT_EQ(d.numPoints(), points);
    }
}

// The imperfect forms are non-rational surfaces through a mesh sphere:
// close to the sphere everywhere, on it at the mesh's points, and with an
// odd U order on an even column count one more column.
TEST_F(GU_PrimSphereTest, ImperfectFormsPassThroughTheMeshSphere)
{
    struct Case {
        int type, orderU, cols, wantCols;
    };
    const Case cases[] = {
        {GEOPRIMNURBSURF, 4, 10, 10},
        {GEOPRIMNURBSURF, 3, 10, 11},
        {GEOPRIMBEZSURF, 4, 10, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " order " << c.orderU);
        GU_Detail d;
        GU_SphereParms parms;
        parms.detail = &d;
        parms.imperfect = 1;
        parms.orderU = c.orderU;
        parms.orderV = 4;
        parms.cols = c.cols;
        parms.rows = 10;
        auto *s = dynamic_cast<GEO_SplineSurface *>(GU_PrimSphere::build(parms, c.type));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(d.numPrimitives(), 1u);
        if (c.wantCols > 0) {
            EXPECT_EQ(int(s->getNumCols()), c.wantCols);
        }
        float lo = 2, hi = 0;
        float u0, u1, v0, v1;
        s->getUDomain(u0, u1);
        s->getVDomain(v0, v1);
        for (int i = 0; i <= 40; i++)
            for (int j = 0; j <= 40; j++) {
                UT_Vector4 p;
                s->evaluate(p, u0 + (u1 - u0) * float(i) / 40, v0 + (v1 - v0) * float(j) / 40,
                            0, 0);
                lo = std::min(lo, radius(p, UT_Vector3(0, 0, 0), 1));
                hi = std::max(hi, radius(p, UT_Vector3(0, 0, 0), 1));
            }
        EXPECT_GT(lo, 0.9f);
        EXPECT_LT(hi, 1.1f);
        for (unsigned r = 0; r < s->getNumRows(); r++)
            for (unsigned k = 0; k < s->getNumCols(); k++)
                EXPECT_EQ((*s)(r, k).getPos().w(), 1.0f);
    }
}

// The imperfect forms lower an order above the rows or columns to them,
// saying so with the "GU" warnings 47 (vertical) and 48 (horizontal) whose
// argument is the new order.
TEST_F(GU_PrimSphereTest, ImperfectOrdersAboveTheGridAreLowered)
{
    struct Case {
        const char *what;
        int rows, cols, orderU, orderV;
        int wantOrderU, wantOrderV, wantCols;
        const char *vertical, *horizontal; // arguments, null: no warning
    } cases[] = {
        {"both lowered", 4, 4, 6, 5, 4, 4, 4, "4", "4"},
        {"horizontal only", 6, 4, 5, 3, 4, 3, 4, nullptr, "4"},
        {"within the grid", 6, 8, 3, 4, 3, 4, 9, nullptr, nullptr},
        // Rows and columns below 2 are first raised to the 2 that the mesh
        // sphere always has, and the orders are lowered to those: an order
        // of 1 (degree 0) would give no surface through the mesh at all.
        {"a grid below two", 1, 1, 3, 3, 2, 2, 2, "2", "2"},
    };
    UT_ErrorManager *errors = UTgetErrorManager();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        errors->clearErrors();
        GU_Detail d;
        GU_SphereParms parms;
        parms.detail = &d;
        parms.imperfect = 1;
        parms.rows = c.rows;
        parms.cols = c.cols;
        parms.orderU = c.orderU;
        parms.orderV = c.orderV;
        auto *s = dynamic_cast<GEO_SplineSurface *>(GU_PrimSphere::build(parms, GEOPRIMNURBSURF));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getUOrder(), c.wantOrderU);
        EXPECT_EQ(s->getVOrder(), c.wantOrderV);
        EXPECT_EQ(int(s->getNumCols()), c.wantCols);
        const struct {
            int code;
            const char *argument;
        } expected[] = {{47, c.vertical}, {48, c.horizontal}};
        for (const auto &e : expected) {
            SCOPED_TRACE(e.code);
            const int at = errors->findError("GU", e.code);
            if (!e.argument) {
                EXPECT_LT(at, 0);
                continue;
            }
            ASSERT_GE(at, 0);
            const UT_Error *record = errors->getError(at);
            EXPECT_STREQ(record->getArgument(), e.argument);
            EXPECT_EQ(record->getSeverity(), UT_SEVERITY_WARNING);
        }
        errors->clearErrors();
    }
}

TEST_F(GU_PrimSphereTest, RayTest)
{
    GU_Detail d;
    GU_SphereParms parms;
    parms.detail = &d;
    parms.transform(0, 0) = parms.transform(1, 1) = parms.transform(2, 2) = 2;
    parms.transform(3, 0) = 1;
    auto *s = dynamic_cast<GU_PrimSphere *>(GU_PrimSphere::build(parms, GEOPRIMSPHERE));
    ASSERT_NE(s, nullptr);
    // Sphere of radius 2 about (1, 0, 0).
    struct Case {
        const char *what;
        UT_Vector3 org, dir;
        float tmax;
        int hit;
        float t;
    } cases[] = {
        {"from outside", {-5, 0, 0}, {1, 0, 0}, 100, 1, 4},
        {"long direction", {-5, 0, 0}, {4, 0, 0}, 100, 1, 1},
        {"from the centre", {1, 0, 0}, {0, 1, 0}, 100, 1, 2},
        {"inside, outwards", {2.9f, 0, 0}, {1, 0, 0}, 100, 1, 0.1f},
        {"just inside, straight out", {2.99999f, 0, 0}, {1, 0, 0}, 100, 0, 0},
        {"on the surface, straight out", {3, 0, 0}, {1, 0, 0}, 100, 0, 0},
        {"just inside, sideways out", {2.99999f, 0, 0}, {1, 1, 0}, 100, 1, 0},
        {"just inside, inwards", {2.9999f, 0, 0}, {-1, 0, 0}, 100, 1, 3.9999f},
        {"behind", {5, 0, 0}, {1, 0, 0}, 100, 0, 0},
        {"beside", {-5, 3, 0}, {1, 0, 0}, 100, 0, 0},
        {"short", {-5, 0, 0}, {1, 0, 0}, 3.5f, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        float t = -1;
        UT_Vector3 p, n;
        int hit = s->intersectRay(c.org, c.dir, c.tmax, 0, &t, &p, &n);
        ASSERT_EQ(hit, c.hit);
        if (!hit)
            continue;
        EXPECT_NEAR(t, c.t, 2e-5);
        EXPECT_NEAR(radius(UT_Vector4(p.x(), p.y(), p.z(), 1), UT_Vector3(1, 0, 0), 2), 1.0f,
                    1e-5);
        // The normal points away from the centre.
        float out = n.x() * (p.x() - 1) + n.y() * p.y() + n.z() * p.z();
        EXPECT_GT(out, 0.0f);
    }
    EXPECT_EQ(s->intersectRay(UT_Vector3(-5, 0, 0), UT_Vector3(1, 0, 0), 100, 0, nullptr,
                              nullptr, nullptr),
              1);
    // The normal is the unit sphere's hit point (-1, 0, 0) times the
    // inverse transpose of the 3x3 part (a scale of 1/2), not normalised.
    UT_Vector3 n;
    ASSERT_EQ(s->intersectRay(UT_Vector3(-5, 0, 0), UT_Vector3(1, 0, 0), 100, 0, nullptr,
                              nullptr, &n),
              1);
    EXPECT_NEAR(n.x(), -0.5f, 1e-6);
    EXPECT_NEAR(n.y(), 0.0f, 1e-6);
    EXPECT_NEAR(n.z(), 0.0f, 1e-6);
}

TEST_F(GU_PrimSphereTest, ConversionReplacesTheSphere)
{
    GU_Detail d;
    const float zero[3] = {0, 0, 0};
    int cd = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    int nOff = d.addAttribute("N", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
    GU_SphereParms parms;
    parms.detail = &d;
    auto *s = dynamic_cast<GU_PrimSphere *>(GU_PrimSphere::build(parms, GEOPRIMSPHERE));
    ASSERT_NE(s, nullptr);
    s->getVertex(0).getPt()->getData().floatAt(cd)[1] = 0.5f;

    GU_ConvertParms conv;
    conv.toType = GEOPRIMBEZCURVE;
    EXPECT_EQ(s->convert(conv, nullptr), nullptr);
    conv.toType = GEOPRIMPOLY;
    conv.lodU.lod = 0;
    EXPECT_EQ(s->convert(conv, nullptr), nullptr);
    EXPECT_EQ(d.numPrimitives(), 1u);

    conv.lodU.lod = 1;   // frequency 3
    GEO_Primitive *first = s->convert(conv, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(d.numPrimitives(), 180u);
    EXPECT_EQ(d.primitive(0), first);
    EXPECT_EQ(d.numPoints(), 92u);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const GEO_Point *p = d.point(i);
        EXPECT_FLOAT_EQ(p->getData().floatAt(cd)[1], 0.5f);
        // Unit outward normals rebuilt from the triangles.
        const float *n = p->getData().floatAt(nOff);
        float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        EXPECT_NEAR(len, 1.0f, 1e-5);
        const UT_Vector4 &q = p->getPos();
        EXPECT_GT(std::fabs(n[0] * q.x() + n[1] * q.y() + n[2] * q.z()), 0.9f);
    }

    // Divisions: a mesh of the given counts.
    GU_Detail e;
    parms.detail = &e;
    auto *s2 = dynamic_cast<GU_PrimSphere *>(GU_PrimSphere::build(parms, GEOPRIMSPHERE));
    GU_ConvertParms mesh;
    mesh.toType = GEOPRIMMESH;
    mesh.useDivisions = 1;
    mesh.lodU.divisions = 6;
    mesh.lodV.divisions = 5;
    auto *m = dynamic_cast<GU_PrimMesh *>(s2->convertNew(mesh));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getNumCols(), 6u);
    EXPECT_EQ(m->getNumRows(), 5u);
    EXPECT_EQ(e.numPrimitives(), 2u);
}
