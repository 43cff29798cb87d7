// The Lookup operator: index ranges and positions in the table, matching
// table channels to index channels by number or name, and every table
// channel for every index channel.
#include <string>
#include <vector>

#include "tests/chop/CHOP_OpFixture.h"

namespace {

using Names = std::vector<std::string>;
using Samples = std::vector<float>;

class CHOP_LookupTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        // A table of ten samples 0, 10, ..., 90 holding on the right, and
        // one that slopes.
        Samples tens, slope;
        for (int i = 0; i < 10; i++) {
            tens.push_back(10.0f * i);
            slope.push_back(float(i));
        }
        source("table", {"a", "b", "c"}, {tens, slope, tens});
        run("opadd lookup l; opwire table -1 l");
    }
};

TEST_F(CHOP_LookupTest, Layout)
{
    kvtest::expectChopLayout("lookup", {3},
        {{"index", PRM_WORD_FLOAT, 2, "0,1", ""},
         {"chanmatch", PRM_WORD_MENU, 1, "0", "onetoone;onetomany"},
         {"match", PRM_WORD_MENU, 1, "0", "index;name"}});
}

TEST_F(CHOP_LookupTest, PositionsAndMatching)
{
    source("idx", {"i", "j"}, {{0, 0.5f, 0.25f, 1}, {0.1f, 0.1f, 0.1f, 0.1f}});
    run("opwire idx -0 l");
    struct Case {
        const char *parms;
        Names names;
        Samples a, b, c;
    } cases[] = {
        // 0.5 reads sample 5; 1 reads one past the last: the right extend
        // (hold) gives the last sample.
        {"index 0 1", {"a", "b", "c"}, {0, 50, 25, 90}, {1, 1, 1, 1}, {0, 50, 25, 90}},
        // Bounds swapped behave the same.
        {"index 1 0", {"a", "b", "c"}, {0, 50, 25, 90}, {1, 1, 1, 1}, {0, 50, 25, 90}},
        // An empty range reads position 0.
        {"index 0.5 0.5", {"a", "b", "c"}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"index 0 2", {"a", "b", "c"}, {0, 25, 12.5f, 50}, {0.5f, 0.5f, 0.5f, 0.5f},
         {0, 25, 12.5f, 50}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm l ") + c.parms);
        CL_Clip *out = cook("l");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(names(out), c.names);
        EXPECT_EQ(samples(out, "a"), c.a);
        EXPECT_EQ(samples(out, "b"), c.b);
        EXPECT_EQ(samples(out, "c"), c.c);
    }
    // By name: only a table channel with an index channel of its name is
    // looked up; the others are the table channels.
    source("idx", {"b", "x"}, {{0.5f, 0.2f}, {0, 0}});
    run("opparm l index 0 1 match name");
    CL_Clip *out = cook("l");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(samples(out, "b"), (Samples{5, 2}));
    EXPECT_EQ(samples(out, "a"), (Samples{0, 10}));
    EXPECT_EQ(out->getTrackLength(), 2);

    // Every table channel for every index channel.
    source("idx", {"tx", "ty"}, {{0.5f}, {0.1f}});
    source("table", {"a", "b"}, {{0, 10, 20, 30, 40, 50, 60, 70, 80, 90},
                                 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}});
    run("opparm l chanmatch onetomany");
    out = cook("l");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(names(out), (Names{"txa", "txb", "tya", "tyb"}));
    EXPECT_EQ(samples(out, "txa"), (Samples{50}));
    EXPECT_EQ(samples(out, "tyb"), (Samples{1}));
}

// Positions outside the table read its extend rules; inside, samples are
// interpolated. Table 0, 10, ..., 90 at range 0 .. 1 (scale 10): the index
// values read positions -0.5, 3.7, 10, 10.5 and 19.9. Expected values from
// the single-value evaluation rules (slope, cycle, mirror) worked by hand.
TEST_F(CHOP_LookupTest, OutsideTheTableTheExtendRulesDecide)
{
    source("idx", {"i"}, {{-0.05f, 0.37f, 1.0f, 1.05f, 1.99f}});
    run("opadd extend ext; opwire table -0 ext; opwire ext -1 l; opwire idx -0 l");
    struct Case {
        const char *left, *right;
        Samples a;
    } cases[] = {
        {"slope", "cycle", {-5, 37, 0, 5, 9}},
        {"cycle", "slope", {45, 37, 100, 105, 199}},
        {"mirror", "mirror", {5, 37, 80, 75, 19}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.left) + " " + c.right);
        run(std::string("opparm ext left ") + c.left + " right " + c.right);
        CL_Clip *out = cook("l");
        ASSERT_NE(out, nullptr) << errors("l");
        const Samples got = samples(out, "a");
        ASSERT_EQ(got.size(), c.a.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], c.a[i], 1e-3) << i;
    }
}

// The output is as long as the index clip with one channel per table
// channel (per pair in the all-channels mode): an index of 65536 samples
// and a table of 1100 one-sample channels would make 72 million samples,
// above the clip budget, so the cook fails with the budget's error before
// allocating them.
TEST_F(CHOP_LookupTest, OutputBeyondTheBudgetIsRefused)
{
    Names names;
    std::vector<Samples> channels;
    for (int i = 0; i < 1100; i++) {
        names.push_back("t" + std::to_string(i));
        channels.push_back({float(i)});
    }
    source("table", names, channels);
    source("idx", {"i"}, {Samples(65536, 0.5f)});
    run("opwire idx -0 l");
    for (const char *mode : {"onetoone", "onetomany"}) {
        SCOPED_TRACE(mode);
        run(std::string("opparm l chanmatch ") + mode);
        EXPECT_EQ(cook("l"), nullptr);
        EXPECT_NE(errors("l").find("more than"), std::string::npos) << errors("l");
    }
}

} // namespace
