// The Shift operator: new starts and ends by reference and units, scrolls
// per channel against numpy.interp, the current frame and the $C warning.
#include <string>
#include <vector>

#include "tests/chop/CHOP_OpFixture.h"

namespace {

using Values = std::vector<float>;

class CHOP_ShiftTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd shift sh; opwire in -0 sh");
    }

    struct StartCase {
        const char *parms;
        float start;
    };

    // Each case's parameters over the defaults: the output starts where
    // the case says and track `track` keeps the samples `kept`.
    void expectStarts(const std::vector<StartCase> &cases, const char *track, const Values &kept)
    {
        for (const StartCase &c : cases) {
            SCOPED_TRACE(c.parms);
            run("opparm sh reference refstart relative rel units seconds start 0 end 0 scroll 0");
            run(std::string("opparm sh ") + c.parms);
            const CL_Clip *out = cook("sh");
            ASSERT_NE(out, nullptr);
            EXPECT_FLOAT_EQ(out->getStart(), c.start);
            EXPECT_EQ(samples(out, track), kept);
        }
    }
};

TEST_F(CHOP_ShiftTest, Layout)
{
    kvtest::expectChopLayout("shift", {5},
        {{"reference", PRM_WORD_MENU, 1, "0", "refstart;refend"},
         {"relative", PRM_WORD_MENU, 1, "1", "abs;rel;cur"},
         {"start", PRM_WORD_FLOAT, 1, "0", ""},
         {"end", PRM_WORD_FLOAT, 1, "0", ""},
         {"scroll", PRM_WORD_FLOAT, 1, "0", ""}});
}

TEST_F(CHOP_ShiftTest, StartsEndsAndScrolls)
{
    Values x;
    for (int i = 0; i < 50; i++)
        x.push_back((float)(i * i % 17));
    source("in", {"a", "b", "c"}, {x, x, x}, 30, 5);
    expectStarts({
        // Defaults: the output equals the input.
        {"", 5},
        {"start 1", 35},
        {"units samples start 7", 12},
        {"relative abs units samples start 7", 7},
        // End 100 (absolute samples) on 50 samples starts at 51.
        {"reference refend relative abs units samples end 100", 51},
        // End 4 samples before the input's end (54): 50 samples ending at 50.
        {"reference refend units samples end -4", 1},
    }, "b", x);
    EXPECT_EQ(errors("sh"), "");

    // Scroll '$C * 10' samples: channel C moves later by 10 C samples, its
    // start held.
    run("opparm sh reference refstart relative rel units samples start 0 end 0");
    expression("sh", "scroll", "$C * 10");
    const CL_Clip *out = cook("sh");
    ASSERT_NE(out, nullptr);
    kvtest::ChopRefCases refs;
    for (int ch = 0; ch < 3; ch++)
        refs.add("shift", "scroll", "\"x\":" + kvtest::ChopRefCases::list(x) +
                     ",\"scroll\":" + std::to_string(ch * 10) + ",\"newstart\":5,\"gotstart\":" +
                     std::to_string(out->getStart()),
                 samples(out, ch));
    std::string report;
    EXPECT_TRUE(refs.check(dir, "reshape_ref.py", &report)) << report;
    EXPECT_EQ(errors("sh"), "");

    // Only scoped channels scroll; the others stay as copied.
    run("opparm sh scope b");
    expression("sh", "scroll", "10");
    out = cook("sh");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(samples(out, "a"), x);
    EXPECT_EQ(samples(out, "c"), x);
    Values later(x.size());
    for (size_t i = 0; i < x.size(); i++)
        later[i] = x[i < 10 ? 0 : i - 10];
    EXPECT_EQ(samples(out, "b"), later);
    run("opparm sh scope '*'");

    // A start that reads $C: warning 132, the cook still succeeds.
    run("opadd shift sc; opwire in -0 sc");
    expression("sc", "start", "$C");
    EXPECT_NE(cook("sc"), nullptr);
    EXPECT_NE(errors("sc").find("Improper use of $C variable."), std::string::npos);
}

// A start or end past what a sample index can hold (1e38 seconds at 30
// samples a second overflows to infinity) would put every sample nowhere in
// time, and later operators would index with it; the output keeps the
// input's start instead. (Expressions that give no number already fail in
// the evaluator with an error.)
TEST_F(CHOP_ShiftTest, StartPastEveryIndexKeepsTheInputs)
{
    source("in", {"a"}, {{1, 2, 3}}, 30, 5);
    const char *cases[] = {
        "relative abs start 1e38",
        "relative rel start -1e38",
        "reference refend relative abs end 1e38",
        "reference refend relative rel end -1e38",
    };
    for (const char *c : cases) {
        SCOPED_TRACE(c);
        run("opparm sh reference refstart relative rel units seconds start 0 end 0");
        run(std::string("opparm sh ") + c);
        const CL_Clip *out = cook("sh");
        ASSERT_NE(out, nullptr);
        EXPECT_FLOAT_EQ(out->getStart(), 5);
        EXPECT_EQ(samples(out, "a"), (Values{1, 2, 3}));
    }
}

// Only the first input is read: a second input with another range moves
// nothing. Relative positions count from the first input's start or end,
// absolute ones are the value itself.
TEST_F(CHOP_ShiftTest, SecondInputIsNotReadForPositions)
{
    source("in", {"a"}, {{1, 2, 3, 4}}, 30, 5);
    source("other", {"a"}, {{7, 8}}, 30, 40);
    run("opwire other -1 sh");
    expectStarts({
        {"", 5},
        {"units samples start 2", 7},
        {"relative abs units samples start 2", 2},
        // The first input's last sample is 8: 4 samples ending 3 later.
        {"reference refend units samples end 3", 8},
        {"reference refend relative abs units samples end 20", 17},
    }, "a", Values{1, 2, 3, 4});
}

TEST_F(CHOP_ShiftTest, CurrentFrameStartsAtTheTime)
{
    source("in", {"a"}, {{1, 2, 3}}, 30);
    run("opparm sh relative cur");
    const CL_Clip *out = cook("sh", 2.0f);
    ASSERT_NE(out, nullptr);
    EXPECT_FLOAT_EQ(out->getStart(), 60);
    EXPECT_TRUE(node("sh")->flags().timeDependent);
    EXPECT_FLOAT_EQ(cook("sh", 3.0f)->getStart(), 90);
}

} // namespace
