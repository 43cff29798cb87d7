// The trim operator: its range and the frames it passes, against a Python
// transcription (tests/cop/time_ref.py), its failures and bands.
#include "tests/cop/CopTimeFixture.h"

namespace {

using coptest::TestGen;
using coptest::TimeFixture;

class COP_TrimTest : public TimeFixture {};

TEST_F(COP_TrimTest, Layout)
{
    coptest::expectCopLayout("trim", {3},
        {{"reference", PRM_WORD_MENU, 1, "0", "relative;absolute"},
         {"start", PRM_WORD_INT, 1, "0", ""},
         {"end", PRM_WORD_INT, 1, "0", ""}});
}

TEST_F(COP_TrimTest, RangesAndFramesAgainstTheTranscription)
{
    TestGen *g = gen("g", 4, 3, 1, 100);
    run("opadd trim tr\nopwire g -0 tr");
    struct Case {
        const char *what;
        int reference, start, end, first, last;
    };
    const Case cases[] = {
        {"relative 5 and 5 gives 6..95", 0, 5, 5, 4, 8},
        {"relative, the end", 0, 5, 5, 93, 97},
        {"absolute 20..40", 1, 20, 40, 18, 22},
        {"absolute past the input", 1, 98, 120, 99, 121},
        // Cutting more than there is would end the range before its start;
        // like every COP range it keeps end >= start (time_ref.py,
        // want_range).
        {"cutting more than there is", 0, 60, 60, 60, 62},
        {"absolute end before the start", 1, 40, 20, 39, 41},
    };
    std::string json = "[";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run("opparm tr reference " + std::to_string(c.reference) + " start " +
            std::to_string(c.start) + " end " + std::to_string(c.end));
        const std::string settings =
            "\"reference\":" + std::to_string(c.reference) +
            ",\"start\":" + std::to_string(c.start) +
            ",\"end\":" + std::to_string(c.end);
        json += (json.size() > 1 ? ",\n" : "") +
                rangeCase(c.what, "tr", "trim", settings, {g}, c.first,
                          c.last);
    }
    std::string report;
    EXPECT_EQ(timeReference("ranges", json + "]", &report), 0) << report;

    run("opparm tr reference relative start 5 end 5");
    int s = 0, e = 0;
    node("tr")->getFrameRange(s, e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(6, 95));
    run("opparm tr reference absolute start 20 end 40");
    node("tr")->getFrameRange(s, e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(20, 40));
}

TEST_F(COP_TrimTest, FailuresAndBands)
{
    TestGen *g = gen("g", 6, 8, 1, 30);
    run("opadd trim tr\nopwire g -0 tr\nopparm tr start 2 end 3");
    expectBandsMatch("tr", 9, 6, 8);
    // A later trim sees the trimmed range.
    run("opadd shift after\nopwire tr -0 after");
    EXPECT_EQ(node("after")->getStartFrame(), 3);
    EXPECT_EQ(node("after")->getEndFrame(), 27);

    g->fail = true;
    g->touch();
    EXPECT_EQ(cook("tr", 3, 6, 8), nullptr);
    EXPECT_NE(errors("tr").find("Cook error in input: g"), std::string::npos)
        << errors("tr");

    run("opadd trim bare");
    EXPECT_EQ(cook("bare", 1, 6, 8), nullptr);
    EXPECT_NE(errors("bare").find("Not enough sources specified"), std::string::npos);
}

// start and end are integer parameters: channel expressions are read as
// the nearest integer with halves up (floor(v + 0.5)), as the parameters
// read, not truncated toward zero.
TEST_F(COP_TrimTest, ExpressionCutsAreReadAsTheNearestInteger)
{
    gen("g", 4, 3, 1, 100);
    run("opadd trim tr\nopwire g -0 tr\nchadd tr start\nchadd tr end");
    struct Case {
        const char *what;
        int reference;
        const char *start, *end;
        int first, last;
    } cases[] = {
        // 1 + 2 .. 100 - 3 (truncation would give 3 .. 98)
        {"relative 1.6 and 2.6", 0, "1.6", "2.6", 3, 97},
        // -1 .. 5 (truncation would give 0 .. 4)
        {"absolute -0.7 and 4.5", 1, "-0.7", "4.5", -1, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run("opparm tr reference " + std::to_string(c.reference));
        run(std::string("chkey -t 0 -F '") + c.start + "' tr/start");
        run(std::string("chkey -t 0 -F '") + c.end + "' tr/end");
        int s = 0, e = 0;
        node("tr")->getFrameRange(s, e);
        EXPECT_EQ(std::make_pair(s, e), std::make_pair(c.first, c.last));
    }
}

} // namespace
