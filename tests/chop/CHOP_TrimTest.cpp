// The Trim operator against numpy slicing: exterior and interior
// intervals by units and references, slices, and the budget.
#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_TimeSlice.h"

#include "tests/chop/CHOP_OpFixture.h"

namespace {

using Values = std::vector<float>;

class CHOP_TrimTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        for (int i = 0; i < 121; i++)
            x.push_back((float)((i * 7) % 23) - 0.5f * i);
        source("in", {"a"}, {x}, 60, 0);
        run("opadd trim tr; opwire in -0 tr");
    }
    Values x;
};

TEST_F(CHOP_TrimTest, Layout)
{
    kvtest::expectChopLayout("trim", {4},
        {{"relative", PRM_WORD_MENU, 1, "1", "abs;rel;cur;slice"},
         {"start", PRM_WORD_FLOAT, 1, "0", ""},
         {"end", PRM_WORD_FLOAT, 1, "0", ""},
         {"discard", PRM_WORD_MENU, 1, "0", "trimExt;trimInt"}});
}

TEST_F(CHOP_TrimTest, IntervalsMatchSlicing)
{
    struct Case {
        const char *parms;
        int s, e, interior;
    } cases[] = {
        // Relative 0 .. 0 keeps the whole input.
        {"", 0, 120, 0},
        // Absolute 1 .. 2 s at 60 per second.
        {"relative abs start 1 end 2", 60, 120, 0},
        {"relative abs start 1 end 2 discard trimInt", 60, 120, 1},
        {"relative abs start 2 end 1", 60, 120, 0},
        {"relative abs units samples start 10 end 30 discard trimInt", 10, 30, 1},
        {"units samples start 5 end -5", 5, 115, 0},
        {"relative abs units samples start 100 end 20", 20, 100, 0},
    };
    kvtest::ChopRefCases refs;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run("opparm tr relative rel units seconds start 0 end 0 discard trimExt");
        run(std::string("opparm tr ") + c.parms);
        const CL_Clip *out = cook("tr");
        ASSERT_NE(out, nullptr);
        refs.add("trim", c.parms,
                 "\"x\":" + kvtest::ChopRefCases::list(x) + ",\"start\":0,\"s\":" +
                     std::to_string(c.s) + ",\"e\":" + std::to_string(c.e) +
                     ",\"interior\":" + std::to_string(c.interior) +
                     ",\"gotstart\":" + std::to_string(out->getStart()),
                 samples(out, 0));
    }
    std::string report;
    EXPECT_TRUE(refs.check(dir, "reshape_ref.py", &report)) << report;

    // A second input moves what relative units measure from.
    source("ref", {"r"}, {Values(20, 0.0f)}, 30, 15);
    run("opparm tr relative rel units seconds start 0 end 0 discard trimExt; opwire ref -1 tr");
    const CL_Clip *out = cook("tr");
    ASSERT_NE(out, nullptr);
    EXPECT_FLOAT_EQ(out->getStart(), 30);
    EXPECT_EQ(out->getTrackLength(), 39);
    EXPECT_EQ(samples(out, 0), Values(x.begin() + 30, x.begin() + 69));
}

// Relative to Current Frame measures from the sample of the cook time and
// marks the node time-dependent; absolute units do not. At 60 samples a
// second, time 1 s and -5 .. 5 samples keep samples 55 to 65.
TEST_F(CHOP_TrimTest, CurrentFrameMeasuresFromTheCookTime)
{
    run("opparm tr relative abs units samples start 10 end 20");
    ASSERT_NE(cook("tr", 1.0f), nullptr);
    EXPECT_FALSE(node("tr")->flags().timeDependent);
    run("opparm tr relative cur units samples start -5 end 5");
    const CL_Clip *out = cook("tr", 1.0f);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(node("tr")->flags().timeDependent);
    EXPECT_FLOAT_EQ(out->getStart(), 55);
    EXPECT_EQ(samples(out, 0), Values(x.begin() + 55, x.begin() + 66));
    // Interior at the same time joins what lies on either side. The clip's
    // range copy, which the operator hands the interval to, keeps the source
    // up to s and from e on (its own rule): samples 0..55 and 65..120.
    run("opparm tr discard trimInt");
    out = cook("tr", 1.0f);
    ASSERT_NE(out, nullptr);
    EXPECT_FLOAT_EQ(out->getStart(), 0);
    Values rest(x.begin(), x.begin() + 56);
    rest.insert(rest.end(), x.begin() + 65, x.end());
    EXPECT_EQ(samples(out, 0), rest);
}

TEST_F(CHOP_TrimTest, SlicesAndBudget)
{
    // Current Time Slice passes on exactly the input's samples, at the
    // frame rate and at a rate of its own (one second played: 30 frames).
    for (int rate : {30, 60}) {
        SCOPED_TRACE(rate);
        source("in", {"a"}, {x}, (float)rate, 0);
        run("opparm tr relative slice");
        EXPECT_TRUE(node("tr")->isTimeSliced());
        const Values got = sliced("tr", 30);
        ASSERT_GE(got.size(), (size_t)rate - 1);
        for (size_t k = 0; k + 1 < (size_t)rate; k++)
            EXPECT_FLOAT_EQ(got[k], x[k]) << k;
    }

    run("opparm tr relative abs units samples start 0 end 2e9");
    EXPECT_EQ(cook("tr"), nullptr);
    EXPECT_NE(errors("tr").find("more than"), std::string::npos) << errors("tr");
    run("opparm tr start -2e9 end -1.9e9 discard trimInt");
    EXPECT_EQ(cook("tr"), nullptr);
}

} // namespace

namespace {

// Big-endian 32-bit words.
std::string trimWords(std::initializer_list<uint32_t> list)
{
    std::string s;
    for (uint32_t w : list)
        for (int shift = 24; shift >= 0; shift -= 8)
            s += (char)((w >> shift) & 0xff);
    return s;
}

TEST_F(CHOP_TrimTest, SavedSliceStatesAreBounded)
{
    run("opadd resample rs; opwire in -0 rs");
    // The slice header: format 1, then count, eleven slice values and the
    // last rate (30.0f).
    auto header = [](uint32_t count) {
        return trimWords({1, count, 5, 4, 0, 0, 1, 1, 0, 0, 5, 5, 0, 0x41f00000});
    };
    const std::string good = "1 1 5 4 0 0 1 1 0 0 5 5 0 30 a\n"
                             "{ rate = 30 start = 0 tracklength = 2 tracks = 1\n"
                             "{ name = a data = 1 2 } }\n";
    struct Case {
        const char *what;
        bool binary;
        std::string body;
        bool loads;
    } cases[] = {
        {"good text", false, good, true},
        // More states than bytes left.
        {"state count", true, header(0x7fffffff) + trimWords({1}) + "a", false},
        // A state name longer than the entry.
        {"name length", true, header(1) + trimWords({0x7ffffff0}) + "abc", false},
        // A clip asking for far more samples than it may load.
        {"clip length", false,
         "1 1 5 4 0 0 1 1 0 0 5 5 0 30 a\n{ rate = 30 tracklength = 4000000000 tracks = 1\n"
         "{ name = a data = 1 } }\n",
         false},
        {"truncated", true, header(3).substr(0, 20), false},
    };
    for (const char *type : {"trim", "resamp"}) {
        auto *n = dynamic_cast<CHOP_TimeSlice *>(node(type[0] == 't' ? "tr" : "rs"));
        ASSERT_NE(n, nullptr);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(type) + " " + c.what);
            n->getErrorManager().clearErrors();
            std::istringstream is(c.body);
            const std::string entry = std::string(c.binary ? "bts" : "ts") + type;
            const int severity =
                n->loadEntry(is, c.binary, entry.c_str(), (long long)c.body.size(), "");
            if (c.loads) {
                EXPECT_LT(severity, UT_SEVERITY_ERROR);
                ASSERT_EQ(n->getNumStates(), 1);
                EXPECT_EQ(n->getState(0)->getName(), "a");
            } else {
                EXPECT_GE(severity, UT_SEVERITY_ERROR);
            }
        }
    }
}

} // namespace
