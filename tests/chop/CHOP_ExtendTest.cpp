// The Extend operator: extend rules and the default on scoped channels,
// seen through evaluation outside the samples.
#include <string>
#include <vector>

#include "tests/chop/CHOP_OpFixture.h"

namespace {

class CHOP_ExtendTest : public kvtest::ChopOpFixture {};

TEST_F(CHOP_ExtendTest, Layout)
{
    const char *menu = "asis;hold;slope;cycle;mirror;default";
    kvtest::expectChopLayout("extend", {3},
                             {{"left", PRM_WORD_MENU, 1, "0", menu},
                              {"right", PRM_WORD_MENU, 1, "0", menu},
                              {"defval", PRM_WORD_FLOAT, 1, "0", ""}});
}

TEST_F(CHOP_ExtendTest, RulesAndDefaultOnScopedChannels)
{
    source("in", {"a", "b"}, {{1, 2, 3, 4}, {1, 2, 3, 4}});
    run("opadd extend e; opwire in -0 e");
    struct Case {
        const char *parms;
        float before;  // a at index -1
        float after;   // a at index 5
        float defval;  // a's default
        int bLeft;     // b's left rule (b is not scoped but in the first case)
    } cases[] = {
        {"left asis right asis defval 5", 1, 4, 5, CL_EXTEND_HOLD},
        {"left slope right cycle scope a", 0, 2, 5, CL_EXTEND_HOLD},
        {"left mirror right default defval 9 scope a", 2, 9, 9, CL_EXTEND_HOLD},
        {"left default right hold defval -2 scope a", -2, 4, -2, CL_EXTEND_HOLD},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm e ") + c.parms);
        CL_Clip *out = cook("e");
        ASSERT_NE(out, nullptr);
        const CL_Track *a = out->getTrack("a");
        const CL_Track *b = out->getTrack("b");
        EXPECT_FLOAT_EQ(a->evaluateSingle(-1), c.before);
        EXPECT_FLOAT_EQ(a->evaluateSingle(5), c.after);
        EXPECT_FLOAT_EQ(a->getDefault(), c.defval);
        EXPECT_EQ(samples(out, "a"), (std::vector<float>{1, 2, 3, 4}));
        EXPECT_EQ(b->getLeftExtend(), c.bLeft);
        EXPECT_EQ(b->getRightExtend(), CL_EXTEND_HOLD);
    }
    // The unscoped channel keeps the input's default.
    EXPECT_FLOAT_EQ(cook("e")->getTrack("b")->getDefault(), 0);
}

// "No Change" keeps the rules the input already carries: a first Extend sets
// slope and cycle, a second one left at "No Change" on both sides must keep
// them (a rule copied from the menu's first entry would give hold) while
// still writing its default, which shows only where a rule is "default".
TEST_F(CHOP_ExtendTest, NoChangeKeepsTheInputsRules)
{
    source("in", {"a"}, {{1, 2, 3, 4}});
    run("opadd extend e1; opwire in -0 e1; opadd extend e2; opwire e1 -0 e2");
    struct Case {
        const char *first;
        float before;  // a at index -1: slope from 1, 2 gives 0; default gives 5
        float after;   // a at index 5: cycle gives sample 1 (2); slope 4 + 2 x 1
        int left, right;
    } cases[] = {
        {"left slope right cycle", 0, 2, CL_EXTEND_SLOPE, CL_EXTEND_CYCLE},
        {"left default right slope", 5, 6, CL_EXTEND_DEFAULT, CL_EXTEND_SLOPE},
    };
    run("opparm e2 left asis right asis defval 5");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        run(std::string("opparm e1 defval 0 ") + c.first);
        CL_Clip *out = cook("e2");
        ASSERT_NE(out, nullptr);
        const CL_Track *a = out->getTrack("a");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->getLeftExtend(), c.left);
        EXPECT_EQ(a->getRightExtend(), c.right);
        EXPECT_FLOAT_EQ(a->getDefault(), 5);
        EXPECT_FLOAT_EQ(a->evaluateSingle(-1), c.before);
        EXPECT_FLOAT_EQ(a->evaluateSingle(5), c.after);
    }
}

} // namespace
