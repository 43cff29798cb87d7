// The sequence operator: its range and the input frame each of its frames
// shows, against a Python transcription (tests/cop/time_ref.py), with
// unconnected inputs, its failures, destinations and bands.
#include "tests/cop/CopTimeFixture.h"

namespace {

using coptest::TestGen;
using coptest::TimeFixture;

class COP_SequenceTest : public TimeFixture {};

TEST_F(COP_SequenceTest, Layout)
{
    coptest::expectCopLayout("sequence", {0}, {});
}

TEST_F(COP_SequenceTest, RangesAndFramesAgainstTheTranscription)
{
    TestGen *a = gen("a", 4, 3, 1, 10);
    TestGen *b = gen("b", 4, 3, 1, 5);
    TestGen *c = gen("c", 4, 3, 3, 7);
    TestGen *late = gen("late", 4, 3, 5, 8);
    struct Case {
        const char *what;
        const char *wiring;
        std::vector<TestGen *> inputs;
        int first, last;
    };
    const Case cases[] = {
        {"1..10 then 1..5 spans 15", "opwire a -0 sq\nopwire b -1 sq",
         {a, b}, 1, 16},
        {"an unconnected second input is skipped",
         "opwire a -0 sq\nopwire c -2 sq", {a, nullptr, c}, 9, 16},
        {"the range starts where input 0 does",
         "opwire late -0 sq\nopwire b -1 sq", {late, b}, 4, 10},
        {"one input plays as it is", "opwire c -0 sq", {c}, 2, 8},
    };
    std::string json = "[";
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        run("opadd sequence sq\n" + std::string(k.wiring));
        json += (json.size() > 1 ? ",\n" : "") +
                rangeCase(k.what, "sq", "sequence", "", k.inputs, k.first,
                          k.last);
        run("oprm sq");
    }
    std::string report;
    EXPECT_EQ(timeReference("ranges", json + "]", &report), 0) << report;

    // The headline case by hand: frame 12 shows frame 2 of the second
    // input, and a sequence of several inputs changes with time.
    run("opadd sequence sq\nopwire a -0 sq\nopwire b -1 sq");
    EXPECT_EQ(node("sq")->getEndFrame(), 15);
    EXPECT_EQ(shown("sq", {a, b}, 12), std::make_pair(1, 2));
    EXPECT_TRUE(node("sq")->flags().timeDependent);
}

TEST_F(COP_SequenceTest, FailuresDestinationsAndBands)
{
    TestGen *a = gen("a", 6, 8, 1, 10);
    TestGen *b = gen("b", 6, 8, 1, 5);
    run("opadd sequence sq\nopwire a -0 sq\nopwire b -1 sq");
    expectBandsMatch("sq", 12, 6, 8);

    // Into a destination: the input cooks into it.
    IMG_Raster dest(6, 8, 0);
    OP_Context c = request(13, 6, 8);
    c.data = &dest;
    ASSERT_TRUE(node("sq")->cook(c)) << errors("sq");
    EXPECT_EQ(dest.getPixel(5, 7)->b, 3);
    EXPECT_EQ(dest.getPixel(5, 7)->r, 7);

    // The input that takes the frame fails: its name is the error.
    b->fail = true;
    b->touch();
    EXPECT_EQ(cook("sq", 14, 6, 8), nullptr);
    EXPECT_NE(errors("sq").find("Cook error in input: b"), std::string::npos)
        << errors("sq");
    b->fail = false;
    b->touch();
    EXPECT_NE(cook("sq", 14, 6, 8), nullptr);

    // No input connected at all: the network refuses the cook.
    run("opadd sequence bare");
    EXPECT_EQ(cook("bare", 1, 6, 8), nullptr);
    EXPECT_NE(errors("bare").find("Not enough sources specified"),
              std::string::npos)
        << errors("bare");
    (void)a;
}

} // namespace
