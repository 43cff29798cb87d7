// The Delay operator in a project built by commands: its parameter
// layout, cropping, wrapping and lengthening delays and a first difference
// against numpy, the slice-by-slice cook equal to the whole clip, a delay
// past the sample budget refused, a sliced delay falling to 0 emptying its
// history, and its saved channel histories.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Delay.h"
#include "clip/CL_Clip.h"
#include "input/UT_PlayState.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_ErrorManager.h"

namespace {

class CHOP_DelayTest : public kvtest::ChopOpFixture {};

std::vector<float> delayInput(int n)
{
    std::vector<float> x;
    for (int i = 0; i < n; i++)
        x.push_back(std::sin(i * 0.37f) + 0.01f * (float)i);
    return x;
}

TEST(CHOP_DelayLayout, MatchesTheTable)
{
    const unsigned I = PRM_WORD_INT, M = PRM_WORD_MENU, F = PRM_WORD_FLOAT;
    std::vector<kvtest::ChopParmRow> rows = {
        {"numcopies", I, 1, "1", nullptr},
        {"remainder", M, 1, "0", "crop;extend;mix"}};
    for (const char *t :
         {"delay1", "gain1", "delay2", "gain2", "delay3", "gain3", "delay4", "gain4"})
        rows.push_back({t, F, 1, "1", nullptr});
    const PRM_Template *t = CHOPgetDelayTemplates();
    kvtest::expectChopLayout(t, {10}, rows);
    // Copies 1 to 4 and delays from 0 are hard limits; gains only slide.
    EXPECT_TRUE(t[1].getRangePtr()->isMinRestricted() && t[1].getRangePtr()->isMaxRestricted());
    EXPECT_TRUE(t[3].getRangePtr()->isMinRestricted() && !t[3].getRangePtr()->isMaxRestricted());
    EXPECT_FALSE(t[4].getRangePtr()->isMinRestricted());
}

TEST_F(CHOP_DelayTest, WholeClipsMatchNumpy)
{
    const std::vector<float> x = delayInput(120);
    source("in", {"a"}, {x});
    ASSERT_EQ(runErrors("opadd delay d\nopwire in -0 d\nopparm d units 1"), "");
    kvtest::ChopRefCases ref;
    struct Case {
        const char *what;
        const char *parms;
        const char *mode;
        std::vector<int> delays;
        int length;
    } cases[] = {
        {"crop 60", "numcopies 1 remainder 0 delay1 60 gain1 1", "crop", {60}, 120},
        {"mix 60", "numcopies 1 remainder 2 delay1 60 gain1 1", "mix", {60}, 120},
        {"longer 30 and 60", "numcopies 2 remainder 1 delay1 30 delay2 60 gain2 1", "extend",
         {30, 60}, 180},
        {"taps 0 and 1, gains 1 and -1", "numcopies 2 remainder 0 delay1 0 gain1 1 delay2 1 gain2 -1",
         "diff", {0, 1}, 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(runErrors(std::string("opparm d ") + c.parms), "");
        const CL_Clip *clip = cook("d");
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->getTrackLength(), c.length);
        std::string delays = "[";
        for (size_t i = 0; i < c.delays.size(); i++)
            delays += (i ? "," : "") + std::to_string(c.delays[i]);
        ref.add("delay", c.what,
                "\"x\":" + ref.list(x) + ",\"mode\":\"" + c.mode + "\",\"delays\":" + delays + "]",
                samples(clip, 0));
    }
    EXPECT_TRUE(ref.check(dir));
}

TEST_F(CHOP_DelayTest, SlicesEqualTheWholeClipAndLongDelaysAreRefused)
{
    const std::vector<float> x = delayInput(600);
    source("in", {"a"}, {x});
    ASSERT_EQ(runErrors("opadd delay d\nopwire in -0 d\n"
                  "opparm d units 1 numcopies 3 delay1 7 gain1 0.5 delay2 0 gain2 1 delay3 45 gain3 -2"),
              "");
    const std::vector<float> whole = samples(cook("d"), 0);
    ASSERT_EQ(whole.size(), 600u);
    ASSERT_EQ(runErrors("opparm d timeslice 1"), "");
    const std::vector<float> sliced = this->sliced("d", 600);
    ASSERT_EQ(sliced.size(), 600u);
    // The sliced copies are silent until their history has filled, as the
    // whole clip's are before the delay. Read literally, "add the oldest
    // sample held, then append" would, while a history is still filling,
    // repeat the first input sample from the second output sample on: an
    // echo heard before its delay has passed. The history counts as
    // silence in front of what it holds instead, so slices equal the clip.
    for (size_t i = 0; i < 600; i++)
        ASSERT_NEAR(sliced[i], whole[i], 1e-5) << i;
    auto *d = dynamic_cast<CHOP_Delay *>(node("d"));
    auto *state = dynamic_cast<CHOP_DelayState *>(d->getState(0));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->history[2]->getCapacity(), 45);

    // A delay whose history or longer output would pass the sample budget
    // fails the cook instead of allocating it.
    for (const char *ts : {"0", "1"}) {
        SCOPED_TRACE(ts);
        ASSERT_EQ(runErrors(std::string("opparm d timeslice ") + ts +
                      " remainder 1 delay1 1e12 numcopies 1"),
                  "");
        OPgetRootManager()->setEvaluateTime(700 / 30.0f);
        EXPECT_EQ(cook("d", 700 / 30.0f), nullptr);
        EXPECT_NE(errors("d").find("more than"), std::string::npos) << errors("d");
    }
}

// A copy whose delay falls to 0 while sliced passes the input through and
// empties its history: when the delay comes back, the copy is silent for
// the whole delay again rather than replaying what it held before. The
// reference is the history worked by hand: capacity 0 keeps nothing.
TEST_F(CHOP_DelayTest, SliceDelayOfZeroEmptiesTheHistory)
{
    std::vector<float> x;
    for (int i = 0; i < 40; i++)
        x.push_back(1.0f + (float)i);
    source("in", {"a"}, {x});
    ASSERT_EQ(runErrors("opadd delay d\nopwire in -0 d\n"
                        "opparm d units 1 numcopies 1 delay1 5 gain1 1 timeslice 1"),
              "");
    CH_Manager *m = OPgetRootManager();
    m->setRange(0, 2);
    m->setFramesPerSecond(30);
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    std::vector<float> got(40, NAN);
    auto *d = dynamic_cast<CHOP_Delay *>(node("d"));
    ASSERT_NE(d, nullptr);
    int zeroCapacity = -1;
    for (int f = 1; f <= 32; f++) {
        if (f == 21 || f == 22) {
            ASSERT_EQ(runErrors(f == 21 ? "opparm d delay1 0" : "opparm d delay1 5"), "");
        }
        const float t = (f - 1) / 30.0f;
        m->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)f);
        const CL_Clip *clip = cook("d", t);
        ASSERT_NE(clip, nullptr) << f;
        const CL_Track *tr = clip->getTrack(0);
        for (int k = 0; k < tr->getLength(); k++) {
            const long at = std::lround(clip->getStart()) + k;
            if (at >= 0 && at < 40)
                got[(size_t)at] = (*tr)(k);
        }
        if (f == 21) {
            auto *state = dynamic_cast<CHOP_DelayState *>(d->getState(0));
            ASSERT_NE(state, nullptr);
            zeroCapacity = state->history[0]->getCapacity();
        }
    }
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
    EXPECT_EQ(zeroCapacity, 0);
    std::vector<float> want(32, 0.0f);
    for (int j = 5; j < 20; j++)
        want[(size_t)j] = x[(size_t)(j - 5)];
    want[20] = x[20];
    // Samples 21 to 25 come from an empty history; then the delay holds.
    for (int j = 26; j < 32; j++)
        want[(size_t)j] = x[(size_t)(j - 5)];
    for (int j = 0; j < 32; j++)
        EXPECT_FLOAT_EQ(got[(size_t)j], want[(size_t)j]) << j;
}

// A sliced delay changed between nonzero values resizes its history and
// keeps the most recent samples: shortened from 5 to 3 samples the echo
// goes on at once 3 samples back; lengthened from 3 to 6 the history gains
// zeros in front of the 3 samples it keeps, so 3 silent samples come
// before the echo resumes 6 samples back. Worked by hand from the history
// rules (the oldest sample is read, then the input appended).
TEST_F(CHOP_DelayTest, SliceDelayChangesKeepTheMostRecentSamples)
{
    std::vector<float> x;
    for (int i = 0; i < 40; i++)
        x.push_back(1.0f + (float)i);
    source("in", {"a"}, {x});
    ASSERT_EQ(runErrors("opadd delay d\nopwire in -0 d\n"
                        "opparm d units 1 numcopies 1 delay1 5 gain1 1 timeslice 1"),
              "");
    CH_Manager *m = OPgetRootManager();
    m->setRange(0, 2);
    m->setFramesPerSecond(30);
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    std::vector<float> got(40, NAN);
    for (int f = 1; f <= 32; f++) {
        if (f == 21) {
            ASSERT_EQ(runErrors("opparm d delay1 3"), "");
        }
        if (f == 26) {
            ASSERT_EQ(runErrors("opparm d delay1 6"), "");
        }
        const float t = (f - 1) / 30.0f;
        m->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)f);
        const CL_Clip *clip = cook("d", t);
        ASSERT_NE(clip, nullptr) << f;
        const CL_Track *tr = clip->getTrack(0);
        for (int k = 0; k < tr->getLength(); k++) {
            const long at = std::lround(clip->getStart()) + k;
            if (at >= 0 && at < 40)
                got[(size_t)at] = (*tr)(k);
        }
    }
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
    std::vector<float> want(32, 0.0f);
    for (int j = 5; j < 20; j++)
        want[(size_t)j] = x[(size_t)(j - 5)];
    for (int j = 20; j < 25; j++)
        want[(size_t)j] = x[(size_t)(j - 3)];
    for (int j = 28; j < 32; j++)
        want[(size_t)j] = x[(size_t)(j - 6)];
    for (int j = 0; j < 32; j++)
        EXPECT_FLOAT_EQ(got[(size_t)j], want[(size_t)j]) << j;
}

TEST_F(CHOP_DelayTest, SavedHistoriesLoadAndBadOnesFail)
{
    source("in", {"a"}, {{1, 2, 3}});
    ASSERT_EQ(runErrors("opadd delay d\nopwire in -0 d"), "");
    auto *d = dynamic_cast<CHOP_Delay *>(node("d"));
    ASSERT_NE(d, nullptr);
    auto load = [&](const std::string &body) {
        std::istringstream in(body);
        UTgetErrorManager()->clearErrors();
        d->getErrorManager().clearErrors();
        return d->loadEntry(in, 0, "tsslope", (long long)body.size(), "");
    };
    const std::string header = "1 1 5 4 0 0 1 1 0 0 5 5 0 30 ";
    const std::string clip = "{ rate = 30 tracklength = 1 tracks = 1 { name = a data = 0 } }";
    // The four unused integers, then four histories (mode, capacity,
    // growth, head, start, last count, total, slots).
    const std::string h2 = "3 2 2 1 2 1 2 0.5 0.25 ";
    EXPECT_LT(load(header + "a 7 8 9 10 3 3 3 2 3 1 5 1 2 3 " + h2 + h2 + h2 + clip),
              UT_SEVERITY_ERROR);
    auto *state = dynamic_cast<CHOP_DelayState *>(d->getState(0));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->unused[0], 7);
    EXPECT_EQ(state->unused[3], 10);
    EXPECT_EQ(state->history[0]->getCapacity(), 3);
    EXPECT_FLOAT_EQ(state->history[0]->getSlot(2), 3);
    EXPECT_FLOAT_EQ(state->history[3]->getSlot(1), 0.25f);
    // A history claiming more slots than the entry holds.
    EXPECT_GE(load(header + "a 0 0 0 0 3 2000000000 3 2 3 1 5 1 2 3"), UT_SEVERITY_ERROR);
    // Truncated integers.
    EXPECT_GE(load(header + "a 0 0"), UT_SEVERITY_ERROR);
}

} // namespace

namespace {

// A fractional delay: each copy is shifted by the integer part of its
// delay in samples, while "Make Output Longer" lengthens the clip by the
// rounded delay. Delays in seconds are converted at the clip's rate.
// References worked by hand from those two rules.
TEST_F(CHOP_DelayTest, FractionalDelaysShiftByTheirIntegerPart)
{
    const std::vector<float> x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    source("in", {"a"}, {x});
    ASSERT_EQ(runErrors("opadd delay d\nopwire in -0 d"), "");
    const struct {
        const char *parms;
        std::vector<float> want;
    } cases[] = {
        // 2.6 samples: shifted by 2, the output 3 samples longer.
        {"units 1 numcopies 1 remainder 1 delay1 2.6 gain1 1",
         {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}},
        // 2.4 samples: shifted by 2, 2 longer.
        {"units 1 numcopies 1 remainder 1 delay1 2.4 gain1 1",
         {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        // Cropped and wrapped by the integer part, with a gain.
        {"units 1 numcopies 1 remainder 0 delay1 2.9 gain1 0.5",
         {0, 0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4}},
        {"units 1 numcopies 1 remainder 2 delay1 2.9 gain1 0.5",
         {4.5, 5, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4}},
        // Mixed with a delay past the clip's end: every target wraps to
        // (23 + j) mod 10, so the copy lands 3 samples on.
        {"units 1 numcopies 1 remainder 2 delay1 23 gain1 1",
         {8, 9, 10, 1, 2, 3, 4, 5, 6, 7}},
        // 0.2 seconds at 30 samples a second: 6 samples.
        {"units 2 numcopies 1 remainder 0 delay1 0.2 gain1 1",
         {0, 0, 0, 0, 0, 0, 1, 2, 3, 4}},
        // Two copies, the second past the end of a cropped clip.
        {"units 1 numcopies 2 remainder 0 delay1 1 gain1 1 delay2 12 gain2 1",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parms);
        ASSERT_EQ(runErrors(std::string("opparm d ") + c.parms), "");
        const std::vector<float> got = samples(cook("d"), 0);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_FLOAT_EQ(got[i], c.want[i]) << i;
    }
}

} // namespace
