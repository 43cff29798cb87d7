// What a time-sliced operator asks of the heap when a synth sets its rate.
// A slice holds at most S frames of samples at the slice rate (2^30 at
// most); a rate far past any sound card's (1e12 per second, or 1e39, past
// the largest float) makes that slice gigabytes long. The slice's bytes are
// asked of the memory budget before the tracks or the operator's work
// arrays are grown: the node shows the budget's refusal, the cook returns
// at once, and no request to the heap comes near the slice's size.
#include <chrono>
#include <string>

#include "ch/CH_Manager.h"
#include "input/UT_PlayState.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/support/KvAllocCounter.h"
#include "util/UT_Budget.h"

namespace {

class CHOP_TimeSliceAllocTest : public kvtest::ChopOpFixture {
protected:
    void TearDown() override
    {
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        kvtest::ChopOpFixture::TearDown();
    }
};

// Each operator cooked time-sliced while playing, frames 1 and 2, then a
// jump to frame 200: at 30 frames a second the jump's slice is the longest
// one, 59/30 s of samples, and at the huge rates frame 2 alone already
// reaches past it. The memory budget is 64 MB more than what is held: a
// sane rate's slices fit it many times over, 2^30 samples of one track
// (4 GB) do not.
TEST_F(CHOP_TimeSliceAllocTest, HugeSliceRatesAreRefusedBeforeAllocating)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#else
    ASSERT_TRUE(kvtest::allocationCounterWorks());
    // Command lines that add node "n" (and its inputs); RATE stands for the
    // rate under test.
    const std::string noise = "opadd noise n\nopparm n rate RATE";
    const std::string mouse = "opadd mouse n\nopparm n rate RATE active 1";
    const std::string timing = "opadd timing n\nopparm n rate RATE";
    const std::string audioIn = "opadd audioin n\nopparm n rate RATE";
    const std::string midiIn = "opadd midiin n\nopparm n rate RATE recordtype ind";
    // The slice rate of a filter is its input's rate. A constant refuses a
    // rate past the largest float itself, so only 1e12 reaches the lag.
    const std::string lag = "opadd constant src\nopparm src units samples start 0 end 0 "
                            "rate RATE name0 a\nopadd lag n\nopwire src -0 n";
    const std::string refusal = "Not enough memory budget";
    const struct {
        const char *label;
        const std::string &add;
        const char *rate;
        // The error the node shows; empty: it cooks.
        std::string error;
    } cases[] = {
        {"noise", noise, "1e39", refusal},     {"noise", noise, "1e12", refusal},
        {"noise", noise, "44100", ""},         {"mouse", mouse, "1e39", refusal},
        {"mouse", mouse, "1e12", refusal},     {"mouse", mouse, "44100", ""},
        {"timing", timing, "1e39", refusal},   {"timing", timing, "1e12", refusal},
        {"timing", timing, "44100", ""},       {"audio in", audioIn, "1e39", refusal},
        {"audio in", audioIn, "1e12", refusal}, {"audio in", audioIn, "44100", ""},
        {"midi in", midiIn, "1e39", refusal},  {"midi in", midiIn, "1e12", refusal},
        {"midi in", midiIn, "44100", ""},      {"lag", lag, "1e12", refusal},
        {"lag", lag, "44100", ""},
    };
    CH_Manager *m = OPgetRootManager();
    m->setRange(0, 10);
    m->setFramesPerSecond(30);
    const int64_t savedLimit = UT_MemoryBudget::getLimit();
    const int64_t budget = 64ll << 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.label) + " at rate " + c.rate);
        std::string add = c.add;
        for (size_t at; (at = add.find("RATE")) != std::string::npos;)
            add.replace(at, 4, c.rate);
        run(add + "\nopparm n timeslice 1");
        UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + budget);
        UT_FrameBudget &frame = CH_Manager::getCurrent()->getCookBudget();
        UTgetPlayState()->setState(UT_PlayState::REWOUND);
        bool cooked = true;
        double seconds = 0;
        kvtest::allocationLargest = 0;
        for (int f : {1, 2, 200}) {
            const float t = (f - 1) / 30.0f;
            m->setEvaluateTime(t);
            UTgetPlayState()->setFrame(float(f));
            frame.start(t);
            const auto started = std::chrono::steady_clock::now();
            kvtest::allocationCounting = true;
            cooked = cook("n", t) != nullptr && cooked;
            kvtest::allocationCounting = false;
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                     started)
                           .count();
            UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        }
        const unsigned long largest = kvtest::allocationLargest;
        const std::string text = errors("n");
        UT_MemoryBudget::setLimit(savedLimit);
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        EXPECT_LT(largest, (unsigned long)budget);
        EXPECT_LT(seconds, 0.25 * KV_SLOW_BUILD_FACTOR);
        if (!c.error.empty()) {
            EXPECT_FALSE(cooked);
            EXPECT_NE(text.find(c.error), std::string::npos) << text;
        } else {
            EXPECT_TRUE(cooked) << text;
            // The jump's slice: frames 141 to 200, 59/30 s at 44100.
            const CL_Clip *clip = node("n")->getClip();
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(clip->getTrackLength(), 86731);
        }
        run("oprm n");
        if (node("src"))
            run("oprm src");
    }
#endif
}

// A rate whose one-frame slices fit the budget but whose jump does not:
// noise of one channel at 1e7 per second holds 333,334 samples (1.3 MB) a
// frame, and the jump from frame 2 to frame 200 asks for 59/30 s of them,
// 19,666,667 samples (79 MB), past the 64 MB left. The jump is refused;
// the refused samples are given up, so frame 201 cooks its own frame
// (indices 66333334 .. 66666667 by the slice steps: last = round(199 x 1e7
// / 30), cur = round(200 x 1e7 / 30)) and the error is gone.
TEST_F(CHOP_TimeSliceAllocTest, ARefusedJumpLeavesTheNextFrameToCook)
{
    run("opadd noise n\nopparm n rate 1e7 timeslice 1");
    CH_Manager *m = OPgetRootManager();
    m->setRange(0, 10);
    m->setFramesPerSecond(30);
    const int64_t savedLimit = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + (64ll << 20));
    UT_FrameBudget &frame = CH_Manager::getCurrent()->getCookBudget();
    UTgetPlayState()->setState(UT_PlayState::REWOUND);
    const struct {
        int frame;
        bool cooks;
        int length;
    } steps[] = {{1, true, 1}, {2, true, 333333}, {200, false, 0}, {201, true, 333334}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.frame);
        const float t = (s.frame - 1) / 30.0f;
        m->setEvaluateTime(t);
        UTgetPlayState()->setFrame(float(s.frame));
        frame.start(t);
        const CL_Clip *clip = cook("n", t);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        ASSERT_EQ(clip != nullptr, s.cooks) << errors("n");
        if (!clip) {
            EXPECT_NE(errors("n").find("Not enough memory budget"), std::string::npos)
                << errors("n");
            continue;
        }
        EXPECT_EQ(clip->getTrackLength(), s.length);
        int first = 0, last = 0;
        ASSERT_TRUE(node("n")->getSliceRange(first, last, 1));
        EXPECT_EQ(last, (int)std::floor((s.frame - 1) * 1e7 / 30 + 0.5));
        EXPECT_EQ(last - first + 1, s.length);
    }
    UT_MemoryBudget::setLimit(savedLimit);
}

} // namespace
