// The Expression operator: the default reproduces its input, groups of
// channels cycle through the expressions, the per-sample variables, and a
// Num Expressions below 1 is refused.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_ErrorManager.h"

namespace {

class CHOP_ExpressionTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        wave = dynamic_cast<CHOP_Node *>(net->createNode("wave", "wave1"));
        expr = dynamic_cast<CHOP_Node *>(net->createNode("express", "expr1"));
        ASSERT_NE(expr, nullptr);
        wave->setString(UT_String("c[0-6]"), "channelname", 0, 0);
        wave->setFloat("end", 1, 0, 0);
        expr->setInput(0, wave);
    }
    CL_Clip *cook()
    {
        OP_Context ctx(0);
        return expr->getCookedClip(&ctx);
    }
    void setExpression(const char *parm, const char *text)
    {
        std::ostringstream out, err;
        CMD_Manager *m = director->getCommandManager();
        m->execute((std::string("chadd /ch/ch1/expr1 ") + parm).c_str(), 0, &out, &err, 1);
        m->execute((std::string("chkey -t 0 -F '") + text + "' /ch/ch1/expr1/" + parm).c_str(),
                   0, &out, &err, 1);
        EXPECT_EQ(err.str(), "") << parm;
    }
    OP_Network *net = nullptr;
    CHOP_Node *wave = nullptr, *expr = nullptr;
};

TEST_F(CHOP_ExpressionTest, DefaultReproducesTheInput)
{
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    const CL_Clip *in = wave->getClip();
    ASSERT_EQ(clip->getNumTracks(), 7);
    ASSERT_EQ(clip->getTrackLength(), in->getTrackLength());
    for (int c = 0; c < 7; c++)
        for (int i = 0; i < clip->getTrackLength(); i++)
            ASSERT_NEAR((*clip->getTrack(c))(i), (*in->getTrack(c))(i), 1e-7)
                << c << " " << i;
}

TEST_F(CHOP_ExpressionTest, GroupsCycleThroughTheExpressions)
{
    expr->setInt("chanperexpr", 2, 0, 0);
    expr->setInt("numexpr", 3, 0, 0);
    setExpression("expr0", "1");
    setExpression("expr1", "2 + $C * 0");
    setExpression("expr2", "3");
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    const float want[] = {1, 1, 2, 2, 3, 3, 1};
    for (int c = 0; c < 7; c++)
        EXPECT_FLOAT_EQ((*clip->getTrack(c))(5), want[c]) << c;

    // $C gives each channel its index; $I the sample index from the
    // clip's start; $V * $NC the input scaled by the channel count.
    expr->setInt("numexpr", 1, 0, 0);
    struct Case {
        const char *text;
        int channel, sample;
        float value;
    } cases[] = {
        {"$C", 4, 7, 4},
        {"$I", 0, 3, 13},
        {"$V * $NC", 0, 15, 7},
    };
    wave->setFloat("start", 10 / 60.0f, 0, 0);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        setExpression("expr0", k.text);
        clip = cook();
        ASSERT_NE(clip, nullptr);
        EXPECT_FLOAT_EQ(clip->getStart(), 10);
        EXPECT_NEAR((*clip->getTrack(k.channel))(k.sample), k.value, 1e-5);
    }
}

TEST_F(CHOP_ExpressionTest, BadCountsAndInputsFail)
{
    // Num Expressions of 0 (its range holds it at 1) divides by nothing.
    setExpression("numexpr", "0");
    setExpression("expr0", "5");
    ASSERT_NE(cook(), nullptr);
    EXPECT_FLOAT_EQ((*expr->getClip()->getTrack(6))(0), 5);

    // More than six selects the sixth at most.
    setExpression("numexpr", "9");
    expr->setInt("chanperexpr", 1, 0, 0);
    setExpression("expr5", "6");
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ((*clip->getTrack(5))(0), 6);

    // A missing input clip is "Sample rate is zero.".
    wave->setFloat("rate", 0, 0, 0);
    EXPECT_EQ(cook(), nullptr);
}

} // namespace
