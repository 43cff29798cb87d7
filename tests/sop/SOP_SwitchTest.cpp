// The switch operator: its layout, the clamped index and its warning, the
// shared (not copied) input detail, time dependence taken from the shown
// input only, letting go of a lender that recooks into another detail or
// is deleted, and a keyed index in a project loaded through the director.
#include "sop/SOP_Switch.h"

#include <string>
#include <vector>

#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopNetProject.h"
#include "tests/sop/SopTestFixture.h"

namespace {

using soptest::SopFixture;
using SOP_SwitchTest = SopFixture;

TEST_F(SOP_SwitchTest, ParameterLayout)
{
    EXPECT_EQ(soppacktest::describeAll(SOPgetSwitchTemplates()),
              std::vector<std::string>({"input|0x302|1|0|h0..s10|"}));
}

// Indices past either end clamp to the first or last input with SOP
// warning 0 "Index out of range"; the output is that input's own detail.
TEST_F(SOP_SwitchTest, IndexClampsWithWarning)
{
    SOP_Node *sw = make("switch");
    std::vector<soptest::TestGeo *> in;
    for (int i = 0; i < 3; i++) {
        in.push_back(geo(3 + i, i));
        sw->setInput(i, in.back());
    }
    struct Case {
        int index, shown;
        bool warns;
    } cases[] = {{0, 0, false}, {2, 2, false}, {3, 2, true}, {7, 2, true}, {1, 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        sw->setInt("input", c.index, 0, 0.0f);
        GU_Detail *out = sw->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << errors(sw);
        EXPECT_EQ(out, in[c.shown]->getCookedGeo(ctx));
        EXPECT_TRUE(sw->isBorrowed());
        EXPECT_EQ(sw->getErrorManager().findError("SOP", SOP_ERR_INVALID_SOURCE) >= 0, c.warns);
        if (c.warns) {
            EXPECT_NE(errors(sw).find("Index out of range"), std::string::npos) << errors(sw);
        }
        EXPECT_EQ(sw->getErrorManager().getSeverity() < UT_SEVERITY_ERROR, true);
    }
    // The lower bound is enforced on the parameter itself.
    sw->setInt("input", -4, 0, 0.0f);
    EXPECT_EQ(sw->evalInt("input", 0, 0.0f), 0);
}

// Two switches on one input show the input's detail itself; neither copies
// it, and a failed or missing input gives an empty detail of the switch's
// own.
TEST_F(SOP_SwitchTest, TwoSwitchesShareOneInputDetail)
{
    soptest::TestGeo *a = geo(4, 1), *b = geo(5, 2);
    SOP_Node *s1 = make("switch"), *s2 = make("switch");
    for (SOP_Node *s : {s1, s2}) {
        s->setInput(0, a);
        s->setInput(1, b);
        s->setInt("input", 1, 0, 0.0f);
    }
    GU_Detail *d1 = s1->getCookedGeo(ctx), *d2 = s2->getCookedGeo(ctx);
    ASSERT_NE(d1, nullptr);
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(d1, b->getCookedGeo(ctx));
    EXPECT_EQ(b->cooks, 1);
    EXPECT_EQ(d1->numPoints(), 5u);

    b->fail = true;
    b->touch();
    GU_Detail *empty = s1->getCookedGeo(ctx);
    ASSERT_NE(empty, nullptr) << errors(s1);
    EXPECT_FALSE(s1->isBorrowed());
    EXPECT_EQ(empty->numPoints(), 0u);
    EXPECT_NE(empty, b->getOutputDetail());
    // Back to the good input: borrowed again, the own detail kept aside.
    s1->setInt("input", 0, 0, 0.0f);
    EXPECT_EQ(s1->getCookedGeo(ctx), a->getCookedGeo(ctx));
    EXPECT_EQ(s1->getLender(), a);
}

// A lender that changes its detail (a null that starts showing its own
// input deletes the detail it owned) or goes away is let go before the
// switch reads anything from it again.
TEST_F(SOP_SwitchTest, LetsGoOfALenderThatMovesOnOrIsDeleted)
{
    SOP_Node *null = make("null");
    SOP_Node *sw = make("switch");
    sw->setInput(0, null);
    GU_Detail *first = sw->getCookedGeo(ctx);
    ASSERT_NE(first, nullptr) << errors(sw);
    EXPECT_EQ(first, null->getOutputDetail());
    // The null now shows its input: the detail the switch held is freed.
    soptest::TestGeo *g = geo(6);
    null->setInput(0, g);
    EXPECT_NE(null->getCookedGeo(ctx), nullptr);
    // Looking into the switch's cache lets go of the freed detail unread.
    EXPECT_EQ(SOP_Node::cachedDetail(sw, ctx), nullptr);
    EXPECT_FALSE(sw->isBorrowed());
    GU_Detail *now = sw->getCookedGeo(ctx);
    ASSERT_NE(now, nullptr) << errors(sw);
    EXPECT_EQ(now, g->getCookedGeo(ctx));
    EXPECT_EQ(now->numPoints(), 6u);
    // The lender cooks again on its own: the switch follows at its next
    // request instead of answering from its cache.
    g->touch();
    g->points = 7;
    EXPECT_EQ(g->getCookedGeo(ctx)->numPoints(), 7u);
    EXPECT_EQ(sw->getCookedGeo(ctx)->numPoints(), 7u);
    // The lender is deleted: the switch shows nothing borrowed any more.
    net->destroyNode(null);
    net->destroyNode(g);
    EXPECT_EQ(sw->getLender(), nullptr);
    EXPECT_EQ(sw->getCookedGeo(ctx), nullptr);
    EXPECT_FALSE(sw->isBorrowed());
}

// A keyed index steps from input 0 through 1 to past the end; a constant
// index makes the switch time-dependent only when the shown input is.
class SOP_SwitchProjectTest : public sopnettest::NetFixture {};

TEST_F(SOP_SwitchProjectTest, KeyedIndexCooksAtTwoFrames)
{
    sopnettest::Members m = {{"obj/geo1.init", "type = geo\n"}};
    sopnettest::append(m, sopnettest::node("geo1", "box1", "box", "    size\t( 1 1 1 )\n"));
    sopnettest::append(m, sopnettest::node("geo1", "sphere1", "sphere", ""));
    sopnettest::append(m, sopnettest::node("geo1", "switch1", "switch", "",
                                           "0\tbox1\n1\tsphere1\n", true));
    m.push_back({"obj/geo1/switch1.chn", sopnettest::linearChannel("input", 0, 4)});
    m.push_back({"obj/geo1/sphere1.chn", sopnettest::linearChannel("ty", 0, 1)});
    load(m);
    SOP_Node *sw = sop("/obj/geo1/switch1");
    ASSERT_NE(sw, nullptr) << loadErrors.str();
    struct Frame {
        float time;
        const char *shown;
        bool warns;
    } frames[] = {{0.0f, "/obj/geo1/box1", false},
                  {0.25f, "/obj/geo1/sphere1", false},
                  {0.75f, "/obj/geo1/sphere1", true}};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.time);
        GU_Detail *out = cook("/obj/geo1/switch1", f.time);
        ASSERT_NE(out, nullptr) << errorsOf(sw);
        EXPECT_EQ(out, cook(f.shown, f.time));
        EXPECT_EQ(sw->getErrorManager().findError("SOP", 0) >= 0, f.warns);
        EXPECT_TRUE(sw->flags().timeDependent);
    }

    // A constant index over a static input: not time-dependent; over a
    // keyed input: time-dependent.
    EXPECT_EQ(run("chrm /obj/geo1/switch1/input"), "");
    EXPECT_EQ(run("opparm /obj/geo1/switch1 input ( 0 )"), "");
    ASSERT_NE(cook("/obj/geo1/switch1", 0.0f), nullptr) << errorsOf(sw);
    EXPECT_FALSE(sw->flags().timeDependent);
    EXPECT_EQ(run("opparm /obj/geo1/switch1 input ( 1 )"), "");
    ASSERT_NE(cook("/obj/geo1/switch1", 0.0f), nullptr) << errorsOf(sw);
    EXPECT_TRUE(sw->flags().timeDependent);
    // The shown sphere follows its keyed centre frame by frame.
    UT_BoundingBox b0, b1;
    cook("/obj/geo1/switch1", 0.0f)->getBBox(&b0);
    cook("/obj/geo1/switch1", 0.5f)->getBBox(&b1);
    EXPECT_NEAR(b1.ymin - b0.ymin, 0.5, 1e-5);
}

} // namespace
