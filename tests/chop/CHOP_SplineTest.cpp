// The Spline operator: lines give one segment, outputs stay within the
// tolerance and follow the stored curves (each Bezier parameter checked
// with scipy's brentq), lower tolerances give more segments, Compute Knots
// off replays the stored curves, and the saved entries.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Spline.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/chop/CHOP_PollWatch.h"
#include "util/UT_Budget.h"
#include "util/UT_Endian.h"

namespace {

using Samples = std::vector<float>;

class CHOP_SplineTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd spline sp");
    }
    CHOP_Spline *spline() { return dynamic_cast<CHOP_Spline *>(node("sp")); }
};

Samples splineWave(int n)
{
    Samples v;
    for (int i = 0; i < n; i++)
        v.push_back(std::sin(i * 0.11f) * 2 + std::cos(i * 0.037f) + 0.01f * i);
    return v;
}

TEST_F(CHOP_SplineTest, Layout)
{
    kvtest::expectChopLayout("spline", {6},
        {{"type", PRM_WORD_MENU, 1, "0", "bezier;cubic"},
         {"compute", PRM_WORD_TOGGLE, 1, "1", ""},
         {"relative", PRM_WORD_MENU, 1, "1", "abs;rel"},
         {"start", PRM_WORD_FLOAT, 1, "0", ""},
         {"end", PRM_WORD_FLOAT, 1, "0", ""},
         {"tolerance", PRM_WORD_FLOAT, 1, "0.05", ""}});
}

TEST_F(CHOP_SplineTest, LinesAndTolerances)
{
    Samples line;
    for (int i = 0; i < 50; i++)
        line.push_back(0.5f * i - 3);
    source("in", {"a"}, {line});
    run("opwire in -0 sp");
    for (int type = 0; type < 2; type++) {
        SCOPED_TRACE(type);
        run("opparm sp type " + std::to_string(type));
        const Samples v = samples(cook("sp"), "a");
        ASSERT_EQ(spline()->getCurveCount(), 1);
        EXPECT_EQ(spline()->getCurve(0).segments(), 1);
        ASSERT_EQ(v.size(), line.size());
        // The Bezier parameter is found to 1e-4 over the 49-sample span.
        for (size_t i = 0; i < v.size(); i++)
            EXPECT_NEAR(v[i], line[i], 5e-3) << i;
    }

    source("in", {"a"}, {splineWave(200)});
    int previous = 0;
    for (const char *tol : {"0.5", "0.1", "0.02"}) {
        run(std::string("opparm sp type 0 tolerance ") + tol);
        ASSERT_NE(cook("sp"), nullptr);
        const int segments = spline()->getCurve(0).segments();
        EXPECT_GT(segments, previous) << tol;
        previous = segments;
    }
}

TEST_F(CHOP_SplineTest, CurvesMatchBrentqAndStayWithinTolerance)
{
    const Samples x = splineWave(200);
    source("in", {"a", "b"}, {x, x});
    run("opwire in -0 sp\nopparm sp scope a");
    kvtest::ChopRefCases ref;
    for (int type = 0; type < 2; type++)
        for (const char *tol : {"0.2", "0.05"}) {
            const std::string what = std::string(type ? "cubic " : "bezier ") + tol;
            SCOPED_TRACE(what);
            run("opparm sp type " + std::to_string(type) + " tolerance " + tol);
            CL_Clip *out = cook("sp");
            ASSERT_NE(out, nullptr) << errors("sp");
            // Unscoped channels stay as the input's.
            EXPECT_EQ(samples(out, "b"), x);
            const CHOP_SplineCurve &c = spline()->getCurve(0);
            ref.add("spline", what,
                    "\"cx\":" + kvtest::ChopRefCases::list(c.x) +
                        ",\"cy\":" + kvtest::ChopRefCases::list(c.y) +
                        ",\"start\":0,\"type\":" + std::to_string(type) + ",\"tolerance\":" +
                        tol + ",\"input\":" + kvtest::ChopRefCases::list(x) + ",\"tol\":1e-3",
                    samples(out, "a"));
            // The two readings agree at the segments' ends.
            for (int s = 0; s < c.segments(); s++) {
                const float *px = &c.x[(size_t)(3 * s)], *py = &c.y[(size_t)(3 * s)];
                EXPECT_NEAR(CHOPsplineBezier(px, py, px[0]), CHOPsplineCubic(px, py, px[0]), 1e-4);
                EXPECT_NEAR(CHOPsplineBezier(px, py, px[3]), CHOPsplineCubic(px, py, px[3]), 1e-4);
            }
        }
    std::string report;
    EXPECT_TRUE(ref.check(dir, "motion_ref.py", &report)) << report;
}

TEST_F(CHOP_SplineTest, StoredKnotsReplayAndIntervals)
{
    const Samples x = splineWave(120);
    source("in", {"a"}, {x});
    run("opwire in -0 sp\nopparm sp tolerance 0.05");
    const Samples first = samples(cook("sp"), "a");
    // Compute Knots off: new input values do not change the output.
    run("opparm sp compute 0");
    Samples moved = x;
    for (float &v : moved)
        v += 5;
    source("in", {"a"}, {moved});
    EXPECT_EQ(samples(cook("sp"), "a"), first);
    // Slots follow track indices: a new second slot is fitted, the first
    // (still track 0) replays its stored curve.
    source("in", {"z", "a"}, {moved, moved});
    CL_Clip *out = cook("sp");
    EXPECT_EQ(samples(out, "z"), first);
    EXPECT_NEAR(samples(out, "a")[10], moved[10], 0.06f);
    // Scoping only track 1 moves the first slot to another index: refitted.
    run("opparm sp scope a");
    out = cook("sp");
    EXPECT_NEAR(samples(out, "a")[10], moved[10], 0.06f);
    run("opparm sp scope '*'");

    // An interval: samples outside keep the input's values.
    run("opparm sp compute 1 relative 0 units 1 start 20 end 60");
    source("in", {"a"}, {moved});
    const Samples part = samples(cook("sp"), "a");
    EXPECT_EQ(part[5], moved[5]);
    EXPECT_EQ(part[100], moved[100]);
    EXPECT_NEAR(part[40], moved[40], 0.06f);

    // A clip that starts at sample 40, fitted over the absolute samples 50
    // to 90: exactly the local samples 10 to 50 are replaced, by values
    // within the tolerance of the input.
    source("in", {"a"}, {x}, 30, 40);
    run("opparm sp start 50 end 90 tolerance 0.3");
    const Samples shifted = samples(cook("sp"), "a");
    ASSERT_EQ(shifted.size(), x.size());
    int replaced = 0;
    for (size_t i = 0; i < x.size(); i++) {
        SCOPED_TRACE(i);
        if (i < 10 || i > 50) {
            EXPECT_EQ(shifted[i], x[i]);
            continue;
        }
        EXPECT_NEAR(shifted[i], x[i], 0.31f);
        replaced += shifted[i] != x[i];
    }
    EXPECT_GT(replaced, 20);
}

// An interrupted cook keeps the stored curves: with Compute Knots off the
// next cook replays them, as the curves change only when a slot's track
// changes. Interrupted as the operation opens and after one channel's
// first sample, so the slots not reached keep their curves too.
TEST_F(CHOP_SplineTest, InterruptedCooksKeepTheStoredCurves)
{
    const Samples x = splineWave(120);
    source("in", {"a", "b"}, {x, x});
    run("opwire in -0 sp\nopparm sp tolerance 0.05");
    CL_Clip *out = cook("sp");
    ASSERT_NE(out, nullptr);
    const Samples first = samples(out, "b");
    ASSERT_EQ(spline()->getCurveCount(), 2);
    run("opparm sp compute 0");
    Samples moved = x;
    for (float &v : moved)
        v += 5;
    source("in", {"a", "b"}, {moved, moved});

    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback(kvtest::countLabelPolls);
    kvtest::pollLabel() = "Computing Curve";
    kvtest::raiseOnOpen() = true;
    OP_Context request(0);
    request.interrupt = &own;
    spline()->getCookedClip(&request);
    EXPECT_EQ(own.getDepth(), 0);
    own.setCallback(nullptr);
    kvtest::raiseOnOpen() = false;
    kvtest::pollLabel() = nullptr;
    EXPECT_EQ(spline()->getCurveCount(), 2);

    // A cook stopped after the first sample of channel a.
    struct StopAfter {
        static void poll(UT_Interrupt *me, int code, const char *)
        {
            if (code == UT_INTERRUPT_POLL && ++count() == 2)
                me->interrupt(0);
        }
        static int &count()
        {
            static int n = 0;
            return n;
        }
    };
    run("opparm sp tolerance 0.04");
    StopAfter::count() = 0;
    own.setCallback(StopAfter::poll);
    OP_Context again(0);
    again.interrupt = &own;
    spline()->getCookedClip(&again);
    own.setCallback(nullptr);
    EXPECT_EQ(spline()->getCurveCount(), 2);

    run("opparm sp tolerance 0.03");
    out = cook("sp");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(samples(out, "a"), first);
    EXPECT_EQ(samples(out, "b"), first);
}

TEST_F(CHOP_SplineTest, SavedEntries)
{
    auto load = [&](const std::string &text) {
        std::istringstream is(text);
        testing::internal::CaptureStderr();
        spline()->loadEntry(is, 0, "spline", (long long)text.size(), "sp");
        return testing::internal::GetCapturedStderr();
    };
    const std::string clip = "{ rate = 30 start = 0 tracklength = 2 tracks = 1\n"
                             "{ name = a data = 1 2 }\n}\n";
    EXPECT_EQ(load("1 4 0 0 1 1 2 1 3 0\n" + clip), "");
    ASSERT_EQ(spline()->getCurveCount(), 1);
    EXPECT_EQ(spline()->getCurve(0).segments(), 1);
    EXPECT_EQ(load("4 2 4 0 0 1 1 2 1 3 0 1 9 9 1 5\n" + clip + "0 3\n"), "");
    ASSERT_EQ(spline()->getCurveCount(), 2);
    EXPECT_EQ(spline()->getCurve(1).x.size(), 1u);
    EXPECT_EQ(load("2 0 3\n"), "");
    EXPECT_EQ(spline()->getCurveCount(), 0);
    // A later version holds what version 3 does: the curves, the clip
    // and the indices, without a slot list.
    EXPECT_EQ(load("5 1 4 0 0 1 1 2 1 3 0\n" + clip + "0 1\n"), "");
    ASSERT_EQ(spline()->getCurveCount(), 1);
    EXPECT_EQ(spline()->getCurve(0).segments(), 1);
    // No version below 1 was ever written: such an entry is damaged, so it
    // is refused with a message (no curves) rather than read as an empty
    // or an old one, which would hide the damage.
    EXPECT_EQ(load("0 1 2\n"), "CHOP_Spline: Unknown version 0\n");
    EXPECT_EQ(spline()->getCurveCount(), 0);
    // An entry cut short before its version leaves no curves either.
    EXPECT_EQ(load("1 4 0 0 1 1 2 1 3 0\n" + clip), "");
    ASSERT_EQ(spline()->getCurveCount(), 1);
    load("");
    EXPECT_EQ(spline()->getCurveCount(), 0);
    EXPECT_FALSE(errors("sp").empty());
    // Counts beyond what the entry holds are refused before allocating.
    for (const char *bad : {"3 2000000000\n", "1 2000000000 1 2\n", "4 1 1 0 0 900000000 1\n"}) {
        SCOPED_TRACE(bad);
        load(bad);
        EXPECT_LE(spline()->getCurveCount(), 2);
        EXPECT_FALSE(errors("sp").empty());
    }
}

// Each stored curve takes a record of two lists whatever its text: 200000
// empty curves in a 400 KB entry would hold some 10 MB, which a budget with
// 2 MB to spare refuses with the budget's error (no curve made); with room
// the same entry loads them all.
TEST_F(CHOP_SplineTest, ManyStoredCurvesAreAskedOfTheMemoryBudget)
{
    const int count = 200000;
    std::string entry = "3 " + std::to_string(count);
    for (int i = 0; i < count; i++)
        entry += " 0";
    entry += "\n{ rate = 30 start = 0 tracklength = 2 tracks = 1\n"
             "{ name = a data = 1 2 }\n}\n0 1\n";
    auto load = [&]() {
        std::istringstream is(entry);
        spline()->getErrorManager().clearErrors();
        return spline()->loadEntry(is, 0, "spline", (long long)entry.size(), "sp");
    };
    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 2 * 1024 * 1024);
    const int refused = load();
    UT_MemoryBudget::setLimit(saved);
    EXPECT_GE(refused, UT_SEVERITY_ERROR);
    EXPECT_NE(errors("sp").find("Not enough memory budget"), std::string::npos) << errors("sp");
    EXPECT_EQ(spline()->getCurveCount(), 0);

    EXPECT_LT(load(), UT_SEVERITY_ERROR) << errors("sp");
    EXPECT_EQ(spline()->getCurveCount(), count);
}

} // namespace
