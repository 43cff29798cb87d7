// The super-quadric generator: mesh positions for several exponents, sizes
// and transforms against a numpy transcription (tests/gu/superquad_ref.py),
// the shared or separate pole points, the smallest mesh, and the polls
// of the interrupt.
#include "gu/GU_Detail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "gu/gen/GU_SuperQuadParms.h"
#include "tests/gu/GuPollWatch.h"
#include "tests/support/KvTestSupport.h"

namespace {

TEST(GU_SuperQuadTest, MeshPositionsMatchTheTranscription)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *id;
        int rows, cols;
        float expXY, expZ;
        int uniquePoles;
        float scale[3], move[3];
    } cases[] = {
        {"sphere", 10, 10, 1, 1, 0, {1, 1, 1}, {0, 0, 0}},
        {"boxlike", 7, 12, 0.1f, 0.2f, 0, {1, 1, 1}, {0, 0, 0}},
        {"octahedral", 9, 8, 2, 2, 1, {1, 1, 1}, {0, 0, 0}},
        {"stretched", 6, 5, 0.5f, 3, 0, {2, 1, 0.5f}, {1, -2, 3}},
        {"raised-to-two", 1, 0, 1, 1, 1, {1, 1, 1}, {0, 0, 0}},
    };
    std::string input;
    for (const Case &c : cases) {
        std::ostringstream line;
        line.precision(9);
        line << c.id << " " << c.rows << " " << c.cols << " " << c.expXY << " " << c.expZ;
        for (float v : c.scale)
            line << " " << v;
        for (float v : c.move)
            line << " " << v;
        input += line.str() + "\n";
    }
    kvtest::ScratchDir dir;
    std::string out;
    ASSERT_TRUE(kvtest::writeFile(dir.file("cases.txt"), input));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/superquad_ref.py' '" + dir.file("cases.txt") +
                                     "'",
                                 &out),
              0);
    std::map<std::tuple<std::string, int, int>, UT_Vector3> ref;
    std::istringstream lines(out);
    std::string id;
    int r, c;
    float x, y, z;
    while (lines >> id >> r >> c >> x >> y >> z)
        ref[{id, r, c}] = UT_Vector3(x, y, z);

    for (const Case &k : cases) {
        SCOPED_TRACE(k.id);
        GU_Detail d;
        GU_SuperQuadParms parms;
        parms.rows = k.rows;
        parms.cols = k.cols;
        parms.expXY = k.expXY;
        parms.expZ = k.expZ;
        parms.uniquePoles = k.uniquePoles;
        parms.transform.identity();
        for (int i = 0; i < 3; i++) {
            parms.transform(i, i) = k.scale[i];
            parms.transform(3, i) = k.move[i];
        }
        ASSERT_NE(d.superQuad(parms), nullptr);
        ASSERT_EQ(d.numPrimitives(), 1u);
        auto *mesh = dynamic_cast<GEO_Hull *>(d.primitive(0));
        ASSERT_NE(mesh, nullptr);
        const int rows = std::max(k.rows, 2), cols = std::max(k.cols, 2);
        ASSERT_EQ(int(mesh->getNumRows()), rows);
        ASSERT_EQ(int(mesh->getNumCols()), cols);
        EXPECT_TRUE(mesh->isWrappedU());
        EXPECT_FALSE(mesh->isWrappedV());
        // Shared poles: one point each; separate poles: one per vertex.
        EXPECT_EQ(int(d.numPoints()), k.uniquePoles ? rows * cols : (rows - 2) * cols + 2);
        for (int i = 0; i < rows; i++)
            for (int j = 0; j < cols; j++) {
                const UT_Vector4 &p = (*mesh)(unsigned(i), unsigned(j)).getPos();
                const auto it = ref.find({k.id, i, j});
                ASSERT_NE(it, ref.end()) << i << " " << j;
                const UT_Vector3 &want = it->second;
                EXPECT_NEAR(p.x(), want.x(), 2e-6f) << i << " " << j;
                EXPECT_NEAR(p.y(), want.y(), 2e-6f) << i << " " << j;
                EXPECT_NEAR(p.z(), want.z(), 2e-6f) << i << " " << j;
                EXPECT_EQ(p.w(), 1.0f);
            }
    }
}

// The shared-pole build polls at the start of each row's columns and every
// 256 columns after: rows x ceil(cols / 256) polls, after the one poll of
// opening its interrupt scope inside the cook's operation. Stopped part way, the
// build takes back its mesh and points instead of leaving the mesh as far
// as it was built: the vertices not reached yet would refer to no point,
// and every reader of the detail would meet a broken mesh.
TEST(GU_SuperQuadTest, PollsPerRowAndAnInterruptLeavesNothing)
{
    struct Case {
        int rows, cols, polls;
    } cases[] = {{4, 10, 1 + 4}, {4, 256, 1 + 4}, {4, 257, 1 + 8}, {3, 600, 1 + 9}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.rows) + " x " + std::to_string(k.cols));
        GU_Detail d;
        GU_SuperQuadParms parms;
        parms.rows = k.rows;
        parms.cols = k.cols;
        const int polls = gutest::pollsOf(0, [&](UT_Interrupt *intr) {
            parms.interrupt = intr;
            EXPECT_NE(d.superQuad(parms), nullptr);
        });
        EXPECT_EQ(polls, k.polls);
        EXPECT_EQ(int(d.numPoints()), (k.rows - 2) * k.cols + 2);
    }
    GU_Detail d;
    GU_SuperQuadParms parms;
    parms.rows = 4;
    parms.cols = 10;
    parms.polygons = 1;
    gutest::pollsOf(3, [&](UT_Interrupt *intr) {
        parms.interrupt = intr;
        EXPECT_EQ(d.superQuad(parms), nullptr);
    });
    EXPECT_EQ(d.numPrimitives(), 0u);
    EXPECT_EQ(d.numPoints(), 0u);
}

// Departure: the final transform and the texture reach only what the build
// appended. Applied to the whole detail they would move the points and
// overwrite the texture coordinates of geometry the super-quadric has
// nothing to do with (the other quadric builders keep to what they built
// too); the operator hands over an emptied detail, so its output is the
// same either way. A scale of (2, 1, 1) stretches the new mesh only.
TEST(GU_SuperQuadTest, TransformReachesOnlyWhatTheBuildAppended)
{
    GU_Detail d;
    d.appendPoint()->setPos(UT_Vector4(1, 1, 1, 1));
    GU_SuperQuadParms parms;
    parms.rows = 3;
    parms.cols = 4;
    parms.transform.identity();
    parms.transform(0, 0) = 2;
    ASSERT_NE(d.superQuad(parms), nullptr);
    EXPECT_EQ(d.point(0)->getPos(), UT_Vector4(1, 1, 1, 1));
    // Row 1 of 3 is the equator (phi = 0): column 0 has theta = -pi, so
    // (cos, sin) = (-1, 0) before the scale. Poles are points 1 and 2.
    auto *mesh = dynamic_cast<GEO_Hull *>(d.primitive(0));
    ASSERT_NE(mesh, nullptr);
    const UT_Vector4 &eq = (*mesh)(1, 0).getPos();
    EXPECT_NEAR(eq.x(), -2, 1e-6);
    EXPECT_NEAR(eq.y(), 0, 1e-6);
    EXPECT_NEAR(eq.z(), 0, 1e-6);
    EXPECT_EQ((*mesh)(0, 0).getPt(), d.point(1));
    EXPECT_EQ((*mesh)(2, 3).getPt(), d.point(2));
}

} // namespace
