/*
 * Builds tubes through GU_PrimTube::build in their mesh, polygon, spline and primitive forms, then
 * checks shape, counts, conversion and ray hits. The usual path is to fill a GU_TubeParms, point
 * it at a GU_Detail, build, cast the returned primitive to the expected type and read its points
 * back. Where the expected numbers are too many to write out, gutest::quadricRef supplies them as
 * one flat list of doubles, and those checks are skipped when python3 is absent. Primitives are
 * reached by plain pointer while their detail is in scope, so a detail has to outlive every use of
 * what was built in it. The error manager and the poll watch are shared between tests, so the
 * fixture resets both around each one.
 */
#include "gu/GU_PrimTube.h"

#include "../support/KvTestSupport.h"
#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimPoly.h"
#include "tests/gu/GU_QuadricTestSupport.h"
#include "tests/gu/GuPollWatch.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Keeps the shared poll watch and error list from leaking between tests. An ASSERT that fails
// leaves the test body at once, possibly with a watch still on, so the cleanup can't be left to
// the bodies.
class GU_PrimTubeTest : public ::testing::Test {
protected:
    // Starts from a known state even if code outside this fixture left a watch or an error behind.
    void SetUp() override
    {
        gutest::stopWatchingPolls();
        UTgetErrorManager()->clearErrors();
    }
    // Runs after a failed ASSERT too, which is what turns off a watch that the body did not get to
    // stop.
    void TearDown() override
    {
        gutest::stopWatchingPolls();
        UTgetErrorManager()->clearErrors();
    }
};

// Rotates, scales unevenly and moves the unit tube.
UT_Matrix4
tiltedPlacement()
{
    // Points are row vectors here: rows 0 to 2 are the images of the axes and row 3 is the move.
    // The axis rows have lengths 1, 2 and 1.5 and stay perpendicular (0.8 * -1.2 + 0.6 * 1.6 = 0),
    // so there is no shear. With three different scales and a turn, a transposed matrix or a
    // swapped axis shows up in the results.
    UT_Matrix4 m;
    m.identity();
    m(0, 0) = 0.8f;
    m(0, 1) = 0.6f;
    m(1, 0) = -1.2f;
    m(1, 1) = 1.6f;
    m(2, 2) = 1.5f;
    m(3, 0) = 0.5f;
    m(3, 1) = 1;
    m(3, 2) = -2;
    return m;
}

} // namespace

// Compares each mesh point with a reference point computed for the untransformed tube and then
// placed by the same matrix. The default tube and a cone are checked again by hand at the end,
// without the reference.
TEST_F(GU_PrimTubeTest, MeshTubesFollowTheTaperedRows)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // The asked grid and the grid expected back are kept apart because build raises counts that
    // are too small: 1 x 1 comes back as 2 x 2.
    struct Case {
        const char *what;
        int rows, cols;
        float taper;
        int wantRows, wantCols;
        bool placed;
    } cases[] = {
        {"defaults", 2, 10, 1, 2, 10, false},
        {"cone", 3, 6, 0, 3, 6, false},
        {"widening", 5, 7, 2.5f, 5, 7, true},
        {"too few", 1, 1, 1, 2, 2, false},
    };
    // One reference call covers all the cases. It is given the wanted sizes, not the asked ones,
    // so that the list it returns lines up with the meshes actually built.
    std::ostringstream args;
    args << "rows";
    for (const Case &c : cases)
        args << " " << c.wantRows << " " << c.wantCols << " " << c.taper;
    const std::vector<double> all = gutest::quadricRef(args.str());
    // Runs on across the cases and is not reset per case, since the reference list is the cases'
    // points end to end: 3 * (20 + 18 + 35 + 4) = 231 numbers.
    size_t at = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_TubeParms parms;
        parms.detail = &d;
        parms.rows = c.rows;
        parms.cols = c.cols;
        parms.taper = c.taper;
        if (c.placed)
            parms.transform = tiltedPlacement();
        auto *mesh = dynamic_cast<GU_PrimMesh *>(GU_PrimTube::build(parms, GU_CapParms(),
                                                                    GEOPRIMMESH));
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(int(mesh->getNumRows()), c.wantRows);
        ASSERT_EQ(int(mesh->getNumCols()), c.wantCols);
        // Wrapping in U joins the last column to the first, so the columns hold no repeated seam
        // point. V stays open because the two ends of a tube don't meet.
        EXPECT_TRUE(mesh->isWrappedU());
        EXPECT_FALSE(mesh->isWrappedV());
        // Stops before the loop below could read past the end of a short reference list.
        ASSERT_LE(at + size_t(3 * c.wantRows * c.wantCols), all.size());
        const double *ref = all.data();
        for (int r = 0; r < c.wantRows; r++)
            for (int col = 0; col < c.wantCols; col++, at += 3) {
                // The reference is in the tube's own space. Placing it with parms.transform, the
                // identity unless the case is placed, lets one reference serve both kinds.
                UT_Vector4 p = (*mesh)(unsigned(r), unsigned(col)).getPos();
                UT_Vector3 want =
                    gutest::quadricPlace(parms.transform, ref[at], ref[at + 1], ref[at + 2]);
                EXPECT_NEAR(p.x(), want.x(), 1e-5) << r << "," << col;
                EXPECT_NEAR(p.y(), want.y(), 1e-5) << r << "," << col;
                EXPECT_NEAR(p.z(), want.z(), 1e-5) << r << "," << col;
            }
    }
    // Catches a reference list that is longer than the meshes, which the check inside the loop
    // would let through.
    EXPECT_EQ(at, all.size());
    // The default's rows: the unit circle at y = -0.5 and y = +0.5; the
    // cone's last row on the axis.
    GU_Detail d;
    // Rows, columns and taper are left alone on purpose: the loops below rely on defaults of 2
    // rows, 10 columns and a taper of 1.
    GU_TubeParms parms;
    parms.detail = &d;
    auto *mesh = dynamic_cast<GU_PrimMesh *>(GU_PrimTube::build(parms, GU_CapParms(),
                                                                GEOPRIMMESH));
    ASSERT_NE(mesh, nullptr);
    for (unsigned col = 0; col < 10; col++) {
        EXPECT_FLOAT_EQ((*mesh)(0, col).getPos().y(), -0.5f);
        EXPECT_FLOAT_EQ((*mesh)(1, col).getPos().y(), 0.5f);
    }
    // The second build adds another mesh to the same detail. A taper of 0 shrinks the last row to
    // radius 0, so row 1 has to lie on the axis while keeping its 10 points.
    parms.taper = 0;
    mesh = dynamic_cast<GU_PrimMesh *>(GU_PrimTube::build(parms, GU_CapParms(), GEOPRIMMESH));
    ASSERT_NE(mesh, nullptr);
    for (unsigned col = 0; col < 10; col++) {
        UT_Vector4 p = (*mesh)(1, col).getPos();
        EXPECT_NEAR(std::hypot(p.x(), p.z()), 0, 1e-7);
    }
}

// Checks the matrix setEndPoints makes, then builds with it to see that the rings really end up at
// the two points.
TEST_F(GU_PrimTubeTest, SetEndPointsPlacesTheUnitTubeBetweenThem)
{
    // In the expected rows, row 1 is p1 - p0, row 3 is the midpoint, and rows 0 and 2 have the
    // radius as length. For "along x" the midpoint is (1 + 4) / 2 = 2.5, and the tube's own y =
    // -0.5 maps to 2.5 - 0.5 * 3 = 1, the x of p0. Row 2 changes sign for "down" so that the axes
    // stay right-handed and the tube is not mirrored.
    struct Case {
        const char *what;
        UT_Vector4 p0, p1;
        float radius;
        float rows[4][3];
    } cases[] = {
        {"up", {0, 0, 0, 1}, {0, 2, 0, 1}, 0.5f, {{0.5f, 0, 0}, {0, 2, 0}, {0, 0, 0.5f}, {0, 1, 0}}},
        {"down", {0, 0, 0, 1}, {0, -2, 0, 1}, 0.5f,
         {{0.5f, 0, 0}, {0, -2, 0}, {0, 0, -0.5f}, {0, -1, 0}}},
        {"along x", {1, 1, 1, 1}, {4, 1, 1, 1}, 2, {{0, -2, 0}, {3, 0, 0}, {0, 0, 2}, {2.5f, 1, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_TubeParms parms;
        // Any count other than the default would do: it shows that setEndPoints leaves the grid
        // size alone.
        parms.rows = 7;
        parms.setEndPoints(c.p0, c.p1, c.radius);
        EXPECT_EQ(parms.rows, 7);
        for (int r = 0; r < 4; r++)
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(parms.transform(r, j), c.rows[r][j], 1e-6) << r << "," << j;
        EXPECT_FLOAT_EQ(parms.transform(3, 3), 1);
        // The first row's centre lands on p0, the last's on p1.
        GU_Detail d;
        parms.detail = &d;
        auto *mesh = dynamic_cast<GU_PrimMesh *>(GU_PrimTube::build(parms, GU_CapParms(),
                                                                    GEOPRIMMESH));
        ASSERT_NE(mesh, nullptr);
        // Rows 0 and 6 are the two ends of the 7 asked for. The taper is still 1, so both rings
        // must have the full radius.
        for (unsigned r : {0u, 6u}) {
            UT_Vector3 sum(0, 0, 0);
            for (unsigned col = 0; col < mesh->getNumCols(); col++) {
                UT_Vector4 p = (*mesh)(r, col).getPos();
                sum += UT_Vector3(p.x(), p.y(), p.z());
                const UT_Vector4 &end = r == 0 ? c.p0 : c.p1;
                UT_Vector3 off(p.x() - end.x(), p.y() - end.y(), p.z() - end.z());
                EXPECT_NEAR(off.length(), c.radius, 1e-5);
            }
            // The columns are evenly spaced round the ring, so their offsets cancel and the mean
            // is the ring's centre.
            sum *= 1.0f / float(mesh->getNumCols());
            const UT_Vector4 &end = r == 0 ? c.p0 : c.p1;
            EXPECT_NEAR(sum.x(), end.x(), 1e-5);
            EXPECT_NEAR(sum.y(), end.y(), 1e-5);
            EXPECT_NEAR(sum.z(), end.z(), 1e-5);
        }
    }
}

// Checks the size and order of each exact surface directly, then writes all the surfaces to one
// text file for the reference to evaluate, since control points of a rational surface need not lie
// on the tube themselves.
TEST_F(GU_PrimTubeTest, ExactSplineTubesLieOnTheTaperedSide)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // wantOV is the V order lowered to the row count where there are too few rows: order 6 with 3
    // rows becomes 3. A Bezier row count must be a whole number of spans times (order - 1), plus
    // 1, and is rounded up: 6 rows at order 3 need 3 spans, so 3 * 2 + 1 = 7, while 5 rows already
    // fit 2 spans.
    struct Case {
        int type, rows, oU, oV;
        float taper;
        int wantRows, wantOV;
    } cases[] = {
        {GEOPRIMNURBSURF, 2, 3, 2, 1, 2, 2},   {GEOPRIMNURBSURF, 5, 4, 4, 0.25f, 5, 4},
        {GEOPRIMNURBSURF, 3, 5, 6, 3, 3, 3},   {GEOPRIMBEZSURF, 5, 3, 3, 0.5f, 5, 3},
        {GEOPRIMBEZSURF, 6, 4, 3, 2, 7, 3},    {GEOPRIMBEZSURF, 2, 6, 2, 0, 2, 2},
    };
    std::ostringstream out;
    // Nine significant digits are enough to bring a float back unchanged, so the text adds no
    // error to the 1e-5 comparison.
    out.precision(9);
    for (const Case &c : cases) {
        SCOPED_TRACE((c.type == GEOPRIMNURBSURF ? "NURB rows " : "Bezier rows ") +
                     std::to_string(c.rows) + " orders " + std::to_string(c.oU) + " " +
                     std::to_string(c.oV));
        // Needed in each turn: the check for error 47 below would otherwise find the one raised by
        // an earlier case.
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        GU_TubeParms parms;
        parms.detail = &d;
        parms.rows = c.rows;
        parms.orderU = c.oU;
        parms.orderV = c.oV;
        parms.taper = c.taper;
        auto *s = dynamic_cast<GEO_SplineSurface *>(GU_PrimTube::build(parms, GU_CapParms(),
                                                                       c.type));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getTypeId(), unsigned(c.type));
        EXPECT_EQ(int(s->getNumRows()), c.wantRows);
        // The circle is made of four arcs, each adding order - 1 columns, with the seam column not
        // repeated: order 3 gives 8 columns, order 4 gives 12.
        EXPECT_EQ(int(s->getNumCols()), 4 * (c.oU - 1));
        EXPECT_EQ(s->getVBasis()->getOrder(), c.wantOV);
        // The message must appear exactly when the V order was lowered, so the test fails on a
        // missing message and on a needless one.
        EXPECT_EQ(UTfindError("GU", 47) >= 0, c.wantOV != c.oV);
        EXPECT_EQ(d.numPrimitives(), 1u);
        // Each surface is written as a line of sizes, orders and taper, a line of V knots, then
        // one line per control point, row by row. The reference reads the same layout, so a change
        // here has to be made there too.
        out << s->getNumRows() << " " << s->getNumCols() << " " << c.oU << " " << c.wantOV
            << " " << c.taper << "\n";
        // The V knots as a NURB vector: a Bezier basis's breakpoints each
        // order - 1 times, clamped.
        const GB_Basis *vb = s->getVBasis();
        std::vector<float> kv;
        if (c.type == GEOPRIMNURBSURF) {
            kv = vb->knots();
        } else {
            for (int i = 0; i < vb->getLength(); i++) {
                // End breakpoints are repeated order times and inner ones order - 1 times. For 7
                // rows at order 3 the 4 breakpoints give 3 + 2 + 2 + 3 = 10 knots, which is rows +
                // order as a NURB vector requires.
                int mult = (i == 0 || i == vb->getLength() - 1) ? c.wantOV : c.wantOV - 1;
                for (int k = 0; k < mult; k++)
                    kv.push_back(vb->getKnot(i));
            }
        }
        for (float k : kv)
            out << k << " ";
        out << "\n";
        for (unsigned r = 0; r < s->getNumRows(); r++)
            for (unsigned col = 0; col < s->getNumCols(); col++) {
                UT_Vector4 p = (*s)(r, col).getPos();
                out << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << "\n";
            }
    }
    // 50 x 50 evaluated points of each surface on the tapered side within
    // 1e-5.
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("tubes.txt"), out.str()));
    // Starts at a value that counts as failure, so a call that never sets it can't pass the check
    // below.
    int status = -1;
    std::vector<double> dev =
        gutest::quadricRef("tube '" + dir.file("tubes.txt") + "' 50 1e-5", &status);
    // One value is expected per surface, which shows that the reference got through the whole file
    // and did not stop early.
    EXPECT_EQ(dev.size(), sizeof(cases) / sizeof(cases[0]));
    EXPECT_EQ(status, 0) << "errors " << ::testing::PrintToString(dev);
}

// The imperfect forms interpolate the mesh tube: non-rational, every
// evaluated point near the side of radius 1, the rows' heights kept.
TEST_F(GU_PrimTubeTest, ImperfectSplineTubesPassThroughTheMeshTube)
{
    for (int type : {GEOPRIMNURBSURF, GEOPRIMBEZSURF}) {
        SCOPED_TRACE(type == GEOPRIMNURBSURF ? "NURB" : "Bezier");
        GU_Detail d;
        GU_TubeParms parms;
        parms.detail = &d;
        parms.rows = 4;
        parms.cols = 12;
        parms.imperfect = 1;
        auto *s = dynamic_cast<GEO_SplineSurface *>(GU_PrimTube::build(parms, GU_CapParms(),
                                                                       type));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getTypeId(), unsigned(type));
        // The surface must be alone in the detail; a mesh kept from the interpolation would make
        // the count 2.
        EXPECT_EQ(d.numPrimitives(), 1u);
        float u0, u1, v0, v1;
        s->getUDomain(u0, u1);
        s->getVDomain(v0, v1);
        // The height limits start beyond the opposite ends of the tube, so the first sample
        // replaces them both.
        float worst = 0, ylo = 1, yhi = -1;
        // 41 samples each way include both ends of each domain, which the height checks need: the
        // extreme heights of -0.5 and 0.5 are at the ends of V.
        for (int i = 0; i <= 40; i++)
            for (int j = 0; j <= 40; j++) {
                UT_Vector4 p;
                s->evaluate(p, u0 + (u1 - u0) * float(i) / 40, v0 + (v1 - v0) * float(j) / 40,
                            0, 0);
                worst = std::max(worst, std::fabs(std::hypot(p.x(), p.z()) - 1.0f));
                ylo = std::min(ylo, p.y());
                yhi = std::max(yhi, p.y());
            }
        // The tolerance is loose because a non-rational curve through 12 points can only come near
        // a circle, not follow it exactly.
        EXPECT_LT(worst, 0.02f);
        EXPECT_NEAR(ylo, -0.5f, 1e-4f);
        EXPECT_NEAR(yhi, 0.5f, 1e-4f);
        for (unsigned r = 0; r < s->getNumRows(); r++)
            for (unsigned c = 0; c < s->getNumCols(); c++)
                EXPECT_EQ((*s)(r, c).getPos().w(), 1.0f);
    }
}

// Each case must give null and leave both counts at 0. Points are checked apart from primitives
// because a detail can hold points that no primitive uses.
TEST_F(GU_PrimTubeTest, RefusedAndUnavailableFormsLeaveNothingBehind)
{
    // The huge sizes also probe the arithmetic of the limit check. 0x10000 * 0x10000 is 2^32,
    // which is 0 in 32 bits, so a product taken in 32 bits would look small enough to allow.
    struct Case {
        const char *what;
        int type, rows, cols, oU, oV, imperfect;
    } cases[] = {
        // Departure: orders below 2 (no spline of them exists) and above the
        // basis limit are refused rather than left to build a broken basis,
        // and grids above the point limit are refused before anything is
        // allocated (a synth can ask for any count).
        {"order U 1", GEOPRIMNURBSURF, 2, 10, 1, 4, 0},
        {"order V 0", GEOPRIMBEZSURF, 2, 10, 4, 0, 0},
        {"order U 12", GEOPRIMNURBSURF, 2, 10, 12, 4, 0},
        {"huge mesh", GEOPRIMMESH, 0x10000, 0x10000, 4, 4, 0},
        {"huge polygons", GEOPRIMPOLY, 0x7fffffff, 3, 4, 4, 0},
        {"huge NURB", GEOPRIMNURBSURF, 0x7fffffff, 10, 4, 4, 0},
        {"imperfect order U 1", GEOPRIMNURBSURF, 4, 10, 1, 4, 1},
        {"curve type", GEOPRIMNURBCURVE, 2, 10, 4, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_TubeParms parms;
        parms.detail = &d;
        parms.rows = c.rows;
        parms.cols = c.cols;
        parms.orderU = c.oU;
        parms.orderV = c.oV;
        parms.imperfect = c.imperfect;
        EXPECT_EQ(GU_PrimTube::build(parms, GU_CapParms(), c.type), nullptr);
        EXPECT_EQ(d.numPrimitives(), 0u);
        EXPECT_EQ(d.numPoints(), 0u);
    }
}

// Counts the polls of a complete build first, then repeats the build once per poll, stopping at
// that one. This covers each place where a build can be cut short without the test knowing where
// they are.
TEST_F(GU_PrimTubeTest, InterruptedBuildsLeaveNothingBehind)
{
    // Every poll of the filling, control point and transform passes, in
    // turn, stops the build.
    // Departure: a stop part way does not hand back the primitive with
    // points still at the origin or untransformed. That half-made surface
    // would be reported as a made one (the caller could not tell it from a
    // whole tube), so the build answers null and drops what it added.
    for (int type : {GEOPRIMMESH, GEOPRIMPOLY, GEOPRIMNURBSURF, GEOPRIMBEZSURF}) {
        GU_TubeParms parms;
        parms.rows = 40;
        parms.cols = 30;
        // Without an interrupt object in the parms there would be nothing for the watch to count
        // or stop.
        parms.interrupt = UTgetInterrupt();
        GU_Detail probe;
        parms.detail = &probe;
        // A watch of 0 counts polls but stops nothing, so this build has to succeed.
        gutest::watchPolls(0);
        ASSERT_NE(GU_PrimTube::build(parms, GU_CapParms(), type), nullptr);
        const int polls = gutest::polls();
        gutest::stopWatchingPolls();
        // There are three passes to interrupt, so fewer than three polls would mean that one of
        // them never asks.
        ASSERT_GT(polls, 2);
        for (int stop = 1; stop <= polls; stop++) {
            SCOPED_TRACE("type " + std::to_string(type) + " stop " + std::to_string(stop) +
                         " of " + std::to_string(polls));
            GU_Detail d;
            // A point that was there before the build. It must still be there afterwards, which
            // shows that the cleanup drops what the build added and does not simply empty the
            // detail.
            d.appendPoint();
            // The parms are reused from the probe, so they must be pointed at the new detail; all
            // else stays equal to keep the poll count the same.
            parms.detail = &d;
            gutest::watchPolls(stop);
            EXPECT_EQ(GU_PrimTube::build(parms, GU_CapParms(), type), nullptr);
            gutest::stopWatchingPolls();
            EXPECT_EQ(d.numPrimitives(), 0u);
            EXPECT_EQ(d.numPoints(), 1u);
        }
    }
}

// Puts a polygon in the detail first, then builds a textured tube beside it and compares the
// vertex coordinates of both.
TEST_F(GU_PrimTubeTest, TextureGoesOnTheNewPrimitivesOnly)
{
    // Departure: texturing without a group would also overwrite the
    // coordinates of every primitive the detail held before the build,
    // corrupting geometry the tube has nothing to do with; only the
    // primitives the build made get coordinates.
    for (int type : {GEOPRIMMESH, GEOPRIMPOLY, GEOPRIMNURBSURF}) {
        SCOPED_TRACE(type);
        GU_Detail d;
        // The marker is the attribute's default, so vertices made later start at 7. A vertex that
        // still reads 7 was not textured, and 7 is well outside the usual 0 to 1 range of texture
        // coordinates.
        float marker[3] = {7, 7, 7};
        int uv = d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, marker, GEO_VERTEX_DICT);
        ASSERT_GE(uv, 0);
        GEO_PrimPoly *old = GU_PrimPoly::build(&d, 3, 0, 1);
        ASSERT_NE(old, nullptr);
        GU_TubeParms parms;
        parms.detail = &d;
        parms.addTexture = 1;
        ASSERT_NE(GU_PrimTube::build(parms, GU_CapParms(), type), nullptr);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(old->getVertex(unsigned(i)).getData().floatAt(uv)[0], 7.0f);
        bool changed = false;
        // Index 0 is the old polygon, so index 1 is the first primitive of the build. One changed
        // vertex is enough to show that texturing ran.
        GEO_Primitive *made = d.primitive(1);
        for (int i = 0; i < made->getVertexCount(); i++)
            changed |= made->getVertex(unsigned(i)).getData().floatAt(uv)[0] != 7.0f;
        EXPECT_TRUE(changed);
    }
}

// Converts one tube to three forms in turn, checking that surface and caps alike inherit the
// tube's point and primitive attributes, then checks conversion that replaces the tube and
// conversions that are refused.
TEST_F(GU_PrimTubeTest, CappedTubeConvertsWithItsCapsCarryingTheAttributes)
{
    GU_Detail d;
    float zero[3] = {0, 0, 0};
    int cd = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    int pr = d.addAttribute("prim", 4, GB_ATTRIB_FLOAT, zero, GEO_PRIMITIVE_DICT);
    int nOff = d.addAttribute("N", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
    ASSERT_GE(nOff, 0);
    GU_TubeParms parms;
    parms.detail = &d;
    parms.transform = tiltedPlacement();
    parms.taper = 0.5f;
    GU_CapParms caps;
    // Setting the cap type at one end is enough: the tube reports itself closed and the
    // conversions below are expected to make both caps.
    caps.type[GU_CAP_FIRST_U] = GU_CAP_SHARED;
    auto *tube = dynamic_cast<GU_PrimTube *>(GU_PrimTube::build(parms, caps, GEOPRIMTUBE));
    ASSERT_NE(tube, nullptr);
    EXPECT_TRUE(tube->isClosed());
    EXPECT_FLOAT_EQ(tube->getTaper(), 0.5f);
    // Sets the third component, not the first, so a transfer that copies only the start of the
    // attribute is caught.
    tube->getVertex(0).getPt()->getData().floatAt(cd)[2] = 0.25f;
    tube->getData().floatAt(pr)[0] = 9;

    // The polygon count comes from the divisions set below: 4 rows give 3 bands of 8 quads, 24 in
    // all, plus 2 caps makes 26.
    struct Case {
        int toType;
        unsigned prims;     // the surface (or polygons) and the two caps
        unsigned firstCap;
    } cases[] = {{GEOPRIMMESH, 3, 1}, {GEOPRIMNURBSURF, 3, 1},
                 // Departure: the caps are made with the mesh, before it
                 // becomes polygons, so they sit before the first polygon.
                 // Starting the face transfer at the first polygon would
                 // leave the caps without the tube's attributes (lost data
                 // on geometry the conversion made), so it starts at the
                 // first new primitive and the caps carry them too.
                 {GEOPRIMPOLY, 3 * 8 + 2, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.toType);
        GU_ConvertParms cp;
        cp.toType = c.toType;
        cp.useDivisions = 1;
        cp.lodU.divisions = 8;
        cp.lodV.divisions = 4;
        cp.orderU = cp.orderV = 3;
        // convertNew keeps the tube and the results of earlier turns, so the detail grows from 1
        // to 4, 7 and then 33 primitives. The new ones are therefore found by counting from here.
        unsigned before = d.numPrimitives();
        GEO_Primitive *made = tube->convertNew(cp);
        ASSERT_NE(made, nullptr);
        // The returned primitive is the first new one, whatever its kind. For polygons that is a
        // cap, since the caps are made before them.
        EXPECT_EQ(made, d.primitive(before));
        ASSERT_EQ(d.numPrimitives() - before, c.prims);
        for (unsigned i = before; i < d.numPrimitives(); i++) {
            GEO_Primitive *p = d.primitive(i);
            EXPECT_EQ(p->getData().floatAt(pr)[0], 9) << "primitive " << i - before;
            for (int v = 0; v < p->getVertexCount(); v++)
                EXPECT_EQ(p->getVertex(unsigned(v)).getPt()->getData().floatAt(cd)[2], 0.25f);
        }
        if (c.toType != GEOPRIMPOLY) {
            GEO_Primitive *cap = d.primitive(before + c.firstCap);
            EXPECT_EQ(cap->getTypeId(), unsigned(c.toType == GEOPRIMMESH ? GEOPRIMPOLY
                                                                          : GEOPRIMNURBCURVE));
            // Faceted caps: points of their own.
            EXPECT_FALSE(made->usesPoint(cap->getVertex(0).getPt()));
        }
        if (c.toType == GEOPRIMMESH) {
            for (unsigned i = 0; i < d.numPoints(); i++) {
                const float *n = d.point(i)->getData().floatAt(nOff);
                float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                // Points that were never given a normal still hold the zero default and are passed
                // over. The rest must have unit length even though the placement scales unevenly,
                // which would stretch a normal that is not normalized again.
                if (l > 0) {
                    EXPECT_NEAR(l, 1, 1e-5);
                }
            }
        }
    }
    // Replacing: the tube and its centre go.
    GU_Detail e;
    parms.detail = &e;
    tube = dynamic_cast<GU_PrimTube *>(GU_PrimTube::build(parms, GU_CapParms(), GEOPRIMTUBE));
    ASSERT_NE(tube, nullptr);
    GU_ConvertParms cp;
    cp.toType = GEOPRIMMESH;
    cp.useDivisions = 1;
    cp.lodU.divisions = 6;
    cp.lodV.divisions = 3;
    // Unlike convertNew, this removes the source, so the old tube pointer must not be used again;
    // it is assigned anew before its next use.
    ASSERT_NE(tube->convert(cp, nullptr), nullptr);
    EXPECT_EQ(e.numPrimitives(), 1u);
    // 6 columns by 3 rows. A count of 19 would mean that the tube's centre point was left behind.
    EXPECT_EQ(e.numPoints(), 18u);
    GU_ConvertParms none;
    none.toType = GEOPRIMNURBCURVE;
    parms.detail = &e;
    tube = dynamic_cast<GU_PrimTube *>(GU_PrimTube::build(parms, GU_CapParms(), GEOPRIMTUBE));
    EXPECT_EQ(tube->convertNew(none), nullptr);
    none.toType = GEOPRIMMESH;
    // Divisions are not switched on in these parms, so the level of detail sets the grid, and 0 in
    // V must be refused with null.
    none.lodV.lod = 0;
    EXPECT_EQ(tube->convertNew(none), nullptr);
}

// Checks a few rays whose answers follow by hand, then 600 random ones against the reference. The
// hand-worked part comes before the python3 test, so it runs on machines without it.
TEST_F(GU_PrimTubeTest, RaysHitTheNearerCapOrTheSideAhead)
{
    GU_Detail d;
    GU_TubeParms parms;
    parms.detail = &d;
    GU_CapParms caps;
    caps.type[0] = caps.type[1] = GU_CAP_FACETED;
    auto *capped = dynamic_cast<GU_PrimTube *>(GU_PrimTube::build(parms, caps, GEOPRIMTUBE));
    auto *open = dynamic_cast<GU_PrimTube *>(GU_PrimTube::build(parms, GU_CapParms(),
                                                                GEOPRIMTUBE));
    ASSERT_NE(capped, nullptr);
    ASSERT_NE(open, nullptr);
    float t = -1;
    UT_Vector3 pos, nml;
    // Along the axis from below and from above: the nearer cap.
    ASSERT_GE(capped->intersectRay(UT_Vector3(0.2f, -3, 0), UT_Vector3(0, 1, 0), 100, 0, &t, &pos,
                                   &nml),
              1);
    // From y = -3 to the cap at y = -0.5 is 2.5. The normal points out of the tube, here down
    // towards the ray's start.
    EXPECT_NEAR(t, 2.5f, 1e-6);
    EXPECT_NEAR(nml.y(), -1, 1e-6);
    ASSERT_GE(capped->intersectRay(UT_Vector3(0, 4, 0.1f), UT_Vector3(0, -2, 0), 100, 0, &t, &pos,
                                   &nml),
              1);
    // The distance is measured in lengths of the direction vector, which is not normalized: 3.5
    // units at 2 per step gives 1.75.
    EXPECT_NEAR(t, 1.75f, 1e-6);
    EXPECT_NEAR(nml.y(), 1, 1e-6);
    EXPECT_NEAR(pos.y(), 0.5f, 1e-6);
    // Parallel to the axis at x = 0.2 the ray never meets the side, and with no caps there is
    // nothing else to hit. Null is passed for the position and normal, which callers may leave
    // out.
    EXPECT_EQ(open->intersectRay(UT_Vector3(0.2f, -3, 0), UT_Vector3(0, 1, 0), 100, 0, &t,
                                 nullptr, nullptr),
              0);
    // From inside the open tube: the side ahead only.
    ASSERT_EQ(open->intersectRay(UT_Vector3(0.5f, 0, 0), UT_Vector3(1, 0, 0), 100, 0, &t, &pos,
                                 &nml),
              1);
    // The line also crosses the side at x = -1, which is t = -1.5. That is behind the start, so
    // the count has to be exactly 1.
    EXPECT_NEAR(t, 0.5f, 1e-6);
    EXPECT_NEAR(nml.x(), 1, 1e-6);
    ASSERT_EQ(open->intersectRay(UT_Vector3(0.5f, 0, 0), UT_Vector3(-1, 0, 0), 100, 0, &t, &pos,
                                 &nml),
              1);
    // The same start facing the other way: 1.5 to reach x = -1, while the crossing at x = 1 is now
    // the one behind.
    EXPECT_NEAR(t, 1.5f, 1e-6);
    EXPECT_NEAR(pos.x(), -1, 1e-6);

    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // Random rays against placed, tapered, capped and open tubes.
    struct Shape {
        float taper;
        bool caps;
    } shapes[] = {{1, true}, {0.3f, true}, {2, false}, {0, true}};
    gutest::QuadricRng rng;
    std::ostringstream out;
    out.precision(9);
    struct Ray {
        GU_PrimTube *tube;
        UT_Vector3 o, dir;
    };
    // The rays are tested only after all four tubes are built, so each tube must keep its own
    // taper although the parms are changed for the next one.
    std::vector<Ray> rays;
    parms.transform = tiltedPlacement();
    const UT_Matrix4 &m = parms.transform;
    for (const Shape &s : shapes) {
        parms.taper = s.taper;
        GU_CapParms c;
        if (s.caps)
            c.type[0] = GU_CAP_FACETED;
        auto *tube = dynamic_cast<GU_PrimTube *>(GU_PrimTube::build(parms, c, GEOPRIMTUBE));
        ASSERT_NE(tube, nullptr);
        for (int i = 0; i < 150; i++) {
            // Every fifth ray starts close to the axis, at most hypot(0.4, 0.4) = 0.57 from it,
            // which is inside the untapered tube. The others start anywhere in a box of 4 each
            // way, mostly outside.
            UT_Vector3 o = i % 5 == 0 ? gutest::quadricPlace(m, rng.in(-0.4, 0.4), rng.in(-0.4, 0.4),
                                              rng.in(-0.4, 0.4))
                                      : gutest::quadricPlace(m, rng.in(-4, 4), rng.in(-4, 4), rng.in(-4, 4));
            // Targets are drawn from a box slightly larger than the unit tube, so the set holds
            // misses as well as hits.
            UT_Vector3 target = gutest::quadricPlace(m, rng.in(-1.2, 1.2), rng.in(-0.7, 0.7), rng.in(-1.2, 1.2));
            UT_Vector3 dir = target - o;
            // Keeps the directions from having a special length. The target lies at t = 1 /
            // factor, between 0.5 and about 3.3, well below the limit of 100 used on both sides.
            dir *= float(rng.in(0.3, 2));
            rays.push_back({tube, o, dir});
            out << 1;
            for (int r = 0; r < 3; r++)
                for (int cc = 0; cc < 3; cc++)
                    out << " " << m(r, cc);
            out << " " << m(3, 0) << " " << m(3, 1) << " " << m(3, 2) << " " << s.taper << " "
                << (s.caps ? 1 : 0) << " " << o.x() << " " << o.y() << " " << o.z() << " "
                << dir.x() << " " << dir.y() << " " << dir.z() << " 100\n";
        }
    }
    kvtest::ScratchDir scratch;
    ASSERT_TRUE(kvtest::writeFile(scratch.file("rays.txt"), out.str()));
    std::vector<double> want = gutest::quadricRef("rays '" + scratch.file("rays.txt") + "'");
    // The reference gives one number per ray in file order, negative for a miss, so the two lists
    // must match in length before they are compared by index.
    ASSERT_EQ(want.size(), rays.size());
    int hits = 0, mismatched = 0;
    for (size_t i = 0; i < rays.size(); i++) {
        float tt = -1;
        int hit = rays[i].tube->intersectRay(rays[i].o, rays[i].dir, 100, 0, &tt, nullptr,
                                             nullptr);
        // Hit or miss must agree first. On a mismatch there is no pair of distances to compare, so
        // the ray is reported and left.
        if ((hit > 0) != (want[i] >= 0)) {
            mismatched++;
            ADD_FAILURE() << "ray " << i << " hit " << hit << " reference t " << want[i];
            continue;
        }
        if (hit) {
            hits++;
            // The tolerance grows with distance, as float error does: at t = 3 it is 4e-4.
            EXPECT_NEAR(tt, want[i], 1e-4 * (1 + want[i])) << "ray " << i;
        }
    }
    // Agreement on misses alone would prove little, so at least a third of the 600 rays must
    // really hit.
    EXPECT_GT(hits, 200);
}
