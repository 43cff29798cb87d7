// The blend object: its three ways of making a parent transform from
// several parents, against a numpy/SciPy transcription
// (tests/obj/obj_blend_ref.py), and the constrain mode's replay of skipped
// frames.
#include "tests/obj/ObjTestFixture.h"

#include <cstdio>
#include <vector>

#include "obj/OBJ_Blend.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Error.h"
#include "util/UT_ErrorManager.h"

namespace {

// A parent's parameters: translate, rotate (degrees), scale.
struct Placement {
    double v[9];
};
const Placement kIdentity = {{0, 0, 0, 0, 0, 0, 1, 1, 1}};

std::string words(const Placement &p)
{
    std::string out;
    char buf[32];
    for (double x : p.v) {
        std::snprintf(buf, sizeof(buf), " %.9g", x);
        out += buf;
    }
    return out;
}

} // namespace

class OBJ_BlendTest : public ObjFixture {
public:
    OBJ_Node *parent(const char *name, const Placement &p)
    {
        OBJ_Node *n = make("null", name);
        place(n, p);
        return n;
    }
    static void place(OBJ_Node *n, const Placement &p)
    {
        setVec(n, "t", p.v[0], p.v[1], p.v[2]);
        setVec(n, "r", p.v[3], p.v[4], p.v[5]);
        setVec(n, "s", p.v[6], p.v[7], p.v[8]);
    }
    OBJ_Blend *blend(int mode, const std::vector<OBJ_Node *> &parents)
    {
        OBJ_Blend *b = dynamic_cast<OBJ_Blend *>(make("blend", "blend1"));
        if (!b)
            return nullptr;
        b->setInt("parenttype", mode, 0, 0);
        for (size_t i = 0; i < parents.size(); i++)
            b->setInput((int)i, parents[i]);
        return b;
    }
    static UT_DMatrix4 world(OBJ_Node *n, float frame = 1)
    {
        OP_Context ctx((frame - 1) / CHgetManager()->getFramesPerSecond());
        return n->getWorldTransform(ctx);
    }
};

TEST_F(OBJ_BlendTest, BlendModeAveragesChannels)
{
    struct Parent {
        Placement p;
        float weight;
        int mask;
    };
    struct Case {
        const char *what;
        std::vector<Parent> parents;
        float noffset;
        int orient;
        double tx;  // the translation x, or NAN where only the reference holds
    } cases[] = {
        {"equal weights", {{{{0, 0, 0, 0, 0, 0, 1, 1, 1}}, 1, 511},
                           {{{10, 0, 0, 0, 0, 0, 1, 1, 1}}, 1, 511}}, 0, 0, 5},
        {"weights 1 and 3", {{{{0, 0, 0, 0, 0, 0, 1, 1, 1}}, 1, 511},
                             {{{10, 0, 0, 0, 0, 0, 1, 1, 1}}, 3, 511}}, 0, 0,
         7.5},
        {"weights summing to 0",
         {{{{0, 0, 0, 0, 0, 0, 1, 1, 1}}, 1, OBJ_BLEND_TX},
          {{{10, 0, 0, 0, 0, 0, 1, 1, 1}}, -1, OBJ_BLEND_TX}}, 0, 0, -10},
        {"170 and -170 degrees average to 0",
         {{{{0, 0, 0, 0, 0, 170, 1, 1, 1}}, 1, 511},
          {{{0, 0, 0, 0, 0, -170, 1, 1, 1}}, 1, 511}}, 0, 0, 0},
        {"a lone channel takes its value whatever its weight",
         {{{{4, 0, 0, 0, 0, 0, 1, 1, 1}}, 0, OBJ_BLEND_TX},
          {{{10, 0, 0, 0, 0, 0, 2, 2, 2}}, 1, OBJ_BLEND_ALL & ~OBJ_BLEND_TX}},
         0, 0, 4},
        {"one parent without tx", {{{{7, 2, 3, 10, 20, 30, 1, 2, 3}}, 1,
                                    OBJ_BLEND_ALL & ~OBJ_BLEND_TX}}, 0, 0, 0},
        {"mixed channels", {{{{1, 2, 3, 10, 20, 30, 1, 2, 3}}, 1, 511},
                            {{{4, -2, 0, -40, 5, 100, 2, 1, 0.5}}, 3,
                             OBJ_BLEND_ALL & ~OBJ_BLEND_TY}}, 0, 0, 3.25},
        {"three parents oriented and offset",
         {{{{0, 0, 0, 0, 0, 0, 1, 1, 1}}, 1, 511},
          {{{1, 0, 0, 0, 0, 0, 1, 1, 1}}, 1, 511},
          {{{0, 1, 0, 0, 0, 0, 1, 1, 1}}, 1, 511}}, 2, 1, NAN},
        {"a tilted triangle",
         {{{{0, 0, 0, 0, 0, 0, 1, 1, 1}}, 1, 511},
          {{{1, 1, 0, 30, 0, 0, 1, 1, 1}}, 2, 511},
          {{{0, 1, 1, 0, 0, 45, 1, 1, 1}}, 1, 511}}, -0.5f, 1, NAN},
        {"collinear parents stay unrotated",
         {{{{0, 0, 0, 0, 0, 0, 1, 1, 1}}, 1, 511},
          {{{1, 0, 0, 0, 0, 0, 1, 1, 1}}, 1, 511},
          {{{2, 0, 0, 0, 0, 0, 1, 1, 1}}, 1, 511}}, 0, 1, 1},
    };
    std::vector<std::string> lines;
    for (const Case &k : cases) {
        std::string l = "blend " + std::to_string(k.noffset) + " " +
                        std::to_string(k.orient) + " " +
                        std::to_string(k.parents.size());
        for (const Parent &p : k.parents)
            l += words(p.p) + " " + std::to_string(p.weight) + " " +
                 std::to_string(p.mask);
        lines.push_back(l);
    }
    std::vector<UT_DMatrix4> expected;
    ASSERT_TRUE(pythonReference("obj_blend_ref.py", lines, expected));
    for (size_t c = 0; c < std::size(cases); c++) {
        const Case &k = cases[c];
        SCOPED_TRACE(k.what);
        TearDown();
        SetUp();
        std::vector<OBJ_Node *> parents;
        for (size_t i = 0; i < k.parents.size(); i++)
            parents.push_back(parent(("p" + std::to_string(i)).c_str(),
                                     k.parents[i].p));
        OBJ_Blend *b = blend(OBJ_BLEND_AVERAGE, parents);
        ASSERT_NE(b, nullptr);
        for (size_t i = 0; i < k.parents.size(); i++) {
            const std::string n = std::to_string(i + 1);
            b->setFloat(("blendw" + n).c_str(), k.parents[i].weight, 0, 0);
            b->setInt(("blendm" + n).c_str(), k.parents[i].mask, 0, 0);
        }
        b->setFloat("noffset", k.noffset, 0, 0);
        b->setInt("axesorient", k.orient, 0, 0);
        const UT_DMatrix4 w = world(b);
        EXPECT_TRUE(matricesNear(w, expected[c], 1e-4));
        if (!std::isnan(k.tx)) {
            EXPECT_NEAR(w(3, 0), k.tx, 1e-5);
        }
    }
}

TEST_F(OBJ_BlendTest, OneWholeParentIsTakenAsItIsShearIncluded)
{
    // A rotated child of a stretched parent: its world transform shears.
    OBJ_Node *top = parent("top", {{0, 0, 0, 0, 0, 0, 3, 1, 1}});
    OBJ_Node *p = parent("p", {{1, 2, 3, 0, 0, 45, 1, 1, 1}});
    p->setInput(0, top);
    OBJ_Blend *b = blend(OBJ_BLEND_AVERAGE, {p});
    ASSERT_NE(b, nullptr);
    const UT_DMatrix4 pw = world(p);
    ASSERT_GT(std::fabs(pw(0, 0) * pw(1, 0) + pw(0, 1) * pw(1, 1)), 0.1);
    EXPECT_TRUE(matricesNear(world(b), pw, 0));
    // Without parents the blend has no parent transform.
    b->setInput(0, nullptr);
    UT_DMatrix4 id;
    id.identity();
    EXPECT_TRUE(matricesNear(world(b), id, 0));
}

TEST_F(OBJ_BlendTest, SequenceInterpolatesNeighbours)
{
    const Placement ps[3] = {{{0, 0, 0, 10, -20, 30, 1, 1, 1}},
                             {{2, 4, 6, 0, 0, 170, 1, 2, 1}},
                             {{4, 0, 2, 0, 0, -170, 3, 1, 1}}};
    struct Case {
        const char *what;
        float s;
        double rz; // the expected z rotation where plain, else NAN
    } cases[] = {
        // The two quaternions are summed with the second's sign on the
        // first's side (the reference aligns them too). Summed as they come,
        // the outcome would hang on which of q and -q the matrix-to-quaternion
        // step returns: here 170 and -170 degrees would mix to 0, and two
        // nearly equal turns near 180 degrees could cancel to a sum near
        // zero, a rotation far from both (or no rotation at all).
        {"halfway across the 180 degree seam", 1.5f, 180},
        {"a quarter of the way", 0.25f, NAN},
        {"beyond the last parent", 7, -170},
        {"negative", -1, 30},
        {"on a parent", 1, 170},
    };
    std::vector<std::string> lines;
    for (const Case &k : cases)
        lines.push_back("seq " + std::to_string(k.s) + " 3" + words(ps[0]) +
                        words(ps[1]) + words(ps[2]));
    std::vector<UT_DMatrix4> expected;
    ASSERT_TRUE(pythonReference("obj_blend_ref.py", lines, expected));
    std::vector<OBJ_Node *> parents = {parent("p0", ps[0]), parent("p1", ps[1]),
                                       parent("p2", ps[2])};
    OBJ_Blend *b = blend(OBJ_BLEND_SEQUENCE, parents);
    ASSERT_NE(b, nullptr);
    for (size_t c = 0; c < std::size(cases); c++) {
        SCOPED_TRACE(cases[c].what);
        b->setFloat("sequence", cases[c].s, 0, 0);
        const UT_DMatrix4 w = world(b);
        EXPECT_TRUE(matricesNear(w, expected[c], 1e-4));
        if (!std::isnan(cases[c].rz)) {
            const double a = cases[c].rz * M_PI / 180;
            // The x axis of the unscaled rotation about z.
            const double len = std::hypot(w(0, 0), w(0, 1));
            EXPECT_NEAR(w(0, 0) / len, std::cos(a), 1e-4);
            EXPECT_NEAR(w(0, 1) / len, std::sin(a), 1e-4);
        }
    }
}

TEST_F(OBJ_BlendTest, ConstrainSwitchesWithoutAJump)
{
    Placement p0 = {{1, 0, 0, 0, 0, 0, 1, 1, 1}};
    Placement p1 = {{5, 0, 0, 0, 0, 0, 1, 1, 1}};
    OBJ_Node *n0 = parent("p0", p0);
    OBJ_Node *n1 = parent("p1", p1);
    OBJ_Blend *b = blend(OBJ_BLEND_CONSTRAIN, {n0, n1});
    ASSERT_NE(b, nullptr);
    // Frame by frame: the active parent and where the parents stand.
    struct Step {
        const char *what;
        int frame, active;
        Placement p0, p1;
    } steps[] = {
        {"the reset frame follows parent 0", 1, 0, p0, p1},
        {"parent 0 moves", 2, 0, {{2, 1, 0, 0, 0, 20, 1, 1, 1}}, p1},
        {"switching holds still", 3, 1, {{2, 1, 0, 0, 0, 20, 1, 1, 1}}, p1},
        {"parent 1 turns: the object turns with it", 4, 1,
         {{2, 1, 0, 0, 0, 20, 1, 1, 1}}, {{5, 0, 0, 0, 0, 90, 1, 1, 1}}},
        {"parent 1 moves", 5, 1, {{9, 9, 9, 0, 0, 0, 1, 1, 1}},
         {{6, 3, 0, 0, 0, 90, 1, 1, 1}}},
        {"back to parent 0", 6, 0, {{9, 9, 9, 0, 0, 0, 1, 1, 1}},
         {{6, 3, 0, 0, 0, 90, 1, 1, 1}}},
        {"no parent in slot 3: it stays", 7, 3, {{0, 0, 0, 0, 0, 0, 1, 1, 1}},
         {{0, 0, 0, 0, 0, 0, 1, 1, 1}}},
    };
    std::vector<std::string> lines;
    for (const Step &k : steps)
        lines.push_back("step " + std::to_string(k.frame == 1) + " " +
                        std::to_string(k.active) + words(k.p0) + words(k.p1) +
                        words(kIdentity) + words(kIdentity));
    std::vector<UT_DMatrix4> expected;
    ASSERT_TRUE(pythonReference("obj_blend_ref.py", lines, expected));
    for (size_t c = 0; c < std::size(steps); c++) {
        const Step &k = steps[c];
        SCOPED_TRACE(k.what);
        place(n0, k.p0);
        place(n1, k.p1);
        b->setFloat("sequence", (float)k.active, 0, 0);
        EXPECT_TRUE(matricesNear(world(b, (float)k.frame), expected[c], 1e-4));
    }
    EXPECT_FLOAT_EQ(b->getLastSimulatedFrame(), 7);
    // Before the reset frame the object follows parent 0 directly again.
    b->setFloat("reset", 10, 0, 0);
    EXPECT_TRUE(matricesNear(world(b, 8), world(n0, 8), 1e-6));
}

class OBJ_BlendReplayTest : public OBJ_BlendTest {
public:
    void SetUp() override
    {
        OBJ_BlendTest::SetUp();
        // Parent 0 walks along x one unit a frame; at frame 50 the object
        // switches to the still parent 1, so where it ends up tells whether
        // every skipped frame was stepped at its own time.
        walker = parent("walker", {{0, 0, 0, 0, 0, 0, 1, 1, 1}});
        still = parent("still", {{0, 10, 0, 0, 0, 0, 1, 1, 1}});
        walker->setString(UT_String("$F"), "t", 0, 0.0f);
        b = blend(OBJ_BLEND_CONSTRAIN, {walker, still});
        ASSERT_NE(b, nullptr);
        b->setString(UT_String("if($F < 50, 0, 1)"), "sequence", 0, 0.0f);
    }
    OBJ_Node *walker = nullptr, *still = nullptr;
    OBJ_Blend *b = nullptr;
};

TEST_F(OBJ_BlendReplayTest, AJumpStepsEverySkippedFrame)
{
    EXPECT_NEAR(world(b, 1)(3, 0), 1, 1e-6);
    const int before = walker->getCookCount();
    const UT_DMatrix4 w = world(b, 100);
    // Frames 2 to 99 at their own times, then frame 100.
    EXPECT_EQ(walker->getCookCount() - before, 99);
    EXPECT_NEAR(w(3, 0), 49, 1e-5);
    EXPECT_NEAR(w(3, 1), 0, 1e-5);
    EXPECT_FLOAT_EQ(b->getLastSimulatedFrame(), 100);
    // Going back starts again from the reset frame.
    EXPECT_NEAR(world(b, 60)(3, 0), 49, 1e-5);
    EXPECT_NEAR(world(b, 20)(3, 0), 20, 1e-5);
}

// Replaying every skipped frame in one cook, as the rule reads, would let a
// jump far ahead in time hold the player for hours: the replay stops at the
// frame budget with a warning and the next cook goes on from there.
TEST_F(OBJ_BlendReplayTest, AReplayOverTheFrameBudgetStopsAndGoesOn)
{
    CMD_Manager *cmd = CMDgetManager();
    ASSERT_NE(cmd, nullptr);
    const double budget = cmd->getFrameBudget();
    world(b, 1);
    cmd->setFrameBudget(1e-9);
    const UT_DMatrix4 stopped = world(b, 100);
    cmd->setFrameBudget(budget);
    const float reached = b->getLastSimulatedFrame();
    EXPECT_LT(reached, 99);
    EXPECT_GE(reached, 1);
    // The node says so, and holds the placement of the last frame stepped.
    EXPECT_GE(b->getErrorManager().findError("Common", UT_ERR_TEXT), 0);
    EXPECT_NEAR(stopped(3, 0), std::min(reached, 49.0f), 1e-5);
    // The next cook goes on from there and ends where one replay would.
    const UT_DMatrix4 w = world(b, 101);
    EXPECT_NEAR(w(3, 0), 49, 1e-5);
    EXPECT_FLOAT_EQ(b->getLastSimulatedFrame(), 101);
}

TEST_F(OBJ_BlendTest, AFailingParentIsSkipped)
{
    OBJ_Node *p = parent("p", {{10, 0, 0, 0, 0, 0, 1, 1, 1}});
    // A handle without its input fails to cook.
    OBJ_Node *broken = make("handle", "broken");
    OBJ_Blend *b = blend(OBJ_BLEND_AVERAGE, {p, broken});
    ASSERT_NE(b, nullptr);
    OP_Context ctx(0);
    EXPECT_EQ(b->cook(ctx), 1);
    EXPECT_NEAR(b->getWorldTransform(ctx)(3, 0), 10, 1e-6);
    EXPECT_GE(b->getErrorManager().findError("OP", OP_ERR_INVALID_SOURCE), 0);
    EXPECT_LT(b->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
}

TEST_F(OBJ_BlendTest, ParentsAreBounded)
{
    OBJ_Node *p = parent("p", kIdentity);
    OBJ_Blend *b = blend(OBJ_BLEND_SEQUENCE, {});
    ASSERT_NE(b, nullptr);
    b->setInput(9998, p);
    EXPECT_EQ(b->nInputs(), 9999);
    UTgetErrorManager()->clearErrors();
    b->setInput(9999, p);
    b->setInput(1 << 30, p);
    EXPECT_EQ(b->nInputs(), 9999);
    b->setFloat("sequence", 1e9f, 0, 0);
    EXPECT_TRUE(matricesNear(world(b), world(p), 0));
}
