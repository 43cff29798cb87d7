// The device channel operators under a synth's extreme finite numbers:
// sample rates, key counts, scales and default values at the largest float,
// and serial ports the user did not list. Without their devices (none is
// configured here) every cook ends within the frame's real budget (the
// test's is 0.05 s) with a node error or a clip of finite samples.
#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "op/OP_Director.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Budget.h"

namespace {

// Gives each test a "ch" network to create operators in and a cook budget of 0.05 s. The budget is
// reached through the current CH_Manager rather than held here, so the fixture keeps the limits it
// found and puts them back afterwards.
class CHOP_DeviceHostileTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "devices"));
        ASSERT_NE(net, nullptr);
        UT_FrameBudget &frame = CH_Manager::getCurrent()->getCookBudget();
        // Both limits must be read before setLimits replaces them, since TearDown restores from
        // these copies.
        savedEvaluations = frame.getEvaluationLimit();
        savedSeconds = frame.getSecondsLimit();
        frame.setLimits(0, 0.05);
    }
    void TearDown() override
    {
        UT_FrameBudget &frame = CH_Manager::getCurrent()->getCookBudget();
        frame.setLimits(savedEvaluations, savedSeconds);
        // Starts the budget again under the restored limits, so nothing counted against the short
        // one carries on.
        frame.start(0.0);
        kvtest::WiredTree::TearDown();
    }
    static std::string errors(OP_Node *node)
    {
        UT_String text;
        node->getErrorManager().getErrorMessages(text);
        // A std::string cannot be built from a null pointer, so a node without messages yields "",
        // which the test compares against.
        return text.buffer() ? text.buffer() : "";
    }
    OP_Network *net = nullptr;
    int64_t savedEvaluations = 0;
    double savedSeconds = 0;
};

} // namespace

TEST_F(CHOP_DeviceHostileTest, ExtremeFiniteNumbersEndWithinTheirBoundWithFiniteSamples)
{
    // Still finite, as the largest float is about 3.4e38, but merely doubling it overflows to
    // infinity.
    const float huge = 3e38f;
    struct Case {
        const char *type;
        std::vector<std::pair<const char *, float>> floats;
        std::vector<std::pair<const char *, const char *>> strings;
    };
    // A row sets only the parameters it names; the others keep the values the new node came with.
    const Case cases[] = {
        {"mouse", {{"rate", huge}, {"defval", -huge}, {"active", 1}}, {}},
        {"mouse", {{"rate", 1e-30f}, {"active", 2}}, {}},
        {"keyboard", {{"number", 1e9f}, {"rate", huge}, {"defval", huge}}, {}},
        {"keyboard", {{"firstkey", -1e9f}, {"number", huge}, {"channeltype", 4}}, {}},
        {"minibird", {{"posscale", huge}, {"baudrate", huge}, {"active", 1}},
         {{"portname", "/dev/tty"}}},
        {"fglove", {{"rollscale", huge}, {"pitchscale", -huge}}, {{"portname", "/dev/null"}}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(n));
        // The trace above reads n before this increment, so "mouse 0" in a failure is the node
        // named mouse0.
        CHOP_Node *node =
            dynamic_cast<CHOP_Node *>(net->createNode(c.type, (c.type + std::to_string(n++)).c_str()));
        ASSERT_NE(node, nullptr);
        for (const auto &p : c.floats)
            node->setFloat(p.first, p.second, 0, 0);
        for (const auto &p : c.strings)
            node->setString(UT_String(p.second), p.first, 0, 0.0f);
        // Restarted for each row, so that time spent on earlier rows is not charged to this cook.
        CH_Manager::getCurrent()->getCookBudget().start(0.0);
        const auto started = std::chrono::steady_clock::now();
        OP_Context ctx(0);
        CL_Clip *clip = node->getCookedClip(&ctx);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // This is 40 times the budget: it catches a cook that runs away, not one that ends
        // slightly late.
        EXPECT_LT(seconds, 2.0);
        if (clip) {
            // The assertion leaves the whole test at the first infinite or NaN sample, so later
            // rows do not run.
            for (int t = 0; t < clip->getNumTracks(); t++)
                for (int i = 0; i < clip->getTrackLength(); i++)
                    ASSERT_TRUE(std::isfinite(clip->getTrack(t)->getData()[i]))
                        << clip->getTrack(t)->getName() << " sample " << i;
        } else {
            // Returning no clip is accepted only when the node says why.
            EXPECT_NE(errors(node), "");
        }
        net->destroyNode(node);
    }
}
