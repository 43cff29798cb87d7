// The Area operator: integrals of every order against numpy.cumsum (units,
// constants, resets, intervals reaching outside the input), slices against
// the whole clip for every order, the sample budget of a grown interval,
// and the saved entries.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Area.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

using AreaSamples = std::vector<float>;

class CHOP_AreaTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd area a");
    }
    // A case for tests/chop/area_ref.py.
    void addCase(const std::string &what, const AreaSamples &in, const AreaSamples *reset,
                 int order, const float constants[3], double scale, int s, int e,
                 const AreaSamples &got)
    {
        std::ostringstream o;
        o.precision(17);
        o << "{\"what\":\"" << what << "\",\"in\":" << kvtest::ChopRefCases::list(in)
          << ",\"reset\":" << (reset ? kvtest::ChopRefCases::list(*reset) : "null")
          << ",\"order\":" << order << ",\"constants\":[" << constants[0] << ","
          << constants[1] << "," << constants[2] << "],\"scale\":" << scale << ",\"s\":" << s
          << ",\"e\":" << e << ",\"got\":" << kvtest::ChopRefCases::list(got) << "}";
        myCases += (myCases.empty() ? "[" : ",\n") + o.str();
    }
    void checkCases()
    {
        std::string report;
        EXPECT_EQ(reference("area_ref.py", myCases + "]\n", &report), 0) << report;
    }
    std::string myCases;
};

TEST_F(CHOP_AreaTest, Layout)
{
    kvtest::expectChopLayout("area", {4, 3},
        {{"order", PRM_WORD_MENU, 1, "0", "first;second;third"},
         {"constant1", PRM_WORD_FLOAT, 1, "0", ""},
         {"constant2", PRM_WORD_FLOAT, 1, "0", ""},
         {"constant3", PRM_WORD_FLOAT, 1, "0", ""},
         {"relative", PRM_WORD_MENU, 1, "1", "abs;rel"},
         {"start", PRM_WORD_FLOAT, 1, "0", ""},
         {"end", PRM_WORD_FLOAT, 1, "0", ""}});
}

TEST_F(CHOP_AreaTest, IntegralsAgainstCumsum)
{
    AreaSamples ones(40, 1.0f), wave, steps(40, 0.0f);
    for (int i = 0; i < 40; i++)
        wave.push_back(std::sin(0.3f * i) + 0.25f * i);
    for (int i = 10; i < 40; i++)
        steps[(size_t)i] = i < 14 || i > 30 ? 1.0f : 0.0f;
    source("reset", {"r"}, {steps}, 60);
    struct Case {
        const char *what;
        const AreaSamples &in;
        bool reset;
        int order;
        float constants[3];
        const char *units;
        double scale;
    } cases[] = {
        {"ones seconds first", ones, false, 0, {0, 0, 0}, "seconds", 1.0 / 60},
        {"ones seconds second", ones, false, 1, {0, 2, 0}, "seconds", 1.0 / 60},
        {"wave samples third", wave, false, 2, {1, -2, 0.5f}, "samples", 1},
        {"wave frames second", wave, false, 1, {0.5f, 0, 0}, "frames", CHOPgetFrameRate() / 60},
        {"wave reset first", wave, true, 0, {3, 0, 0}, "samples", 1},
        {"ones reset third", ones, true, 2, {1, 2, 3}, "seconds", 1.0 / 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        source("in", {"x"}, {c.in}, 60);
        run("opwire in -0 a");
        run(c.reset ? "opwire reset -1 a" : "opunwire a 1");
        std::ostringstream parms;
        parms << "opparm a order " << c.order << " constant1 " << c.constants[0] << " constant2 "
              << c.constants[1] << " constant3 " << c.constants[2] << " units " << c.units;
        run(parms.str());
        CL_Clip *out = cook("a");
        ASSERT_NE(out, nullptr) << errors("a");
        ASSERT_EQ(out->getTrackLength(), 40);
        addCase(c.what, c.in, c.reset ? &steps : nullptr, c.order, c.constants, c.scale, 0, 39,
                samples(out, "x"));
        if (c.order == 0 && !c.reset && c.units == std::string("seconds")) {
            // A constant 1 rises by 1/60 a sample from 0.
            EXPECT_FLOAT_EQ(samples(out, "x")[30], 0.5f);
        }
    }
    // The reset at sample 10 brings sample 11 back to the constant.
    source("in", {"x"}, {ones}, 60);
    run("opwire in -0 a; opwire reset -1 a; opparm a order 0 constant1 3 units samples");
    EXPECT_EQ(samples(cook("a"), "x")[11], 3.0f);
    // The reset channel is read at each sample's time as an index of its
    // own clip: one starting at sample 5 with its step at its own index 5
    // resets at the output's sample 10, and reads nothing before its start.
    AreaSamples late(30, 0.0f);
    late[5] = 1;
    source("reset", {"r"}, {late}, 60, 5);
    const AreaSamples got = samples(cook("a"), "x");
    ASSERT_EQ(got.size(), 40u);
    EXPECT_EQ(got[9], 12.0f);
    EXPECT_EQ(got[10], 13.0f);
    EXPECT_EQ(got[11], 3.0f);
    EXPECT_EQ(got[12], 4.0f);
    checkCases();
}

TEST_F(CHOP_AreaTest, IntervalsOutsideTheInput)
{
    AreaSamples in;
    for (int i = 0; i < 20; i++)
        in.push_back(0.5f * i - 2);
    // With Unit Values Absolute, Start and End are positions of their own.
    // Asked relative to the first input, the shared position rule answers
    // that input's own start and end for absolute values and ignores the
    // value, so no interval could reach before the input as the operator's
    // absolute intervals must.
    source("in", {"x"}, {in}, 60, 100);
    run("opwire in -0 a; opparm a units samples relative abs constant1 1 constant2 -1");
    const float constants[3] = {1, -1, 0};
    struct Case {
        float start, end;
        int order;
        int front, length;
    } cases[] = {
        // Inside: samples 105 .. 110.
        {105, 110, 0, 0, 20},
        // Five samples before the input's first: the clip grows at the front.
        {95, 112, 1, 5, 25},
        // Past the end: the clip grows to the interval's end.
        {110, 130, 0, 0, 31},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        std::ostringstream parms;
        parms << "opparm a start " << c.start << " end " << c.end << " order " << c.order;
        run(parms.str());
        CL_Clip *out = cook("a");
        ASSERT_NE(out, nullptr) << errors("a");
        EXPECT_EQ(out->getStart(), 100 - c.front);
        ASSERT_EQ(out->getTrackLength(), c.length);
        // The input as the output reads it: held before and after.
        AreaSamples held;
        for (int i = 0; i < c.length; i++)
            held.push_back(in[(size_t)std::min(std::max(i - c.front, 0), 19)]);
        addCase("interval", held, nullptr, c.order, constants, 1,
                (int)c.start - 100 + c.front, (int)c.end - 100 + c.front, samples(out, "x"));
    }
    checkCases();
    // Growth past the sample budget is refused before anything is sized.
    for (const char *parms : {"start -1e9 end 110", "start 105 end 1e12", "start 1e30 end 1e30"}) {
        SCOPED_TRACE(parms);
        run(std::string("opparm a ") + parms);
        EXPECT_EQ(cook("a"), nullptr);
    }
    // Without an input the cook fails.
    run("opunwire a 0");
    EXPECT_EQ(cook("a"), nullptr);
    EXPECT_NE(errors("a").find("Not enough sources specified"), std::string::npos);
}

// A channel's first slice starts from its constants of integration, as the
// whole clip does, not from the 0 a fresh state record holds: started from
// 0, slice mode would ignore the constants until the first reset. Each pass
// keeps its own running value so that second and third orders run on
// across slices as the first does.
TEST_F(CHOP_AreaTest, SlicesEqualTheWholeClipForEveryOrder)
{
    AreaSamples x, y, r(300, 0.0f);
    for (int i = 0; i < 300; i++) {
        x.push_back(std::cos(0.05f * i));
        y.push_back(0.01f * i);
        r[(size_t)i] = (i % 97) == 50 ? 1.0f : 0.0f;
    }
    source("in", {"x", "y"}, {x, y});
    source("reset", {"r"}, {r});
    run("opwire in -0 a; opwire reset -1 a; opparm a units samples constant1 0.5 constant2 -1 "
        "constant3 2");
    for (int order = 0; order < 3; order++) {
        SCOPED_TRACE(order);
        run("opparm a order " + std::to_string(order));
        CL_Clip *whole = cook("a");
        ASSERT_NE(whole, nullptr) << errors("a");
        const AreaSamples wx = samples(whole, "x"), wy = samples(whole, "y");
        auto sliced = cookSliced("a", 300);
        ASSERT_EQ(sliced["x"].size(), wx.size());
        for (size_t i = 0; i < wx.size(); i++) {
            ASSERT_NEAR(sliced["x"][i], wx[i], 1e-3f * (1 + std::fabs(wx[i]))) << i;
            ASSERT_NEAR(sliced["y"][i], wy[i], 1e-3f * (1 + std::fabs(wy[i]))) << i;
        }
    }
}

// The constants of integration are read for every channel: C is the
// channel's index and NC the number of input channels while they are.
TEST_F(CHOP_AreaTest, ConstantsReadTheChannelVariables)
{
    source("in", {"x", "y", "z"}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}});
    run("opwire in -0 a; opparm a units samples order 0");
    expression("a", "constant1", "$C * 10 + $NC");
    const CL_Clip *out = cook("a");
    ASSERT_NE(out, nullptr) << errors("a");
    const struct {
        const char *track;
        AreaSamples want;
    } cases[] = {
        {"x", {3, 3, 3, 3}},
        {"y", {13, 13, 13, 13}},
        {"z", {23, 24, 25, 26}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.track);
        EXPECT_EQ(samples(out, c.track), c.want);
    }
}

// A channel outside the scope is copied from the input, not integrated.
TEST_F(CHOP_AreaTest, UnscopedChannelsPassThrough)
{
    const AreaSamples ramp = {1, 2, 3, 4, 5};
    source("in", {"x", "y"}, {{1, 1, 1, 1, 1}, ramp});
    run("opwire in -0 a; opparm a units samples order 0 constant1 2 scope x");
    const CL_Clip *out = cook("a");
    ASSERT_NE(out, nullptr) << errors("a");
    EXPECT_EQ(samples(out, "x"), (AreaSamples{2, 3, 4, 5, 6}));
    EXPECT_EQ(samples(out, "y"), ramp);
}

TEST_F(CHOP_AreaTest, SavedEntries)
{
    source("in", {"x"}, {{1, 1}});
    run("opwire in -0 a");
    auto *a = dynamic_cast<CHOP_Area *>(node("a"));
    ASSERT_NE(a, nullptr);
    struct Case {
        const char *body;
        const char *stderrText;
    } cases[] = {
        // Version 3 carries nothing; version 2 with no clip; 4 is unknown.
        {"3", ""},
        {"2 0 0", ""},
        {"4 1 1", "CHOP_Area: Unknown version 4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        std::istringstream is(c.body);
        testing::internal::CaptureStderr();
        a->loadEntry(is, 0, "area", (long long)std::string(c.body).size(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText[0] ? std::string(c.stderrText) + "\n" : "");
    }
    // A state record: the base record's name, then the running value, in
    // whatever state version the slice-state entry hands down.
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        CHOP_AreaState state("x");
        std::istringstream text("x 2.5");
        ASSERT_EQ(state.load(text, 0, version), 1);
        EXPECT_EQ(state.myValue[0], 2.5f);
        EXPECT_TRUE(state.mySet[0]);
        EXPECT_FALSE(state.mySet[1]);
    }
    std::istringstream cut("x");
    EXPECT_EQ(CHOP_AreaState("x").load(cut, 0, 1), 0);
}

} // namespace
