// The Slope operator: every type and method against numpy.diff in the
// node's units, ramps and parabolas, one-sample channels, slices (where
// Current And Next is Previous And Current), and its slice state.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Slope.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Endian.h"

namespace {

using Samples = std::vector<float>;

class CHOP_SlopeTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        // Frames in these tests are 1/30 s.
        OPgetRootManager()->setFramesPerSecond(30);
        run("opadd slope s1");
    }
};

TEST_F(CHOP_SlopeTest, Layout)
{
    kvtest::expectChopLayout("slope", {2},
        {{"type", PRM_WORD_MENU, 1, "0", "slope;accel;slacc"},
         {"method", PRM_WORD_MENU, 1, "1", "pc;cn;pn"}});
}

TEST_F(CHOP_SlopeTest, DifferencesMatchNumpy)
{
    Samples x;
    for (int i = 0; i < 90; i++)
        x.push_back(std::sin(i * 0.13f) * 3 + 0.02f * i * i);
    source("in", {"a"}, {x}, 60);
    // Held ends: neighbours past the ends repeat the end samples.
    run("opparm in left 1 right 1\nopwire in -0 s1");
    kvtest::ChopRefCases ref;
    struct Units {
        int units;
        double scale; // per sample in the node's units at 60/s, 30 fps
    } units[] = {{1, 1.0}, {2, 60.0}, {0, 2.0}};
    for (const Units &u : units)
        for (int type = 0; type < 3; type++)
            for (int method = 0; method < 3; method++) {
                const std::string what = "units " + std::to_string(u.units) + " type " +
                                         std::to_string(type) + " method " +
                                         std::to_string(method);
                SCOPED_TRACE(what);
                run("opparm s1 units " + std::to_string(u.units) + " type " +
                    std::to_string(type) + " method " + std::to_string(method));
                CL_Clip *out = cook("s1");
                ASSERT_NE(out, nullptr) << errors("s1");
                std::ostringstream scale;
                scale.precision(9);
                scale << u.scale;
                ref.add("slope", what,
                        "\"input\":" + kvtest::ChopRefCases::list(x) + ",\"passes\":" +
                            std::to_string(type + 1) + ",\"method\":" + std::to_string(method) +
                            ",\"scale\":" + scale.str() + ",\"second\":" +
                            (type == 1 && method == 2 ? "true" : "false") + ",\"scaled\":true",
                        samples(out, "a"));
            }
    std::string report;
    EXPECT_TRUE(ref.check(dir, "motion_ref.py", &report)) << report;
}

TEST_F(CHOP_SlopeTest, RampsParabolasAndShortChannels)
{
    Samples ramp, parabola;
    for (int i = 0; i < 40; i++) {
        ramp.push_back((float)i);
        parabola.push_back((float)(i * i));
    }
    source("in", {"r", "p"}, {ramp, parabola}, 60);
    run("opparm in left 2 right 2\nopwire in -0 s1\nopparm s1 units 2");
    // Slope-extended ends: 60 a second everywhere, by every method.
    for (int method = 0; method < 3; method++) {
        run("opparm s1 method " + std::to_string(method));
        for (float v : samples(cook("s1"), "r"))
            EXPECT_NEAR(v, 60.0f, 1e-3) << "method " << method;
    }
    // Acceleration of the ramp is 0; of the parabola from both
    // neighbours 2 a sample squared inside.
    run("opparm s1 units 1 type 1 method 0");
    for (float v : samples(cook("s1"), "r"))
        EXPECT_NEAR(v, 0.0f, 1e-4);
    run("opparm s1 method 2");
    Samples p = samples(cook("s1"), "p");
    for (int i = 1; i + 1 < (int)p.size(); i++)
        EXPECT_FLOAT_EQ(p[(size_t)i], 2.0f) << i;

    // One sample: as copied.
    source("in", {"r"}, {{5.0f}}, 60);
    EXPECT_EQ(samples(cook("s1"), "r"), Samples{5.0f});
}

TEST_F(CHOP_SlopeTest, SlicesDifferenceTheSampleBefore)
{
    Samples x;
    for (int i = 0; i < 80; i++)
        x.push_back(0.5f * i + std::cos(i * 0.4f));
    source("in", {"a"}, {x}, 30);
    run("opwire in -0 s1\nopparm s1 units 1 method 0");
    run("opadd slope s2\nopwire in -0 s2\nopparm s2 units 1 method 1");
    run("opadd slope s3\nopwire in -0 s3\nopparm s3 units 1 method 2");
    const Samples pc = sliced("s1", 60);
    const Samples cn = sliced("s2", 60);
    ASSERT_GE(pc.size(), 59u);
    // Kept: slices have no next sample, so Current And Next is Previous
    // And Current.
    EXPECT_EQ(pc, cn);
    for (size_t i = 2; i < pc.size(); i++)
        EXPECT_NEAR(pc[i], x[i] - x[i - 1], 1e-4) << i;
    // Both neighbours: half the difference two samples apart.
    const Samples pn = sliced("s3", 60);
    for (size_t i = 3; i < pn.size(); i++)
        EXPECT_NEAR(pn[i], (x[i] - x[i - 2]) * 0.5f, 1e-4) << i;
}

// Slices with more than one pass and with the second difference: every
// pass takes the two values its own previous slice saw, so once the
// history is filled each sample is the whole-sequence difference of the
// sample before (pc, cn), two before (pn, halved) or both (second
// difference, per unit squared). Units Seconds at 30 samples a second:
// 30 per difference, 900 for the second difference.
TEST_F(CHOP_SlopeTest, SlicesCarryEveryPassAcrossSlices)
{
    Samples x;
    for (int i = 0; i < 70; i++)
        x.push_back(0.3f * i + std::sin(i * 0.5f) + 0.01f * i * i);
    source("in", {"a"}, {x}, 30);
    struct Case {
        int type, method;
        int passes, back; // passes of the Part's sliced difference, samples it reaches back
        bool second;
    } cases[] = {
        {1, 0, 2, 1, false}, {1, 1, 2, 1, false}, {2, 0, 3, 1, false},
        {2, 2, 3, 2, false}, {1, 2, 1, 2, true},
    };
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " method " << c.method);
        const std::string name = "sp" + std::to_string(k++);
        run("opadd slope " + name + "\nopwire in -0 " + name + "\nopparm " + name +
            " units 2 type " + std::to_string(c.type) + " method " + std::to_string(c.method));
        const Samples got = sliced(name, 60);
        ASSERT_GE(got.size(), 59u);
        std::vector<double> w(x.begin(), x.end());
        for (int p = 0; p < c.passes; p++) {
            std::vector<double> next(w.size(), 0.0);
            for (size_t i = 2; i < w.size(); i++)
                next[i] = c.second ? (w[i] - 2 * w[i - 1] + w[i - 2]) * 900.0
                          : c.back == 2 ? (w[i] - w[i - 2]) * 0.5 * 30.0
                                        : (w[i] - w[i - 1]) * 30.0;
            w = next;
        }
        // Past the samples whose history reaches before the first slice.
        for (size_t i = size_t(2 * c.passes + 2); i < got.size(); i++)
            EXPECT_NEAR(got[i], w[i], 2e-3 * std::max(1.0, std::fabs(w[i]))) << i;
    }
}

TEST_F(CHOP_SlopeTest, StateLoadsItsSixValues)
{
    // Binary: name, three last values, three values before last.
    std::ostringstream bin;
    const std::string name = "a";
    int32_t n = (int32_t)name.size();
    UTwrite(bin, &n, 1);
    bin.write(name.data(), n);
    const float last[3] = {1, 2, 3}, before[3] = {4, 5, 6};
    UTwrite(bin, last, 3);
    UTwrite(bin, before, 3);
    std::istringstream bi(bin.str());
    CHOP_SlopeState b("x");
    ASSERT_EQ(b.load(bi, 1, 1), 1);
    EXPECT_EQ(b.getName(), "a");
    EXPECT_EQ(b.myLast[2], 3.0f);
    EXPECT_EQ(b.myBefore[0], 4.0f);
    // Truncated, and an unknown version.
    std::istringstream shortIn(bin.str().substr(0, bin.str().size() - 2));
    EXPECT_EQ(CHOP_SlopeState("x").load(shortIn, 1, 1), 0);
    std::istringstream other(bin.str());
    EXPECT_EQ(CHOP_SlopeState("x").load(other, 1, 2), 0);
}

// Slope, Speed and Spring write each scoped track from the input and
// leave the others as the input has them, cook after cook: a changed
// input shows in both kinds, nothing of the last cook stays.
TEST_F(CHOP_SlopeTest, UnscopedTracksPassAndNothingStaleStays)
{
    struct Case {
        const char *type;
        const char *parms;
        // The scoped track's first samples after each input.
        Samples first, second;
    } cases[] = {
        {"slope", "scope a", {30, 30, 30}, {60, 60, 60}},
        {"speed", "scope a", {0, 0, 1 / 30.0f}, {0, 0, 2 / 30.0f}},
        {"spring", "scope a springk 100 mass 1 dampingk 1", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        run(std::string("opadd ") + c.type + " op\nopwire in -0 op\nopparm op " + c.parms);
        for (int round = 0; round < 2; round++) {
            const float k = round + 1.0f;
            source("in", {"a", "b"}, {{0, k, 2 * k, 3 * k}, {5 * k, 6 * k, 7 * k, 8 * k}});
            CL_Clip *out = cook("op");
            ASSERT_NE(out, nullptr) << errors("op");
            EXPECT_EQ(samples(out, "b"), (Samples{5 * k, 6 * k, 7 * k, 8 * k}));
            const Samples a = samples(out, "a");
            ASSERT_EQ(a.size(), 4u);
            const Samples &want = round ? c.second : c.first;
            for (size_t i = 0; i < want.size(); i++)
                EXPECT_NEAR(a[i], want[i], 1e-5) << "round " << round << " sample " << i;
            if (want.empty()) {
                EXPECT_NE(a, (Samples{0, k, 2 * k, 3 * k})) << "round " << round;
            }
        }
        run("oprm op");
    }
}

} // namespace
