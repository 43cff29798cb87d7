// The Switch and Sub-Network operators: which input or child is passed on,
// that unchosen inputs never cook, that the chosen clip is shared, and the
// audio flag's bookkeeping inside a sub-network.
#include <string>
#include <vector>

#include "op/OP_Network.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

using Values = std::vector<float>;

class CHOP_SwitchTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        for (int k = 0; k < 5; k++)
            source("in" + std::to_string(k), {"v"}, {{(float)k, (float)k}});
        run("opadd switch sw");
    }
    // Wires inputs in0 .. in(count-1) into sw.
    void wire(int count)
    {
        for (int k = 0; k < count; k++)
            run("opwire in" + std::to_string(k) + " -" + std::to_string(k) + " sw");
    }
};

TEST_F(CHOP_SwitchTest, Layout)
{
    kvtest::expectChopLayout("switch", {2},
                             {{"indexfirst", PRM_WORD_TOGGLE, 1, "0", ""},
                              {"index", PRM_WORD_INT, 1, "0", ""}});
    kvtest::expectChopLayout("subnet", {5},
        {{"label1", PRM_WORD_STRING, 1, "Sub-Network Input #1", ""},
         {"label2", PRM_WORD_STRING, 1, "Sub-Network Input #2", ""},
         {"label3", PRM_WORD_STRING, 1, "Sub-Network Input #3", ""},
         {"label4", PRM_WORD_STRING, 1, "Sub-Network Input #4", ""},
         {"opmenu", PRM_WORD_STRING, 1, "", nullptr}});
}

TEST_F(CHOP_SwitchTest, IndexChoosesAndClamps)
{
    wire(3);
    struct Case {
        const char *parms;
        float want;
    } cases[] = {
        {"index 1", 1}, {"index 7", 2}, {"index -2", 0}, {"index 0", 0}, {"index 2", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm sw ") + c.parms);
        EXPECT_EQ(samples(cook("sw"), "v"), (Values{c.want, c.want}));
    }
    // The output is the chosen input's clip object itself.
    run("opparm sw index 1");
    CL_Clip *out = cook("sw");
    EXPECT_EQ(out, cook("in1"));
    EXPECT_TRUE(node("sw")->isSharingClip());
}

TEST_F(CHOP_SwitchTest, FirstInputIsIndex)
{
    wire(5);
    run("opadd switch sw4; opparm sw indexfirst 1; opparm sw4 indexfirst 1");
    for (int k = 0; k < 4; k++)
        run("opwire in" + std::to_string(k) + " -" + std::to_string(k) + " sw4");
    struct Case {
        float value;
        const char *node;
        float want;
    } cases[] = {
        // A value of 0 selects the second input, 2.4 the fourth, 2.5 the
        // fifth; beyond the inputs the last; below 0 the second.
        {0, "sw", 1}, {2.4f, "sw", 3}, {2.5f, "sw", 4}, {2.5f, "sw4", 3}, {40, "sw", 4},
        {-3, "sw", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " on " << c.node);
        source("in0", {"v"}, {{c.value, c.value}});
        EXPECT_EQ(samples(cook(c.node), "v"), (Values{c.want, c.want}));
    }
    // The channel is read at the cook time: a ramp 0, 1, 2, 3 from sample
    // 10 at rate 30 holds 1 at time 11/30 (the third input) and 2 at 12/30
    // (the fourth).
    source("in0", {"v"}, {{0, 1, 2, 3}}, 30, 10);
    EXPECT_EQ(samples(cook("sw", 11.0f / 30), "v"), (Values{2, 2}));
    EXPECT_EQ(samples(cook("sw", 12.0f / 30), "v"), (Values{3, 3}));
    // With only the first input it is passed on itself.
    run("opadd switch one; opparm one indexfirst 1; opwire in0 -0 one");
    source("in0", {"v"}, {{7, 7}});
    EXPECT_EQ(samples(cook("one"), "v"), (Values{7, 7}));
}

// The node is time-dependent when the input it passes on is, or when the
// first input chose it and that input is; an unchosen input that is
// time-dependent does not make it so.
TEST_F(CHOP_SwitchTest, TimeDependenceFollowsTheInputsRead)
{
    run("opadd constant td\nchadd td value0\nchkey -t 0 -F '$T' /ch/ch1/td/value0");
    run("opwire in0 -0 sw; opwire td -1 sw");
    run("opadd switch by; opwire td -0 by; opwire in1 -1 by; opwire in2 -2 by");
    const struct {
        const char *node;
        const char *parms;
        bool want;
    } cases[] = {
        {"sw", "opparm sw index 0", false},
        {"sw", "opparm sw index 1", true},
        // in0 holds 0: input 2 (td) is chosen by it.
        {"sw", "opparm sw index 0 indexfirst 1", true},
        // td chooses in1 at time 0 and is read as the index.
        {"by", "opparm by indexfirst 1", true},
        // Back to the still input: the dependence goes with the choice.
        {"sw", "opparm sw index 0 indexfirst 0", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parms);
        run(c.parms);
        ASSERT_NE(cook(c.node), nullptr);
        EXPECT_EQ(node(c.node)->flags().timeDependent != 0, c.want);
    }
    // An index channel whose samples vary makes the node time-dependent
    // though its input is not and the chosen input is still; one that
    // holds a single value does not.
    run("opadd switch ramp; opparm ramp indexfirst 1");
    run("opwire in3 -0 ramp; opwire in1 -1 ramp; opwire in2 -2 ramp");
    const struct {
        Values index;
        bool want;
    } channels[] = {{{0, 0, 0, 0}, false}, {{0, 1, 1, 1}, true}};
    for (const auto &c : channels) {
        SCOPED_TRACE(c.want ? "varying index" : "constant index");
        source("in3", {"v"}, {c.index});
        EXPECT_EQ(samples(cook("ramp"), "v"), (Values{1, 1}));
        EXPECT_FALSE(node("in3")->flags().timeDependent);
        EXPECT_EQ(node("ramp")->flags().timeDependent != 0, c.want);
    }
}

TEST_F(CHOP_SwitchTest, UnchosenInputsNeverCook)
{
    // Input 2 ends a chain deeper than the engine cooks ahead of a node.
    std::string prev = "in2";
    for (int k = 0; k < 80; k++) {
        const std::string name = "n" + std::to_string(k);
        run("opadd null " + name + "; opwire " + prev + " -0 " + name);
        prev = name;
    }
    run("opwire in0 -0 sw; opwire in1 -1 sw; opwire " + prev + " -2 sw; opparm sw index 1");
    EXPECT_EQ(samples(cook("sw"), "v"), (Values{1, 1}));
    EXPECT_EQ(node(prev)->getCookCount(), 0);
    EXPECT_EQ(node("in2")->getCookCount(), 0);
    EXPECT_EQ(node("in0")->getCookCount(), 0);
    run("opparm sw index 2");
    EXPECT_EQ(samples(cook("sw"), "v"), (Values{2, 2}));
    EXPECT_EQ(node(prev)->getCookCount(), 1);
    EXPECT_EQ(node("in0")->getCookCount(), 0);
}

// A chosen input that cannot cook (a null without an input) fails the
// cook with that input named among the node's errors, and the samples it
// had passed on before stay: the failure is not turned into an empty
// output. (A failed node holds them in a clip of its own rather than
// sharing the last input's, which it no longer depends on.)
TEST_F(CHOP_SwitchTest, AChosenInputThatFailsKeepsTheOutput)
{
    run("opadd null bad");
    run("opwire in0 -0 sw; opwire bad -1 sw; opwire in2 -2 sw; opparm sw index 2");
    EXPECT_EQ(samples(cook("sw"), "v"), (Values{2, 2}));
    run("opparm sw index 1");
    EXPECT_EQ(cook("sw"), nullptr);
    EXPECT_NE(errors("sw").find("Invalid source ch1:bad"), std::string::npos) << errors("sw");
    ASSERT_NE(node("sw")->getClip(), nullptr);
    EXPECT_EQ(names(node("sw")->getClip()), std::vector<std::string>{"v"});
    EXPECT_EQ(samples(node("sw")->getClip(), "v"), (Values{2, 2}));
    // The unchosen input is still not cooked.
    EXPECT_EQ(node("in0")->getCookCount(), 0);
}

TEST_F(CHOP_SwitchTest, SubNetworkFollowsNamedOrAudioChild)
{
    run("opadd subnet sub; opwire in3 -0 sub");
    // Nothing chosen, or nothing of that name: error 22.
    EXPECT_EQ(cook("sub"), nullptr);
    EXPECT_NE(errors("sub").find("This sub-network has no contents"), std::string::npos);

    // Children read the network's first input connector.
    EXPECT_EQ(runErrors("opcf /ch/ch1/sub; opadd null a; opwire -i 0 -0 a; opadd constant b; "
                        "opadd null c"),
              "");
    run("opparm sub opmenu a");
    EXPECT_EQ(samples(cook("sub"), "v"), (Values{3, 3}));

    // The audio flag: the second child that takes it clears the first.
    run("opparm sub opmenu __audio_chop__");
    EXPECT_EQ(cook("sub"), nullptr);
    runErrors("opcf /ch/ch1/sub; opset -a on a");
    EXPECT_EQ(samples(cook("sub"), "v"), (Values{3, 3}));
    runErrors("opcf /ch/ch1/sub; opset -a on b");
    auto *sub = dynamic_cast<OP_Network *>(node("sub"));
    ASSERT_NE(sub, nullptr);
    auto *a = dynamic_cast<CHOP_Node *>(sub->findChild("a"));
    auto *b = dynamic_cast<CHOP_Node *>(sub->findChild("b"));
    EXPECT_EQ(a->getAudioFlag(), 0);
    EXPECT_EQ(b->getAudioFlag(), 1);
    CL_Clip *out = cook("sub");
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, b->getClip()); // a copy, not the child's clip
    EXPECT_EQ(names(out), names(b->getClip()));
    EXPECT_EQ(samples(out, 0), samples(b->getClip(), 0));

    // Deleting the audio child leaves nothing to follow.
    runErrors("opcf /ch/ch1/sub; oprm b");
    EXPECT_EQ(cook("sub"), nullptr);
    EXPECT_NE(errors("sub").find("no contents"), std::string::npos);

    // A child that fails (no input): error 23 with its path.
    run("opparm sub opmenu c");
    EXPECT_EQ(cook("sub"), nullptr);
    EXPECT_NE(errors("sub").find("/ch/ch1/sub/c"), std::string::npos) << errors("sub");
}

// The SubNet CHOP menu lists the audio choice, a separator and the
// children; a child that fails gives error 23 with its path, a newline and
// its own errors; the node's time dependence follows the chosen child.
TEST_F(CHOP_SwitchTest, SubNetworkMenuFailureTextAndTimeDependence)
{
    run("opadd subnet sub");
    EXPECT_EQ(runErrors("opcf /ch/ch1/sub; opadd null a; opadd constant b; opadd constant c; "
                        "chadd b value0; chkey -t 0 -F '$T' /ch/ch1/sub/b/value0"),
              "");
    CHOP_Node *sub = node("sub");
    ASSERT_NE(sub, nullptr);
    const PRM_Parm *parm = sub->getParmList()->getParm("opmenu");
    ASSERT_NE(parm, nullptr);
    PRM_Name *items = nullptr;
    parm->getTemplate()->getChoiceListPtr()->getChoiceNames(items, sub);
    std::string menu;
    for (int i = 0; items && items[i].getToken(); i++)
        menu += std::string(i ? ";" : "") + items[i].getToken() + ":" +
                (items[i].getLabel() ? items[i].getLabel() : "");
    EXPECT_EQ(menu, "__audio_chop__:Audio CHOP;_separator_:;a:a;b:b;c:c");

    // a has no input and cannot cook.
    run("opparm sub opmenu a");
    EXPECT_EQ(cook("sub"), nullptr);
    auto *a = dynamic_cast<CHOP_Node *>(dynamic_cast<OP_Network *>(sub)->findChild("a"));
    ASSERT_NE(a, nullptr);
    UT_String childText;
    a->getErrorManager().getErrorMessages(childText);
    ASSERT_NE(childText.buffer(), nullptr);
    ASSERT_NE(std::string(childText.buffer()), "");
    EXPECT_NE(errors("sub").find(std::string("The sub-network output operator failed to cook: "
                                             "/ch/ch1/sub/a\n") +
                                 childText.buffer()),
              std::string::npos)
        << errors("sub");

    const struct {
        const char *child;
        bool timeDependent;
    } cases[] = {{"b", true}, {"c", false}, {"b", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.child);
        run(std::string("opparm sub opmenu ") + c.child);
        ASSERT_NE(cook("sub"), nullptr);
        EXPECT_EQ(sub->flags().timeDependent != 0, c.timeDependent);
    }
}

} // namespace
