// The Null operator shares its input's clip object, keeps the last clip
// when the input goes, cooks at each play-state step with Cook Every Frame;
// the notes of a saved node.
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "chop/CHOP_Null.h"
#include "cmd/CMD_Manager.h"
#include "input/UT_PlayState.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Endian.h"

namespace {

class CHOP_NullTest : public kvtest::ChopOpFixture {
protected:
    // Moves the channel time to the frame, then steps the play state to it.
    void step(int frame)
    {
        director->getCommandManager()->setEvaluateTime(float(frame - 1) /
                                                       CHOPgetFrameRate());
        UTgetPlayState()->setFrame(frame);
    }
};

TEST_F(CHOP_NullTest, Layout)
{
    kvtest::expectChopLayout("null", {1},
                             {{"cookalways", PRM_WORD_TOGGLE, 1, "0", ""}});
}

TEST_F(CHOP_NullTest, SharesTheInputClipAndKeepsTheLastOne)
{
    source("in", {"tx"}, {{1, 2, 3}});
    run("opadd null null1; opwire in -0 null1");
    CL_Clip *in = cook("in");
    CL_Clip *out = cook("null1");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(out, in);
    EXPECT_STREQ(node("null1")->getClipSource().buffer(), "/ch/ch1/in");
    // A change of the input's data is seen through the Null.
    source("in", {"tx"}, {{4, 5}});
    out = cook("null1");
    EXPECT_EQ(out, cook("in"));
    EXPECT_EQ(samples(out, "tx"), (std::vector<float>{4, 5}));
    // An input that fails fails the Null too (the engine checks inputs
    // before the cook).
    run("opparm in file '" + dir.file("missing.clip") + "'");
    EXPECT_EQ(cook("null1"), nullptr);
}

TEST_F(CHOP_NullTest, CookEveryFrameFollowsThePlayState)
{
    // The input follows the frame: a constant wave of amplitude $F.
    run("opadd wave in; opparm in wavetype const end 0");
    expression("in", "amp", "$F");
    run("opadd null null1; opwire in -0 null1");
    CHOP_Node *null1 = node("null1");
    cook("null1");
    const int before = UTgetPlayState()->getCallbackCount();
    // Off: the first cook dropped the registration of the new node.
    const int cooks = null1->getCookCount();
    UTgetPlayState()->setFrame(5);
    EXPECT_EQ(null1->getCookCount(), cooks) << before;
    run("opparm null1 cookalways 1");
    EXPECT_EQ(UTgetPlayState()->getCallbackCount(), before + 1);
    // On: each frame step brings the Null up to date without anyone
    // asking for its clip.
    for (int frame : {6, 7}) {
        SCOPED_TRACE(frame);
        step(frame);
        for (float v : samples(static_cast<CL_Clip *>(null1->getPresentData()), 0))
            EXPECT_EQ(v, float(frame));
    }
    EXPECT_EQ(null1->getCookCount(), cooks + 2);
    run("opparm null1 cookalways 0");
    EXPECT_EQ(UTgetPlayState()->getCallbackCount(), before);
    UTgetPlayState()->setFrame(8);
    EXPECT_EQ(null1->getCookCount(), cooks + 2);
    // Deleting a registered node drops its registration.
    run("opparm null1 cookalways 1; oprm null1");
    EXPECT_EQ(UTgetPlayState()->getCallbackCount(), before);
    UTgetPlayState()->setFrame(9);
}

TEST_F(CHOP_NullTest, CookEveryFrameCooksThroughTheNodeEngine)
{
    // The play state asks the node engine for a cook: a Null whose input
    // does not change with time is up to date already and is not cooked
    // again at each frame, nor are the nodes that read it.
    source("in", {"tx"}, {{1, 2, 3}});
    run("opadd null null1; opwire in -0 null1; opparm null1 cookalways 1");
    run("opadd null after; opwire null1 -0 after");
    CHOP_Node *null1 = node("null1");
    cook("after");
    UTgetPlayState()->setFrame(5);
    const int cooks = null1->getCookCount();
    for (int frame : {6, 7, 8})
        step(frame);
    EXPECT_EQ(null1->getCookCount(), cooks);
    const int afterCooks = node("after")->getCookCount();
    cook("after");
    EXPECT_EQ(node("after")->getCookCount(), afterCooks);
    EXPECT_EQ(samples(cook("null1"), "tx"), (std::vector<float>{1, 2, 3}));
}

TEST_F(CHOP_NullTest, NotesLoadFromTheNodeEntry)
{
    run("opadd null null1");
    CHOP_Node *n = node("null1");
    auto word = [](std::string &s, int32_t v) {
        std::ostringstream os;
        UTwrite(os, &v, 1);
        s += os.str();
    };
    auto text = [](std::string &s, const std::string &t) {
        s += char(t.size() >> 8);
        s += char(t.size() & 255);
        s += t;
    };
    auto number = [](std::string &s, float v) {
        std::ostringstream os;
        UTwrite(os, &v, 1);
        s += os.str();
    };
    // Version 1 node entry: notes at 2.0, 1.0 and 1.005 (naming the one at
    // 1.0), then a blank text removing a fourth at 3.0.
    std::string entry;
    word(entry, 1);
    word(entry, 1);
    word(entry, 5);
    text(entry, "late");
    number(entry, 2.0f);
    text(entry, "early");
    number(entry, 1.0f);
    text(entry, "nearly");
    number(entry, 1.005f);
    text(entry, "gone");
    number(entry, 3.0f);
    text(entry, " \t");
    number(entry, 3.001f);
    std::istringstream is(entry);
    EXPECT_LT(n->loadEntry(is, 1, "bchop", (long long)entry.size(), ""), UT_SEVERITY_ERROR);
    ASSERT_EQ(n->getNoteCount(), 2);
    EXPECT_EQ(n->getNoteText(0), "nearly");
    EXPECT_FLOAT_EQ(n->getNoteTime(0), 1.005f);
    EXPECT_EQ(n->getNoteText(1), "late");
    EXPECT_FLOAT_EQ(n->getNoteTime(1), 2.0f);

    // An unknown notes version says so on the error stream, leaves no
    // notes and the node entry goes on.
    std::string v2;
    word(v2, 1);
    word(v2, 2);
    testing::internal::CaptureStderr();
    std::istringstream is2(v2);
    n->loadEntry(is2, 1, "bchop", (long long)v2.size(), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CHOP_Notes: Unknown version 2"),
              std::string::npos);
    EXPECT_EQ(n->getNoteCount(), 0);
}

} // namespace
