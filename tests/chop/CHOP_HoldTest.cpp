// The Hold operator: the four sampling modes, controls shared by several
// channels, slices against the whole clip, and saved channel states.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Hold.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Endian.h"

namespace {

using Samples = std::vector<float>;

class CHOP_HoldTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd hold h");
    }
};

TEST_F(CHOP_HoldTest, Layout)
{
    kvtest::expectChopLayout("hold", {1},
                             {{"sample", PRM_WORD_MENU, 1, "0",
                               "sampleoffon;sampleon;sampleonoff;sampleoff"}});
}

TEST_F(CHOP_HoldTest, ModesOnTheSameInputs)
{
    source("v", {"a", "b", "c"},
           {{10, 20, 30, 40, 50}, {1, 2, 3, 4, 5}, {-1, -2, -3, -4, -5}});
    // 0 and negative values are off.
    source("ctl", {"on"}, {{0, 1, 1, -2, 1}});
    run("opwire v -0 h; opwire ctl -1 h");
    struct Case {
        const char *mode;
        Samples a;
    } cases[] = {
        {"sampleoffon", {10, 20, 20, 20, 50}},
        {"sampleon", {10, 20, 30, 30, 50}},
        {"sampleonoff", {10, 10, 10, 40, 40}},
        {"sampleoff", {10, 10, 10, 40, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        run(std::string("opparm h sample ") + c.mode);
        CL_Clip *out = cook("h");
        ASSERT_NE(out, nullptr) << errors("h");
        EXPECT_EQ(samples(out, "a"), c.a);
        // The one control drives every channel.
        Samples b;
        for (float v : c.a)
            b.push_back(v / 10);
        EXPECT_EQ(samples(out, "b"), b);
    }
    // An unscoped channel passes unchanged.
    run("opparm h sample sampleoffon scope 'a b'");
    EXPECT_EQ(samples(cook("h"), "c"), (Samples{-1, -2, -3, -4, -5}));
    // A control input without channels fails.
    source("ctl", {}, {});
    EXPECT_EQ(cook("h"), nullptr);
    EXPECT_NE(errors("h").find("Sample rate is zero."), std::string::npos);
}

// Scoped channels take the control channels in turn; channels outside the
// scope take no turn.
TEST_F(CHOP_HoldTest, ScopedChannelsTakeControlsInTurn)
{
    source("v", {"a", "b", "c"}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    source("ctl", {"x", "y"}, {{0, 1, 1}, {1, 0, 0}});
    run("opwire v -0 h; opwire ctl -1 h; opparm h scope 'a c'");
    CL_Clip *out = cook("h");
    ASSERT_NE(out, nullptr) << errors("h");
    EXPECT_EQ(samples(out, "a"), (Samples{1, 2, 2})); // control x
    EXPECT_EQ(samples(out, "b"), (Samples{4, 5, 6})); // passed through
    EXPECT_EQ(samples(out, "c"), (Samples{7, 7, 7})); // control y
}

// The output takes input 0's range and rate and its channels one by one;
// the input's rotation triples are not the output's.
TEST_F(CHOP_HoldTest, OutputTakesTheRangeNotTheRotations)
{
    source("v", {"rx", "ry", "rz"}, {{1, 2}, {3, 4}, {5, 6}}, 10, 4, {{0, 1, 2}});
    source("ctl", {"on"}, {{1, 1}}, 10, 4);
    run("opwire v -0 h; opwire ctl -1 h; opparm h sample sampleon");
    CL_Clip *out = cook("h");
    ASSERT_NE(out, nullptr) << errors("h");
    EXPECT_EQ(out->getRate(), 10.0f);
    EXPECT_EQ(out->getStart(), 4.0f);
    EXPECT_EQ(out->getTrackLength(), 2);
    EXPECT_EQ(samples(out, "ry"), (Samples{3, 4}));
    EXPECT_EQ(out->getNumRotations(), 0);
}

// A control at another rate and start is read at the time of each output
// sample: output sample i of a clip at 10 per second starting at sample 4
// is at (4 + i) / 10 seconds, which is control index 2 + 2i of a clip at 20
// per second starting at sample 6. The control's samples in between say
// the opposite, so reading it by output index would give 10, 10, 10, 40,
// 40, 40.
TEST_F(CHOP_HoldTest, ControlsAreReadAtTheOutputSamplesTime)
{
    source("v", {"a"}, {{10, 20, 30, 40, 50, 60}}, 10, 4);
    source("ctl", {"on"}, {{1, 0, 0, 1, 1, 0, 1, 1, 0, 0, 1, 1, 1}}, 20, 6);
    run("opwire v -0 h; opwire ctl -1 h");
    CL_Clip *out = cook("h");
    ASSERT_NE(out, nullptr) << errors("h");
    // Control 0, 1, 1, 0, 1, 1 in Off To On.
    EXPECT_EQ(samples(out, "a"), (Samples{10, 20, 20, 20, 50, 50}));
}

TEST_F(CHOP_HoldTest, SlicesEqualTheWholeClip)
{
    Samples a, b, on, on2;
    for (int i = 0; i < 600; i++) {
        a.push_back(std::sin(0.05f * i));
        b.push_back(float(i));
        on.push_back((i / 7) % 3 == 0 ? 1.0f : 0.0f);
        on2.push_back(std::sin(0.021f * i));
    }
    source("v", {"a", "b"}, {a, b});
    source("ctl", {"x", "y"}, {on, on2});
    run("opwire v -0 h; opwire ctl -1 h");
    for (const char *mode : {"sampleoffon", "sampleon", "sampleonoff", "sampleoff"}) {
        SCOPED_TRACE(mode);
        run(std::string("opparm h sample ") + mode);
        CL_Clip *whole = cook("h");
        ASSERT_NE(whole, nullptr);
        const Samples wa = samples(whole, "a"), wb = samples(whole, "b");
        auto sliced = cookSliced("h", 600);
        EXPECT_EQ(sliced["a"], wa);
        EXPECT_EQ(sliced["b"], wb);
    }
    // Sliced, every channel is held whatever the scope: with the scope on
    // a alone, b still follows its control y, where the whole clip passes
    // it through.
    run("opparm h sample sampleon");
    const Samples held = samples(cook("h"), "b");
    ASSERT_NE(held, b);
    run("opparm h scope a");
    EXPECT_EQ(samples(cook("h"), "b"), b);
    EXPECT_EQ(cookSliced("h", 600)["b"], held);
}

TEST_F(CHOP_HoldTest, SavedStates)
{
    source("v", {"a"}, {{1, 2}});
    source("ctl", {"x"}, {{0, 0}});
    run("opwire v -0 h; opwire ctl -1 h");
    auto *h = dynamic_cast<CHOP_Hold *>(node("h"));
    ASSERT_NE(h, nullptr);
    // Text form: header of format 1 (state version 1), one state "a" with
    // previous state on and held value 4.5, then an empty clip.
    std::string body = "65537 1 3 2 0 0 1 1 0 0 0 0 0 30 a 1 4.5";
    std::istringstream is(body);
    h->loadEntry(is, 0, "tshold", (long long)body.size(), "");
    ASSERT_EQ(h->getNumStates(), 1);
    auto *s = dynamic_cast<CHOP_HoldState *>(h->getState(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->myPrevious, 1);
    EXPECT_EQ(s->myHeld, 4.5f);
    // A saved previous state other than -1, 0 and 1 is kept as it is: -3 is
    // not a fresh state (only -1 is), so it must not read back as -1.
    std::string odd = "65537 1 3 2 0 0 1 1 0 0 0 0 0 30 a -3 4.5";
    std::istringstream isOdd(odd);
    h->loadEntry(isOdd, 0, "tshold", (long long)odd.size(), "");
    s = dynamic_cast<CHOP_HoldState *>(h->getState(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->myPrevious, -3);
    testing::internal::CaptureStderr();
    std::string v3 = "196609 1 3 2 0 0 1 1 0 0 0 0 0 30 a 1 4.5";
    std::istringstream is3(v3);
    EXPECT_GE(h->loadEntry(is3, 0, "tshold", (long long)v3.size(), ""), UT_SEVERITY_ERROR);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CHOP_Hold: Unknown version 3"),
              std::string::npos);
}

} // namespace
