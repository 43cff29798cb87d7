// The Feedback operator in a project built by commands: its layout, a
// loop through a Math operator that adds 1 growing by one per cook, the
// last-sample output, the time step channel in frames, and its saved entry
// (an unknown version reads nothing).
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Feedback.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_ErrorManager.h"

namespace {

class CHOP_FeedbackTest : public kvtest::ChopOpFixture {};

TEST(CHOP_FeedbackLayout, MatchesTheTable)
{
    kvtest::expectChopLayout(
        CHOPgetFeedbackTemplates(),
        {3},
        {{"output", PRM_WORD_MENU, 1, "0", "previous;shift;sample"},
         {"delta", PRM_WORD_TOGGLE, 1, "0", nullptr},
         {"initialize", PRM_WORD_INT, 1, "0", nullptr}});
}

TEST_F(CHOP_FeedbackTest, LoopGrowsOnePerCook)
{
    source("seed", {"v"}, {{0, 0, 0}});
    ASSERT_EQ(runErrors("opadd feedback fb\nopadd math add1\nopparm add1 postoff 1\n"
                  "opwire fb -0 add1\nopwire add1 -0 fb\nopwire seed -1 fb\n"
                  "opparm fb initialize 1"),
              "");
    CH_Manager *m = OPgetRootManager();
    m->setEvaluateTime(0);
    const CL_Clip *clip = cook("fb", 0);
    ASSERT_NE(clip, nullptr) << errors("fb");
    EXPECT_EQ(samples(clip, 0), (std::vector<float>{0, 0, 0}));
    ASSERT_EQ(runErrors("opparm fb initialize 0"), "");
    for (int k = 1; k <= 5; k++) {
        const float t = k / 30.0f;
        m->setEvaluateTime(t);
        clip = cook("fb", t);
        ASSERT_NE(clip, nullptr) << errors("fb");
        EXPECT_EQ(samples(clip, 0), (std::vector<float>(3, (float)k))) << k;
    }
    // The same time again cooks nothing more.
    EXPECT_EQ(samples(cook("fb", 5 / 30.0f), 0), (std::vector<float>(3, 5.0f)));
}

TEST_F(CHOP_FeedbackTest, LastSampleAndTimeStep)
{
    std::vector<float> ramp;
    for (int i = 0; i < 100; i++)
        ramp.push_back((float)i);
    source("in", {"r"}, {ramp});
    ASSERT_EQ(runErrors("opadd feedback fb\nopwire in -0 fb\nopparm fb output 2 delta 1 units 0"), "");
    CH_Manager *m = OPgetRootManager();
    m->setFramesPerSecond(30);
    UTgetPlayState()->setFrame(10);
    m->setEvaluateTime(9 / 30.0f);
    const CL_Clip *clip = cook("fb", 9 / 30.0f);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getTrackLength(), 1);
    EXPECT_FLOAT_EQ(samples(clip, 0)[0], 99);
    EXPECT_FLOAT_EQ(clip->getStart(), 9);
    ASSERT_NE(clip->getTrack("dt"), nullptr);
    UTgetPlayState()->setFrame(11);
    m->setEvaluateTime(10 / 30.0f);
    clip = cook("fb", 10 / 30.0f);
    EXPECT_FLOAT_EQ((*clip->getTrack("dt"))(0), 1);
    // A cook at the same frame (a parameter changed) gives 0.
    ASSERT_EQ(runErrors("opparm fb output 0"), "");
    clip = cook("fb", 10 / 30.0f);
    EXPECT_FLOAT_EQ((*clip->getTrack("dt"))(0), 0);
}

TEST_F(CHOP_FeedbackTest, ShiftTimeStepUnitsAndAnInputWithoutTracks)
{
    // Worked by hand at 30 frames a second from a 60-sample-a-second input:
    // "Previous Channels at Current Time" starts the copy at rate x t; the
    // time step in samples is (now - last) / fps x rate, in seconds
    // (now - last) / fps (the first cook counts from frame 0).
    source("in", {"v"}, {{1, 2, 3}}, 60);
    source("empty", {}, {});
    run("opadd feedback fb\nopwire in -0 fb\nopparm fb output 1 delta 1 units 1");
    CH_Manager *m = OPgetRootManager();
    m->setFramesPerSecond(30);
    struct Step
    {
        float frame;
        const char *units;
        float start, dt;
    } steps[] = {
        {10, "1", 60 * 9 / 30.0f, 10 / 30.0f * 60},
        {12, "1", 60 * 11 / 30.0f, 2 / 30.0f * 60},
        {15, "2", 60 * 14 / 30.0f, 3 / 30.0f},
    };
    const CL_Clip *clip = nullptr;
    for (const Step &s : steps)
    {
        SCOPED_TRACE(s.frame);
        run(std::string("opparm fb units ") + s.units);
        UTgetPlayState()->setFrame(s.frame);
        const float t = (s.frame - 1) / 30.0f;
        m->setEvaluateTime(t);
        clip = cook("fb", t);
        ASSERT_NE(clip, nullptr) << errors("fb");
        EXPECT_EQ(samples(clip, 0), (std::vector<float>{1, 2, 3}));
        EXPECT_NEAR(clip->getStart(), s.start, 1e-3);
        ASSERT_NE(clip->getTrack("dt"), nullptr);
        EXPECT_NEAR((*clip->getTrack("dt"))(0), s.dt, 1e-5);
    }
    // An input without tracks leaves the previous output; the time step
    // still follows the frame.
    run("opwire empty -0 fb");
    UTgetPlayState()->setFrame(16);
    m->setEvaluateTime(15 / 30.0f);
    clip = cook("fb", 15 / 30.0f);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->getTrack("v"), nullptr);
    EXPECT_EQ(samples(clip, 0), (std::vector<float>{1, 2, 3}));
    EXPECT_NEAR(clip->getStart(), 60 * 14 / 30.0f, 1e-3);
    EXPECT_NEAR((*clip->getTrack("dt"))(0), 1 / 30.0f, 1e-5);
}

TEST_F(CHOP_FeedbackTest, LastSampleKeepsRotationsAndTheOutputRate)
{
    // "Last Sample at Current Time" from a 60-sample-a-second rotation
    // triple: one-sample tracks of the same names holding sample 99, the
    // triple kept, the output rate (that of the only input, 60) and the
    // start at rate x t.
    std::vector<float> ramp;
    for (int i = 0; i < 100; i++)
        ramp.push_back(float(i));
    source("rot", {"rx", "ry", "rz"}, {ramp, ramp, ramp}, 60, 0, {{{0, 1, 2}}});
    run("opadd feedback fb\nopwire rot -0 fb\nopparm fb output 2");
    OPgetRootManager()->setEvaluateTime(0.5f);
    const CL_Clip *clip = cook("fb", 0.5f);
    ASSERT_NE(clip, nullptr) << errors("fb");
    ASSERT_EQ(clip->getNumTracks(), 3);
    EXPECT_EQ(clip->getTrackLength(), 1);
    EXPECT_FLOAT_EQ(clip->getRate(), 60);
    EXPECT_FLOAT_EQ(clip->getStart(), 30);
    const char *names[] = {"rx", "ry", "rz"};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(clip->getTrack(i)->getName(), names[i]);
        EXPECT_EQ(samples(clip, i), (std::vector<float>{99}));
    }
    EXPECT_EQ(clip->getNumRotations(), 1);
}

// "Last Sample at Current Time" makes each one-sample track with the
// source track's extend rules, so the held sample extends as the source
// did (a cycling track stays cycling, a held one held).
TEST_F(CHOP_FeedbackTest, LastSampleKeepsEachTracksExtendRules)
{
    const std::string path = dir.file("ext.clip");
    {
        std::ofstream out(path);
        out << "{ rate = 30 start = 0 tracklength = 3 tracks = 2\n"
            << "{ name = a lefttype = cycle righttype = mirror data = 1 2 3 }\n"
            << "{ name = b lefttype = slope righttype = hold data = 4 5 6 }\n}\n";
    }
    run("opadd file ext\nopparm ext file '" + path + "'");
    run("opadd feedback fb\nopwire ext -0 fb\nopparm fb output 2");
    const CL_Clip *clip = cook("fb", 0);
    ASSERT_NE(clip, nullptr) << errors("fb");
    const struct {
        const char *name;
        int left, right;
        float last;
    } want[] = {{"a", CL_EXTEND_CYCLE, CL_EXTEND_MIRROR, 3},
                {"b", CL_EXTEND_SLOPE, CL_EXTEND_HOLD, 6}};
    for (const auto &w : want) {
        SCOPED_TRACE(w.name);
        const CL_Track *t = clip->getTrack(w.name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getLeftExtend(), w.left);
        EXPECT_EQ(t->getRightExtend(), w.right);
        ASSERT_EQ(t->getLength(), 1);
        EXPECT_FLOAT_EQ((*t)(0), w.last);
    }
}

TEST_F(CHOP_FeedbackTest, SavedEntry)
{
    ASSERT_EQ(runErrors("opadd feedback fb"), "");
    auto *fb = dynamic_cast<CHOP_Feedback *>(node("fb"));
    auto load = [&](const std::string &body) {
        std::istringstream in(body);
        UTgetErrorManager()->clearErrors();
        fb->getErrorManager().clearErrors();
        return fb->loadEntry(in, 0, "feedback", (long long)body.size(), "");
    };
    EXPECT_LT(load("1 0.5 12 { rate = 30 tracklength = 2 tracks = 1 { name = v data = 4 5 } }"),
              UT_SEVERITY_ERROR);
    EXPECT_FLOAT_EQ(fb->getLastFrame(), 12);
    EXPECT_FLOAT_EQ(fb->getSavedValue(), 0.5f);
    ASSERT_NE(fb->getClip()->getTrack("v"), nullptr);
    EXPECT_FLOAT_EQ((*fb->getClip()->getTrack("v"))(1), 5);
    // Unknown version: a line on the error stream, nothing read.
    testing::internal::CaptureStderr();
    EXPECT_LT(load("-3 7 7"), UT_SEVERITY_ERROR);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CHOP_Feedback: Unknown version -3"),
              std::string::npos);
    EXPECT_FLOAT_EQ(fb->getLastFrame(), 12);
    EXPECT_GE(load("1 0.5 12 { rate = 30 tracklength = 2000000000 tracks = 1 { name = v data = 4"),
              UT_SEVERITY_ERROR);
}

} // namespace
