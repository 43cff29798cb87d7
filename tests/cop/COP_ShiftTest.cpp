// The shift operator: its range, the input frame each frame shows (with
// scrolling) against a Python transcription (tests/cop/time_ref.py), its
// failures and bands.
#include "tests/cop/CopTimeFixture.h"

#include "cop/COP_Shift.h"

namespace {

using coptest::TestGen;
using coptest::TimeFixture;

class COP_ShiftTest : public TimeFixture {};

TEST_F(COP_ShiftTest, Layout)
{
    coptest::expectCopLayout("shift", {3},
        {{"reference", PRM_WORD_MENU, 1, "0", "relative;absolute"},
         {"shift", PRM_WORD_INT, 1, "0", ""},
         {"scroll", PRM_WORD_INT, 1, "0", ""}});
}

TEST_F(COP_ShiftTest, RangesAndFramesAgainstTheTranscription)
{
    TestGen *g = gen("g", 4, 3, 1, 30);
    run("opadd shift sh\nopwire g -0 sh");
    struct Case {
        const char *what;
        int reference, shift, scroll, first, last;
    };
    const Case cases[] = {
        {"relative 10 gives 11..40", 0, 10, 0, 9, 41},
        {"scroll 5 without a shift", 0, 0, 5, 1, 30},
        {"absolute 100", 1, 100, 0, 99, 101},
        {"negative shift", 0, -7, 0, -6, -4},
        // Scrolling wraps within the input's own frames, whatever the
        // shift, and backwards for a negative scroll. Wrapping into the
        // shifted range with a mod of the dividend's sign, as first
        // described, would leave frames unscrolled, send others past the
        // input's end and repeat the first frame for a negative scroll
        // (time_ref.py, sound_scroll).
        {"shift and scroll", 0, 10, 5, 11, 40},
        {"scroll back", 0, 0, -3, 1, 4},
        {"scroll of more than the length", 0, 0, 65, 1, 2},
    };
    std::string json = "[";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run("opparm sh reference " + std::to_string(c.reference) + " shift " +
            std::to_string(c.shift) + " scroll " + std::to_string(c.scroll));
        const std::string settings =
            "\"reference\":" + std::to_string(c.reference) +
            ",\"shift\":" + std::to_string(c.shift) +
            ",\"scroll\":" + std::to_string(c.scroll);
        json += (json.size() > 1 ? ",\n" : "") +
                rangeCase(c.what, "sh", "shift", settings, {g}, c.first,
                          c.last);
    }
    std::string report;
    EXPECT_EQ(timeReference("ranges", json + "]", &report), 0) << report;

    // The headline cases by hand.
    run("opparm sh reference relative shift 10 scroll 0");
    int s = 0, e = 0;
    node("sh")->getFrameRange(s, e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(11, 40));
    EXPECT_EQ(shown("sh", {g}, 11), std::make_pair(0, 1));
    run("opparm sh shift 0 scroll 5");
    EXPECT_EQ(shown("sh", {g}, 28), std::make_pair(0, 3));
    EXPECT_EQ(COP_Shift::inputFrame(40, 1, 30, 11, 5), 5);
}

TEST_F(COP_ShiftTest, FarShiftsFailuresAndBands)
{
    TestGen *g = gen("g", 6, 8, 1, 30);
    run("opadd shift sh\nopwire g -0 sh\nopparm sh shift 4 scroll 3");
    expectBandsMatch("sh", 9, 6, 8);

    // Shifts and scrolls at the ends of the integers keep the range within
    // the frame bounds.
    const char *far[] = {"shift 2147483647 scroll -2147483648",
                         "shift -2147483648 scroll 2147483647",
                         "reference absolute shift 2147483647"};
    for (const char *f : far) {
        SCOPED_TRACE(f);
        run(std::string("opparm sh reference relative ") + f);
        int s = 0, e = 0;
        node("sh")->getFrameRange(s, e);
        EXPECT_LE(s, e);
        EXPECT_LE(e, COP_MOST_FRAME);
        EXPECT_GE(s, -COP_MOST_FRAME);
        EXPECT_NE(cook("sh", s, 6, 8), nullptr) << errors("sh");
    }

    g->fail = true;
    g->touch();
    run("opparm sh reference relative shift 0 scroll 0");
    EXPECT_EQ(cook("sh", 3, 6, 8), nullptr);
    EXPECT_NE(errors("sh").find("Cook error in input: g"), std::string::npos)
        << errors("sh");

    // Without an input the range stays 1..1 and nothing cooks.
    run("opadd shift bare\nopparm bare shift 10");
    int s = 0, e = 0;
    node("bare")->getFrameRange(s, e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(1, 1));
    EXPECT_EQ(cook("bare", 1, 6, 8), nullptr);
    EXPECT_NE(errors("bare").find("Not enough sources specified"), std::string::npos);
}

// shift is an integer parameter: a channel expression's value is read as
// the integer the parameter holds, the nearest one with halves up
// (floor(v + 0.5)), not truncated toward zero, which would move -0.7 to 0
// and 2.7 to 2 while the parameter itself reads -1 and 3.
TEST_F(COP_ShiftTest, ExpressionShiftsAreReadAsTheNearestInteger)
{
    gen("g", 4, 3, 1, 30);
    run("opadd shift sh\nopwire g -0 sh\nchadd sh shift");
    struct Case {
        const char *expr;
        int start;  // 1 + floor(v + 0.5)
    } cases[] = {{"2.7", 4}, {"-0.7", 0}, {"2.5", 4}, {"-2.5", -1}, {"-3.2", -2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        run(std::string("chkey -t 0 -F '") + c.expr + "' sh/shift");
        int s = 0, e = 0;
        node("sh")->getFrameRange(s, e);
        EXPECT_EQ(std::make_pair(s, e), std::make_pair(c.start, c.start + 29));
        EXPECT_EQ(node("sh")->evalInt("shift", 0, 0.0f), c.start - 1);
    }
}

} // namespace
