// The reference figures come from tests/gu/rigid_body_ref.py, which replays
// the sample generator in numpy and checks the tensors against the exact
// ones of the unit cube.
#include "gu/GU_Detail.h"

#include "geo/GEO_Point.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_Matrix3.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A closed cube of side 1 centred on c.
void cube(GU_Detail &d, const UT_Vector3 &c)
{
    d.box(c.x() - 0.5f, c.x() + 0.5f, c.y() - 0.5f, c.y() + 0.5f, c.z() - 0.5f, c.z() + 0.5f, 0,
          0, 0, 0, 1, 0, UTgetInterrupt());
}

void addPoint(GU_Detail &d, float x, float y, float z)
{
    d.appendPoint()->setPos(UT_Vector4(x, y, z, 1));
}

// Records the calls the rigid-body side receives.
struct FakeBody : GU_Detail::RBDCollision {
    GU_Detail *seen = nullptr;
    int argument = -1;
    int setupCollision(GU_Detail *gdp, int arg, UT_Interrupt *) override
    {
        seen = gdp;
        argument = arg;
        return 0;
    }
};

} // namespace

TEST(GU_RigidBodyTest, CubeSamplesReplayTheGeneratorAndGiveTheCubeTensor)
{
    struct Case {
        UT_Vector3 centre;
        float first[3][3];
        float tensor[3][3];
    } cases[] = {
        {UT_Vector3(0, 0, 0),
         {{-0.4830635f, -0.3379496f, 0.2529368f},
          {-0.4395014f, -0.2089598f, 0.02593482f},
          {0.0154171f, 0.01351345f, 0.3352625f}},
         {{0.1659549f, 0.0015263f, -0.0028597f},
          {0.0015263f, 0.1675047f, -0.000362f},
          {-0.0028597f, -0.000362f, 0.1660063f}}},
        {UT_Vector3(2, 1, 0),
         {{1.516937f, 0.6620504f, 0.2529368f},
          {1.560499f, 0.7910402f, 0.02593482f},
          {2.015417f, 1.013513f, 0.3352625f}},
         {{1.1605863f, -1.9885878f, -0.0147557f},
          {-1.9885878f, 4.1494352f, -0.00631f},
          {-0.0147557f, -0.00631f, 5.1425682f}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.centre.x());
        GU_Detail d;
        cube(d, c.centre);
        std::vector<UT_Vector3> a(4096), b(4096);
        ASSERT_EQ(d.samplePointsInside(a.data(), 4096, UTgetInterrupt()), 4096);
        ASSERT_EQ(d.samplePointsInside(b.data(), 4096, UTgetInterrupt()), 4096);
        for (int i = 0; i < 3; i++)
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(a[a.size() - 1 - size_t(i)][k], c.first[i][k], 2e-6f);
        for (size_t i = 0; i < a.size(); i++)
            ASSERT_TRUE(a[i] == b[i]) << i;

        float inertia[9];
        UT_Matrix3 inverse;
        FakeBody body;
        EXPECT_EQ(d.getRBDParameters(&body, inertia, inverse, 4096, 7, UTgetInterrupt()), GU_Detail::RBD_OK);
        EXPECT_EQ(body.seen, &d);
        EXPECT_EQ(body.argument, 7);
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(inertia[r * 3 + k], c.tensor[r][k], 2e-5f) << r << k;
        // The inverse is one.
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++) {
                double sum = 0;
                for (int j = 0; j < 3; j++)
                    sum += double(inertia[r * 3 + j]) * inverse(j, k);
                EXPECT_NEAR(sum, r == k ? 1.0 : 0.0, 1e-4);
            }
    }
}

TEST(GU_RigidBodyTest, FewPointsGiveTheBoxTensorAndAreReportedSingular)
{
    float inertia[9];
    UT_Matrix3 inverse;
    {
        SCOPED_TRACE("one point");
        // The box of one point has no extent, so the tensor is zero. Its
        // inverse does not exist: rather than hand back whatever the
        // failed inversion left, the inverse is cleared and the answer
        // says singular, so a caller never uses a half-inverted matrix.
        GU_Detail d;
        addPoint(d, 1, 2, 3);
        EXPECT_EQ(d.getRBDParameters(nullptr, inertia, inverse, -1, 0, UTgetInterrupt()),
                  GU_Detail::RBD_SINGULAR);
        for (int i = 0; i < 9; i++) {
            EXPECT_EQ(inertia[i], 0.0f);
            EXPECT_EQ(inverse.data()[i], 0.0f);
        }
    }
    {
        SCOPED_TRACE("two points");
        GU_Detail d;
        addPoint(d, 0, 0, 0);
        addPoint(d, 1, 2, 3);
        EXPECT_EQ(d.getRBDParameters(nullptr, inertia, inverse, -1, 0, UTgetInterrupt()), GU_Detail::RBD_OK);
        const float expected[9] = {(4 + 9) * 0.2f, 0, 0, 0, (1 + 9) * 0.2f, 0, 0, 0,
                                   (1 + 4) * 0.2f};
        for (int i = 0; i < 9; i++)
            EXPECT_NEAR(inertia[i], expected[i], 1e-6f) << i;
        EXPECT_NEAR(inverse(0, 0), 1 / 2.6f, 1e-5f);
    }
    {
        SCOPED_TRACE("collinear points");
        GU_Detail d;
        for (int i = 0; i < 4; i++)
            addPoint(d, float(i), 0, 0);
        EXPECT_EQ(d.getRBDParameters(nullptr, inertia, inverse, -1, 0, UTgetInterrupt()),
                  GU_Detail::RBD_SINGULAR);
        EXPECT_EQ(inverse(1, 1), 0.0f);
        EXPECT_EQ(inertia[0], 0.0f);
    }
}

TEST(GU_RigidBodyTest, NoInsideEndsWithAFailureInsteadOfDrawingForever)
{
    float inertia[9];
    UT_Matrix3 inverse;
    struct Case {
        const char *name;
        int samples;
    } cases[] = {{"open geometry has no inside", 50},
                 {"count below -1", -2},
                 {"count zero", 0},
                 {"count over the limit", GU_Detail::RBD_MAX_SAMPLES + 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        // One open, non-flat polyline: the ray tree has leaves, no inside.
        GU_PrimPoly *p = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, 3, 1, 1));
        p->getVertex(0).getPt()->setPos(UT_Vector4(0, 0, 0, 1));
        p->getVertex(1).getPt()->setPos(UT_Vector4(1, 1, 0, 1));
        p->getVertex(2).getPt()->setPos(UT_Vector4(0, 1, 1, 1));
        std::fill(inertia, inertia + 9, 5.0f);
        EXPECT_EQ(d.getRBDParameters(nullptr, inertia, inverse, c.samples, 0, UTgetInterrupt()),
                  GU_Detail::RBD_FAILED);
        for (int i = 0; i < 9; i++)
            EXPECT_EQ(inertia[i], 0.0f);
    }
    GU_Detail flat;
    flat.box(0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, UTgetInterrupt());
    UT_Vector3 out[4];
    EXPECT_EQ(flat.samplePointsInside(out, 4, UTgetInterrupt()), 0);
    GU_Detail empty;
    EXPECT_EQ(empty.samplePointsInside(out, 4, UTgetInterrupt()), 0);
}

namespace {

// Stops the operation at its first poll.
void stopAtFirstPoll(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL)
        me->interrupt(0);
}

} // namespace

// An interrupt ends the sampling with the points found inside so far. An
// interrupt at the poll after 256 misses stores the candidate being tested
// in the next entry, as the sampler's steps say; it failed the inside test,
// so it is not counted, and the tensor never sees it.
TEST(GU_RigidBodyTest, AnInterruptKeepsOnlyPointsFoundInside)
{
    struct Case {
        const char *name;
        bool sparse;  // two tiny cubes far apart: nearly every draw misses
        int produced;
    } cases[] = {{"the poll after the first stored point", false, 1},
                 {"the poll after 256 misses", true, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        if (c.sparse) {
            d.box(0, 0.01f, 0, 0.01f, 0, 0.01f, 0, 0, 0, 0, 1, 0, UTgetInterrupt());
            d.box(100, 100.01f, 100, 100.01f, 100, 100.01f, 0, 0, 0, 0, 1, 0,
                  UTgetInterrupt());
        } else {
            cube(d, UT_Vector3(0, 0, 0));
        }
        UT_Interrupt intr;
        intr.setEnabled(1, 0);
        intr.setCallback(stopAtFirstPoll);
        ASSERT_TRUE(intr.opStart("sampling"));
        const UT_Vector3 unset(-7, -7, -7);
        std::vector<UT_Vector3> out(8, unset);
        EXPECT_EQ(d.samplePointsInside(out.data(), 8, &intr), c.produced);
        intr.opEnd();
        // Only the entry below the points produced is written, and only
        // by the stop after 256 misses: a candidate drawn in the box.
        const int written = c.sparse ? 1 : 0;
        for (int i = 0; i < 8 - c.produced - written; i++)
            EXPECT_TRUE(out[size_t(i)] == unset) << i;
        if (written) {
            const UT_Vector3 &p = out[size_t(7 - c.produced)];
            for (int k = 0; k < 3; k++) {
                EXPECT_GE(p[k], 0.0f);
                EXPECT_LE(p[k], 100.01f);
            }
        }
        for (int i = 8 - c.produced; i < 8; i++)
            for (int k = 0; k < 3; k++) {
                EXPECT_GE(out[size_t(i)][k], -0.5f);
                EXPECT_LE(out[size_t(i)][k], 0.5f);
            }
    }
}
