#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kin/KIN_Solvers.h"
#include "tests/kin/KinTestFk.h"

using kintest::dist;
using kintest::makeChain;

namespace {

float reachOf(const KIN_Chain &c)
{
    float r = 0;
    for (int i = 0; i < c.getBoneCount(); ++i)
        r += c.getBone(i)->length;
    return r;
}

KIN_SolveRequest inverseTo(const UT_Vector3 &t)
{
    KIN_SolveRequest r;
    r.inverse.target = t;
    return r;
}

// The joints and axes of chain BONES solved by "inverse" for TARGET with a
// twist affector at AFFECTOR.
struct Posed {
    std::vector<UT_Vector3> p, x, y, z;
};
Posed solveWithAffector(const std::vector<std::vector<float>> &bones, const UT_Vector3 &target,
                        const UT_Vector3 &affector)
{
    KIN_Chain chain = makeChain(bones);
    KIN_SolveRequest req = inverseTo(target);
    req.inverse.twistAffector = affector;
    req.inverse.hasTwistAffector = 1;
    KIN_Chain out;
    chain.solve("inverse", req, out);
    Posed r;
    out.getJoints(r.p, r.x, r.y, r.z);
    return r;
}

} // namespace

TEST(KIN_SolverTest, TwoBoneElbowByTheLawOfCosines)
{
    struct Case {
        const char *what;
        UT_Vector3 target;
        float elbowDeg;
    };
    const Case cases[] = {
        {"fully stretched at d = L1 + L2", UT_Vector3(0, 4, 0), 0},
        {"folded at d = 0", UT_Vector3(0, 0, 0), 180},
        // Bones of 2: cos = (4 + 4 - d^2) / 8, the elbow pi minus its angle.
        {"right angle at d = 2 sqrt 2", UT_Vector3(0, 2 * std::sqrt(2.0f), 0), 90},
        {"equilateral at d = 2", UT_Vector3(2, 0, 0), 120},
        {"d = 3: cos -1/8", UT_Vector3(0, 0, -3), 82.819244f},  // 180 - acos(-1/8) degrees
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KIN_Chain chain = makeChain({{2, 0, 0, 0}, {2, 0, 0, 0}});
        KIN_Chain out;
        KIN_SolveRequest req = inverseTo(c.target);
        EXPECT_EQ(chain.solve("inverse", req, out), 1);
        const KIN_Bone *b1 = out.getBone(1);
        EXPECT_NEAR(std::fabs(b1->rx), c.elbowDeg, 1e-3);
        EXPECT_NEAR(b1->ry, 0, 1e-4);
        UT_Vector3 tip;
        out.getEndPosition(tip);
        EXPECT_LT(dist(tip, c.target), 1e-3f);
    }
}

// "inverse" puts the tip within 0.001 R of reachable targets on random
// chains of 2 to 8 bones; the posed angles are checked by the Python
// forward kinematics, not by the library's own.
//
// The iterative solve applies an accepted step as R(angles) x R(step), the
// order its prediction used, about the joint axes its Jacobian measured.
// Applied the other way round, R(step) x R(angles), the step turns each bone
// about its own rotated axes instead, the tip does not go where the step
// was accepted for, and six of these forty chains end units away from the
// target (up to 7.1 against a tolerance of 0.009), so that order is not
// used.
TEST(KIN_SolverTest, InverseReachesTargetsOnRandomChains)
{
    if (!kintest::havePython())
        GTEST_SKIP() << "/usr/bin/python3 with numpy and scipy is not available";
    std::mt19937 rng(81);
    std::uniform_real_distribution<float> len(0.3f, 2.0f), ang(-60, 60), unit(-1, 1),
        frac(0.15f, 0.95f);
    std::vector<KIN_Chain> outs;
    std::vector<UT_Vector3> targets;
    std::vector<float> reaches;
    for (int k = 0; k < 40; ++k) {
        const int n = 2 + k % 7;
        std::vector<std::vector<float>> bones;
        for (int i = 0; i < n; ++i)
            bones.push_back({len(rng), ang(rng), ang(rng), ang(rng)});
        KIN_Chain chain = makeChain(bones);
        float R = reachOf(chain), longest = 0;
        for (auto &b : bones)
            longest = std::max(longest, b[0]);
        float Rmin = std::max(0.0f, 2 * longest - R);
        UT_Vector3 dir(unit(rng), unit(rng), unit(rng));
        if (dir.length2() < 1e-3)
            dir.assign(0, 1, 0);
        dir.normalize();
        float d = Rmin + (R - Rmin) * frac(rng);
        UT_Vector3 target = dir * d;
        KIN_Chain out;
        KIN_SolveRequest req = inverseTo(target);
        chain.solve("inverse", req, out);
        outs.push_back(out);
        targets.push_back(target);
        reaches.push_back(R);
    }
    std::vector<const KIN_Chain *> ptrs;
    for (const KIN_Chain &c : outs)
        ptrs.push_back(&c);
    const auto ref = kintest::referencePoses(ptrs);
    ASSERT_EQ(ref.size(), outs.size());
    for (size_t k = 0; k < outs.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_LE(dist(ref[k].tip, targets[k]), 0.001f * reaches[k] + 1e-5f)
            << outs[k].getBoneCount() << " bones";
    }
}

TEST(KIN_SolverTest, InverseBeyondReachAndSoftReach)
{
    struct Case {
        const char *what;
        int bones;
        float targetDist, dampen, expectDist;
    };
    // Reach R = 4 for every chain.
    const Case cases[] = {
        {"two bones beyond reach", 2, 9, 0, 4},
        {"four bones beyond reach: R - 1e-5 R", 4, 9, 0, 4 - 4e-5f},
        {"two bones, dampening 1 at R: R - R/8", 2, 4, 1, 3.5f},
        {"two bones, dampening 1 below R - R/2: unchanged", 2, 1.5f, 1, 1.5f},
        // D = 2, v = 0.5: d = 4 - (0.5 - 2)^2 / 4.
        {"two bones, dampening 0.5 inside the zone", 2, 3.5f, 0.5f, 3.4375f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<float>> bones(c.bones, {4.0f / c.bones, 0, 0, 0});
        KIN_Chain chain = makeChain(bones);
        KIN_SolveRequest req = inverseTo(UT_Vector3(c.targetDist, 0, 0));
        req.inverse.dampen = c.dampen;
        KIN_Chain out;
        chain.solve("inverse", req, out);
        UT_Vector3 tip;
        out.getEndPosition(tip);
        EXPECT_NEAR(tip.length(), c.expectDist, 0.001 * 4);
        EXPECT_NEAR(tip[1], 0, 1e-3);
        EXPECT_NEAR(tip[2], 0, 1e-3);
        EXPECT_GT(tip[0], 0);
    }
}

// Zero-angle bones get rx = 1, so a straight chain bends in its X plane.
TEST(KIN_SolverTest, StraightChainBendsAboutX)
{
    KIN_Chain chain = makeChain({{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}});
    KIN_SolveRequest req = inverseTo(UT_Vector3(0, 0, -2.5f));
    KIN_Chain out;
    chain.solve("inverse", req, out);
    UT_Vector3 tip;
    out.getEndPosition(tip);
    EXPECT_LT(dist(tip, UT_Vector3(0, 0, -2.5f)), 0.004f);
    std::vector<UT_Vector3> p, x, y, z;
    out.getJoints(p, x, y, z);
    for (size_t j = 0; j < p.size(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(p[j][0], 0, 1e-4);
    }
    EXPECT_GT(std::fabs(out.getBone(1)->rx), 1.5f);
}

// A twist turns the bend plane about the target direction; the tip stays.
TEST(KIN_SolverTest, TwistTurnsTheBendPlane)
{
    const UT_Vector3 target(0, 0, -3);
    KIN_Chain out0, out90;
    {
        KIN_Chain chain = makeChain({{2, 0, 0, 0}, {2, 0, 0, 0}});
        KIN_SolveRequest req = inverseTo(target);
        chain.solve("inverse", req, out0);
    }
    {
        KIN_Chain chain = makeChain({{2, 0, 0, 0}, {2, 0, 0, 0}});
        KIN_SolveRequest req = inverseTo(target);
        req.inverse.twist = 90;
        chain.solve("inverse", req, out90);
    }
    std::vector<UT_Vector3> p0, p9, x, y, z;
    out0.getJoints(p0, x, y, z);
    out90.getJoints(p9, x, y, z);
    EXPECT_LT(dist(p0[2], target), 1e-3f);
    EXPECT_LT(dist(p9[2], target), 1e-3f);
    // The elbow turned by 90 degrees about -Z: (x, y) -> (y, -x).
    EXPECT_NEAR(p9[1][0], p0[1][1], 1e-3);
    EXPECT_NEAR(p9[1][1], -p0[1][0], 1e-3);
    EXPECT_NEAR(p9[1][2], p0[1][2], 1e-3);

    // A twist affector on the +X side pulls the elbow's side toward +X.
    KIN_Chain chain = makeChain({{2, 0, 0, 0}, {2, 0, 0, 0}});
    KIN_SolveRequest req = inverseTo(target);
    req.inverse.twistAffector.assign(5, 0, -1);
    req.inverse.hasTwistAffector = 1;
    KIN_Chain outA;
    chain.solve("inverse", req, outA);
    std::vector<UT_Vector3> pa;
    outA.getJoints(pa, x, y, z);
    EXPECT_LT(dist(pa[2], target), 1e-3f);
    EXPECT_NEAR(std::fabs(pa[1][1]), 0, 1e-3);
}

// A twist affector turns the bend toward its side also when the first bone
// lies almost along the target axis (a nearly stretched chain: |t . b| above
// 0.99), where the angle is measured on a copy of the chain bent further.
TEST(KIN_SolverTest, TwistAffectorNearFullReach)
{
    struct Case {
        const char *what;
        float target;
        UT_Vector3 affector;
        int side; // the elbow's axis that points at the affector
    } cases[] = {
        {"bent: measured on the chain", 3.0f, UT_Vector3(5, 0, -1), 0},
        {"nearly stretched: measured on a bent copy, +X", 3.99f, UT_Vector3(5, 0, -1), 0},
        {"nearly stretched: measured on a bent copy, +Y", 3.99f, UT_Vector3(0, 5, -1), 1},
        {"nearly stretched: measured on a bent copy, -X", 3.99f, UT_Vector3(-5, 0, -1), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const UT_Vector3 target(0, 0, -c.target);
        const std::vector<UT_Vector3> p =
            solveWithAffector({{2, 0, 0, 0}, {2, 0, 0, 0}}, target, c.affector).p;
        EXPECT_LT(dist(p[2], target), 1e-3f);
        const int other = 1 - c.side;
        const float want = c.affector[c.side] > 0 ? 1.0f : -1.0f;
        // The elbow leaves the axis on the affector's side, not across it.
        EXPECT_GT(p[1][c.side] * want, 0.05f);
        EXPECT_NEAR(p[1][other], 0, 1e-3);
    }
}

// A one-bone chain has no bend to turn: the affector turns the bone about
// its axis until the bone's Y axis (its direction turned a quarter about X,
// perpendicular to the bone) faces the affector's side of the target axis.
TEST(KIN_SolverTest, TwistAffectorTurnsAOneBoneChain)
{
    const UT_Vector3 target(0, 0, -2);
    struct Case {
        UT_Vector3 affector, yAxis;
    } cases[] = {{UT_Vector3(5, 0, -1), UT_Vector3(1, 0, 0)},
                 {UT_Vector3(0, -5, -1), UT_Vector3(0, -1, 0)},
                 {UT_Vector3(-3, 3, 0), UT_Vector3(-0.70710678f, 0.70710678f, 0)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.affector[0] << "," << c.affector[1]);
        const Posed r = solveWithAffector({{2, 10, 20, 0}}, target, c.affector);
        EXPECT_LT(dist(r.p[1], target), 1e-3f);
        EXPECT_LT(dist(r.y[1], c.yAxis), 1e-3f);
    }
}

TEST(KIN_SolverTest, ConstraintSolver)
{
    const float free[2] = {-180, 180}, zero[2] = {0, 0}, one[2] = {1, 1};
    auto limited = [&](KIN_Chain &c) {
        for (int i = 0; i < c.getBoneCount(); ++i)
            c.setLimits(i, std::make_unique<KIN_BoneLimits>(free, free, zero, one));
    };
    // The tip already inside the box: no sweep, the pose is kept.
    {
        KIN_Chain chain = makeChain({{1, 20, 10, 0}, {1, 30, 0, 0}, {1, -10, 5, 0}});
        limited(chain);
        UT_Vector3 tip;
        chain.getEndPosition(tip);
        KIN_SolveRequest req;
        req.constraint.target = tip + UT_Vector3(0.001f, 0, 0);
        req.constraint.tolerance = 0.01f;
        KIN_Chain out;
        chain.solve("constraint", req, out);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(out.getBone(i)->rx, chain.getBone(i)->rx);
            EXPECT_FLOAT_EQ(out.getBone(i)->ry, chain.getBone(i)->ry);
        }
    }
    // Reachable targets are reached, with or without limits objects. The
    // sweep asks every bone's limits for its new angle; a chain loaded from
    // a synth may carry bones without any, and asking nothing would crash
    // the cook, so such a bone turns freely (as if its range were the full
    // turn).
    for (bool withLimits : {true, false}) {
        SCOPED_TRACE(withLimits ? "limits" : "no limits");
        KIN_Chain chain = makeChain({{1, 20, 10, 0}, {1, 30, 0, 0}, {1, -10, 5, 0}});
        if (withLimits)
            limited(chain);
        KIN_SolveRequest req;
        req.constraint.target.assign(1.2f, 0.8f, -1.5f);
        req.constraint.tolerance = 0.001f;
        KIN_Chain out;
        chain.solve("constraint", req, out);
        UT_Vector3 tip;
        out.getEndPosition(tip);
        EXPECT_LT(dist(tip, req.constraint.target), 0.01f);
    }
    // A bone whose range is a single angle keeps it.
    {
        KIN_Chain chain = makeChain({{1, 20, 10, 0}, {1, 30, 0, 0}, {1, -10, 5, 0}});
        limited(chain);
        const float fixed[2] = {30, 30};
        chain.setLimits(1, std::make_unique<KIN_BoneLimits>(fixed, free, zero, one));
        KIN_SolveRequest req;
        req.constraint.target.assign(-1, 1, -1);
        req.constraint.tolerance = 0.001f;
        KIN_Chain out;
        chain.solve("constraint", req, out);
        EXPECT_FLOAT_EQ(out.getBone(1)->rx, 30);
    }
}

// The working chain carries its X and Y angles from one solve to the next,
// and a solve that never settles (a tolerance of 0: no sweep can move the
// tip by strictly less than nothing) outputs the pose before it and takes
// the working chain back there, so the next solve, for the tip the first
// one reached, finds that tip already in the box and outputs the pose
// unchanged.
TEST(KIN_SolverTest, ConstraintKeepsItsPoseAcrossSolvesAndAfterNoSettling)
{
    const float free[2] = {-180, 180}, zero[2] = {0, 0}, one[2] = {1, 1};
    KIN_Chain chain = makeChain({{1, 20, 10, 0}, {1, 30, 0, 0}, {1, -10, 5, 0}});
    for (int i = 0; i < chain.getBoneCount(); ++i)
        chain.setLimits(i, std::make_unique<KIN_BoneLimits>(free, free, zero, one));
    auto angles = [](const KIN_Chain &c) {
        std::vector<float> a;
        for (int i = 0; i < c.getBoneCount(); ++i) {
            a.push_back(c.getBone(i)->rx);
            a.push_back(c.getBone(i)->ry);
        }
        return a;
    };
    const std::vector<float> rest = angles(chain);
    KIN_SolveRequest req;
    req.constraint.target.assign(1.2f, 0.8f, -1.5f);
    req.constraint.tolerance = 0.001f;
    KIN_Chain first;
    chain.solve("constraint", req, first);
    UT_Vector3 tip;
    first.getEndPosition(tip);
    ASSERT_LT(dist(tip, req.constraint.target), 0.01f);
    ASSERT_NE(angles(first), rest);

    KIN_SolveRequest never = req;
    never.constraint.target.assign(-1.0f, 1.0f, -1.0f);
    never.constraint.tolerance = 0.0f;
    KIN_Chain unsettled;
    chain.solve("constraint", never, unsettled);
    EXPECT_EQ(angles(unsettled), angles(first));

    KIN_SolveRequest back = req;
    back.constraint.target = tip;
    KIN_Chain again;
    chain.solve("constraint", back, again);
    EXPECT_EQ(angles(again), angles(first));
    EXPECT_EQ(angles(chain), rest);
}

// A target straight behind a bone: the projections onto the plane of
// each turning axis point in opposite directions, with no cross term, so
// the signed angle is a half turn (atan(0 / c) = 0 fails the test
// -(c cos x + s sin x) < tolerance, its partner pi passes). The bone flips
// over about its X axis and its tip lands on the target.
TEST(KIN_SolverTest, ConstraintTurnsAroundToATargetBehind)
{
    const float free[2] = {-180, 180}, zero[2] = {0, 0}, one[2] = {1, 1};
    struct Case {
        const char *what;
        UT_Vector3 target;
    } cases[] = {{"exactly behind", UT_Vector3(0, 0, 1)},
                 {"behind, a hair off the axis", UT_Vector3(0, 1e-9f, 1)}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        KIN_Chain chain = makeChain({{1, 0, 0, 0}});
        chain.setLimits(0, std::make_unique<KIN_BoneLimits>(free, free, zero, one));
        KIN_SolveRequest req;
        req.constraint.target = k.target;
        req.constraint.tolerance = 0.001f;
        KIN_Chain out;
        chain.solve("constraint", req, out);
        UT_Vector3 tip;
        out.getEndPosition(tip);
        EXPECT_LT(dist(tip, UT_Vector3(0, 0, 1)), 1e-3f);
        EXPECT_NEAR(std::fabs(out.getBone(0)->rx), 180, 1e-3);
    }
}

// "curve" lays every joint on the polyline, within 1e-4.
TEST(KIN_SolverTest, CurvePutsJointsOnThePolyline)
{
    struct Case {
        const char *what;
        std::vector<UT_Vector3> points;
        int closed;
        std::vector<float> lengths;
    };
    const Case cases[] = {
        {"line", {UT_Vector3(0, 0, 0), UT_Vector3(0, 0, -10)}, 0, {1, 2, 3}},
        {"bent", {UT_Vector3(0, 0, 0), UT_Vector3(0, 0, -2), UT_Vector3(3, 0, -2),
                  UT_Vector3(3, 4, -2)}, 0, {1.5f, 1, 2, 0.5f, 2.5f}},
        {"closed square", {UT_Vector3(0, 0, 0), UT_Vector3(2, 0, 0), UT_Vector3(2, 2, 0),
                           UT_Vector3(0, 2, 0)}, 1, {1, 1, 1, 1, 1, 1}},
    };
    auto onPolyline = [](const std::vector<UT_Vector3> &pts, bool closed,
                         const UT_Vector3 &p) {
        double best = 1e30;
        size_t segs = pts.size() - (closed ? 0 : 1);
        for (size_t s = 0; s < segs; ++s) {
            UT_Vector3 a = pts[s], b = pts[(s + 1) % pts.size()];
            UT_Vector3 ab = b - a;
            double t = (p - a).dot(ab) / ab.length2();
            t = std::max(0.0, std::min(1.0, t));
            best = std::min(best, (p - (a + ab * float(t))).length());
        }
        return best;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<float>> bones;
        for (float l : c.lengths)
            bones.push_back({l, 0, 0, 0});
        KIN_Chain chain = makeChain(bones);
        KIN_SolveRequest req;
        req.curve.points = c.points;
        req.curve.closed = c.closed;
        KIN_Chain out;
        EXPECT_EQ(chain.solve("curve", req, out), 1);
        std::vector<UT_Vector3> p, x, y, z;
        out.getJoints(p, x, y, z);
        for (size_t j = 0; j < p.size(); ++j) {
            SCOPED_TRACE(j);
            EXPECT_LT(onPolyline(c.points, c.closed, p[j]), 1e-4);
            if (j > 0) {
                EXPECT_NEAR(dist(p[j], p[j - 1]), c.lengths[j - 1], 1e-4);
            }
        }
    }
    // Past the end of an open curve the bones follow the straight ray of the
    // last segment's direction (scaled by the request's vector, here 1):
    // from the joint (sqrt 3, 0, -2) the last bone of 2.5 ends 2.5 further
    // along +X.
    {
        KIN_Chain chain = makeChain({{1, 0, 0, 0}, {2, 0, 0, 0}, {2.5f, 0, 0, 0}});
        KIN_SolveRequest req;
        req.curve.points = {UT_Vector3(0, 0, 0), UT_Vector3(0, 0, -2), UT_Vector3(2, 0, -2)};
        KIN_Chain out;
        EXPECT_EQ(chain.solve("curve", req, out), 1);
        std::vector<UT_Vector3> p, x, y, z;
        out.getJoints(p, x, y, z);
        const float r3 = std::sqrt(3.0f);
        EXPECT_LT(dist(p[1], UT_Vector3(0, 0, -1)), 1e-4f);
        EXPECT_LT(dist(p[2], UT_Vector3(r3, 0, -2)), 1e-4f);
        EXPECT_LT(dist(p[3], UT_Vector3(r3 + 2.5f, 0, -2)), 1e-4f);
    }
    // Fewer than two points leave the output as it was.
    KIN_Chain chain = makeChain({{1, 0, 0, 0}});
    KIN_Chain out = makeChain({{7, 1, 2, 3}});
    KIN_SolveRequest req;
    req.curve.points = {UT_Vector3(0, 0, -1)};
    chain.solve("curve", req, out);
    EXPECT_FLOAT_EQ(out.getBone(0)->length, 7);
}

// The smaller root of a bone's sphere on a segment counts only as a
// tangent, when the two roots lie within 1e-5 of each other. Here the
// segment runs 1000 units along y = 1 and ends at x = -0.01; the bone of
// length sqrt(1 + 0.008^2) from the origin meets its line at x = -0.008 and
// x = +0.008, the parameters 1 + 2e-6 (inside the tolerance) and 1 + 1.8e-5
// (past it), 1.6e-5 apart: no tangent, so the segment gives no root and the
// walk goes on to the straight continuation past its end, where the larger
// root is x = +0.008.
TEST(KIN_SolverTest, CurveTakesTheSmallerRootOnlyAtATangent)
{
    KIN_Chain chain;
    chain.setBoneCount(1);
    chain.setBone(0, std::sqrt(1.0f + 0.008f * 0.008f), UT_Vector3(0, 0, 0), 1, 0);
    KIN_SolveRequest req;
    req.curve.points = {UT_Vector3(-1000.01f, 1, 0), UT_Vector3(-0.01f, 1, 0)};
    KIN_Chain out;
    ASSERT_EQ(chain.solve("curve", req, out), 1);
    std::vector<UT_Vector3> p, x, y, z;
    out.getJoints(p, x, y, z);
    EXPECT_LT(dist(p[1], UT_Vector3(0.008f, 1, 0)), 1e-4f);
}

// A closed curve that lies wholly inside a bone's sphere offers no root:
// each segment offers a candidate (its end B, since its roots straddle it;
// its start A when both lie before it; the nearest point when the sphere
// misses the line) and the candidate whose projection onto the sphere lies
// nearest to it gives the tip. Worked by hand for the curve (0, 3, 0),
// (1, 0, 0), (-1, 0, 0): the first bone of 5 takes (0, 3, 0) of segment 2
// to (0, 5, 0); the second of 1 is offered (0, 3, 0), (0, 3, 0), (0, 0, 0)
// and (0, 3, 0) and folds straight back to (0, 4, 0).
TEST(KIN_SolverTest, CurveWithoutARootProjectsTheNearestCandidate)
{
    KIN_Chain chain = makeChain({{5, 0, 0, 0}, {1, 0, 0, 0}});
    KIN_SolveRequest req;
    req.curve.points = {UT_Vector3(0, 3, 0), UT_Vector3(1, 0, 0), UT_Vector3(-1, 0, 0)};
    req.curve.closed = 1;
    KIN_Chain out;
    ASSERT_EQ(chain.solve("curve", req, out), 1);
    std::vector<UT_Vector3> p, x, y, z;
    out.getJoints(p, x, y, z);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_LT(dist(p[1], UT_Vector3(0, 5, 0)), 1e-4f);
    EXPECT_LT(dist(p[2], UT_Vector3(0, 4, 0)), 1e-4f);
}

// The pose cache: a store scans from the smallest distance up when the new
// distance lies below the current one (from the largest down otherwise),
// drops a distance within 1e-5 of a stored one or with no stored pose beyond
// it in the scan's direction, and inserts in order; a restore takes the
// first pose at or above the target (going down) or the last at or below it
// (going up). Each pose here carries its distance as its rx.
TEST(KIN_SolverTest, PoseCacheStoresAndRestoresByDistance)
{
    KIN_Chain chain = makeChain({{1, 0, 0, 0}});
    KIN_PoseCache cache;
    chain.setRotation(0, UT_Vector3(2, 0, 0));
    cache.add(2, chain);
    struct Store {
        float current, distance;
        size_t size; // poses held after the store
    } stores[] = {
        {2, 1, 2},          // below: in front of 2
        {2, 3, 3},          // above: after 2
        {2, 2.000005f, 3},  // within 1e-5 of 2: dropped
        {2, 5, 4},          // above everything: after 3
        {2, 0.5f, 5},       // below everything: in front of 1
        {10, 6, 5},         // scanning up, nothing above 6: dropped
        {0.1f, 0.2f, 5},    // scanning down, nothing below 0.2: dropped
        {2, 4, 6},          // between 3 and 5
    };
    for (const Store &s : stores) {
        SCOPED_TRACE(::testing::Message() << "store " << s.distance);
        chain.setRotation(0, UT_Vector3(s.distance, 0, 0));
        cache.store(s.current, s.distance, chain);
        EXPECT_EQ(cache.size(), s.size);
    }
    // Held now: 0.5, 1, 2, 3, 4, 5.
    struct Restore {
        float current, target, rx;
    } restores[] = {
        {2, 1.5f, 2},   // going down: first at or above 1.5
        {2, 0.7f, 1},
        {2, 0.1f, 0.5f},
        {2, 3.5f, 3},   // going up: last at or below 3.5
        {2, 4, 4},
        {2, 9, 5},
        {2, 2, 2},      // target = current counts as going up
        {0, 0.2f, -1},  // going up, nothing at or below 0.2: unchanged
        {9, 6, -1},     // going down, nothing at or above 6: unchanged
    };
    for (const Restore &r : restores) {
        SCOPED_TRACE(::testing::Message() << "restore " << r.target);
        KIN_Chain back = makeChain({{1, -1, 0, 0}});
        cache.restore(r.current, r.target, back);
        EXPECT_FLOAT_EQ(back.getBone(0)->rx, r.rx);
    }
    // A pose of another bone count is not restored.
    KIN_Chain two = makeChain({{1, -1, 0, 0}, {1, -1, 0, 0}});
    cache.restore(2, 1.5f, two);
    EXPECT_FLOAT_EQ(two.getBone(0)->rx, -1);
}

// The iterative solve stores the pose it ends with under the distance it
// was asked for (its target distance after clamping into [Rmin, R - 1e-5 R]),
// not under the distance the tip reached; the pose cache then holds the
// rest pose at d0 and, among the poses stored on the way, that one.
TEST(KIN_SolverTest, IterativeSolveStoresItsPoseAtTheAskedDistance)
{
    struct Case {
        const char *what;
        UT_Vector3 target;
        float key;
    } cases[] = {
        {"reachable", UT_Vector3(0, 1.5f, 0), 1.5f},
        {"beyond reach: R - 1e-5 R", UT_Vector3(0, 9, 0), 3.0f - 3e-5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KIN_Chain chain = makeChain({{1, 20, 10, 0}, {1, 30, 0, 0}, {1, -10, 5, 0}});
        KIN_Chain out;
        ASSERT_EQ(chain.solve("inverse", inverseTo(c.target), out), 1);
        const auto *solver = dynamic_cast<const KIN_InverseSolver *>(chain.getSolver());
        ASSERT_NE(solver, nullptr);
        const KIN_PoseCache &cache = solver->poseCache();
        int atKey = 0;
        for (size_t k = 0; k < cache.size(); ++k)
            atKey += cache.distance(k) == c.key;
        EXPECT_EQ(atKey, 1);
    }
}

// A cached solver reads the request of the call at hand. The chain keeps
// its own copy of it rather than the address first given: a caller's
// request record that has since gone away would otherwise be read, and a
// moving target would not be followed.
TEST(KIN_SolverTest, CachedSolverFollowsTheRequestOfEachCall)
{
    KIN_Chain chain = makeChain({{1, 0, 0, 0, 1}, {1, 0, 0, 0, 1}});
    KIN_Chain out;
    {
        KIN_SolveRequest first = inverseTo(UT_Vector3(0, 1.5f, 0));
        ASSERT_EQ(chain.solve("inverse", first, out), 1);
    }
    const KIN_Solver *cached = chain.getSolver();
    ASSERT_NE(cached, nullptr);
    for (const UT_Vector3 &target : {UT_Vector3(1.2f, 0, -0.5f), UT_Vector3(0, -1, -1)}) {
        KIN_SolveRequest later = inverseTo(target);
        ASSERT_EQ(chain.solve("inverse", later, out), 1);
        EXPECT_EQ(chain.getSolver(), cached);
        UT_Vector3 tip;
        out.getEndPosition(tip);
        EXPECT_LT(dist(tip, target), 1e-3f);
    }
}
