// The chain solvers under a synth's extreme finite numbers: huge and tiny
// lengths, far targets, wild rest angles, long chains and extreme dampening
// or tolerance. Every solve ends (the test would hang otherwise) and every
// angle it hands back is finite, so that no NaN or infinity reaches the bones
// the channel operator poses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kin/KIN_Solvers.h"
#include "tests/kin/KinTestFk.h"
#include "util/UT_Budget.h"

namespace {

// count bones of one length and rest rotation.
KIN_Chain uniformChain(int count, float length, float rest, float damp = 1.0f)
{
    std::vector<std::vector<float>> bones(size_t(count), {length, rest, -rest, rest, damp});
    return kintest::makeChain(bones);
}

void expectFiniteAngles(const KIN_Chain &out)
{
    for (int i = 0; i < out.getBoneCount(); ++i) {
        const KIN_Bone *b = out.getBone(i);
        ASSERT_TRUE(std::isfinite(b->rx) && std::isfinite(b->ry) && std::isfinite(b->rz))
            << "bone " << i << ": " << b->rx << " " << b->ry << " " << b->rz;
    }
}

} // namespace

TEST(KIN_HostileTest, ExtremeFiniteChainsSolveToFiniteAngles)
{
    const float huge = 3e38f, far = 1e30f;
    struct Case {
        const char *what;
        const char *solver;
        int bones;
        float length;
        float rest;
        UT_Vector3 target;
        float twist;
        float dampen;
        float tolerance;
    };
    const Case cases[] = {
        {"two huge bones, far target", "inverse", 2, huge, 0, UT_Vector3(far, far, far), 0, 0, 0.01f},
        {"two tiny bones", "inverse", 2, 1e-30f, 0, UT_Vector3(1, 1, 1), 0, 0, 0.01f},
        {"wild rest angles and twist", "inverse", 3, 1, huge, UT_Vector3(1, 2, 3), huge, 1, 0.01f},
        {"target at the largest float", "inverse", 4, 1, 0, UT_Vector3(huge, -huge, huge), 0, 0,
         0.01f},
        {"negative dampening", "inverse", 2, 1, 0, UT_Vector3(0, 1, 1), 0, -huge, 0.01f},
        {"constraint on huge bones", "constraint", 8, huge, 45, UT_Vector3(far, 0, 0), 0, 0, 0.01f},
        {"constraint with no tolerance", "constraint", 8, 1, 10, UT_Vector3(100, 0, 0), 0, 0, 0},
        {"constraint with a huge tolerance", "constraint", 8, 1, 10, UT_Vector3(1, 1, 0), 0, 0,
         huge},
        {"long constraint chain", "constraint", 2000, 1e-3f, 1, UT_Vector3(far, far, 0), 0, 0,
         1e-30f},
        {"long inverse chain", "inverse", 2000, huge, 90, UT_Vector3(1, 1, 1), 0, 0, 0.01f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KIN_Chain chain = uniformChain(c.bones, c.length, c.rest);
        KIN_SolveRequest req;
        req.inverse.target = c.target;
        req.inverse.twist = c.twist;
        req.inverse.dampen = c.dampen;
        req.constraint.target = c.target;
        req.constraint.tolerance = c.tolerance;
        req.constraint.dampen = c.dampen;
        KIN_Chain out;
        chain.solve(c.solver, req, out);
        ASSERT_EQ(out.getBoneCount(), c.bones);
        expectFiniteAngles(out);
    }
}

TEST(KIN_HostileTest, ExtremeFiniteCurvesLayBonesWithFiniteAngles)
{
    const float huge = 3e38f;
    struct Case {
        const char *what;
        std::vector<UT_Vector3> points;
        UT_Vector3 extend;
        int closed;
    };
    const Case cases[] = {
        {"points at the largest float", {UT_Vector3(-huge, 0, 0), UT_Vector3(huge, huge, 0)},
         UT_Vector3(1, 1, 1), 0},
        {"one point repeated", std::vector<UT_Vector3>(1000, UT_Vector3(1, 2, 3)), UT_Vector3(1, 1, 1),
         1},
        {"a huge extension", {UT_Vector3(0, 0, 0), UT_Vector3(0, 1e-30f, 0)},
         UT_Vector3(huge, huge, huge), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KIN_Chain chain = uniformChain(16, 1e30f, 0);
        KIN_SolveRequest req;
        req.curve.points = c.points;
        req.curve.extend = c.extend;
        req.curve.closed = c.closed;
        KIN_Chain out;
        chain.solve("curve", req, out);
        ASSERT_EQ(out.getBoneCount(), 16);
        expectFiniteAngles(out);
    }
}

// A solve charged to a frame budget: a long chain that the solvers would
// pose for seconds stops once the budget's seconds are spent and answers
// 0, leaving finite angles; a short chain under the same budget solves.
TEST(KIN_HostileTest, SolversStopAtTheFrameBudget)
{
    UT_FrameBudget budget;
    budget.setLimits(0, 0.02);
    KIN_CurveData curve;
    // A zigzag far from the chain: every bone tries every segment.
    for (int k = 0; k < 200000; ++k)
        curve.points.emplace_back(10.0f, 1e-3f * float(k % 2), 1e-6f * float(k));
    for (const char *solver : {"inverse", "constraint", "curve"}) {
        SCOPED_TRACE(solver);
        KIN_SolveRequest req;
        req.budget = &budget;
        req.inverse.target = UT_Vector3(1, 1.5f, -0.5f);
        req.constraint.target = req.inverse.target;
        req.constraint.tolerance = 1e-30f;
        req.curve = curve;
        KIN_Chain chain = uniformChain(2000, 1e-3f, 1);
        KIN_Chain out;
        budget.start(0.0);
        budget.beginCook(0.0);
        EXPECT_EQ(chain.solve(solver, req, out), 0);
        budget.endCook();
        EXPECT_TRUE(budget.isExceeded());
        expectFiniteAngles(out);

        // A short chain along a short curve.
        KIN_Chain shortChain = uniformChain(3, 1, 10);
        req.curve.points.resize(2);
        budget.start(0.0);
        budget.beginCook(0.0);
        EXPECT_EQ(shortChain.solve(solver, req, out), 1);
        budget.endCook();
        EXPECT_FALSE(budget.isExceeded());
    }
}

// A target that moves every frame gives every solve a new distance to store
// a pose at: the poses of a long chain are held to 16 MB, and a pose found
// before the budget filled is still restored.
TEST(KIN_HostileTest, PoseCacheStaysWithinItsBudget)
{
    const int n = 2048;
    KIN_Chain chain;
    chain.setBoneCount(n);
    for (int i = 0; i < n; ++i)
        chain.setBone(i, 0.01f, UT_Vector3(1, 0, 0), 1, 0);
    KIN_PoseCache cache;
    cache.add(5, chain);
    const size_t entry = (1 + 3 * size_t(n)) * sizeof(float);
    for (int k = 1; k <= 2000; ++k) {
        chain.setRotation(0, UT_Vector3(float(k % 90), 0, 0));
        cache.store(5, 5 + k * 0.001f, chain);
    }
    EXPECT_LE(cache.size() * entry, size_t(16) << 20);
    EXPECT_GT(cache.size(), 100u);
    KIN_Chain back;
    back.setBoneCount(n);
    cache.restore(5, 5 + 7 * 0.001f, back);
    EXPECT_FLOAT_EQ(back.getBone(0)->rx, 7);
}
