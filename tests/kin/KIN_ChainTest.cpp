/*
 * Checks how a KIN_Chain stores bones and joint limits, computes its forward pose, and creates,
 * keeps or drops the solver it caches. Most tests walk a table of cases, each under a SCOPED_TRACE
 * so that a failure names its row. The limit tests build KIN_BoneLimits directly, while the pose
 * test compares chains with frames computed by an external Python. The solver tests share one
 * order: solve once by name so that a solver is cached, change or copy the chain, then see whether
 * getSolver() is null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kin/KIN_Solver.h"
#include "tests/kin/KinTestFk.h"

using kintest::makeChain;

TEST(KIN_ChainTest, LimitsConstruction)
{
    // Inputs for axis 0, followed by the values the constructor must derive from them.
    struct Case {
        const char *what;
        float range[2], damp, rolloff;
        float min, max, dampLow, dampHigh, roll;
    };
    // A damping zone starts damp degrees inside each limit: {90, -30} sorts to -30..90, and damp
    // 10 puts the starts at -30 + 10 = -20 and 90 - 10 = 80. In the last row the starts would
    // cross at 20 and -20, so both take 10 - 30 = -20, which lies below min.
    const Case cases[] = {
        {"defaults", {-180, 180}, 0, 1, -180, 180, -180, 180, 1},
        {"high-low range is sorted", {90, -30}, 10, 1, -30, 90, -20, 80, 1},
        {"negative damping counts 0", {-90, 90}, -5, 1, -90, 90, -90, 90, 1},
        {"rolloff 0 becomes 0.0001", {-90, 90}, 0, 0, -90, 90, -90, 90, 0.0001f},
        // A synth's expression can give NaN: it is no rolloff of at least
        // 0.0001, and would turn every damped angle into NaN.
        {"NaN rolloff becomes 0.0001", {-90, 90}, 0, std::nanf(""), -90, 90, -90, 90, 0.0001f},
        {"overlapping zones meet at max - damp", {-10, 10}, 30, 1, -10, 10, -20, -20, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const float other[2] = {-45, 45};
        const float damp[2] = {c.damp, c.damp};
        const float roll[2] = {c.rolloff, c.rolloff};
        KIN_BoneLimits l(c.range, other, damp, roll);
        // Only axis 0 takes its range from the table. Axis 1 gets the fixed -45..45, so the checks
        // after the loop show that the two ranges are not mixed up.
        for (int a = 0; a < 1; ++a) {
            EXPECT_FLOAT_EQ(l.min[a], c.min);
            EXPECT_FLOAT_EQ(l.max[a], c.max);
            EXPECT_FLOAT_EQ(l.dampLow[a], c.dampLow);
            EXPECT_FLOAT_EQ(l.dampHigh[a], c.dampHigh);
            EXPECT_FLOAT_EQ(l.rolloff[a], c.roll);
        }
        EXPECT_FLOAT_EQ(l.min[1], -45);
        EXPECT_FLOAT_EQ(l.max[1], 45);
    }
}

TEST(KIN_ChainTest, Constrain)
{
    struct Case {
        const char *what;
        float range[2], damp, rolloff, angle, delta, expect;
    };
    // With range -90..90 and damp 30 the zones start at -60 and 60. Moving 50 by 20 spends 10
    // degrees freely up to 60 and scales the other 10 by 0.5, giving 65. From 70, which is already
    // inside, all 10 degrees are halved, giving 75. From 80, 40 is halved to reach 100, and the
    // clamp brings it to 90. Without limits in the way, 170 + 30 = 200 wraps to -160.
    const Case cases[] = {
        {"target wraps before any zone", {-180, 180}, 0, 1, 170, 30, -160},
        {"wrapped target is then clamped", {-90, 90}, 0, 1, 170, 30, -90},
        {"free move", {-90, 90}, 30, 0.5f, 10, 20, 30},
        {"entering the upper zone scales the part past its start", {-90, 90}, 30, 0.5f, 50, 20, 65},
        {"inside the upper zone scales the whole move", {-90, 90}, 30, 0.5f, 70, 10, 75},
        {"entering the lower zone", {-90, 90}, 30, 0.5f, -50, -20, -65},
        {"leaving a zone is not damped", {-90, 90}, 30, 0.5f, 70, -20, 50},
        {"damped move still clamps", {-90, 90}, 30, 0.5f, 80, 40, 90},
        {"min = max holds the angle", {25, 25}, 0, 1, 25, -70, 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const float damp[2] = {c.damp, c.damp};
        const float roll[2] = {c.rolloff, c.rolloff};
        // Both axes get the same limits, so one expected value serves both and shows that the axis
        // index makes no difference to the rule.
        KIN_BoneLimits l(c.range, c.range, damp, roll);
        EXPECT_FLOAT_EQ(l.constrain(0, c.angle, c.delta), c.expect);
        EXPECT_FLOAT_EQ(l.constrain(1, c.angle, c.delta), c.expect);
    }
}

// Tips and joint frames of chains agree with scipy's Rotation (and KDL).
TEST(KIN_ChainTest, TipsAndJointsMatchReference)
{
    // A machine without the reference tools skips the test instead of failing it. GTEST_SKIP
    // returns from the test body, so nothing below runs.
    if (!kintest::havePython())
        GTEST_SKIP() << "/usr/bin/python3 with numpy and scipy is not available";
    // Each row is a bone as length, rx, ry, rz, with the angles in degrees. The empty table covers
    // a chain without bones, which must still have a tip.
    const std::vector<std::vector<std::vector<float>>> tables = {
        {},
        {{2, 0, 0, 0}},
        {{2, 0, 0, 0}, {1, 90, 0, 0}},
        {{1.5f, 30, -20, 10}, {0.7f, -45, 60, 5}, {2.2f, 10, 170, -90}},
        {{1, 0, 90, 0}, {1, 0, 0, 90}, {1, 90, 0, 0}, {1, -120, 33, 47}, {0.3f, 5, 5, 5}},
    };
    std::vector<KIN_Chain> chains;
    for (const auto &t : tables)
        chains.push_back(makeChain(t));
    // The addresses are taken only once chains is full: a push_back that reallocates the vector
    // would leave earlier pointers dangling.
    std::vector<const KIN_Chain *> ptrs;
    for (const KIN_Chain &c : chains)
        ptrs.push_back(&c);
    const auto ref = kintest::referencePoses(ptrs);
    ASSERT_EQ(ref.size(), chains.size());
    for (size_t k = 0; k < chains.size(); ++k) {
        SCOPED_TRACE(k);
        const KIN_Chain &c = chains[k];
        UT_Vector3 tip;
        c.getEndPosition(tip);
        EXPECT_LT(kintest::dist(tip, ref[k].tip), 1e-5f);
        std::vector<UT_Vector3> p, x, y, z;
        c.getJoints(p, x, y, z);
        // Fatal on a mismatch, because the loop below indexes the reference by the chain's own
        // joint count.
        ASSERT_EQ(p.size(), ref[k].joints.size());
        for (size_t j = 0; j < p.size(); ++j) {
            SCOPED_TRACE(j);
            EXPECT_LT(kintest::dist(p[j], ref[k].joints[j]), 1e-5f);
            // The reference axes lie in one flat list, three per joint in the order x, y, z, so
            // joint 2 uses entries 6, 7 and 8.
            EXPECT_LT(kintest::dist(x[j], ref[k].axes[3 * j]), 1e-5f);
            EXPECT_LT(kintest::dist(y[j], ref[k].axes[3 * j + 1]), 1e-5f);
            EXPECT_LT(kintest::dist(z[j], ref[k].axes[3 * j + 2]), 1e-5f);
        }
    }
}

TEST(KIN_ChainTest, CopyClonesLimitsAndLeavesTheSolver)
{
    KIN_Chain a = makeChain({{1, 10, 20, 30}, {2, 0, 0, 0}});
    const float r[2] = {-30, 30}, d[2] = {0, 0}, ro[2] = {1, 1};
    a.setLimits(0, std::make_unique<KIN_BoneLimits>(r, r, d, ro));
    KIN_SolveRequest req;
    KIN_Chain posed;
    // Run only to give the chain a cached solver; otherwise the null solver in the copy would
    // prove nothing.
    a.solve("rest", req, posed);
    ASSERT_NE(a.getSolver(), nullptr);

    KIN_Chain b(a);
    EXPECT_EQ(b.getSolver(), nullptr);
    ASSERT_NE(b.getLimits(0), nullptr);
    // Different addresses show a deep clone: each chain owns its limits through a unique_ptr, so
    // two chains must not share one object.
    EXPECT_NE(b.getLimits(0), a.getLimits(0));
    EXPECT_FLOAT_EQ(b.getLimits(0)->max[0], 30);
    EXPECT_EQ(b.getLimits(1), nullptr);
    EXPECT_FLOAT_EQ(b.getBone(0)->rz, 30);
    EXPECT_EQ(b.getBone(1)->flag, 1);

    // Same count: values copied, the cached solver stays.
    KIN_Chain c = makeChain({{5, 1, 1, 1}, {5, 1, 1, 1}});
    // The source has no limits, so bone 0 loses its own. The "rest" solver survives although the
    // angles change, whereas the same kind of change made through setBone discards it.
    a = c;
    EXPECT_NE(a.getSolver(), nullptr);
    EXPECT_EQ(a.getLimits(0), nullptr);
    EXPECT_FLOAT_EQ(a.getBone(1)->length, 5);
    // Another count: the bone list is replaced and the solver goes.
    a = makeChain({{1, 0, 0, 0}});
    EXPECT_EQ(a.getSolver(), nullptr);
    EXPECT_EQ(a.getBoneCount(), 1);
    // An index outside the chain, whether one past the end, negative or far beyond, answers null,
    // so callers can test the result instead of checking the range first.
    EXPECT_EQ(a.getBone(1), nullptr);
    EXPECT_EQ(a.getBone(-1), nullptr);
    EXPECT_EQ(a.getLimits(7), nullptr);
}

// Which changes of the chain discard a cached solver.
TEST(KIN_ChainTest, ChangesDiscardTheCachedSolver)
{
    struct Case {
        const char *what;
        const char *solver;
        float length, rx, value;
        int flag;
        bool keeps;
    };
    // Bone 0 starts with length 1, rx 10, value 1 and flag 0, and each row changes just one of
    // these. The outcome depends on the solver: a new length or rotation discards "inverse" but
    // not "constraint", while a new flag discards both.
    const Case cases[] = {
        {"rotation below 1e-5", "inverse", 1, 10.000001f, 1, 0, true},
        {"rotation", "inverse", 1, 10.5f, 1, 0, false},
        {"length", "inverse", 1.5f, 10, 1, 0, false},
        {"dampening value", "inverse", 1, 10, 0.5f, 0, true},
        {"carried flag", "inverse", 1, 10, 1, 9, false},
        {"rotation, constraint", "constraint", 1, 40, 1, 0, true},
        {"length, constraint", "constraint", 3, 10, 1, 0, true},
        {"carried flag, constraint", "constraint", 1, 10, 1, 9, false},
        {"rotation, rest", "rest", 1, 40, 1, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KIN_Chain chain = makeChain({{1, 10, 0, 0, 1}, {1, 10, 0, 0, 1}});
        // Matches the flag that most rows pass to setBone, so that in those rows the flag does not
        // count as a change.
        chain.getBone(0)->flag = 0;
        KIN_SolveRequest req;
        KIN_Chain out;
        chain.solve(c.solver, req, out);
        // Read only ahead of setBone, which may discard the solver this points to.
        const KIN_Solver *before = chain.getSolver();
        ASSERT_NE(before, nullptr);
        EXPECT_STREQ(before->getName(), c.solver);
        chain.setBone(0, c.length, UT_Vector3(c.rx, 0, 0), c.value, c.flag);
        EXPECT_EQ(chain.getSolver() != nullptr, c.keeps);
    }
}

TEST(KIN_ChainTest, RegistryAndUnnamedSolvers)
{
    const auto &reg = KINgetSolverRegistry();
    ASSERT_EQ(reg.size(), 4u);
    const char *names[] = {"constraint", "inverse", "rest", "curve"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(reg[i].name, names[i]);

    // "Inverse" differs from a registered name only in case, so the lookup must be case-sensitive.
    for (const char *name : {"none", "capture", "Inverse", ""}) {
        SCOPED_TRACE(name);
        KIN_Chain chain = makeChain({{1, 10, 20, 30}, {2, 40, 50, 60}});
        // Starts with another bone count and length, so the checks below pass only if the solve
        // replaces its contents.
        KIN_Chain out = makeChain({{9, 0, 0, 0}});
        KIN_SolveRequest req;
        req.inverse.target.assign(0, 3, 0);
        // With no solver to run, the call still answers 1 and hands the chain's own pose to out,
        // whatever target was requested.
        EXPECT_EQ(chain.solve(name, req, out), 1);
        EXPECT_EQ(chain.getSolver(), nullptr);
        ASSERT_EQ(out.getBoneCount(), 2);
        EXPECT_FLOAT_EQ(out.getBone(1)->ry, 50);
        EXPECT_FLOAT_EQ(out.getBone(1)->length, 2);
        // Solving into itself changes nothing.
        EXPECT_EQ(chain.solve(name, req, chain), 1);
        EXPECT_FLOAT_EQ(chain.getBone(0)->rz, 30);
    }
}

// The angle setters and a recount reach the cached solver ("rest" answers 1
// to a rotation and to a recount); a change below 1e-5 and a count that
// stays the same notify nothing. The new values are stored either way.
TEST(KIN_ChainTest, AngleSettersAndRecountNotifyTheSolver)
{
    // The change is a plain function pointer, which the lambdas in the table convert to because
    // they capture nothing.
    struct Case {
        const char *what;
        void (*change)(KIN_Chain &);
        bool keeps;
        float rx, ry, rz; // bone 0 afterwards
    };
    // The second argument of setAngle picks the axis: 1 is ry and 2 is rz. Setting the count to 2
    // again leaves the bones alone, while going from 2 to 3 resets even bone 0 to zero angles.
    const Case cases[] = {
        {"setAngle below 1e-5", [](KIN_Chain &c) { c.setAngle(0, 1, 20.000001f); }, true, 10, 20.000001f, 30},
        {"setAngle", [](KIN_Chain &c) { c.setAngle(0, 2, 31); }, false, 10, 20, 31},
        {"setRotation below 1e-5",
         [](KIN_Chain &c) { c.setRotation(0, UT_Vector3(10.000001f, 20, 30)); }, true, 10.000001f, 20, 30},
        {"setRotation", [](KIN_Chain &c) { c.setRotation(0, UT_Vector3(10, 20, -30)); }, false, 10, 20, -30},
        {"same count", [](KIN_Chain &c) { c.setBoneCount(2); }, true, 10, 20, 30},
        {"recount", [](KIN_Chain &c) { c.setBoneCount(3); }, false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KIN_Chain chain = makeChain({{1, 10, 20, 30}, {2, 0, 0, 0}});
        KIN_SolveRequest req;
        KIN_Chain out;
        chain.solve("rest", req, out);
        ASSERT_NE(chain.getSolver(), nullptr);
        c.change(chain);
        EXPECT_EQ(chain.getSolver() != nullptr, c.keeps);
        EXPECT_FLOAT_EQ(chain.getBone(0)->rx, c.rx);
        EXPECT_FLOAT_EQ(chain.getBone(0)->ry, c.ry);
        EXPECT_FLOAT_EQ(chain.getBone(0)->rz, c.rz);
    }
}
