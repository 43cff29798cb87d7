// The Limit operator: limit, quantize and hold cases, positive and
// normalized values, slices against the whole-clip cook, and its saved
// channel states.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Limit.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Endian.h"
#include "util/UT_Interrupt.h"

namespace {

using Samples = std::vector<float>;

class CHOP_LimitTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd limit lim");
    }
};

TEST_F(CHOP_LimitTest, Layout)
{
    kvtest::expectChopLayout("limit", {5, 6},
        {{"type", PRM_WORD_MENU, 1, "0", "off;clamp;loop;zigzag"},
         {"min", PRM_WORD_FLOAT, 1, "-1", ""},
         {"max", PRM_WORD_FLOAT, 1, "1", ""},
         {"positive", PRM_WORD_TOGGLE, 1, "0", ""},
         {"norm", PRM_WORD_TOGGLE, 1, "0", ""},
         {"quantvalue", PRM_WORD_MENU, 1, "0", "off;ceiling;floor;round"},
         {"vstep", PRM_WORD_FLOAT, 1, "0.1", ""},
         {"voffset", PRM_WORD_FLOAT, 1, "0", ""},
         {"quantindex", PRM_WORD_MENU, 1, "0", "off;relstart;relzero"},
         {"istep", PRM_WORD_FLOAT, 1, "0.1", ""},
         {"ioffset", PRM_WORD_FLOAT, 1, "0", ""}});
}

TEST_F(CHOP_LimitTest, Cases)
{
    struct Case {
        const char *parms;
        Samples in, a, b; // b: a second channel of the same input, when given
    } cases[] = {
        {"type clamp min 2 max -1", {-3, 0, 5}, {-1, 0, 2}, {}},
        // Loop takes numpy.mod's remainders: 1.25 -> 0.25, -0.25 -> 0.75.
        {"type loop min 0 max 1", {1.25f, -0.25f, 3.5f}, {0.25f, 0.75f, 0.5f}, {}},
        {"type zigzag min 0 max 1", {1.25f, 0.5f}, {0.75f, 0.5f}, {}},
        {"quantvalue round vstep 0.1", {0.26f, -0.26f}, {0.3f, -0.3f}, {}},
        {"quantvalue floor vstep 0.5 voffset 0.1", {0.26f, 0.7f}, {0.1f, 0.6f}, {}},
        // Clamped to 0.25, rounded to 0.3, brought back inside to 0.2.
        {"type clamp min 0 max 0.25 quantvalue round vstep 0.1", {0.3f}, {0.2f}, {}},
        // A range narrower than the value step is widened by half a step
        // each way, to -0.05 .. 0.1: 0.3 clamps to 0.1 and rounds to 0.1
        // (unwidened it would clamp to 0.05, round to 0.1 and come back to
        // 0); -1 clamps to -0.05 and rounds to 0.
        {"type clamp min 0 max 0.05 quantvalue round vstep 0.1", {0.3f, -1}, {0.1f, 0}, {}},
        // A range narrower than 1e-5 leaves every sample at its lower bound.
        {"type loop min 0.5 max 0.5", {3, -2, 0.5f}, {0.5f, 0.5f, 0.5f}, {}},
        {"positive 1", {-2, 3}, {2, 3}, {}},
        {"norm 1", {2, 3, 4}, {-1, 0, 1}, {}},
        {"norm 1", {5, 5}, {0, 0}, {}},
        // Every third sample is held; the second channel's hold phase goes
        // on from where the first ended.
        {"units samples quantindex relzero istep 3", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {0, 0, 0, 3, 3, 3, 6, 6, 6, 9}, {0, 0, 2, 2, 2, 5, 5, 5, 8, 8}},
        // The step in seconds at 30 samples a second: 0.085 s is 2.55
        // samples, plus 0.5 and truncated a step of 3.
        {"quantindex relzero istep 0.085", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {0, 0, 0, 3, 3, 3, 6, 6, 6, 9}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        source("in", {"a", "b"}, {c.in, c.in});
        run("opwire in -0 lim; opparm lim type off min -1 max 1 positive 0 norm 0 "
            "quantvalue off vstep 0.1 voffset 0 quantindex off istep 0.1 ioffset 0 "
            "units seconds");
        run(std::string("opparm lim ") + c.parms);
        CL_Clip *out = cook("lim");
        ASSERT_NE(out, nullptr) << errors("lim");
        const Samples got = samples(out, "a");
        ASSERT_EQ(got.size(), c.a.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], c.a[i], 1e-5) << i;
        if (!c.b.empty()) {
            EXPECT_EQ(samples(out, "b"), c.b);
        }
    }
}

TEST_F(CHOP_LimitTest, SlicesEqualTheWholeClip)
{
    Samples a, b;
    for (int i = 0; i < 600; i++) {
        a.push_back(2.5f * std::sin(0.037f * i) + 0.3f * std::sin(1.3f * i));
        b.push_back(float(i % 17) * 0.11f - 0.8f);
    }
    source("in", {"a", "b"}, {a, b});
    run("opwire in -0 lim");
    const char *parms[] = {
        "type clamp min -1 max 1.5 quantvalue round vstep 0.25",
        "type zigzag min -0.5 max 0.5 positive 1",
        "type loop min 0 max 1 quantvalue ceiling vstep 0.1 voffset 0.05",
        "scope a units samples quantindex relzero istep 4 ioffset 1",
    };
    for (const char *p : parms) {
        SCOPED_TRACE(p);
        run(std::string("opparm lim ") + p);
        CL_Clip *whole = cook("lim");
        ASSERT_NE(whole, nullptr);
        const Samples wa = samples(whole, "a"), wb = samples(whole, "b");
        auto sliced = cookSliced("lim", 600);
        ASSERT_EQ(sliced["a"].size(), wa.size());
        for (size_t i = 0; i < wa.size(); i++) {
            ASSERT_NEAR(sliced["a"][i], wa[i], 1e-6) << i;
            ASSERT_NEAR(sliced["b"][i], wb[i], 1e-6) << i;
        }
    }
}

TEST_F(CHOP_LimitTest, SavedStates)
{
    source("in", {"a"}, {{1, 2, 3}});
    run("opwire in -0 lim");
    auto *lim = dynamic_cast<CHOP_Limit *>(node("lim"));
    ASSERT_NE(lim, nullptr);
    // A slice header of format 1, state version 1, one state, then the
    // state (name, held value, countdown) and an empty clip.
    std::ostringstream os;
    const int32_t head[] = {(1 << 16) | 1, 1, 10, 9, 0, 0, 1, 1, 0, 0, 0, 0, 0};
    UTwrite(os, head, 13);
    const float rate = 30;
    UTwrite(os, &rate, 1);
    const int32_t nameLen = 1;
    UTwrite(os, &nameLen, 1);
    os << "a";
    const float held = 7.5f;
    const int32_t countdown = 2;
    UTwrite(os, &held, 1);
    UTwrite(os, &countdown, 1);
    std::string body = os.str();
    {
        std::istringstream is(body);
        lim->loadEntry(is, 1, "btslimit", (long long)body.size(), "");
        ASSERT_EQ(lim->getNumStates(), 1);
        auto *s = dynamic_cast<CHOP_LimitState *>(lim->getState(0));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getName(), "a");
        EXPECT_EQ(s->myHeld, 7.5f);
        EXPECT_EQ(s->myCountdown, 2);
    }
    // Another state version is named on the error stream and read no
    // further; a short state fails the entry.
    std::string v2 = body;
    v2[1] = 2;
    testing::internal::CaptureStderr();
    std::istringstream is2(v2);
    EXPECT_GE(lim->loadEntry(is2, 1, "btslimit", (long long)v2.size(), ""), UT_SEVERITY_ERROR);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CHOP_Limit: Unknown version 2"),
              std::string::npos);
    lim->getErrorManager().clearErrors();
    std::istringstream is3(body.substr(0, body.size() - 2));
    EXPECT_GE(lim->loadEntry(is3, 1, "btslimit", (long long)body.size() - 2, ""),
              UT_SEVERITY_ERROR);
}

// The hold phase of Quantize Index against a clip starting at sample 5:
// Relative to Start counts the offset from the clip's start index, so the
// held samples fall where (offset - 5) modulo the step says; Relative to
// Zero counts it from the clip's first sample.
TEST_F(CHOP_LimitTest, IndexHoldAgainstTheClipStart)
{
    struct Case {
        const char *parms;
        Samples want;
    } cases[] = {
        // step 3, offset 0, base 5: countdown (0 - 5) % 3 = -2, + 3 = 1.
        {"quantindex relstart ioffset 0", {0, 1, 1, 1, 4, 4, 4, 7, 7, 7}},
        // offset 1: (1 - 5) % 3 = -1, + 3 = 2.
        {"quantindex relstart ioffset 1", {0, 0, 2, 2, 2, 5, 5, 5, 8, 8}},
        // offset -1 becomes 2: (2 - 5) % 3 = 0, + 3 = 3.
        {"quantindex relstart ioffset -1", {0, 0, 0, 3, 3, 3, 6, 6, 6, 9}},
        // base 0, offset 1: countdown 1.
        {"quantindex relzero ioffset 1", {0, 1, 1, 1, 4, 4, 4, 7, 7, 7}},
    };
    source("in", {"a"}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, 30, 5);
    run("opwire in -0 lim; opparm lim units samples istep 3");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm lim ") + c.parms);
        CL_Clip *out = cook("lim");
        ASSERT_NE(out, nullptr) << errors("lim");
        EXPECT_EQ(out->getStart(), 5.0f);
        EXPECT_EQ(samples(out, "a"), c.want);
    }
}

// The hold phase against a clip that starts beyond the int range is that
// of its true start: step 3, offset 0, countdown (0 - start) mod 3 (+ 3
// when not above 0): 3 for 3e9 and -3e9, 2 for 3000000256 (one more than a
// multiple of 3) and 3 for the float nearest 1e30.
TEST_F(CHOP_LimitTest, IndexHoldAgainstAFarStart)
{
    const Samples three = {0, 0, 0, 3, 3, 3, 6, 6, 6, 9}, two = {0, 0, 2, 2, 2, 5, 5, 5, 8, 8};
    const struct {
        float start;
        Samples want;
    } cases[] = {{3e9f, three}, {-3e9f, three}, {3000000256.0f, two}, {1e30f, three}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        source("in", {"a"}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, 30, c.start);
        run("opwire in -0 lim; opparm lim units samples istep 3 quantindex relstart ioffset 0");
        CL_Clip *out = cook("lim");
        ASSERT_NE(out, nullptr) << errors("lim");
        EXPECT_EQ(samples(out, "a"), c.want);
    }
}

// The interrupt is polled between the stages of a channel, and one raised
// there ends that channel: raised at the poll after quantizing, the first
// channel keeps its negative samples and the second is not reached.
int theLimitPolls = -1;
int theLimitRaiseAt = 0;
TEST_F(CHOP_LimitTest, AnInterruptBetweenStagesEndsTheChannel)
{
    auto callback = [](UT_Interrupt *me, int code, const char *text) {
        const char *label = "Limiting/Quantizing Channels";
        if ((code == UT_INTERRUPT_PUSH || code == UT_INTERRUPT_START) && text &&
            std::string(text) == label)
            theLimitPolls = 0;
        else if (code == UT_INTERRUPT_POLL && theLimitPolls >= 0 && me->getActiveLabel() &&
                 std::string(me->getActiveLabel()) == label) {
            // Polls: the operation's opening one, then per channel the
            // loop's, before limiting, before quantizing, before making
            // positive and before normalizing.
            if (++theLimitPolls == theLimitRaiseAt)
                me->interrupt(0);
        }
    };
    source("in", {"a", "b"}, {{-2, 3}, {-2, 3}});
    run("opwire in -0 lim; opparm lim positive 1");
    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback(callback);
    struct Case {
        int raiseAt;
        Samples a, b;
    } cases[] = {
        {0, {2, 3}, {2, 3}},   // not raised: both channels made positive
        {5, {-2, 3}, {-2, 3}}, // raised after quantizing the first channel
        {7, {2, 3}, {-2, 3}},  // at the second channel's loop poll
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.raiseAt);
        run(std::string("opparm lim vstep ") + std::to_string(0.1 + 0.01 * k.raiseAt));
        theLimitPolls = -1;
        theLimitRaiseAt = k.raiseAt;
        OP_Context request(0.0f);
        request.interrupt = &own;
        node("lim")->getCookedClip(&request);
        CL_Clip *out = node("lim")->getClip();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(samples(out, "a"), k.a);
        EXPECT_EQ(samples(out, "b"), k.b);
        EXPECT_EQ(own.getDepth(), 0);
    }
    own.setCallback(nullptr);
}

} // namespace
