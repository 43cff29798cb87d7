// The intersection curve network: joins, point lookup, node search, curve
// hand-over and the consistency check texts; its topology: ends merged into
// nodes at their mean, tiny loops and duplicates dropped, chains joined
// through two-edge nodes, junctions resolved and ends snapped to the
// domain edge.
#include "gu/ray/GU_CurveNetwork.h"

#include "tests/gu/GuPollWatch.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using Pts = std::vector<UT_Vector4>;

// A point whose parameters are the same on both surfaces.
UT_Vector4
P(float u, float v)
{
    return UT_Vector4(u, v, u, v);
}

std::unique_ptr<GU_IsectCurve>
makeCurve(const Pts &pts, int signA = 1)
{
    auto c = std::make_unique<GU_IsectCurve>();
    for (const UT_Vector4 &p : pts)
        c->append(p);
    c->mySignA = signA;
    return c;
}

GU_IsectCurve *
add(GU_CurveNetwork &net, const Pts &pts, int signA = 1)
{
    auto c = makeCurve(pts, signA);
    GU_IsectCurve *raw = c.get();
    net.addCurve(std::move(c));
    return raw;
}

std::vector<float>
us(const GU_IsectCurve &c)
{
    std::vector<float> out;
    for (const UT_Vector4 &p : c.points())
        out.push_back(p[0]);
    return out;
}

const GU_IsectCurve *
onlyCurve(const GU_CurveNetwork &net)
{
    const GU_IsectCurve *found = nullptr;
    for (const auto &c : net.curves)
        if (c) {
            EXPECT_EQ(found, nullptr) << "more than one curve left";
            found = c.get();
        }
    return found;
}

const UT_Vector4 theSurfTolA(0.025f, 0.025f, 1e15f, 1e15f);

} // namespace

TEST(GU_CurveNetworkTest, JoinsOrderPointsAndLeaveTheArgumentsCount)
{
    // o = (a, b, c) = u 1, 2, 3 joined onto (x, y) = u 8, 9.
    enum Join { APPEND, APPEND_REV, PREPEND, PREPEND_REV };
    struct Case {
        Join join;
        std::vector<float> want;
    } cases[] = {
        {APPEND, {8, 9, 1, 2, 3}},
        {APPEND_REV, {8, 9, 3, 2, 1}},
        {PREPEND, {1, 2, 3, 8, 9}},
        {PREPEND_REV, {3, 2, 1, 8, 9}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(int(tc.join));
        auto me = makeCurve({P(8, 0), P(9, 0)});
        auto o = makeCurve({P(1, 0), P(2, 0), P(3, 0)});
        switch (tc.join) {
        case APPEND: me->appendCurve(*o); break;
        case APPEND_REV: me->appendReversed(*o); break;
        case PREPEND: me->prependCurve(*o); break;
        case PREPEND_REV: me->prependReversed(*o); break;
        }
        EXPECT_EQ(us(*me), tc.want);
        EXPECT_EQ(me->entries(), 5);
        EXPECT_TRUE(o->isEmpty());
        EXPECT_EQ(o->entries(), 3);
    }
}

TEST(GU_CurveNetworkTest, PointRecordsClampToTheTail)
{
    auto one = makeCurve({P(1, 0)});
    EXPECT_EQ((*one->getPointRecord(0))[0], 1.0f);
    auto three = makeCurve({P(1, 0), P(2, 0), P(3, 0)});
    EXPECT_EQ((*three->getPointRecord(100))[0], 3.0f);
    GU_IsectCurve empty;
    EXPECT_EQ(empty.getPointRecord(0), nullptr);
    UT_Vector4 p;
    EXPECT_EQ(empty.getEnd(1, p), 0);
    EXPECT_EQ(empty.setEnd(1, p), 0);
}

TEST(GU_CurveNetworkTest, LengthsAndSignedAreas)
{
    // Unit square counter-clockwise on A, scaled by 2 on B.
    auto c = makeCurve({UT_Vector4(0, 0, 0, 0), UT_Vector4(1, 0, 2, 0), UT_Vector4(1, 1, 2, 2),
                        UT_Vector4(0, 1, 0, 2), UT_Vector4(0, 0, 0, 0)});
    EXPECT_FLOAT_EQ(c->getLength(0), 4.0f);
    EXPECT_FLOAT_EQ(c->getLength(1), 8.0f);
    float a = 0, b = 0;
    c->addSignedArea(&a, &b, 0);
    // The trapezoid sum is minus twice the area for a counter-clockwise loop.
    EXPECT_FLOAT_EQ(a, -2.0f);
    EXPECT_FLOAT_EQ(b, -8.0f);
    c->addSignedArea(&a, &b, 1);
    EXPECT_FLOAT_EQ(a, 0.0f);
}

TEST(GU_CurveNetworkTest, NearestNodeSkipsBareAndExcludedNodesAndNeedsStrictlyLess)
{
    GU_CurveNetwork net;
    GU_IsectCurve *c = add(net, {P(0, 0), P(5, 5)});
    GU_IsectNode *far = net.addNode(P(0.5f, 0));
    far->addClaim(c, 0);
    GU_IsectNode *bare = net.addNode(P(0.1f, 0)); // no edges
    GU_IsectNode *near = net.addNode(P(0.25f, 0));
    near->addClaim(c, 1);
    (void)bare;
    struct Case {
        float tol;
        const GU_IsectNode *exclude;
        const GU_IsectNode *want;
    } cases[] = {
        {1.0f, nullptr, near},
        {1.0f, near, far},
        {0.25f, nullptr, nullptr}, // exactly at the tolerance
        {0.2501f, nullptr, near},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.tol);
        EXPECT_EQ(net.findNearestNode(P(0, 0), 0, tc.tol, tc.exclude), tc.want);
    }
}

TEST(GU_CurveNetworkTest, TakeCurvesCountsNullsAndEmptiesTheSource)
{
    std::vector<std::unique_ptr<GU_IsectCurve>> from;
    from.push_back(makeCurve({P(0, 0), P(1, 0)}));
    from.push_back(nullptr);
    from.push_back(makeCurve({P(0, 1), P(1, 1)}));
    GU_CurveNetwork net;
    EXPECT_EQ(net.takeCurves(from), 3u);
    EXPECT_TRUE(from.empty());
    EXPECT_EQ(net.curveCount(), 2);

    GU_CurveNetwork copy;
    copy.copyCurves(net);
    EXPECT_EQ(copy.curveCount(), 2);
    GU_IsectCurve loose;
    loose.append(P(0, 0));
    loose.append(P(2, 0));
    copy.adoptCurve(loose);
    EXPECT_TRUE(loose.isEmpty());
    EXPECT_EQ(copy.curveCount(), 3);
}

// A synth's surfaces can trace any number of curves: held without bound
// they would take all the memory, so a full network refuses more.
TEST(GU_CurveNetworkTest, CurveBudgetRefusesMore)
{
    GU_CurveNetwork net;
    for (std::size_t i = 0; i < GU_CurveNetwork::theMaxCurves; i++)
        net.curves.push_back(nullptr);
    EXPECT_EQ(net.addCurve(makeCurve({P(0, 0), P(1, 0)})), 0);
    EXPECT_EQ(net.curves.size(), GU_CurveNetwork::theMaxCurves);
}

TEST(GU_CurveNetworkTest, CheckReportsTheFirstFault)
{
    enum Fault { NONE, DUPLICATE, WRONG_NODE, OPPOSITE, EDGE_COUNT };
    struct Case {
        Fault fault;
        std::string prefix; // the message up to the first pointer
        std::string tail;   // its fixed ending
    } cases[] = {
        {NONE, "", ""},
        {DUPLICATE, "Inside node ", " is duplicated in dir 0"},
        {WRONG_NODE, "Curve ", " claim at index 0, dir 0"},
        {OPPOSITE, "Curve ", ""},
        {EDGE_COUNT, "Node ", " has 1 edges, not 2"},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(int(tc.fault));
        GU_CurveNetwork net;
        GU_IsectCurve *a = add(net, {P(0, 0), P(1, 0)});
        GU_IsectCurve *b = add(net, {P(1, 0), P(2, 0)});
        net.attachCurves(UT_Vector4(0.01f, 0.01f, 0.01f, 0.01f));
        GU_IsectNode *mid = a->node(1);
        ASSERT_EQ(mid, b->node(0));
        switch (tc.fault) {
        case NONE: break;
        case DUPLICATE:
            a->node(0)->myClaims.push_back({a, 0});
            break;
        case WRONG_NODE: a->setNode(0, mid); break;
        case OPPOSITE:
            b->node(1)->myClaims.clear();
            b->node(1)->myEdges = 0;
            break;
        case EDGE_COUNT: mid->myClaims[0].curve = nullptr; break;
        }
        std::string why;
        EXPECT_EQ(net.check(&why), tc.fault == NONE ? 1 : 0);
        EXPECT_EQ(why.rfind(tc.prefix, 0), 0u) << why;
        if (!tc.tail.empty()) {
            ASSERT_GE(why.size(), tc.tail.size());
            EXPECT_EQ(why.substr(why.size() - tc.tail.size()), tc.tail) << why;
        }
        if (tc.fault == OPPOSITE) {
            EXPECT_NE(why.find("is not recognized by opposite node"), std::string::npos) << why;
        }
    }
}

TEST(GU_CurveNetworkTest, EndsWithinToleranceShareANodeAtTheirMean)
{
    struct Case {
        float gap; // between the tail of the first and the head of the second
        int nodes;
    } cases[] = {
        {0.02f, 3},
        {0.025f, 3}, // at the tolerance: still shared
        {0.03f, 4},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.gap);
        GU_CurveNetwork net;
        // On B the ends lie far apart: the huge tolerance ignores them.
        GU_IsectCurve *a = add(net, {UT_Vector4(0, 0, 0, 0), UT_Vector4(1, 0, 50, 0)});
        GU_IsectCurve *b =
            add(net, {UT_Vector4(1 + tc.gap, 0, -50, 0), UT_Vector4(2, 0, 0, 0)});
        net.attachCurves(theSurfTolA);
        EXPECT_EQ(int(net.nodes().size()), tc.nodes);
        EXPECT_EQ(net.check(), 1);
        if (tc.nodes == 3) {
            ASSERT_EQ(a->node(1), b->node(0));
            EXPECT_FLOAT_EQ(a->node(1)->myPos[0], 1 + tc.gap / 2);
            EXPECT_FLOAT_EQ(a->node(1)->myPos[2], 0.0f);
            EXPECT_EQ(a->node(1)->myEdges, 2);
        }
    }
}

namespace {

// The attachment of ends written out as its rule reads, to check the
// network's search against: nodes in a list with the newest first, each end
// taken by the first node whose four components all lie within the
// tolerance (else a new node at the end), the node moved to the mean of its
// ends. The node of every end, as an index into the list of made nodes.
struct ListAttach {
    std::vector<UT_Vector4> pos;   // by creation
    std::vector<int> edges;        // by creation
    std::vector<int> ends;         // node of head and tail, curve by curve

    void attach(const std::vector<std::pair<UT_Vector4, UT_Vector4>> &curves,
                const UT_Vector4 &tol)
    {
        for (const auto &c : curves)
            for (const UT_Vector4 *p : {&c.first, &c.second}) {
                int found = -1;
                for (int i = int(pos.size()) - 1; i >= 0 && found < 0; i--) {
                    bool in = true;
                    for (int k : {2, 3, 0, 1})
                        in = in && std::fabs((*p)[k] - pos[size_t(i)][k]) <= tol[k];
                    if (in)
                        found = i;
                }
                if (found < 0) {
                    found = int(pos.size());
                    pos.push_back(*p);
                    edges.push_back(0);
                }
                const float n = float(edges[size_t(found)]);
                const float inv = 1.0f / (n + 1.0f);
                for (int k = 0; k < 4; k++)
                    pos[size_t(found)][k] = (pos[size_t(found)][k] * n + (*p)[k]) * inv;
                edges[size_t(found)]++;
                ends.push_back(found);
            }
    }
};

} // namespace

TEST(GU_CurveNetworkTest, EndsFindTheirNodesAsTheListSearchDoes)
{
    // Ends on a coarse lattice with jitter, so that many fall within the
    // tolerance of one another and nodes drift as they take ends; some ends
    // are not finite or lie very far out.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const UT_Vector4 tolerances[] = {
        {0.05f, 0.05f, 1e15f, 1e15f}, {1e15f, 1e15f, 0.05f, 0.05f},
        {0.5f, 0.5f, 0.02f, 0.02f},   {0, 0, 0, 0},
        {0.05f, inf, 0.05f, inf},     {0.05f, nan, 0.05f, 0.05f},
        {0.05f, -1, 0.05f, 0.05f},
    };
    for (const UT_Vector4 &tol : tolerances) {
        SCOPED_TRACE(::testing::Message() << tol[0] << " " << tol[1] << " " << tol[2] << " "
                                          << tol[3]);
        unsigned seed = 12345;
        auto rnd = [&seed]() {
            seed = seed * 1103515245u + 12345u;
            return float((seed >> 8) & 0xffff) / 65536.0f;
        };
        auto end = [&](int i) {
            UT_Vector4 p;
            for (int k = 0; k < 4; k++)
                p[k] = std::floor(rnd() * 6) * 0.1f + (rnd() - 0.5f) * 0.06f;
            if (i % 97 == 5)
                p[1] = nan;
            if (i % 89 == 7)
                p[2] = inf;
            if (i % 83 == 3)
                p[0] = 1e30f;
            return p;
        };
        std::vector<std::pair<UT_Vector4, UT_Vector4>> ends;
        GU_CurveNetwork net;
        std::vector<GU_IsectCurve *> made;
        for (int i = 0; i < 600; i++) {
            ends.push_back({end(2 * i), end(2 * i + 1)});
            made.push_back(add(net, {ends.back().first, ends.back().second}));
        }
        ListAttach ref;
        ref.attach(ends, tol);
        net.attachCurves(tol);
        ASSERT_EQ(net.nodes().size(), ref.pos.size());
        // The network's list holds the newest first.
        std::vector<const GU_IsectNode *> byAge;
        for (const auto &n : net.nodes())
            byAge.insert(byAge.begin(), n.get());
        for (size_t i = 0; i < byAge.size(); i++)
            for (int k = 0; k < 4; k++) {
                const float a = byAge[i]->myPos[k], b = ref.pos[i][k];
                EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << "node " << i;
            }
        for (size_t c = 0; c < made.size(); c++)
            for (int e = 0; e < 2; e++)
                ASSERT_EQ(made[c]->node(e), byAge[size_t(ref.ends[2 * c + size_t(e)])])
                    << "curve " << c << " end " << e;
        EXPECT_EQ(net.check(), 1);
    }
}

TEST(GU_CurveNetworkTest, TinyClosedCurvesGoByTheirLengthOnA)
{
    struct Case {
        float size;
        int kept;
    } cases[] = {
        {0.01f, 0}, // length 0.04 < tolA 0.1
        {0.03f, 1}, // length 0.12
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.size);
        GU_CurveNetwork net;
        float s = tc.size;
        // Large on B: tolB = 1e15 only looks at A.
        add(net, {UT_Vector4(0, 0, 0, 0), UT_Vector4(s, 0, 10, 0), UT_Vector4(s, s, 10, 10),
                  UT_Vector4(0, s, 0, 10), UT_Vector4(0, 0, 0, 0)});
        net.buildTopology(UT_Vector4(0.001f, 0.001f, 1e15f, 1e15f), 0.1f, 1e15f, 0);
        EXPECT_EQ(net.curveCount(), tc.kept);
        EXPECT_EQ(net.check(), 1);
    }
}

TEST(GU_CurveNetworkTest, DuplicatesBetweenTheSameNodes)
{
    struct Case {
        const char *name;
        bool reversed; // the second curve runs from the far node back
        int signA2;
        int curvesLeft;
    } cases[] = {
        {"same way same sign", false, 1, 1},
        {"same way other sign", false, -1, 2},
        {"opposite way other sign", true, -1, 1},
        {"opposite way same sign", true, 1, 2},
    };
    // With spokes, the first node holds many claims (a star of curves out
    // to nodes of their own), which the pass counts instead of scanning.
    for (int spokes : {0, 60})
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        SCOPED_TRACE(spokes);
        GU_CurveNetwork net;
        // Two nodes, each with a third curve so that nothing merges.
        GU_IsectCurve *first = add(net, {P(0, 0), P(0.5f, 0.2f), P(1, 0)});
        GU_IsectCurve *second = tc.reversed ? add(net, {P(1, 0), P(0.5f, -0.2f), P(0, 0)}, tc.signA2)
                                            : add(net, {P(0, 0), P(0.5f, -0.2f), P(1, 0)}, tc.signA2);
        add(net, {P(0, 0), P(-1, 0)});
        add(net, {P(1, 0), P(2, 0)});
        for (int k = 0; k < spokes; k++)
            add(net, {P(0, 0), P(-1, 0.05f * float(k + 1))}, k % 2 ? 1 : -1);
        net.attachCurves(theSurfTolA);
        EXPECT_EQ(net.removeRedundantCurves(0.1f, 1e15f), tc.curvesLeft == 1 ? 1 : 0);
        EXPECT_EQ(net.curveCount(), 2 + tc.curvesLeft + spokes);
        if (tc.curvesLeft == 1) {
            // The pass removes the curve it is at, keeping the later twin.
            EXPECT_EQ(net.curves[0], nullptr);
            EXPECT_EQ(net.curves[1].get(), second);
        }
        (void)first;
        EXPECT_EQ(net.check(), 1);
    }
}

TEST(GU_CurveNetworkTest, ChainOfThreeBecomesOneCurve)
{
    struct Case {
        const char *name;
        bool reverseMiddle;
        int signMiddle;
        bool ignoreOrientation;
        int curves;
    } cases[] = {
        {"running one way", false, 1, false, 1},
        {"middle reversed with the opposite sign", true, -1, false, 1},
        {"middle reversed with the same sign", true, 1, false, 3},
        {"middle reversed, orientation ignored", true, 1, true, 1},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        GU_CurveNetwork net;
        add(net, {P(0, 0), P(1, 0)});
        if (tc.reverseMiddle)
            add(net, {P(2, 0), P(1.5f, 0.1f), P(1, 0)}, tc.signMiddle);
        else
            add(net, {P(1, 0), P(1.5f, 0.1f), P(2, 0)}, tc.signMiddle);
        add(net, {P(2, 0), P(3, 0)});
        net.buildTopology(theSurfTolA, 0.1f, 1e15f, tc.ignoreOrientation);
        EXPECT_EQ(net.curveCount(), tc.curves);
        EXPECT_EQ(net.check(), 1);
        if (tc.curves == 1) {
            const GU_IsectCurve *c = onlyCurve(net);
            ASSERT_NE(c, nullptr);
            std::vector<float> u = us(*c);
            // Runs from u 0 to 3 through both joints (kept twice each).
            if (u.front() > u.back())
                std::reverse(u.begin(), u.end());
            EXPECT_EQ(u, (std::vector<float>{0, 1, 1, 1.5f, 2, 2, 3}));
            EXPECT_EQ(net.nodes().size(), 2u);
            EXPECT_NE(c->node(0), c->node(1));
        }
    }
}

// A chain of k curves, curve i running from (i, 0) through a marker at
// (i + 0.5, 0.1 (i + 1)) to (i + 1, 0), stored in the array in a given order
// and each forward or reversed. Merged through its two-edge nodes it is one
// curve holding every curve's three points in chain order (the joints
// twice), read the way its surviving curve ran: a join only ever adds
// points before or after the receiving curve's own.
TEST(GU_CurveNetworkTest, LongChainsMergeInChainOrderWhateverTheirArrayOrder)
{
    const int k = 200;
    struct Case {
        const char *name;
        int order;       // 0 along the chain, 1 backwards, 2 shuffled
        int directions;  // 0 all forward, 1 alternating, 2 random
        bool ignoreOrientation;
    } cases[] = {
        {"along, forward", 0, 0, false},
        {"backwards, forward", 1, 0, false},
        {"shuffled, forward", 2, 0, false},
        {"along, alternating", 0, 1, false},
        {"backwards, alternating", 1, 1, false},
        {"shuffled, random directions", 2, 2, false},
        {"shuffled, random directions, orientation ignored", 2, 2, true},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        std::mt19937 rng(7);
        std::vector<int> order(k);
        std::iota(order.begin(), order.end(), 0);
        if (tc.order == 1)
            std::reverse(order.begin(), order.end());
        else if (tc.order == 2)
            std::shuffle(order.begin(), order.end(), rng);
        std::vector<bool> reversed(k);
        for (int i = 0; i < k; i++)
            reversed[size_t(i)] = tc.directions == 1 ? i % 2 == 1
                                  : tc.directions == 2 ? rng() % 2 == 1
                                                       : false;
        auto pointsOf = [](int i) {
            return Pts{P(float(i), 0), P(float(i) + 0.5f, 0.1f * float(i + 1)),
                       P(float(i + 1), 0)};
        };
        GU_CurveNetwork net;
        std::vector<int> slotCurve;
        for (int i : order) {
            Pts pts = pointsOf(i);
            if (reversed[size_t(i)])
                std::reverse(pts.begin(), pts.end());
            // A reversed curve runs against the chain: with the opposite
            // sign its joints agree with its neighbours'; with the
            // orientation ignored every sign is 1.
            add(net, pts, reversed[size_t(i)] && !tc.ignoreOrientation ? -1 : 1);
            slotCurve.push_back(i);
        }
        net.buildTopology(theSurfTolA, 0.01f, 1e15f, tc.ignoreOrientation);
        ASSERT_EQ(net.curveCount(), 1);
        EXPECT_EQ(net.check(), 1);
        EXPECT_EQ(net.nodes().size(), 2u);
        size_t slot = 0;
        while (!net.curves[slot])
            slot++;
        const GU_IsectCurve &c = *net.curves[slot];
        Pts want;
        for (int i = 0; i < k; i++) {
            const Pts pts = pointsOf(i);
            want.insert(want.end(), pts.begin(), pts.end());
        }
        if (reversed[size_t(slotCurve[slot])])
            std::reverse(want.begin(), want.end());
        ASSERT_EQ(c.points().size(), want.size());
        EXPECT_EQ(c.entries(), 3 * k);
        for (size_t i = 0; i < want.size(); i++)
            for (int j = 0; j < 4; j++)
                ASSERT_EQ(c.points()[i][j], want[i][j]) << "point " << i;
        // The curve's end nodes sit at the chain's ends.
        const float head = c.points().front()[0], tail = c.points().back()[0];
        EXPECT_EQ(c.node(0)->myPos[0], head);
        EXPECT_EQ(c.node(1)->myPos[0], tail);
    }
}

// The topology passes poll the interrupt they are given as they go; a stop
// at any poll ends them with a graph whose claims and curves agree, and no
// poll follows it.
class GU_CurveNetworkPollTest : public ::testing::Test {
protected:
    void SetUp() override { gutest::stopWatchingPolls(); }
    void TearDown() override { gutest::stopWatchingPolls(); }
};

TEST_F(GU_CurveNetworkPollTest, TopologyPassesStopCleanlyAtAnyPoll)
{
    // A chain of two-point curves: attaching, then merging through every
    // two-edge node.
    auto chain = [](GU_CurveNetwork &net) {
        for (int i = 0; i < 30000; i++)
            add(net, {P(float(i) * 0.01f, 0), P(float(i + 1) * 0.01f, 0)});
    };
    // A junction of 1500 curves coming in and 1500 going out, each twice
    // the last in length: phase 1 joins them one pair at a time.
    auto star = [](GU_CurveNetwork &net) {
        for (int i = 0; i < 1500; i++) {
            const float a = 0.001f * float(i + 1);
            add(net, {P(-1 - a, a), P(0, 0)});
            add(net, {P(0, 0), P(1 + a, a)});
        }
    };
    struct Case {
        const char *name;
        void (*fill)(GU_CurveNetwork &);
        bool junctions;
    } cases[] = {
        {"chain through buildTopology", +chain, false},
        {"junction through resolveJunctions", +star, true},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        auto run = [&](int stopAt, GU_CurveNetwork &net) {
            tc.fill(net);
            return gutest::pollsOf(stopAt, [&](UT_Interrupt *intr) {
                net.buildTopology(UT_Vector4(0.0005f, 0.0005f, 1e15f, 1e15f), 0.002f, 1e15f, 0,
                                  tc.junctions ? nullptr : intr);
                if (tc.junctions)
                    net.resolveJunctions(0, 0.004f, intr);
            });
        };
        GU_CurveNetwork whole;
        const int all = run(0, whole);
        ASSERT_GE(all, 4);
        EXPECT_EQ(whole.check(), 1);
        for (int stopAt : {1, 2, all / 2, all - 1}) {
            SCOPED_TRACE(stopAt);
            GU_CurveNetwork net;
            EXPECT_EQ(run(stopAt, net), stopAt);
            std::string why;
            EXPECT_EQ(net.check(&why), 1) << why;
            // Stopped in the first half: joins are left undone.
            if (stopAt <= all / 2) {
                EXPECT_GT(net.curveCount(), whole.curveCount());
            }
        }
    }
}

TEST(GU_CurveNetworkTest, JunctionJoinsLongestInAndOut)
{
    // Four curves at the origin: two coming in (lengths 1 and 2), two going
    // out (lengths 1 and 3).
    GU_CurveNetwork net;
    add(net, {P(-1, 0), P(0, 0)});
    add(net, {P(0, -2), P(0, 0)});
    add(net, {P(0, 0), P(1, 0)});
    add(net, {P(0, 0), P(0, 3)});
    net.buildTopology(theSurfTolA, 0.1f, 1e15f, 0);
    ASSERT_EQ(net.curveCount(), 4);
    EXPECT_EQ(net.resolveJunctions(0, 0.2f), 0);
    EXPECT_EQ(net.check(), 1);
    ASSERT_EQ(net.curveCount(), 2);
    std::vector<std::vector<float>> vs;
    for (const auto &c : net.curves)
        if (c) {
            std::vector<float> v;
            for (const UT_Vector4 &p : c->points())
                v.push_back(p[0] + 10 * p[1]);
            vs.push_back(v);
        }
    // (0,-2) -> (0,3) and (-1,0) -> (1,0), each through the origin.
    std::vector<std::vector<float>> want = {{-20, 0, 0, 30}, {-1, 0, 0, 1}};
    std::sort(vs.begin(), vs.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(vs, want);
}

TEST(GU_CurveNetworkTest, TwoIncomingEndsMoveToANearNodeOrGo)
{
    GU_CurveNetwork net;
    add(net, {P(-1, 0), P(0, 0)});
    add(net, {P(0, -1), P(0, 0)});
    add(net, {P(0.05f, 0), P(1, 1)});
    net.buildTopology(UT_Vector4(0.01f, 0.01f, 1e15f, 1e15f), 0.01f, 1e15f, 0);
    ASSERT_EQ(net.curveCount(), 3);
    net.resolveJunctions(0, 0.1f);
    EXPECT_EQ(net.check(), 1);
    const GU_IsectCurve *c = onlyCurve(net);
    ASSERT_NE(c, nullptr);
    std::vector<float> v;
    for (const UT_Vector4 &p : c->points())
        v.push_back(p[0] + 10 * p[1]);
    EXPECT_EQ(v, (std::vector<float>{-1, 0, 0.05f, 11}));
}

TEST(GU_CurveNetworkTest, SnapEndsMovesEndsNotNodes)
{
    const float tol = 0.01f;
    const float domain[4] = {0, 1, 0, 2};
    struct Case {
        UT_Vector4 head;
        UT_Vector4 wantHead;
    } cases[] = {
        {UT_Vector4(0.005f, 0.5f, 7, 7), UT_Vector4(0, 0.5f, 7, 7)},
        {UT_Vector4(0.5f, 1.995f, 7, 7), UT_Vector4(0.5f, 2, 7, 7)},
        {UT_Vector4(0.995f, 0.004f, 7, 7), UT_Vector4(1, 0, 7, 7)},
        {UT_Vector4(0.02f, 0.5f, 7, 7), UT_Vector4(0.02f, 0.5f, 7, 7)}, // too far
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.head[0]);
        GU_CurveNetwork net;
        GU_IsectCurve *c = add(net, {tc.head, UT_Vector4(0.5f, 1, 0.5f, 1)});
        net.attachCurves(theSurfTolA);
        UT_Vector4 nodeBefore = c->node(0)->myPos;
        net.snapEnds(0, domain, tol);
        UT_Vector4 head;
        c->getEnd(0, head);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(head[k], tc.wantHead[k]) << k;
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(c->node(0)->myPos[k], nodeBefore[k]) << k;
    }
}

TEST(GU_CurveNetworkTest, TransformMapsPointsAndNodes)
{
    GU_CurveNetwork net;
    GU_IsectCurve *c = add(net, {UT_Vector4(1, 2, 3, 4), UT_Vector4(2, 2, 2, 2)});
    net.attachCurves(UT_Vector4(0, 0, 0, 0));
    net.transform(UT_Vector4(1, 1, 1, 1), UT_Vector4(2, 3, 4, 5));
    UT_Vector4 head;
    c->getEnd(0, head);
    EXPECT_EQ(head[0], 3.0f);
    EXPECT_EQ(head[3], 21.0f);
    EXPECT_EQ(c->node(0)->myPos[1], 7.0f);
}

// Claims: appending counts edges; removing by index or by the first claim
// of a curve (either end) clears the pointer without compacting; a
// replacement needs both the curve and the end to match.
TEST(GU_CurveNetworkTest, ClaimsAreClearedInPlaceAndReplacedByCurveAndEnd)
{
    GU_IsectCurve a, b;
    GU_IsectNode n(P(0, 0));
    EXPECT_EQ(n.addClaim(&a, 1), 1);
    EXPECT_EQ(n.addClaim(&b, 0), 2);
    EXPECT_EQ(n.addClaim(&a, 0), 3);
    // No claim (b, 1): the claim count comes back; (a, 0) is claim 2, not
    // claim 0, which holds a with the other end.
    EXPECT_EQ(n.replaceClaim(&b, &a, 0, 1), 3);
    EXPECT_EQ(n.replaceClaim(&a, &b, 1, 0), 2);
    EXPECT_EQ(n.myClaims[0].curve, &a);
    EXPECT_EQ(n.myClaims[2].curve, &b);
    EXPECT_EQ(n.myClaims[2].end, 1);
    n.removeClaim(-1, &b); // the first claim of b: index 1
    EXPECT_EQ(n.myClaims.size(), 3u);
    EXPECT_EQ(n.myClaims[1].curve, nullptr);
    EXPECT_EQ(n.myClaims[2].curve, &b);
    EXPECT_EQ(n.myEdges, 2);
    n.removeClaim(7, &a); // past the claims: nothing
    n.removeClaim(0, nullptr);
    EXPECT_EQ(n.myClaims[0].curve, nullptr);
    EXPECT_EQ(n.myEdges, 1);
    // A claim already cleared is not counted off a second time: the edge
    // count must stay the number of claims that hold a curve (the network's
    // check tests exactly that), which a second decrement would break.
    n.removeClaim(0, nullptr);
    n.removeClaim(-1, nullptr); // finds the first cleared claim
    EXPECT_EQ(n.myEdges, 1);
}

// A join hands the far end of the argument over to the receiver: the
// receiver's node at that end becomes the argument's node there, and that
// node's claim on the argument becomes one on the receiver's end.
TEST(GU_CurveNetworkTest, JoinsMoveTheFarEndsClaim)
{
    enum Join { APPEND, APPEND_REV, PREPEND, PREPEND_REV };
    struct Case {
        Join join;
        int oEnd;  // the end of o whose node the receiver takes
        int myEnd; // the receiver's end that now lies there
    } cases[] = {{APPEND, 1, 1}, {APPEND_REV, 0, 1}, {PREPEND, 0, 0}, {PREPEND_REV, 1, 0}};
    for (const Case &tc : cases) {
        SCOPED_TRACE(int(tc.join));
        GU_IsectCurve me, o;
        me.append(P(8, 0));
        me.append(P(9, 0));
        o.append(P(1, 0));
        o.append(P(2, 0));
        GU_IsectNode far(P(5, 5)), other(P(6, 6));
        far.addClaim(&o, tc.oEnd);
        other.addClaim(&o, 1 - tc.oEnd);
        o.setNode(tc.oEnd, &far);
        o.setNode(1 - tc.oEnd, &other);
        switch (tc.join) {
        case APPEND: me.appendCurve(o); break;
        case APPEND_REV: me.appendReversed(o); break;
        case PREPEND: me.prependCurve(o); break;
        case PREPEND_REV: me.prependReversed(o); break;
        }
        EXPECT_EQ(me.node(tc.myEnd), &far);
        EXPECT_EQ(far.myClaims[0].curve, &me);
        EXPECT_EQ(far.myClaims[0].end, tc.myEnd);
        // The other node and o's own node pointers are left as they were.
        EXPECT_EQ(other.myClaims[0].curve, &o);
        EXPECT_EQ(o.node(tc.oEnd), &far);
    }
}

// A copy into an empty curve takes the signs; into a curve with points it
// keeps its own. Clearing keeps the signs too.
TEST(GU_CurveNetworkTest, CopiesTakeSignsOnlyWhenEmpty)
{
    auto src = makeCurve({P(1, 0), P(2, 0)}, -1);
    src->mySignB = -1;
    GU_IsectCurve empty, full;
    full.append(P(0, 0));
    empty.appendCopy(*src);
    full.appendCopy(*src);
    EXPECT_EQ(empty.mySignA, -1);
    EXPECT_EQ(empty.mySignB, -1);
    EXPECT_EQ(full.mySignA, 1);
    EXPECT_EQ(us(full), (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(full.entries(), 3);
    empty.clear();
    EXPECT_EQ(empty.mySignA, -1);
    EXPECT_EQ(empty.entries(), 0);
}

// A node search takes the newest node (the list's head) within the
// tolerance of every component, the bound included.
TEST(GU_CurveNetworkTest, FindNodeTakesTheNewestWithinEveryComponent)
{
    GU_CurveNetwork net;
    GU_IsectNode *older = net.addNode(UT_Vector4(0, 0, 0, 0));
    GU_IsectNode *newer = net.addNode(UT_Vector4(0.5f, 0, 0, 0));
    const UT_Vector4 tol(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(net.findNode(UT_Vector4(0.25f, 0, 0, 0), tol), newer);
    EXPECT_EQ(net.findNode(UT_Vector4(-0.25f, 0, 0, 0), tol), older);
    EXPECT_EQ(net.findNode(UT_Vector4(0.25f, 0, 0, 0.75f), tol), nullptr);
    EXPECT_EQ(net.findNode(UT_Vector4(0, 0, 0, 0.5f), tol), newer);
}

// Junctions and snapping on surface B read B's orientation signs, B's
// lengths and B's parameters only. The fixture's A values are chosen to
// give the opposite classes and ranking, so a pass reading A would join
// other curves. Worked by hand: on B, c0 (length 1) and c1 (length 2) come
// in, c2 (length 1) and c3 (length 3) go out; the longest pair c1 -> c3 is
// joined first (c3 absorbs c1 before its head), then c0 -> c2.
TEST(GU_CurveNetworkTest, JunctionsAndSnapsOnSurfaceBUseItsSignsAndParameters)
{
    auto Q = [](float ua, float va, float ub, float vb) { return UT_Vector4(ua, va, ub, vb); };
    GU_CurveNetwork net;
    GU_IsectCurve *c[4] = {
        add(net, {Q(5, 5, -1, 0), Q(15, 5, 0, 0)}, -1),
        add(net, {Q(7, 7, 0, -2), Q(7.5f, 7, 0, 0)}, -1),
        add(net, {Q(20, 20, 0, 0), Q(30, 20, 1, 0)}, -1),
        add(net, {Q(40, 40, 0, 0), Q(40.5f, 40, 0, 3)}, -1),
    };
    for (GU_IsectCurve *k : c)
        k->mySignB = 1;
    net.buildTopology(UT_Vector4(1e15f, 1e15f, 0.01f, 0.01f), 1e15f, 0.01f, 0);
    ASSERT_EQ(net.curveCount(), 4);
    EXPECT_EQ(net.resolveJunctions(1, 0.2f), 0);
    EXPECT_EQ(net.check(), 1);
    ASSERT_EQ(net.curveCount(), 2);
    auto onB = [](const GU_IsectCurve &k) {
        std::vector<std::pair<float, float>> v;
        for (const UT_Vector4 &p : k.points())
            v.push_back({p[2], p[3]});
        return v;
    };
    using V = std::vector<std::pair<float, float>>;
    ASSERT_EQ(net.curves[0], nullptr);
    ASSERT_EQ(net.curves[1], nullptr);
    ASSERT_NE(net.curves[2], nullptr);
    ASSERT_NE(net.curves[3], nullptr);
    EXPECT_EQ(onB(*net.curves[3]), (V{{0, -2}, {0, 0}, {0, 0}, {0, 3}}));
    EXPECT_EQ(onB(*net.curves[2]), (V{{-1, 0}, {0, 0}, {0, 0}, {1, 0}}));
    // The absorbing curve keeps its own signs.
    EXPECT_EQ(net.curves[3]->mySignA, -1);
    EXPECT_EQ(net.curves[3]->mySignB, 1);

    // Snapping on B: with both u edges of a narrow domain within tol the
    // end edge wins; A's parameters and the node stay as they were.
    GU_CurveNetwork snap;
    GU_IsectCurve *s = add(snap, {Q(9, 9, 0.002f, 1.995f), Q(9, 8, 0.5f, 1)});
    snap.attachCurves(UT_Vector4(1e15f, 1e15f, 0.01f, 0.01f));
    const UT_Vector4 node = s->node(0)->myPos;
    const float domain[4] = {0, 0.004f, 0, 2};
    snap.snapEnds(1, domain, 0.01f);
    UT_Vector4 head, tail;
    s->getEnd(0, head);
    s->getEnd(1, tail);
    EXPECT_EQ(head[0], 9.0f);
    EXPECT_EQ(head[1], 9.0f);
    EXPECT_EQ(head[2], 0.004f);
    EXPECT_EQ(head[3], 2.0f);
    EXPECT_EQ(tail[2], 0.5f);  // 0.496 from the u end edge: not within tol
    EXPECT_EQ(tail[3], 1.0f);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(s->node(0)->myPos[k], node[k]) << k;
}

// A long closed curve through a node of its own is a loop: phase 1 takes
// it as both the longest incoming and the longest outgoing curve, removes
// both of its claims there and keeps the curve, points unchanged. The node
// is then bare; the curve also lets go of it, so that no curve points at a
// node without a claim of it (the node may be deleted later).
TEST(GU_CurveNetworkTest, LoopThroughAJunctionLeavesItsNodeAndStays)
{
    GU_CurveNetwork net;
    const Pts loop = {P(0, 0), P(1, 0), P(1, 1), P(0, 1), P(0, 0)};
    GU_IsectCurve *c = add(net, loop);
    net.buildTopology(theSurfTolA, 0.1f, 1e15f, 0);
    ASSERT_EQ(net.curveCount(), 1);
    ASSERT_EQ(c->node(0), c->node(1));
    const GU_IsectNode *n = c->node(0);
    ASSERT_EQ(n->myEdges, 2);
    net.resolveJunctions(0, 0.2f);
    ASSERT_EQ(net.curveCount(), 1);
    EXPECT_EQ(net.curves[0].get(), c);
    EXPECT_EQ(c->points().size(), loop.size());
    EXPECT_EQ(us(*c), (std::vector<float>{0, 1, 1, 0, 0}));
    EXPECT_EQ(c->node(0), nullptr);
    EXPECT_EQ(c->node(1), nullptr);
    EXPECT_EQ(net.check(), 1);
}
